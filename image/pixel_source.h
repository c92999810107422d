#pragma once

namespace spotwise {

// Where a load's pixel block may come from.
enum class PixelSource {
  kRead,  // read into memory of its own
  // A large uncompressed BMP block stored as it is held may instead be a
  // view of the file (platform/file_view.h): for an image that is analysed
  // and dropped, whose user checks DibSection::FileChanged once the pixels
  // are read. Never for an image shown to a user, which would change with
  // the file.
  kFileViewWhenLarge,
};

}  // namespace spotwise
