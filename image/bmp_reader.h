#pragma once

// The BMP reader: one file of the kinds a load reads into a new pixel block.

#include <memory>

#include "image/image_kinds.h"
#include "image/load_failure.h"
#include "image/pixel_source.h"
#include "platform/byte_stream.h"
#include "platform/dib_section.h"

namespace spotwise {

// Reads the BMP at the stream's position (bfOffBits counts from there).
// On success the block is in section; otherwise the refusal says why and
// section is left as it was. IoError passes through.
LoadRefusal ReadBmp(ByteStream& file, ImageKinds kinds, std::unique_ptr<DibSection>& section,
                    PixelSource source = PixelSource::kRead);

}  // namespace spotwise
