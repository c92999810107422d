// Writes a deterministic 24-bit BMP test picture (see bench/test_images.h).
//
//   spotwise-make-test-image photo|scan|random|segmented|colors10|colors1000|mask|palette WIDTH HEIGHT SEED OUTPUT.bmp

#include <cstdio>
#include <cstdlib>

#include "bench/test_images.h"

// Checks the five arguments, then passes them to WriteTestBmp; exit status 2 means unusable
// arguments, 1 a failed write.
int main(int argc, char** argv) {
  const long width = argc == 6 ? std::strtol(argv[2], nullptr, 10) : 0;
  const long height = argc == 6 ? std::strtol(argv[3], nullptr, 10) : 0;
  // The count is tested first, so argv[1] is read only when present. At most 536870911 pixels
  // pass: 20000 x 20000 does, 30000 x 20000 does not.
  if (argc != 6 || !spotwise::bench::IsTestImageKind(argv[1]) || width < 1 || height < 1 ||
      width * height > 0x7fffffffL / 4) {
    std::fprintf(stderr, "usage: spotwise-make-test-image photo|scan|random|segmented|colors10|colors1000|mask|palette WIDTH HEIGHT SEED OUTPUT.bmp\n");
    return 2;
  }
  // A SEED that does not start with a number parses as 0.
  if (!spotwise::bench::WriteTestBmp(argv[5], argv[1], static_cast<int>(width), static_cast<int>(height),
                                     std::strtoull(argv[4], nullptr, 10))) {
    std::perror(argv[5]);
    return 1;
  }
  return 0;
}
