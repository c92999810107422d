#pragma once

// SHA-256 (FIPS 180-4), fed piece by piece: the hash a manifest keeps of
// each report section, so a merge can tell a section that was changed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spotwise {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  // The digest of everything fed so far, as 64 lowercase hex digits. The
  // hash starts again afterwards.
  std::string FinishHex();

  // Whether blocks are hashed with the processor's SHA instructions (on
  // x86-64 processors that have them), and a switch that leaves them
  // unused, so that tests can compare both ways. Set it before hashing.
  static bool UsesProcessorInstructions();
  static void AllowProcessorInstructions(bool allowed);

  static std::string HexOf(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.FinishHex();
  }

 private:
  void Reset();
  // Hashes whole blocks of 64 bytes into the state.
  void Compress(const std::uint8_t* blocks, std::size_t count);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;      // bytes waiting in block_
  std::uint64_t length_ = 0;  // bytes fed in all
};

}  // namespace spotwise
