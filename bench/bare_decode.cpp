// The decoding libraries alone, for bench/compare_png_tiff: libpng row by
// row, or libtiff strip by strip (or tile by tile), into one buffer, with
// no transform and nothing counted. What reading the file can cost at the
// least, beside which the reader's own time is judged.
//
//   spotwise-bare-decode FILE.png|FILE.tif

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int DecodePng(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return 1;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  std::vector<png_byte> pixels(png_get_rowbytes(png, info) * height);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels.data() + y * png_get_rowbytes(png, info), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  std::printf("%u\n", static_cast<unsigned>(pixels[pixels.size() / 2]));
  return 0;
}

int DecodeTiff(const char* path) {
  TIFF* tif = TIFFOpen(path, "rm");
  if (!tif) return 1;
  const bool tiled = TIFFIsTiled(tif);
  const tmsize_t piece = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(piece) * pieces);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    unsigned char* at = pixels.data() + static_cast<std::size_t>(piece) * i;
    if ((tiled ? TIFFReadEncodedTile(tif, i, at, piece) : TIFFReadEncodedStrip(tif, i, at, piece)) < 0) return 1;
  }
  TIFFClose(tif);
  std::printf("%u\n", static_cast<unsigned>(pixels[pixels.size() / 2]));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: spotwise-bare-decode FILE.png|FILE.tif\n", stderr);
    return 2;
  }
  const std::size_t length = std::strlen(argv[1]);
  const bool png = length > 4 && std::strcmp(argv[1] + length - 4, ".png") == 0;
  return png ? DecodePng(argv[1]) : DecodeTiff(argv[1]);
}
