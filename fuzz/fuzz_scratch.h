#pragma once

// A private folder for the files a fuzz target writes, made once per process
// and removed with everything in it at exit. It lives in memory (/dev/shm)
// where there is one, so the report writer's fsync costs nothing; otherwise
// under $TMPDIR or /tmp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spotwise::fuzz {

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Path(std::string_view name) const { return folder_ + "/" + std::string(name); }
  // Replaces the file with the bytes; traps if that fails.
  void Write(const std::string& path, const std::uint8_t* data, std::size_t size) const;
  bool StartsWith(const std::string& path, std::string_view prefix) const;

 private:
  std::string folder_;
};

}  // namespace spotwise::fuzz
