#pragma once

#include <cstdint>

#include "platform/bmp_structs.h"
#include "platform/device_context.h"

namespace spotwise {

// Converts pixels of one row of an uncompressed pixel block into device
// colours. row counts from the top of the picture as displayed, whatever the
// block's row order; x and count must lie within the width and row within the
// height. 16-bit pixels are 5-5-5, 32-bit pixels blue, green, red, unused.
void ReadDibRow(const BitmapInfo& info, const std::uint8_t* bits, int row, int x, int count, DeviceColor* out);

}  // namespace spotwise
