#pragma once

#include <QIcon>

namespace spotwise {

// The program's icon (sum sign, blue ball and bubble) in every size it comes in.
QIcon AppIcon();

}  // namespace spotwise
