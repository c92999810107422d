// Opening a file with the desktop's opener on POSIX desktops.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/default_program.h"

extern char** environ;

namespace spotwise::os {
namespace {

// The opener would take a relative name that begins with '-' for an option;
// an absolute path never does.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> folder(PATH_MAX);
  if (!::getcwd(folder.data(), folder.size())) return "./" + path;
  return std::string(folder.data()) + "/" + path;
}

}  // namespace

bool OpenWithDefaultProgram(const std::string& path) {
  const std::string target = Absolute(path);
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace spotwise::os
