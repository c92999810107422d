/*
 * Recognises a file's format by comparing up to eight leading bytes with a table of signatures.
 */
#include "image/image_signature.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace spotwise {
namespace {

struct Signature {
  std::array<std::uint8_t, 8> bytes;
  std::size_t length;
  FileSignature kind;
};

constexpr Signature kSignatures[] = {
    {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, 8, FileSignature::kPng},
    {{'I', 'I', 42, 0}, 4, FileSignature::kTiff},
    {{'M', 'M', 0, 42}, 4, FileSignature::kTiff},
    {{'I', 'I', 43, 0}, 4, FileSignature::kBigTiff},
    {{'M', 'M', 0, 43}, 4, FileSignature::kBigTiff},
    {{0xff, 0xd8, 0xff}, 3, FileSignature::kJpeg},
};

}  // namespace

FileSignature ReadFileSignature(ByteStream& file) {
  const std::uint64_t start = file.Position();
  std::array<std::uint8_t, 8> first{};
  const std::size_t got = file.Read(first.data(), first.size());
  file.Seek(start);
  for (const Signature& s : kSignatures) {
    // The length check keeps the zeros that fill a short read from counting as file bytes: a
    // three-byte file of I, I, 42 would otherwise match the four-byte TIFF signature.
    if (got >= s.length && std::equal(s.bytes.begin(), s.bytes.begin() + s.length, first.begin())) return s.kind;
  }
  return FileSignature::kOther;
}

}  // namespace spotwise
