// The real file dialogs and message box on the offscreen platform: each
// dialog starts in the folder last chosen in it, and a short message keeps
// a box wide enough for its title.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ui/interaction_hooks.h"
#include "ui/string_table.h"
#include "ui_test_support.h"

namespace spotwise::testing {

class DialogsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;

  QString Folder(const QString& name) {
    const QString path = m_dir.filePath(name);
    QDir().mkpath(path);
    return QDir(path).canonicalPath();
  }

  // Runs ask() while answering its dialog: notes the folder it starts in,
  // then chooses file (or cancels when file is empty).
  template <typename Ask>
  QString StartFolderWhile(Ask ask, const QString& file) {
    QString started;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      started = QDir(dialog->directory()).canonicalPath();
      if (file.isEmpty()) {
        dialog->reject();
        return;
      }
      dialog->selectFile(file);
      QMetaObject::invokeMethod(dialog, "accept");  // a slot, protected in C++
    });
    ask();
    return started;
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // Windows' own file dialog is not a widget that a test can answer; the
    // folders are Qt's to remember either way.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    UseEmptyTestSettings();
  }

  void eachDialogStartsWhereItWasLastUsed() {
    const QString images = Folder(QStringLiteral("images"));
    const QString reports = Folder(QStringLiteral("reports"));
    const QString image = images + QStringLiteral("/scan.bmp");
    QVERIFY(WriteFileBytes(Bytes(image), {'B', 'M'}));
    const QString started = QDir::currentPath();

    QtInteractionHooks hooks;
    std::optional<QString> chosen;
    // Nothing remembered yet: the dialogs' own default folder.
    QCOMPARE(StartFolderWhile([&] { chosen = hooks.GetOpenPath(nullptr); }, image), QDir(started).canonicalPath());
    QCOMPARE(chosen, std::optional<QString>(image));
    QCOMPARE(StartFolderWhile([&] { chosen = hooks.GetReportPath(nullptr); }, reports + QStringLiteral("/out.txt")),
             QDir(started).canonicalPath());

    // Each remembers its own folder, also for a later run, and the
    // program's current folder stays as it was.
    QtInteractionHooks later;
    QCOMPARE(StartFolderWhile([&] { chosen = later.GetOpenPath(nullptr); }, QString()), images);
    QVERIFY(!chosen);
    QCOMPARE(StartFolderWhile([&] { chosen = later.GetReportPath(nullptr); }, QString()), reports);
    QCOMPARE(QDir::currentPath(), started);

    // A folder that is gone is forgotten.
    QVERIFY(QDir(reports).removeRecursively());
    QCOMPARE(StartFolderWhile([&] { chosen = later.GetReportPath(nullptr); }, QString()), QDir(started).canonicalPath());
  }

  void aShortMessageKeepsRoomForTheTitle() {
    const std::unique_ptr<QMessageBox> box = QtInteractionHooks::MakeMessageBox(nullptr, QStringLiteral("Count Result:3"));
    QCOMPARE(box->windowTitle(), QString::fromUtf8(kAppTitle));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
    QVERIFY2(box->sizeHint().width() >= titleWidth + QtInteractionHooks::kMessageBoxMinimumTitleRoom,
             qPrintable(QString::number(box->sizeHint().width())));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(box->width() >= titleWidth + QtInteractionHooks::kMessageBoxMinimumTitleRoom);
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::DialogsTest)
#include "dialogs_test.moc"
