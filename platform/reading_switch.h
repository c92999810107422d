#pragma once

// The user's switch that would read a file a load refused by its kind: the
// refusal's reason line names it ("8-bit palette (--all-bmp reads it)").

namespace spotwise {

enum class ReadingSwitch {
  kNone,            // no switch reads it
  kEveryBmpKind,    // Read Every BMP Kind, --all-bmp
  kEveryImageKind,  // Read Every Image Kind, --all-images
};

}  // namespace spotwise
