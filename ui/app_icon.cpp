/*
 * Gathers one PNG resource per size into a single QIcon.
 */
#include "ui/app_icon.h"

#include <QString>

namespace spotwise {

QIcon AppIcon() {
  QIcon icon;
  // Qt picks the fitting size when painting; "32x32" gives :/icons/32x32/spotwise.png.
  for (const char* size : {"16x16", "32x32", "48x48", "256x256"})
    icon.addFile(QStringLiteral(":/icons/%1/spotwise.png").arg(QString::fromLatin1(size)));
  return icon;
}

}  // namespace spotwise
