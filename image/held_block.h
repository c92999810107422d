#pragma once

// What every reader shares to hold the pixels it decodes: the held header
// (bottom-up, within the pixel cap and block size of platform/dib_section.h)
// and the one place that turns running out of memory into a refusal.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/load_failure.h"
#include "platform/bmp_structs.h"
#include "platform/dib_section.h"

namespace spotwise {

// The header of a bottom-up block of width x height pixels at bitCount (8
// or 24), or kUnsupportedLayout when it cannot be held (a side of 0 or above
// 2^31 - 1, too many pixels, too large a block). Nothing is allocated.
LoadRefusal PlanHeldBlock(std::uint64_t width, std::uint64_t height, unsigned bitCount, BitmapInfo& held);

// The 256 greys (v, v, v) as the colour table: an 8-bit grey image held as
// palette indices counts each value v as that colour.
void FillGreyTable(BitmapInfo& held);

// Allocates the block for a held header; kNoMemory when it cannot be.
// callerFills as for DibSection::Create.
LoadRefusal AllocateSection(const BitmapInfo& held, std::size_t callerFills, std::unique_ptr<DibSection>& section);

// A block over a view of the file (DibSection::CreateOverFile);
// kNoMemory when its budget refuses it.
LoadRefusal SectionOverFile(const BitmapInfo& held, std::unique_ptr<FileView> view,
                            std::unique_ptr<DibSection>& section);

// What the PNG and TIFF readers hand the image: the pixel block, and for
// 16-bit grey the stored values beside it (row by row from the top).
struct DecodedImage {
  std::unique_ptr<DibSection> section;
  std::vector<std::uint16_t> values;
};

// Room for one 16-bit value per pixel; kNoMemory when it cannot be had.
LoadRefusal AllocateValues(std::uint64_t pixels, std::vector<std::uint16_t>& values);

// The values into an 8-bit grey block of the same size, stretched from the
// smallest (black) to the largest (white): a picture for the eye only.
void ShowValuesAsGreys(const std::vector<std::uint16_t>& values, DibSection& section);

// The byte where displayed row y (0 at the top) starts in a held block.
inline std::uint8_t* HeldRow(DibSection& section, std::int64_t y) {
  const DibLayout& layout = section.Layout();
  return section.Bits() + layout.StoredRow(y) * layout.stride;
}

}  // namespace spotwise
