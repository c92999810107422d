#pragma once

// Paths and texts of the core as Qt strings, and back. The core's paths are
// the system's bytes: on POSIX in the locale's encoding (QFile's
// encodeName/decodeName; bytes that are not valid in it do not survive a
// QString, so the command line and dropped URLs hand their paths over as
// bytes), on Windows UTF-8, which the file calls turn into UTF-16 (the ANSI
// code page would lose every character outside it).

#include <string>
#include <string_view>

#include <QString>

namespace spotwise {

QString QStringFromPath(std::string_view path);
std::string PathFromQString(const QString& path);
// A text the core made, which may hold paths (a message, a caption).
QString QStringFromCoreText(std::string_view text);

}  // namespace spotwise
