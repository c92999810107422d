/*
 * Makes one uniquely named folder per object and deletes it with the object. A failed setup or
 * write traps through Require, so a target never runs on half-written input.
 */
#include "fuzz_scratch.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "fuzz_checks.h"
#include "platform/file_system.h"

namespace spotwise::fuzz {

Scratch::Scratch() {
#if defined(_WIN32)
  os::ErrorCode error = 0;
  folder_ = os::CreateTemporaryFolder("spotwise_fuzz_", error);
  Require(!folder_.empty());
#else
  std::string base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) base = tmp;
  // Tested after TMPDIR, so a writable /dev/shm wins over it.
  if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  std::string pattern = base + "/spotwise_fuzz_XXXXXX";
  Require(::mkdtemp(pattern.data()) != nullptr);
  folder_ = pattern;
#endif
}

Scratch::~Scratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

void Scratch::Write(const std::string& path, const std::uint8_t* data, std::size_t size) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes, so the check below also sees errors in the last buffered bytes.
  file.close();
  Require(static_cast<bool>(file));
}

bool Scratch::StartsWith(const std::string& path, std::string_view prefix) const {
  std::ifstream file(path, std::ios::binary);
  std::string head(prefix.size(), '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Without the count, a file too short for a prefix ending in NULs would match head's initial
  // zeros.
  return file.gcount() == static_cast<std::streamsize>(prefix.size()) && head == prefix;
}

}  // namespace spotwise::fuzz
