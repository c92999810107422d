// Fuzz target: the stream loader on arbitrary bytes, for each set of kinds
// it reads (BMP, and PNG and TIFF with every image kind). Whatever loads has every pixel read and is drawn; whatever is
// refused must say why and leave the image held before exactly as it was.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "image/dib_image.h"
#include "platform/raster_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spotwise;
  for (ImageKinds kinds :
       {ImageKinds::kUncompressed40, ImageKinds::kOnly24Bit, ImageKinds::kEveryBmp, ImageKinds::kEveryImage}) {
    CDibImage image;
    spotwise::fuzz::LoadKnownImage(image);
    const spotwise::fuzz::ImageFacts before = spotwise::fuzz::FactsOf(image);

    MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    if (image.LoadFromStream(stream, kinds)) {
      spotwise::fuzz::CheckLoaded(image, kinds);
      spotwise::fuzz::ReadEveryPixel(image);
      RasterDevice canvas(64, 64);
      image.Draw(canvas, 0, 0, false);
    } else {
      spotwise::fuzz::CheckRefused(image, before);
    }
  }
  return 0;
}
