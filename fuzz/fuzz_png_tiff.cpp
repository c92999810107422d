// Fuzz target: the PNG and TIFF readers and the pages of a stack. Whatever
// the bytes, a load on one thread and one on several give the same image
// (pixels, values) or the same refusal with the same words; what loads
// holds what the readers promise; and as a file, the bytes count as many
// pages as their TIFF has: a stack is refused by its own name and each of
// its pages (up to a few) loads by "FILE/page N" alike on any count of
// threads, a page past the last is refused, and a single image loads by its
// name as from the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_checks.h"
#include "fuzz_scratch.h"
#include "image/dib_image.h"
#include "image/image_files.h"
#include "image/tiff_pages.h"

namespace {

using spotwise::fuzz::Require;
using namespace spotwise;

// What a load gave, byte for byte.
struct Outcome {
  bool loaded = false;
  LoadFailure failure = LoadFailure::kNone;
  std::string reason;
  std::int32_t width = 0, height = 0;
  int bitCount = 0;
  std::vector<std::uint8_t> rows;  // the held rows, without their padding
  std::vector<RgbQuad> table;  // the colour table of palette indices
  std::vector<std::uint16_t> values;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome OutcomeOf(const CDibImage& image, bool loaded) {
  Outcome outcome;
  outcome.loaded = loaded;
  outcome.failure = image.LastLoadFailure();
  outcome.reason = image.LastRefusalReason();
  if (!loaded) return outcome;
  spotwise::fuzz::CheckLoaded(image, ImageKinds::kEveryImage);
  outcome.width = image.Width();
  outcome.height = image.Height();
  outcome.bitCount = image.BitCount();
  const DibLayout& layout = image.Layout();
  const std::uint8_t* bits = image.Bits();
  for (std::int64_t row = 0; row < layout.rows; ++row) {
    const std::uint8_t* at = bits + row * layout.stride;
    outcome.rows.insert(outcome.rows.end(), at, at + layout.rowBytes);
  }
  if (image.HoldsPaletteIndices()) {
    const auto& colors = image.Info()->bmiColors;
    outcome.table.assign(colors.begin(), colors.end());
  }
  if (image.HoldsSampleValues()) {
    Require(image.BitCount() == 8);
    Require(image.SampleValues().size() == static_cast<std::size_t>(image.Width()) * image.Height());
    outcome.values.assign(image.SampleValues().begin(), image.SampleValues().end());
  }
  return outcome;
}

Outcome LoadStream(const std::uint8_t* data, std::size_t size, int threads) {
  CDibImage image;
  image.SetDecodeThreads(threads);
  MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  const bool loaded = image.LoadFromStream(stream, ImageKinds::kEveryImage) == 1;
  return OutcomeOf(image, loaded);
}

Outcome LoadFile(const std::string& path, int threads) {
  CDibImage image;
  image.SetDecodeThreads(threads);
  const bool loaded = image.LoadFromFile(path, ImageKinds::kEveryImage) == 1;
  return OutcomeOf(image, loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Outcome one = LoadStream(data, size, 1);
  Require(LoadStream(data, size, 4) == one);
  Require(one.loaded || !one.reason.empty());

  static const spotwise::fuzz::Scratch scratch;
  const std::string path = scratch.Path("image");
  scratch.Write(path, data, size);
  const std::uint32_t pages = CountImagePages(path);
  Require(pages >= 1);
  if (pages == 1) {
    // The file by its name is the stream.
    Require(LoadFile(path, 3) == one);
    return 0;
  }
  // A stack: refused as a whole, naming the count; read page by page.
  Require(!one.loaded && one.reason == "stack of " + std::to_string(pages) + " pages: name one, FILE/page N");
  for (const std::uint32_t page : {0u, 1u, pages - 1}) {
    const std::string name = TiffPageName(path, page, pages);
    const auto ref = ParseTiffPageName(name);
    Require(ref && ref->path == path && ref->page == page);
    const Outcome first = LoadFile(name, 1);
    Require(first.loaded || !first.reason.empty());
    Require(LoadFile(name, 4) == first);
  }
  Require(!LoadFile(TiffPageName(path, pages, pages), 1).loaded);
  return 0;
}
