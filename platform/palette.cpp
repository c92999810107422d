/*
 * Keeps a copy of a palette description that passes the version and size checks, and lends out its
 * entries.
 */
#include "platform/palette.h"

namespace spotwise {

bool Palette::Create(const LogicalPalette& description) {
  palette_.reset();
  if (description.palVersion != LogicalPalette::kVersion || description.entries.empty() ||
      description.entries.size() > LogicalPalette::kMaxEntries) {
    return false;
  }
  palette_ = description;
  return true;
}

const std::vector<PaletteEntry>& Palette::Entries() const {
  // Static, so the reference returned without a palette outlives the call.
  static const std::vector<PaletteEntry> kNone;
  return palette_ ? palette_->entries : kNone;
}

}  // namespace spotwise
