#pragma once

// The real window for one test function at a time, on the offscreen
// platform: a fresh program with no settings from before, ScriptedHooks in
// place of its dialogs, and a folder for the test's images. A test class
// derives from it beside QObject, opens the window in init() and closes it
// in cleanup().

#include <memory>

#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "analysis/document/peltra_doc.h"
#include "scripted_hooks.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"
#include "ui_test_support.h"

namespace spotwise::testing {

class WindowFixture {
 protected:
  QTemporaryDir m_dir;
  std::unique_ptr<ScriptedHooks> m_hooks;
  std::unique_ptr<CPeltraApp> m_app;

  CPeltraDoc& Doc() { return m_app->Document(); }
  CMainFrame* Frame() { return m_app->MainFrame(); }
  CPeltraView* View() { return Frame()->View(); }

  // Starts the program with no image and shows its window at size; false
  // when either fails.
  bool OpenWindow(QSize size) {
    m_hooks = std::make_unique<ScriptedHooks>();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    if (!m_app->InitInstance(std::nullopt)) return false;
    Frame()->resize(size);
    return QTest::qWaitForWindowExposed(Frame());
  }
  // Ends the program, and forgets the settings it left.
  void CloseWindow() {
    m_app.reset();
    m_hooks.reset();
    UseEmptyTestSettings();
  }

  // A 24-bit BMP in the test's folder, colorAt(x, y) each pixel (y from the top).
  QString WriteBmp(const QString& name, int width, int height, Rgb (*colorAt)(int, int)) {
    const QString path = m_dir.filePath(name);
    if (!WritePictureBmp(path, width, height, colorAt)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  void Drop(const QString& path) { QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(path)})); }
  // The view's pixels as they are shown.
  QImage Shot() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace spotwise::testing
