#pragma once

// Why a load refused a file, whatever its format, and the few words that
// tell a user. The words come from the failure: a reader says what failed
// and, for the failures that are about what the file is, names that.

#include <array>
#include <cstddef>

#include "platform/reading_switch.h"

namespace spotwise {

// The load operations answer only 1 or 0; this tells the reason for
// messages and tests.
enum class LoadFailure {
  kNone,
  kCannotOpen,         // the file cannot be opened for reading
  kShortFileHeader,    // fewer bytes than the file header
  kNotBmp,             // not a file of any format the load reads
  kShortInfoHeader,    // the header that describes the image is cut short
  kUnsupportedHeader,  // a header version the load does not read
  kShortColorTable,    // the colour table is cut short
  kBadPixelOffset,     // the pixel data would start beyond the declared file size
  kUnsupportedLayout,  // a bit count, compression or size that cannot be held
  kShortPixelData,     // the file ends before the pixel data does
  kNoMemory,           // the pixel block cannot be allocated
  kOtherKind,          // a sound file of a kind this load was not asked to read
  kBadRunLength,       // run-length data that runs beyond the image
  kSparseData,         // compressed data far too small for the pixels it declares
  kMaskWithGaps,       // a colour mask whose set bits are not contiguous
  kLossy,              // a lossy kind (JPEG): its pixels are not the stored colours
  kDamagedData,        // the decoding library stopped on damaged data
  kReadInPart,         // the decoding library read only part of the pixels
  kNotInThisBuild,     // a format this build of the program has no reader for
};

// A sentence for logs and tests: "the pixel data is cut short".
const char* DescribeLoadFailure(LoadFailure failure);

// One refusal as a reader reports it: the failure and, for those that name
// what the file is (kUnsupportedHeader, kUnsupportedLayout, kOtherKind,
// kBadRunLength, kDamagedData, kReadInPart, kNotInThisBuild) or why it
// could not be opened (kCannotOpen: the system's reason), the words naming
// it ("124-byte header", "8-bit palette", "RLE8", "PNG"). Fixed room, so
// refusing needs no memory.
struct LoadRefusal {
  static constexpr std::size_t kRoom = 64;
  LoadFailure failure = LoadFailure::kNone;
  std::array<char, kRoom> subject{};
  // The switch whose wider ImageKinds value reads the file, judged by its
  // headers.
  ReadingSwitch readBy = ReadingSwitch::kNone;

  explicit operator bool() const { return failure != LoadFailure::kNone; }
  // The subject is cut to fit.
  static LoadRefusal Of(LoadFailure failure, const char* subject = "");
};

// The words a user reads for a refusal ("cut short", "RLE8 data beyond the
// last row"), written into out (NUL-terminated, cut to fit; kReasonRoom
// bytes hold every one).
inline constexpr std::size_t kReasonRoom = 96;
void WriteRefusalReason(const LoadRefusal& refusal, char* out, std::size_t size);

}  // namespace spotwise
