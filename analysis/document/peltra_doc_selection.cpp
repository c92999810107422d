// The image list and the current image.

#include <new>
#include <utility>

#include "analysis/document/peltra_doc.h"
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
  const ImageKinds kinds = m_readEveryBmpKind ? ImageKinds::kEveryBmp : ImageKinds::kOnly24Bit;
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
    } else {
      m_services.ShowMessage("Non compatible Bitmap\n" + path);
      m_refusalReason = readError ? "read error" : m_image.LastRefusalReason();
      m_services.ShowRefusalReason(m_refusalReason, !readError && m_image.EveryKindWouldRead());
    }
    if (!m_image.LoadResourceBitmap(IDB_INCOMPATIBLE)) {
      // Only memory can stop the built-in picture. A report must not list
      // the file as an image without pixels.
      if (onNoMemory == OnNoMemory::kThrow) throw std::bad_alloc();
      m_image.Release();
    }
    m_width = m_image.Width();
    m_height = m_image.Height();
  }
  m_currentPath = std::move(path);
  ++m_selections;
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

void CPeltraDoc::AddImageFile(const std::string& path) { m_imageFiles.insert(path); }

void CPeltraDoc::RemoveImageFile(const std::string& path) { m_imageFiles.erase(path); }

void CPeltraDoc::RemoveAllImageFiles() { m_imageFiles.clear(); }

void CPeltraDoc::Serialize(DocumentArchive& archive) {
  // The document has no stored form: saving writes nothing.
  if (archive.storing || !archive.file) return;
  std::string path = archive.file->Path();
  SelectImage(path, archive.file);
  AddImageFile(path);
}

}  // namespace spotwise
