#pragma once

// What a file is, from its first bytes: the formats the readers know, and
// the lossy one that users try most often.

#include "platform/byte_stream.h"

namespace spotwise {

enum class FileSignature {
  kOther,  // BMP or anything else: the BMP reader decides
  kPng,
  kTiff,   // classic TIFF, either byte order
  kBigTiff,
  kJpeg,
};

// Looks at the first bytes from the stream's position and moves back there.
FileSignature ReadFileSignature(ByteStream& file);

}  // namespace spotwise
