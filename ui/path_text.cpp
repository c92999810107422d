/*
 * Converts byte strings to Qt strings and back, with os::PathsAreUtf8() picking the codec in each
 * function so that both directions agree.
 */
#include "ui/path_text.h"

#include <QByteArray>
#include <QFile>

#include "platform/file_system.h"

namespace spotwise {

QString QStringFromPath(std::string_view path) {
  // The view need not end in a null, so its length must go with the pointer.
  if (os::PathsAreUtf8()) return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathFromQString(const QString& path) {
  const QByteArray bytes = os::PathsAreUtf8() ? path.toUtf8() : QFile::encodeName(path);
  // The explicit size keeps any embedded null bytes; an empty path gives an empty string.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString QStringFromCoreText(std::string_view text) {
  // The core's texts hold paths as their bytes.
  if (os::PathsAreUtf8()) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace spotwise
