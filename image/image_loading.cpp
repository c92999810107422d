// Loading a file into a CDibImage: the format from the file's first bytes,
// then its reader (image/bmp_reader.h, image/png_reader.h,
// image/tiff_reader.h). PNG and TIFF are read only with
// ImageKinds::kEveryImage; otherwise they are refused by their kind, with
// the switch that reads them.

#include <algorithm>
#include <cstdio>

#include "image/bmp_reader.h"
#include "image/dib_image.h"
#include "image/held_block.h"
#include "image/image_files.h"
#include "image/image_signature.h"
#include "image/png_reader.h"
#include "image/tiff_pages.h"
#include "image/tiff_reader.h"

namespace spotwise {
namespace {

bool IsTiff(FileSignature signature) {
  return signature == FileSignature::kTiff || signature == FileSignature::kBigTiff;
}

LoadRefusal ReadByTheSwitch(const char* kind) {
  LoadRefusal refusal = LoadRefusal::Of(LoadFailure::kOtherKind, kind);
  refusal.readBy = ReadingSwitch::kEveryImageKind;
  return refusal;
}

// A stack is listed as its pages; the file itself names no one image.
LoadRefusal RefuseStack(std::uint32_t pages) {
  char words[LoadRefusal::kRoom];
  std::snprintf(words, sizeof words, "stack of %lu pages: name one, FILE/page N", static_cast<unsigned long>(pages));
  return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, words);
}

// One image of the file at the stream's position: page `page` of a TIFF, or
// when wholeFile the file's only image. threads: as CDibImage::SetDecodeThreads;
// source: as CDibImage::SetPixelSource.
LoadRefusal ReadImage(ByteStream& file, ImageKinds kinds, std::uint32_t page, bool wholeFile, int threads,
                      PixelSource source, DecodedImage& decoded) {
  const FileSignature signature = ReadFileSignature(file);
  const bool everyImage = kinds == ImageKinds::kEveryImage;
  if (signature == FileSignature::kJpeg) return LoadRefusal::Of(LoadFailure::kLossy);
  if (signature == FileSignature::kPng) return everyImage ? ReadPng(file, decoded) : ReadByTheSwitch("PNG image");
  if (IsTiff(signature)) {
    if (!everyImage) return ReadByTheSwitch("TIFF image");
    if (wholeFile) {
      const std::uint32_t pages = CountTiffPages(file);
      if (pages > 1) return RefuseStack(pages);
    }
    return ReadTiff(file, page, threads, decoded);
  }
  return ReadBmp(file, kinds, decoded.section, source);
}

}  // namespace

std::uint32_t CountImagePages(const std::string& path) {
  auto file = FileStream::Open(path);
  if (!file || !IsTiff(ReadFileSignature(*file))) return 1;
  return std::max<std::uint32_t>(CountTiffPages(*file), 1);
}

int CDibImage::LoadFromFile(const std::string& path, ImageKinds kinds) {
  m_reason[0] = '\0';
  m_readBy = ReadingSwitch::kNone;
  std::string reason;
  auto file = FileStream::Open(path, &reason);
  if (!file) {
    // Only a name that is no file can name a page (image/tiff_pages.h).
    if (const auto ref = ParseTiffPageName(path)) {
      auto stack = FileStream::Open(ref->path);
      if (stack && IsTiff(ReadFileSignature(*stack))) return Load(*stack, kinds, ref->page, false);
    }
    // The system's reason ("No such file or directory") is what a script's
    // user needs to act on.
    return Refuse(LoadRefusal::Of(LoadFailure::kCannotOpen, reason.c_str()));
  }
  return Load(*file, kinds, 0, true);
}

int CDibImage::LoadFromStream(ByteStream& file, ImageKinds kinds) { return Load(file, kinds, 0, true); }

int CDibImage::Load(ByteStream& file, ImageKinds kinds, std::uint32_t page, bool wholeFile) {
  m_lastFailure = LoadFailure::kNone;
  m_reason[0] = '\0';
  m_readBy = ReadingSwitch::kNone;
  DecodedImage decoded;
  const LoadRefusal refusal = ReadImage(file, kinds, page, wholeFile, m_decodeThreads, m_pixelSource, decoded);
  if (refusal) return Refuse(refusal);
  if (!AdoptSection(std::move(decoded.section))) return Refuse(LoadRefusal::Of(LoadFailure::kNoMemory));
  m_values = std::move(decoded.values);
  return 1;
}

}  // namespace spotwise
