#pragma once

// Small helpers shared by the desktop program's tests: BMP files on disk,
// paths as bytes, synthetic drops and mouse events.

#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include "bmp_builder.h"

namespace spotwise::testing {

inline std::string Bytes(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString Text(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Writes bytes under a path given as bytes (so any name can be made).
inline bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 24-bit BMP of width x height pixels, colorAt(x, y) each (y from the
// top), written to path; false when it cannot be written.
template <typename ColorAt>
bool WritePictureBmp(const QString& path, int width, int height, ColorAt colorAt) {
  std::vector<std::vector<Rgb>> rows(static_cast<std::size_t>(height), std::vector<Rgb>(static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = colorAt(x, y);
  return WriteFileBytes(Bytes(path), BuildBmp(Bmp24(rows)));
}

// An 8-bit picture with a grey colour table: loads, but is not analysed.
inline std::vector<std::uint8_t> Bmp8(int width, int height) {
  BmpParts parts;
  parts.info.biWidth = width;
  parts.info.biHeight = height;
  parts.info.biBitCount = 8;
  for (int i = 0; i < 256; ++i)
    parts.colors.push_back(RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  parts.pixels.assign(stride * static_cast<std::size_t>(height), 7);
  return BuildBmp(parts);
}

// Keeps the tests out of the user's own settings, starting from none. The
// settings live in a folder of this process's own, so test programs and
// copies of the suite running side by side never share them.
// INI files on every system: on Windows the native format is the registry,
// which setPath cannot move.
inline void UseEmptyTestSettings() {
  QStandardPaths::setTestModeEnabled(true);
  static const QTemporaryDir folder;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Local AppWizard-Generated Applications"),
                     QStringLiteral("Spotwise"));
  settings.clear();
  settings.sync();
}

// A drop of the URLs onto a widget, as the desktop delivers it. Returns
// whether the drag was accepted.
inline bool DropUrls(QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// A mouse event at an exact point; QTest's helpers take (0, 0) to mean
// "the middle of the widget".
inline void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint point) {
  QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

}  // namespace spotwise::testing
