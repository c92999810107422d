#include "ui/peltra_app.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include "platform/byte_stream.h"
#include "ui/about_box.h"
#include "ui/main_frame.h"
#include "ui/peltra_view.h"
#include "ui/string_table.h"
#include "ui/interaction_hooks.h"
#include "ui/path_text.h"
#include "ui/settings_writer.h"

namespace spotwise {

namespace {

QString Decode(const std::string& bytes) { return QStringFromPath(bytes); }

std::string Encode(const QString& path) { return PathFromQString(path); }

}  // namespace

CPeltraApp::CPeltraApp(InteractionHooks& hooks)
    : m_hooks(hooks), m_services(hooks), m_document(m_services), m_recentFiles(kMaxRecentFiles) {}

CPeltraApp::~CPeltraApp() {
  m_services.AttachFrame(nullptr);
  // The next run (or the next program in the same process, as in the
  // tests) reads what this one stored.
  SettingsWriter::Instance().Flush();
}

std::unique_ptr<QSettings> CPeltraApp::OpenSettings() {
  // The default format: the registry on Windows, an INI file elsewhere;
  // tests choose INI files of their own on every system.
  return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                     QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Spotwise"));
}

std::string CPeltraApp::FullPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

bool CPeltraApp::InitInstance(const std::optional<std::string>& path) {
  m_recentFiles.Load(*OpenSettings());

  m_mainFrame = std::make_unique<CMainFrame>(m_document, m_services, m_hooks);
  m_services.AttachFrame(m_mainFrame.get());
  connect(m_mainFrame.get(), &CMainFrame::appCommand, this, &CPeltraApp::OnAppCommand);
  m_mainFrame->SetRecentFiles(m_recentFiles.Entries());
  SetTitle(QString::fromUtf8(kUntitled));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize available = screen->availableSize();
    m_mainFrame->resize(std::min(900, available.width() * 3 / 4), std::min(680, available.height() * 3 / 4));
  }

  if (path) {
    if (std::optional<std::string> failure = LoadDocument(FullPath(*path))) {
      m_startupError = *failure;
      m_services.AttachFrame(nullptr);
      m_mainFrame.reset();
      return false;
    }
  }
  m_mainFrame->show();
  return true;
}

std::optional<std::string> CPeltraApp::LoadDocument(const std::string& path) {
  std::string reason;
  const std::unique_ptr<FileStream> file = FileStream::Open(path, &reason);
  if (!file) return "Cannot open " + path + "\n" + reason;
  try {
    DocumentArchive archive;
    archive.storing = false;
    archive.file = file.get();
    m_document.Serialize(archive);
  } catch (const IoError& error) {
    return "Cannot read " + path + "\n" + error.reason();
  }
  SetTitle(QFileInfo(Decode(path)).fileName());
  m_recentFiles.Add(path);
  SaveRecentFiles();
  if (m_mainFrame) m_mainFrame->View()->update();
  return std::nullopt;
}

bool CPeltraApp::OpenDocumentFile(const std::string& path) {
  const std::optional<std::string> failure = LoadDocument(FullPath(path));
  if (failure) m_services.ShowMessage(*failure);
  return !failure;
}

void CPeltraApp::OnAppCommand(int id) {
  switch (id) {
    case ID_FILE_NEW: OnFileNew(); return;
    case ID_FILE_OPEN: OnFileOpen(); return;
    case ID_FILE_SAVE: OnFileSave(); return;
    case ID_APP_ABOUT: OnAppAbout(); return;
    default:
      if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kMaxRecentFiles) OnOpenRecentFile(id - ID_FILE_MRU_FILE1);
      return;
  }
}

void CPeltraApp::OnFileNew() {
  // A new document on the one document there is: it is untitled again, and
  // the list and the current image stay as they are.
  SetTitle(QString::fromUtf8(kUntitled));
}

void CPeltraApp::OnFileOpen() {
  const std::optional<QString> chosen = m_hooks.GetOpenPath(m_mainFrame.get());
  if (chosen) OpenDocumentFile(Encode(*chosen));
}

void CPeltraApp::OnFileSave() {
  // The document has no stored form: the save request reaches it with no
  // file, so nothing is created, truncated or written, least of all the
  // image that was opened.
  DocumentArchive archive;
  archive.storing = true;
  m_document.Serialize(archive);
}

void CPeltraApp::OnAppAbout() {
  CAboutBox about(m_mainFrame.get());
  m_hooks.RunModal(about);
}

void CPeltraApp::OnOpenRecentFile(int index) {
  const auto& entries = m_recentFiles.Entries();
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  const std::string path = entries[static_cast<std::size_t>(index)];
  if (!OpenDocumentFile(path)) {
    // A file that can no longer be opened leaves the list.
    m_recentFiles.Remove(static_cast<std::size_t>(index));
    SaveRecentFiles();
  }
}

void CPeltraApp::SetTitle(const QString& title) {
  m_title = title;
  if (m_mainFrame) m_mainFrame->SetDocumentTitle(title);
}

void CPeltraApp::SaveRecentFiles() {
  m_recentFiles.Save(*OpenSettings());
  if (m_mainFrame) m_mainFrame->SetRecentFiles(m_recentFiles.Entries());
}

}  // namespace spotwise
