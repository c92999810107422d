// Count All Colors in the background, in a real frame on the offscreen
// platform: the same bytes, boxes and status texts as the run on the
// interface thread, Cancel, a target that cannot be written, the progress
// dialog, closing the window during a run, and a window that takes no input
// meanwhile.

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "analysis/document/peltra_doc.h"
#include "platform/run_cancel.h"
#include "capturing_services.h"
#include "res/resource.h"
#include "scripted_hooks.h"
#include "ui/background_report.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"
#include "ui/report_progress_dialog.h"
#include "ui_test_support.h"

namespace spotwise::testing {

namespace {

// Runs the report over a document's listed images with background workers and checks what the user
// sees, what lands on disk and which image is current afterwards. Every test gets a fresh folder,
// scripted hooks and application from init(), and lists bitmaps by dropping them on the view. It
// then either triggers the menu command or calls BackgroundReport directly with services that
// record messages and status texts. Most lists hold 8-bit files, which are refused with a message
// box. The run waits for that box, so its hook is where a test cancels, closes the window or tries
// input in the middle of a run.
const Rgb kRed{255, 0, 0}, kGreen{0, 128, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Records the message pane's text each time it is painted.
class PaintedTexts : public QObject {
 public:
  // Watches paint events rather than calls that set the text, so a text replaced before it was
  // ever painted is not recorded. QObject drops the filter by itself when this object is
  // destroyed, so it may live on a test's stack.
  explicit PaintedTexts(QLabel* pane) : m_pane(pane) { pane->installEventFilter(this); }
  QStringList texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Repaints with an unchanged text add nothing, but a text that returns after a different one
    // is recorded again.
    if (watched == m_pane && event->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != m_pane->text()))
      texts.append(m_pane->text());
    // False lets the event go on to the label, which still has to paint itself.
    return false;
  }

 private:
  QLabel* m_pane;
};

}  // namespace

class BackgroundReportTest : public QObject {
  Q_OBJECT

 private:
  // The application is built on a reference to the hooks, so the hooks must outlive it. Members
  // are destroyed in reverse order, which keeps this true even when cleanup() stops early at a
  // failed check.
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<ScriptedHooks> m_hooks;
  std::unique_ptr<CPeltraApp> m_app;

  CPeltraDoc& Doc() { return m_app->Document(); }
  CMainFrame* Frame() { return m_app->MainFrame(); }
  QString PathOf(const QString& name) { return m_dir->filePath(name); }
  QString Current() { return Text(Doc().m_currentPath); }

  // Ends the program on failure because QVERIFY returns without a value and so cannot be used in a
  // function that returns a string.
  QString WriteBmp(const QString& name, const std::vector<std::vector<Rgb>>& rows) {
    const QString path = PathOf(name);
    if (!WriteFileBytes(Bytes(path), BuildBmp(Bmp24(rows)))) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // Gives a 4 x 4 image with 8 bits per pixel, which the document refuses; tests that need a box
  // in the middle of a run depend on that.
  QString Write8BitBmp(const QString& name) {
    const QString path = PathOf(name);
    WriteFileBytes(Bytes(path), Bmp8(4, 4));
    return path;
  }
  // Five images, the second and fourth refused; all listed, the first current.
  QStringList ListFiveImages() {
    // Indices 1 and 3 are the refused ones, so a full run shows two boxes. The last image is 3 x
    // 1, a size no other one here has, which lets a test recognise it as the current image.
    const QStringList paths = {WriteBmp(QStringLiteral("1.bmp"), {{kRed, kRed}, {kBlue, kWhite}}),
                               Write8BitBmp(QStringLiteral("2-palette.bmp")),
                               WriteBmp(QStringLiteral("3.bmp"), {{kGreen}}),
                               Write8BitBmp(QStringLiteral("4-palette.bmp")),
                               WriteBmp(QStringLiteral("5.bmp"), {{kWhite, kBlue, kRed}})};
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    if (!DropUrls(Frame()->View(), urls)) qFatal("drop refused");
    return paths;
  }
  // The run is over when trigger() returns, so callers check files and hooks straight afterwards.
  // Whatever should happen during the run has to be put into m_hooks->onMessage before this call.
  void CountAllColors(const QString& report) {
    m_hooks->reportPath = report;
    Frame()->FindCommand(ID_COUNT_ALL_COLORS)->trigger();
  }
  QLabel* MessagePane() { return Frame()->m_wndStatusBar->findChild<QLabel*>(); }
  static QString Analyzing(const QString& path) { return QStringLiteral("Spotwise: analyzing ") + path + QStringLiteral(" ..."); }

 private slots:
  void initTestCase() { UseEmptyTestSettings(); }

  // Qt Test calls this before every test function and again for each data row, so no list, message
  // or report carries over.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_hooks = std::make_unique<ScriptedHooks>();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    Frame()->resize(640, 480);
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
  }

  void cleanup() {
    // The running dialog is reached through a static function, so a run left over from one test
    // would be seen by the next.
    QVERIFY(!BackgroundReport::RunningDialog());
    m_app.reset();
    m_hooks.reset();
    m_dir.reset();
  }

  // With four workers the images may finish in a different order than they are listed; the results
  // must still come out as with one.
  void sameBytesBoxesAndStatusTextsAsTheRunOnTheInterfaceThread_data() {
    QTest::addColumn<int>("jobs");
    QTest::newRow("one worker") << 1;
    QTest::newRow("four workers") << 4;
  }

  // The expected values come from a second document that writes the same report on this thread, so
  // none of them is spelled out here.
  void sameBytesBoxesAndStatusTextsAsTheRunOnTheInterfaceThread() {
    QFETCH(int, jobs);
    const QStringList paths = ListFiveImages();
    CapturingServices expected;
    CPeltraDoc sequential(expected);
    // Just the list is handed over; the second document reads the five files from disk itself.
    sequential.m_imageFiles = Doc().m_imageFiles;
    const QString expectedReport = PathOf(QStringLiteral("expected.txt"));
    QVERIFY(sequential.WriteReport(Bytes(expectedReport)));

    CapturingServices seen;
    const QString report = PathOf(QStringLiteral("report.txt"));
    BackgroundReport run(Doc(), seen, *m_hooks, Frame());
    QCOMPARE(run.Run(Bytes(report), jobs), BackgroundReport::Outcome::kWritten);
    QVERIFY(ReadFileBytes(Bytes(report)) == ReadFileBytes(Bytes(expectedReport)));
    // Both vectors are compared element by element, so boxes and status texts must also match in
    // order and number, whichever worker finishes first.
    QCOMPARE(seen.messages, expected.messages);
    QCOMPARE(seen.statusTexts, expected.statusTexts);
    QCOMPARE(seen.opened, std::vector<std::string>{Bytes(report)});
    // The last listed image is current, as after the run on one thread.
    QCOMPARE(Current(), paths.last());
    QCOMPARE(Doc().m_width, 3);
    QCOMPARE(Doc().m_height, 1);
    QVERIFY(!Doc().CurrentImageRefused());
    // The pixel at column 2 of 5.bmp is red, the only red one among white, blue and red, so the
    // count is 1. This needs the pixels of the last image, not just its size.
    QCOMPARE(Doc().CountColorAt(2, 0), 1);
  }

  // The refusal is told once, while the run handles b.bmp. Making that image current at the end
  // must not tell it again, so exactly one message is expected.
  void aRefusedLastImageIsCurrentWithoutASecondBox() {
    const QString a = WriteBmp(QStringLiteral("a.bmp"), {{kRed}});
    const QString b = Write8BitBmp(QStringLiteral("b.bmp"));
    QVERIFY(DropUrls(Frame()->View(), {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    CapturingServices seen;
    BackgroundReport run(Doc(), seen, *m_hooks, Frame());
    QCOMPARE(run.Run(Bytes(PathOf(QStringLiteral("report.txt"))), 2), BackgroundReport::Outcome::kWritten);
    QCOMPARE(seen.messages, std::vector<std::string>{"Non compatible Bitmap\n" + Bytes(b)});
    QCOMPARE(Current(), b);
    QVERIFY(Doc().CurrentImageRefused());
    QCOMPARE(Doc().m_width, 287);  // the error picture
  }

  void cancelLeavesTheOldReportAndOpensNothing() {
    const QStringList paths = ListFiveImages();
    const QString report = PathOf(QStringLiteral("report.txt"));
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', '\r', '\n'};
    QVERIFY(WriteFileBytes(Bytes(report), old));
    // Hidden entries are listed too, so a temporary file with a leading dot left in the folder
    // would make the two lists differ.
    const QStringList namesBefore = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Cancel while the run waits for the first box.
    m_hooks->onMessage = [](const QString&) {
      // Inside the lambda a failed QVERIFY returns from the lambda alone; it marks the test as
      // failed and keeps the next line from using a null pointer.
      QVERIFY(BackgroundReport::RunningDialog());
      BackgroundReport::RunningDialog()->reject();
    };
    CountAllColors(report);
    // An uncancelled run would go on to a second box for paths[3].
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + paths[1]}));
    QVERIFY(ReadFileBytes(Bytes(report)) == old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), namesBefore);
    QVERIFY(m_hooks->opened.isEmpty());
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Report cancelled"));
    QCOMPARE(Current(), paths.first());  // nothing taken over from a stopped run
  }

  void aTargetThatCannotBeWrittenIsToldBeforeAnyImage() {
    const QStringList paths = ListFiveImages();
    // Has to exist before the command is triggered, since it sees only paints that happen after it
    // is installed.
    PaintedTexts painted(MessagePane());
    const QString report = PathOf(QStringLiteral("no-such-folder/report.txt"));
    CountAllColors(report);
    QCOMPARE(m_hooks->messages,
             QStringList({QStringLiteral("Cannot write the report ") + report + QStringLiteral(":\nNo such file or directory")}));
    // The pane's final text would not reveal an analysis that had started and been replaced, so
    // every text painted on the way is checked.
    for (const QString& text : painted.texts) QVERIFY2(!text.startsWith(QStringLiteral("Spotwise: analyzing")), qPrintable(text));
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
    QVERIFY(m_hooks->opened.isEmpty());
    QCOMPARE(Current(), paths.first());
  }

  void theDialogCountsTheImagesDone() {
    const QStringList paths = ListFiveImages();
    QStringList counts, images, statusTexts;
    QList<int> bars;
    // The values are collected while the run is held at a box and compared after it has ended,
    // when the dialog is gone.
    m_hooks->onMessage = [&](const QString&) {
      ReportProgressDialog* dialog = BackgroundReport::RunningDialog();
      QVERIFY(dialog);
      counts.append(dialog->CountText());
      images.append(dialog->ImageText());
      bars.append(dialog->BarValue());
      statusTexts.append(Frame()->MessageText());
    };
    CountAllColors(PathOf(QStringLiteral("report.txt")));
    // Each box comes while the run waits at its image, with the images
    // before it done and the status text of its own analysis not yet shown.
    QCOMPARE(counts, QStringList({QStringLiteral("1 of 5 images done"), QStringLiteral("3 of 5 images done")}));
    QCOMPARE(images, QStringList({QStringLiteral("Analyzing ") + paths[1], QStringLiteral("Analyzing ") + paths[3]}));
    QCOMPARE(statusTexts, QStringList({Analyzing(paths[0]), Analyzing(paths[2])}));
    // The exact positions depend on the file sizes, so only their order is checked. Both indices
    // exist, because the comparison of counts above ends the test unless there were two boxes.
    QVERIFY(bars[0] > 0 && bars[0] < bars[1] && bars[1] < 1000);
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
  }

  void theDialogTellsTheShareAndTimeLeftFromBytes() {
    ReportProgressDialog dialog(4, Frame());
    dialog.SetTotalBytes(1000);
    // One image of four but 750 of 1000 bytes: counted by images the bar would stand at a quarter,
    // by bytes it stands at three quarters.
    dialog.SetProgress(1, 750, QStringLiteral("/scans/b.bmp"));
    QCOMPARE(dialog.CountText(), QStringLiteral("1 of 4 images done"));
    QCOMPARE(dialog.ImageText(), QStringLiteral("Analyzing /scans/b.bmp"));
    QCOMPARE(dialog.BarValue(), dialog.BarMaximum() * 3 / 4);  // by bytes, not images
    QVERIFY2(dialog.TimeLeftText().startsWith(QStringLiteral("About ")), qPrintable(dialog.TimeLeftText()));
    // With all images done and no current path, the dialog names the last step instead of an
    // image.
    dialog.SetProgress(4, 1000, QString());
    QCOMPARE(dialog.ImageText(), QStringLiteral("Writing the table of all files"));
    QCOMPARE(dialog.BarValue(), dialog.BarMaximum());

    // Values are rounded to the nearest unit but never down to zero: 0.2 gives 1 second. 90 s is
    // 1.5 minutes and gives 2, 7000 s is 116.7 minutes and gives 117, and 9000 s is 2.5 hours and
    // gives 3.
    const struct {
      double seconds;
      const char* text;
    } cases[] = {{0.2, "About 1 second left"},   {5.4, "About 5 seconds left"}, {59.4, "About 59 seconds left"},
                 {90, "About 2 minutes left"},   {7000, "About 117 minutes left"}, {9000, "About 3 hours left"}};
    for (const auto& c : cases) QCOMPARE(ReportProgressDialog::TimeLeft(c.seconds), QString::fromUtf8(c.text));
  }

  void closingTheWindowDuringARunAsksThenCancels() {
    const QStringList paths = ListFiveImages();
    const QString report = PathOf(QStringLiteral("report.txt"));
    int boxes = 0;
    // At the first box the user closes the window and answers No: the run
    // goes on. At the second, Yes: it stops, and the window closes.
    m_hooks->answer = [&](const QString&) { return boxes == 2; };
    m_hooks->onMessage = [&](const QString&) {
      // Raised before close(), because the question is asked and answered inside that call: the
      // first box gives 1 == 2, No, and the second 2 == 2, Yes.
      ++boxes;
      Frame()->close();
      // Holds after the Yes as well: the window stays until the run has stopped, and the run is
      // still waiting for this hook to return.
      QVERIFY(Frame()->isVisible());
    };
    CountAllColors(report);
    QCOMPARE(m_hooks->questions.size(), 2);
    QCOMPARE(m_hooks->questions.first(), QStringLiteral("A report is being written. Stop it and close Spotwise?"));
    QCOMPARE(m_hooks->messages.size(), 2);
    // There was no report before this run, so a cancelled one must leave none.
    QVERIFY(!QFile::exists(report));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")), QStringList());
    QVERIFY(m_hooks->opened.isEmpty());
    QVERIFY(!Frame()->isVisible());
  }

  void closingTheWindowAfterCancelWhileTheRunStopsClosesItOnceStopped() {
    const QStringList paths = ListFiveImages();
    const QString report = PathOf(QStringLiteral("report.txt"));
    bool stillRunning = false;
    // At the first box the user cancels, then closes the window while the
    // run is still stopping (it waits for this box): no question, the run
    // ends, and then the window closes.
    m_hooks->onMessage = [&](const QString&) {
      QVERIFY(BackgroundReport::RunningDialog());
      BackgroundReport::RunningDialog()->reject();
      Frame()->close();
      stillRunning = BackgroundReport::RunningDialog() != nullptr;
      QVERIFY(Frame()->isVisible());
    };
    CountAllColors(report);
    // Proves that close() really came while the run was stopping; otherwise the test could pass on
    // a run that had already ended.
    QVERIFY(stillRunning);
    QVERIFY(m_hooks->questions.isEmpty());
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + paths[1]}));
    QVERIFY(!QFile::exists(report));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")), QStringList());
    QVERIFY(m_hooks->opened.isEmpty());
    QVERIFY(!BackgroundReport::RunningDialog());  // the run has ended and its thread is joined
    QVERIFY(!RunCancelRequested());                // and the request withdrawn
    QVERIFY(!Frame()->isVisible());
    QCOMPARE(Current(), paths.first());
  }

  void theWindowTakesNoInputDuringARun() {
    const QStringList paths = ListFiveImages();
    const QString extra = WriteBmp(QStringLiteral("0-extra.bmp"), {{kRed}});
    CPeltraView* view = Frame()->View();
    // Starts as true so that the check below fails if the hook was never called.
    bool dropTaken = true;
    QString statusAfterHover;
    m_hooks->onMessage = [&](const QString&) {
      // Input is tried at the first box only; the second refusal comes through the same hook.
      if (m_hooks->messages.size() > 1) return;
      dropTaken = DropUrls(view, {QUrl::fromLocalFile(extra)});
      // On a window that takes input, a double-click counts the colour under it and tells the
      // result in a box, which would show up as a third message.
      SendMouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(0, 0));
      SendMouse(view, QEvent::MouseButtonPress, Qt::RightButton, QPoint(1, 1));
      SendMouse(view, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(1, 1));
      // Hovering a toolbar button would put its prompt in the status bar.
      QWidget* button = Frame()->m_wndToolBar->widgetForAction(Frame()->ToolbarEntries().first());
      QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), button->mapToGlobal(QPointF(1, 1)));
      QApplication::sendEvent(button, &enter);
      statusAfterHover = Frame()->MessageText();
      QTest::keyClick(Frame(), Qt::Key_O, Qt::ControlModifier);
    };
    CountAllColors(PathOf(QStringLiteral("report.txt")));
    QVERIFY(!dropTaken);
    QCOMPARE(m_hooks->menus, 0);
    QCOMPARE(m_hooks->openDialogs, 0);
    QCOMPARE(statusAfterHover, Analyzing(paths[0]));
    QCOMPARE(m_hooks->messages.size(), 2);  // the two refusals, no count result
    // Still the five listed images, so the drop during the run added nothing.
    QCOMPARE(Doc().m_imageFiles.size(), std::size_t{5});
    // Afterwards the window answers again.
    QVERIFY(DropUrls(view, {QUrl::fromLocalFile(extra)}));
    QCOMPARE(Doc().m_imageFiles.size(), std::size_t{6});
  }
};

}  // namespace spotwise::testing

// Supplies main() and runs each private slot as a test, apart from init, cleanup and the like. The
// class is defined in a source file, so the moc output has to be included below it.
QTEST_MAIN(spotwise::testing::BackgroundReportTest)
#include "background_report_test.moc"
