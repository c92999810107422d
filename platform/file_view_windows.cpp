#include "platform/file_view.h"

namespace spotwise {

// A mapped view on Windows pins the file: another program can then neither
// cut it short nor replace it, which would make a running report hold up
// the user's other tools. Files are read instead.
struct FileView::Mapping {};

std::unique_ptr<FileView> FileView::Map(os::FileHandle, std::uint64_t, std::size_t) { return nullptr; }

FileView::FileView(std::unique_ptr<Mapping> mapping, std::uint8_t* bytes, std::size_t size)
    : mapping_(std::move(mapping)), bytes_(bytes), size_(size) {}

FileView::~FileView() = default;

bool FileView::Changed() const { return false; }

}  // namespace spotwise
