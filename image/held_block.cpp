/*
 * Prepares the memory that decoded pixels go into. A reader first plans a header, which checks the
 * size before any pixel memory is requested, then allocates the block, or lays it over a file
 * view, from that header. Allocation failures come back as refusals, while other exceptions pass
 * through to the caller.
 */
#include "image/held_block.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/resource_error.h"

namespace spotwise {

LoadRefusal PlanHeldBlock(std::uint64_t width, std::uint64_t height, unsigned bitCount, BitmapInfo& held) {
  // The header's sides are signed 32-bit, so a larger value must be stopped before the casts
  // below. This refusal leaves held untouched; one from the layout check leaves it already
  // overwritten.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, "image size");
  }
  held = BitmapInfo{};
  BitmapInfoHeader& header = held.bmiHeader;
  header.biSize = BitmapInfoHeader::kSize;
  header.biWidth = static_cast<std::int32_t>(width);
  header.biHeight = static_cast<std::int32_t>(height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<std::uint16_t>(bitCount);
  header.biCompression = kBiRgb;
  const DibLayoutResult layout = DescribeDibLayout(header);
  if (layout.refusal) return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, layout.refusal);
  // The size comes from the layout, so it can be filled in only once the layout has been accepted.
  header.biSizeImage = static_cast<std::uint32_t>(layout.layout.blockSize);
  return {};
}

void FillGreyTable(BitmapInfo& held) {
  for (std::size_t v = 0; v < held.bmiColors.size(); ++v) {
    const auto grey = static_cast<std::uint8_t>(v);
    held.bmiColors[v] = RgbQuad{grey, grey, grey, 0};
  }
}

LoadRefusal AllocateValues(std::uint64_t pixels, std::vector<std::uint16_t>& values) {
  try {
    values.assign(static_cast<std::size_t>(pixels), 0);
  } catch (const std::bad_alloc&) {
    return LoadRefusal::Of(LoadFailure::kNoMemory);
  } catch (const std::length_error&) {
    // A count beyond what a vector can ever hold throws length_error, not bad_alloc.
    return LoadRefusal::Of(LoadFailure::kNoMemory);
  }
  return {};
}

void ShowValuesAsGreys(const std::vector<std::uint16_t>& values, DibSection& section) {
  if (values.empty()) return;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  // The minimum of 1 avoids a division by zero when all values are equal; they then all show as
  // black. With values from 100 to 300, range is 200 and a stored 200 becomes 100 * 255 / 200 =
  // 127.
  const unsigned base = *low, range = std::max(1u, unsigned{*high} - *low);
  const DibLayout& layout = section.Layout();
  const auto width = static_cast<std::size_t>(section.Header().biWidth);
  for (std::int64_t y = 0; y < layout.rows; ++y) {
    // The values run from the top row down, so the held row is looked up by its displayed
    // position.
    const std::uint16_t* in = values.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* out = HeldRow(section, y);
    for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>((in[x] - base) * 255u / range);
  }
}

namespace {

// Running out of memory, or of the pixel budget, refuses the image.
template <typename Make>
LoadRefusal MakeSection(Make make, std::unique_ptr<DibSection>& section) {
  try {
    // Assigned only when make returns, so a refusal leaves the caller's section as it was.
    section = make();
  } catch (const ResourceError&) {
    return LoadRefusal::Of(LoadFailure::kNoMemory);
  } catch (const std::bad_alloc&) {
    return LoadRefusal::Of(LoadFailure::kNoMemory);
  }
  return {};
}

}  // namespace

LoadRefusal AllocateSection(const BitmapInfo& held, std::size_t callerFills, std::unique_ptr<DibSection>& section) {
  return MakeSection([&] { return DibSection::Create(held, callerFills); }, section);
}

LoadRefusal SectionOverFile(const BitmapInfo& held, std::unique_ptr<FileView> view,
                            std::unique_ptr<DibSection>& section) {
  // The view was passed by value, so the caller has given it up even if the block is refused.
  return MakeSection([&] { return DibSection::CreateOverFile(held, std::move(view)); }, section);
}

}  // namespace spotwise
