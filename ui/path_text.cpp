#include "ui/path_text.h"

#include <QByteArray>
#include <QFile>

namespace spotwise {

QString QStringFromPath(std::string_view path) {
#if defined(_WIN32)
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
#else
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
#endif
}

std::string PathFromQString(const QString& path) {
#if defined(_WIN32)
  const QByteArray bytes = path.toUtf8();
#else
  const QByteArray bytes = QFile::encodeName(path);
#endif
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString QStringFromCoreText(std::string_view text) {
#if defined(_WIN32)
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
#else
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
#endif
}

}  // namespace spotwise
