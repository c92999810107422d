#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "analysis/document/peltra_doc.h"
#include "ui/qt_desktop_services.h"
#include "ui/recent_file_list.h"

class QSettings;

namespace spotwise {

class CMainFrame;
class InteractionHooks;

// The program: its settings and recent files, the one document with its
// frame and view, and the commands that work on the document as a whole
// (new, open, save, a recent file, About).
class CPeltraApp : public QObject {
  Q_OBJECT

 public:
  explicit CPeltraApp(InteractionHooks& hooks);
  ~CPeltraApp() override;

  // Start-up: creates the frame around an empty document, opens the file
  // named on the command line (when given) as File > Open does, and shows
  // the window. False when that file cannot be opened: the window is then
  // gone and StartupError() says why.
  bool InitInstance(const std::optional<std::string>& path);
  const std::string& StartupError() const { return m_startupError; }

  // Opens a file as the document: selects it through its open stream, lists
  // it, names the document after it and puts it first among the recent
  // files. False, after a message, when it cannot be opened.
  bool OpenDocumentFile(const std::string& path);

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnAppAbout();
  void OnOpenRecentFile(int index);

  CPeltraDoc& Document() { return m_document; }
  CMainFrame* MainFrame() const { return m_mainFrame.get(); }
  const RecentFileList& RecentFiles() const { return m_recentFiles; }
  const QString& DocumentTitle() const { return m_title; }

  // The program's settings: organisation "Local AppWizard-Generated
  // Applications", application "Spotwise".
  static std::unique_ptr<QSettings> OpenSettings();
  // The full path of a file named relative to the current folder, with "."
  // and ".." steps resolved; bytes in, bytes out.
  static std::string FullPath(const std::string& path);

 private:
  // Opens and reads the file; the failure's text, or nothing on success.
  std::optional<std::string> LoadDocument(const std::string& path);
  void OnAppCommand(int id);
  void SetTitle(const QString& title);
  void SaveRecentFiles();

  InteractionHooks& m_hooks;
  QtDesktopServices m_services;
  CPeltraDoc m_document;
  RecentFileList m_recentFiles;
  QString m_title;
  std::string m_startupError;
  std::unique_ptr<CMainFrame> m_mainFrame;  // last: goes first, before the document it shows
};

}  // namespace spotwise
