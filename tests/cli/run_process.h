#pragma once

// Runs a program (found on the PATH unless its name holds a slash) with an
// argument vector, never through a shell, and collects its exit status,
// standard output and standard error.

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace spotwise::testing {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string folder;                     // working folder; empty: this one
  std::vector<std::string> extraEnvironment;  // NAME=value, in place of an inherited value
  bool stderrOnTerminal = false;          // standard error on a pseudo-terminal (POSIX only)
  std::string stdinFile = "/dev/null";    // what standard input reads
  std::string stdoutAppendsTo;            // standard output appends to this file, not captured
  int closedDescriptor = -1;              // 0, 1 or 2: started with it closed (POSIX only)
};

}  // namespace spotwise::testing

#if defined(_WIN32)
#include "run_process_windows.h"
#else
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace spotwise::testing {

namespace detail {
inline std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
}  // namespace detail

inline ProcessResult RunProcess(std::vector<std::string> argv, const ProcessOptions& options = {}) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<std::string> environment = options.extraEnvironment;
  // An inherited variable that the extra ones set is left out: some
  // programs take the first of two, shells the last.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : options.extraEnvironment) replaced = replaced || extra.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(entry);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdinFile.c_str(), O_RDONLY, 0);
  if (options.stdoutAppendsTo.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutAppendsTo.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  int master = -1, slave = -1;
  if (options.stderrOnTerminal) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (options.closedDescriptor >= 0) posix_spawn_file_actions_addclose(&actions, options.closedDescriptor);
  if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());

  auto args = detail::CStrings(argv);
  auto env = detail::CStrings(environment);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (options.stderrOnTerminal) {
    ::close(slave);
    // Read until the child's end of the terminal closes (EIO).
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        result.err.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    ::close(master);
  }
  if (spawned != 0) return result;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.stdoutAppendsTo.empty()) result.out = ReadFile(outPath);
  if (!options.stderrOnTerminal) result.err = ReadFile(errPath);
  return result;
}

// Whether an executable of that name is on the PATH.
inline bool ProgramExists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, end - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace spotwise::testing
#endif

#if defined(SPOTWISE_CLI_PATH)
namespace spotwise::testing {
// The built spotwise-cli with these arguments.
inline ProcessResult RunCli(std::vector<std::string> args, const ProcessOptions& options = {}) {
  args.insert(args.begin(), SPOTWISE_CLI_PATH);
  return RunProcess(std::move(args), options);
}
}  // namespace spotwise::testing
#endif
