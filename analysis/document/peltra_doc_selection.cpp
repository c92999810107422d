// The image list and the current image.

#include <new>
#include <utility>
#include <vector>

#include "analysis/document/peltra_doc.h"
#include "image/image_files.h"
#include "image/tiff_pages.h"
#include "res/resource.h"

namespace spotwise {

CPeltraDoc::CPeltraDoc(DesktopServices& services) : m_services(services) {}

void CPeltraDoc::SelectImage(std::string path, ByteStream* file) {
  Select(std::move(path), file, OnNoMemory::kShowMessage);
}

void CPeltraDoc::Select(std::string path, ByteStream* file, OnNoMemory onNoMemory) {
  ++m_selections;
  // Kinds other than 24 bits are refused from their headers, before their
  // pixels are read, unless every kind is counted.
  const ImageKinds kinds = LoadKinds();
  bool loaded = false;
  bool readError = false;
  bool noMemory = false;
  try {
    loaded = file ? m_image.LoadFromStream(*file, kinds) == 1 : m_image.LoadFromFile(path, kinds) == 1;
    noMemory = !loaded && m_image.LastLoadFailure() == LoadFailure::kNoMemory;
  } catch (const IoError&) {
    // A read the operating system refused: the file cannot be read, which
    // is handled below like any other file we cannot use.
    loaded = false;
    readError = true;
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  // The file may be a perfectly good image: it is not refused for this.
  if (noMemory && onNoMemory == OnNoMemory::kThrow) throw std::bad_alloc();
  // A failed load keeps the image held before; it must not stay current
  // under the new path, so it is refused like any image we do not count.
  m_refused = !loaded;
  m_width = m_image.Width();
  m_height = m_image.Height();
  if (m_refused) {
    if (noMemory) {
      m_refusalReason = "not enough memory";
      m_services.ShowMessage("Not enough memory to load " + path);
      ShowErrorPicture(onNoMemory);
    } else {
      RefuseCurrentImage(path, readError ? "read error" : m_image.LastRefusalReason(),
                         readError ? ReadingSwitch::kNone : m_image.SwitchThatReads(), onNoMemory);
    }
  }
  m_currentPath = std::move(path);
  ++m_selections;
}

void CPeltraDoc::RefuseCurrentImage(const std::string& path, const std::string& reason, ReadingSwitch readBy,
                                    OnNoMemory onNoMemory) {
  m_refused = true;
  m_services.ShowMessage("Non compatible Bitmap\n" + path);
  m_refusalReason = reason;
  m_services.ShowRefusalReason(reason, readBy);
  ShowErrorPicture(onNoMemory);
}

void CPeltraDoc::ShowErrorPicture(OnNoMemory onNoMemory) {
  if (!m_image.LoadResourceBitmap(IDB_INCOMPATIBLE)) {
    // Only memory can stop the built-in picture. A report must not list
    // the file as an image without pixels.
    if (onNoMemory == OnNoMemory::kThrow) throw std::bad_alloc();
    m_image.Release();
  }
  m_width = m_image.Width();
  m_height = m_image.Height();
}

void CPeltraDoc::TakeCurrentImage(CPeltraDoc& other) noexcept {
  m_image.Swap(other.m_image);
  std::swap(m_currentPath, other.m_currentPath);
  std::swap(m_width, other.m_width);
  std::swap(m_height, other.m_height);
  std::swap(m_refused, other.m_refused);
  std::swap(m_refusalReason, other.m_refusalReason);
  // Both current images changed: what views derived from them is stale.
  ++m_selections;
  ++other.m_selections;
}

ImageKinds CPeltraDoc::LoadKinds() const {
  if (m_readEveryImageKind) return ImageKinds::kEveryImage;
  return m_readEveryBmpKind ? ImageKinds::kEveryBmp : ImageKinds::kOnly24Bit;
}

void CPeltraDoc::SetReadImageKinds(ImageKinds kinds) {
  m_readEveryBmpKind = kinds == ImageKinds::kEveryBmp || kinds == ImageKinds::kEveryImage;
  m_readEveryImageKind = kinds == ImageKinds::kEveryImage;
}

void CPeltraDoc::SetReadEveryImageKind(bool on) {
  const bool listPages = on && !m_readEveryImageKind;
  m_readEveryImageKind = on;
  if (!listPages) return;
  // Stacks listed while the switch was off become their pages.
  const std::vector<std::string> listed(m_imageFiles.begin(), m_imageFiles.end());
  for (const std::string& path : listed) AddImageFile(path);
}

std::string CPeltraDoc::AddImageFile(const std::string& path) {
  // With every image kind, a TIFF stack is listed as its pages
  // (image/tiff_pages.h); errors are left to the load.
  std::uint32_t pages = 1;
  if (m_readEveryImageKind) {
    try {
      pages = CountImagePages(path);
    } catch (const IoError&) {
      pages = 1;
    }
  }
  if (pages <= 1) {
    m_imageFiles.insert(path);
    return path;
  }
  m_imageFiles.erase(path);
  for (std::uint32_t page = 0; page < pages; ++page) m_imageFiles.insert(TiffPageName(path, page, pages));
  return TiffPageName(path, 0, pages);
}

void CPeltraDoc::RemoveImageFile(const std::string& path) { m_imageFiles.erase(path); }

void CPeltraDoc::RemoveAllImageFiles() { m_imageFiles.clear(); }

void CPeltraDoc::Serialize(DocumentArchive& archive) {
  // The document has no stored form: saving writes nothing.
  if (archive.storing || !archive.file) return;
  std::string path = archive.file->Path();
  // A stack opened is listed as its pages, and shows its first.
  const std::string first = AddImageFile(path);
  if (first == path) {
    SelectImage(path, archive.file);
  } else {
    SelectImage(first);
  }
}

}  // namespace spotwise
