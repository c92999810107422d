// The view in a real frame on the offscreen platform: drops, double-clicks,
// the right-click list, browsing, unloading, the report, painting and
// printing.

#include <QAction>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <optional>

#include "res/resource.h"
#include "ui/string_table.h"
#include "window_fixture.h"

namespace spotwise::testing {

namespace {

// Drives the program's window with synthetic drops, mouse events and triggered actions, then
// checks the document's fields, the recorded dialogs and the pixels shown or printed. Qt Test runs
// init() and cleanup() around each test and each data row, so a window is opened and closed for
// every one. A typical test writes small BMPs, drops them, acts and compares. Menus, file dialogs
// and the printer are answered through m_hooks, whose answers must be set before the action that
// asks for them. Two event filters watch painting from outside, and PdfImagePixels takes a picture
// back out of a printed page.
const Rgb kRed{255, 0, 0}, kGreen{0, 128, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The comparison adds 1 for a paint event and 0 for anything else. Returning false lets the
    // event go on to the widget, which still paints itself.
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

// Records the message pane's text each time it is painted.
class PaintedTexts : public QObject {
 public:
  // Install this before the action under test: texts painted earlier are not recorded.
  explicit PaintedTexts(QLabel* pane) : m_pane(pane) { pane->installEventFilter(this); }
  QStringList texts;

 protected:
  // The filter runs before the label handles the event, so the text read here is the one about to
  // be drawn. A text set and replaced between two paints never gets in, which is what lets a test
  // tell "set" from "shown". Only repeats in a row are dropped: A, A, B, A is kept as A, B, A.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_pane && event->type() == QEvent::Paint &&
        (texts.isEmpty() || texts.last() != m_pane->text()))
      texts.append(m_pane->text());
    return false;
  }

 private:
  QLabel* m_pane;
};

bool IsWhite(QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }

// The RGB bytes of the one picture of width x height on a PDF page, as the
// page stores it (deflated), or nothing when there is no such picture.
std::optional<QByteArray> PdfImagePixels(const QByteArray& pdf, int width, int height) {
  // Matches the two dictionary entries exactly as they stand next to each other in the file, line
  // breaks included. A writer that put them in another order would give no match, and so nothing.
  const QByteArray size = QStringLiteral("/Width %1\n/Height %2\n").arg(width).arg(height).toLatin1();
  const qsizetype header = pdf.indexOf(size);
  // A second picture of the same size would make it unclear which one is meant, so that gives
  // nothing as well.
  if (header < 0 || pdf.indexOf(size, header + 1) >= 0) return std::nullopt;
  const qsizetype dictionaryEnd = pdf.indexOf(">>\nstream\n", header);
  // Looks for the filter only between the size entries and the end of the dictionary, so another
  // object's filter cannot satisfy the check.
  if (dictionaryEnd < 0 || !pdf.mid(header, dictionaryEnd - header).contains("/Filter /FlateDecode")) return std::nullopt;
  // Skips the 10 bytes of ">>\nstream\n" to reach the first byte of the compressed data.
  const qsizetype begin = dictionaryEnd + 10;
  const qsizetype end = pdf.indexOf("\nendstream", begin);
  if (end < 0) return std::nullopt;
  // qUncompress wants the expected length in front of the zlib stream.
  const quint32 expected = static_cast<quint32>(width * height * 3);
  QByteArray framed;
  // The length goes in as four bytes, highest first, as qUncompress expects. For 100 x 50 pixels
  // it is 15000, or 00 00 3a 98.
  for (int shift = 24; shift >= 0; shift -= 8) framed.append(static_cast<char>(expected >> shift & 0xff));
  framed.append(pdf.mid(begin, end - begin));
  QByteArray pixels = qUncompress(framed);
  // qUncompress returns an empty array for data it cannot unpack, so damaged data ends as
  // "nothing" too.
  if (pixels.isEmpty()) return std::nullopt;
  return pixels;
}

}  // namespace

// Qt Test calls the private slots as tests, apart from initTestCase, init, cleanup and the _data
// slots, which have their set roles. The helpers must stay outside that section, or those without
// parameters would be run as tests. QObject comes first in the base list because moc requires it.
class ViewTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private:
  QString PathOf(const QString& name) { return m_dir.filePath(name); }
  QString WriteBmp(const QString& name, const std::vector<std::vector<Rgb>>& rows) {
    const QString path = PathOf(name);
    // QVERIFY leaves a function with a bare return, which does not fit one that returns a QString.
    // qFatal ends the whole program instead, so no test goes on with a picture that was not
    // written.
    if (!WriteFileBytes(Bytes(path), BuildBmp(Bmp24(rows)))) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  QString WriteSolidBmp(const QString& name, int width, int height, Rgb color) {
    return WriteBmp(name, std::vector<std::vector<Rgb>>(static_cast<std::size_t>(height),
                                                        std::vector<Rgb>(static_cast<std::size_t>(width), color)));
  }
  QString Write8BitBmp(const QString& name) {
    const QString path = PathOf(name);
    WriteFileBytes(Bytes(path), Bmp8(4, 4));
    return path;
  }
  // A failed check returns from this helper only: the test is then marked as failed, but its next
  // lines still run.
  void DropPaths(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    QVERIFY(DropUrls(View(), urls));
  }
  // Gives the paths in the order the document's own container yields them, so comparing with a
  // list checks the sorting and the removal of duplicates at once.
  QStringList ListedPaths() {
    QStringList listed;
    for (const std::string& path : Doc().m_imageFiles) listed.append(Text(path));
    return listed;
  }
  QString Current() { return Text(Doc().m_currentPath); }
  // Takes the action the frame finds for the id, and looks through the toolbar only when there is
  // none. Tests that mean the toolbar button itself use ToolbarEntry, since some buttons have ids
  // of their own, such as ID_TB_UNLOAD_ALL beside ID_UNLOAD_ALL_BITMAPS.
  void Trigger(int id) {
    QAction* action = Frame()->FindCommand(id);
    if (!action)
      for (QAction* entry : Frame()->ToolbarEntries())
        if (entry->data().toInt() == id) action = entry;
    // On failure this returns before the null action would be used below.
    QVERIFY2(action, qPrintable(QString::number(id)));
    action->trigger();
  }
  QAction* ToolbarEntry(int id) {
    for (QAction* entry : Frame()->ToolbarEntries())
      if (entry->data().toInt() == id) return entry;
    return nullptr;
  }
  // The choice is the position of the item in the menu, from 0; nullopt closes the menu without
  // choosing. It has to be stored before the mouse events, because they are delivered
  // synchronously and the menu has come and gone when SendMouse returns. The result is the texts
  // the hook recorded.
  QStringList RightClick(std::optional<int> choice = std::nullopt) {
    m_hooks->menuChoice = choice;
    SendMouse(View(), QEvent::MouseButtonPress, Qt::RightButton, QPoint(40, 40));
    SendMouse(View(), QEvent::MouseButtonRelease, Qt::RightButton, QPoint(40, 40));
    return m_hooks->menuTexts;
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    UseEmptyTestSettings();
    // Without fonts the caption would silently render as empty boxes.
    QCOMPARE(QFontInfo(CPeltraView::CaptionFont()).family(), QStringLiteral("DejaVu Sans"));
  }

  void init() { QVERIFY(OpenWindow(QSize(640, 480))); }
  void cleanup() { CloseWindow(); }

  void dropListsEveryFileOnceInByteOrderAndSelectsTheFirstListed() {
    const QString c = WriteSolidBmp(QStringLiteral("c.bmp"), 3, 1, kRed);
    const QString a = WriteSolidBmp(QStringLiteral("a b.bmp"), 2, 1, kRed);
    // The names are dropped out of order and one of them twice. The pictures have different
    // widths, so m_width shows which file was really read, not just which path was stored.
    DropPaths({c, a, a});
    QCOMPARE(ListedPaths(), QStringList({a, c}));
    QCOMPARE(Current(), a);
    QCOMPARE(Doc().m_width, 2);

    // Upper case sorts first; the first of all listed paths becomes current,
    // though it was dropped just now and the others before.
    const QString upper = WriteSolidBmp(QStringLiteral("B.bmp"), 4, 1, kRed);
    DropPaths({upper});
    QCOMPARE(ListedPaths(), QStringList({upper, a, c}));
    QCOMPARE(Current(), upper);
    QCOMPARE(Doc().m_width, 4);
    QVERIFY(m_hooks->messages.isEmpty());

    // A link to the web is no file: the drag is refused. Mixed with files,
    // only the files are listed.
    QVERIFY(!DropUrls(View(), {QUrl(QStringLiteral("https://example.org/x.bmp"))}));
    // c is listed already, so the list staying as it was shows both that the web link was left out
    // and that c was not added again.
    QVERIFY(DropUrls(View(), {QUrl(QStringLiteral("https://example.org/y.bmp")), QUrl::fromLocalFile(c)}));
    QCOMPARE(ListedPaths(), QStringList({upper, a, c}));
  }

  void dropKeepsPathsWholeAndByteForByte() {
    // A path far longer than 999 bytes: cutting it would name another file.
    QString folder = m_dir.path();
    // Each folder name is 200 characters, short enough for the usual limit of 255 per name, while
    // five of them with their slashes add 1005 characters to the path.
    for (int i = 0; i < 5; ++i) folder += QLatin1Char('/') + QString(200, QLatin1Char('a' + i));
    QVERIFY(QDir().mkpath(folder));
    const QString deep = folder + QStringLiteral("/deep.bmp");
    QVERIFY(deep.size() > 1000);
    // The deep picture is three pixels wide and the oddly named one below is one pixel wide, so
    // the width tells them apart.
    QVERIFY(WriteFileBytes(Bytes(deep), BuildBmp(Bmp24({{kBlue, kBlue, kBlue}}))));

#if defined(_WIN32)
    // Windows names are UTF-16: bytes that are not UTF-8 name no file there.
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(deep)}));
    QCOMPARE(Doc().m_imageFiles.size(), std::size_t{1});
    QVERIFY(Doc().m_imageFiles.count(Bytes(deep)));
    QCOMPARE(Doc().m_currentPath, Bytes(deep));
    QCOMPARE(Doc().m_width, 3);
    QVERIFY(m_hooks->messages.isEmpty());
    QSKIP("a name that is not valid UTF-8 cannot name a file on Windows");
#else
    // A name that is not valid UTF-8 arrives percent-encoded in its URL.
    const std::string oddName = Bytes(m_dir.path()) + "/odd\xff\xfe.bmp";
    QVERIFY(WriteFileBytes(oddName, BuildBmp(Bmp24({{kRed}}))));
    // Encodes the raw bytes themselves, so 0xff 0xfe becomes %FF%FE; a detour through QString
    // would already have replaced them. The slashes are excluded from the encoding to remain path
    // separators.
    const QUrl oddUrl = QUrl::fromEncoded(
        "file://" + QByteArray(oddName.data(), static_cast<qsizetype>(oddName.size())).toPercentEncoding("/"));

    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(deep), oddUrl}));
    QCOMPARE(Doc().m_imageFiles.size(), std::size_t{2});
    QVERIFY(Doc().m_imageFiles.count(Bytes(deep)));
    QVERIFY(Doc().m_imageFiles.count(oddName));
    // "aaa..." sorts before "odd...": the deep path is current, read in full.
    QCOMPARE(Doc().m_currentPath, Bytes(deep));
    QCOMPARE(Doc().m_width, 3);
    QVERIFY(m_hooks->messages.isEmpty());

    Trigger(ID_NEXT_IMAGE);
    QCOMPARE(Doc().m_currentPath, oddName);
    QCOMPARE(Doc().m_width, 1);
    QVERIFY(m_hooks->messages.isEmpty());
    std::remove(oddName.c_str());  // QTemporaryDir cannot name it to remove it
#endif
  }

  // The picture is 3 x 2, so valid points have x from 0 to 2 and y from 0 to 1. The points at x =
  // 3 and y = 2 lie one step outside, where the view draws black frame lines: they must count as
  // no pixel at all, not as a black one. The caption starts at y = 2 + 5, so (5, 10) falls on it.
  void doubleClickCountsTheColourUnderThePoint_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("message");
    // The picture: red red blue / red green blue.
    QTest::newRow("top-left pixel (0, 0)") << QPoint(0, 0) << QStringLiteral("Count Result:3");
    QTest::newRow("a colour found twice") << QPoint(2, 1) << QStringLiteral("Count Result:2");
    QTest::newRow("a colour found once") << QPoint(1, 1) << QStringLiteral("Count Result:1");
    QTest::newRow("the frame line right of the image") << QPoint(3, 0) << QStringLiteral("Count Result:0");
    QTest::newRow("the frame line below the image") << QPoint(0, 2) << QStringLiteral("Count Result:0");
    QTest::newRow("on the caption") << QPoint(5, 10) << QStringLiteral("Count Result:0");
    QTest::newRow("far right and below") << QPoint(400, 300) << QStringLiteral("Count Result:0");
  }

  void doubleClickCountsTheColourUnderThePoint() {
    QFETCH(QPoint, point);
    QFETCH(QString, message);
    DropPaths({WriteBmp(QStringLiteral("count.bmp"), {{kRed, kRed, kBlue}, {kRed, kGreen, kBlue}})});
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, point);
    // Comparing the whole list also proves that a double-click shows exactly one message.
    QCOMPARE(m_hooks->messages, QStringList({message}));
  }

  void doubleClickBeforeAnyImageCountsZeroAndOtherButtonsNothing() {
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::RightButton, QPoint(0, 0));
    QVERIFY(m_hooks->messages.isEmpty());
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(0, 0));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:0")}));
  }

  void rightClickListsThePathsThenTheGreyedCount() {
    // Choice 0 picks the only item there is, the greyed one, to show that even a choice that
    // reaches the program changes nothing.
    QCOMPARE(RightClick(0), QStringList({QStringLiteral("(Currently No File)")}));
    QCOMPARE(m_hooks->menuEnabled, QList<bool>({false}));
    QVERIFY(Doc().m_currentPath.empty());  // choosing the greyed item does nothing

    const QString a = WriteSolidBmp(QStringLiteral("a.bmp"), 1, 1, kRed);
    const QString b = WriteSolidBmp(QStringLiteral("b&w.bmp"), 2, 1, kRed);
    const QString c = WriteSolidBmp(QStringLiteral("c.bmp"), 3, 1, kRed);
    DropPaths({c, b, a});
    QString shownB = b;
    shownB.replace(QStringLiteral("&"), QStringLiteral("&&"));  // shown literally, not as an access key
    // The files were dropped as c, b, a but are listed sorted, so position 1 is b, whose width of
    // 2 confirms it below.
    QCOMPARE(RightClick(1), QStringList({a, shownB, c, QStringLiteral("(3files)")}));
    QCOMPARE(m_hooks->menuEnabled, QList<bool>({true, true, true, false}));
    QCOMPARE(Current(), b);
    QCOMPARE(Doc().m_width, 2);

    RightClick(std::nullopt);  // closed without a choice
    QCOMPARE(Current(), b);
    // Counts the three right-clicks of this test, the one on the empty list included.
    QCOMPARE(m_hooks->menus, 3);
  }

  void veryLongListsStopBeforeTheCountItemsId() {
    constexpr int kPaths = CPeltraView::kMaxPathsInMenu + 2;
    // Adds the paths straight to the document, as no such files exist. Counting from 100000 gives
    // all names the same number of digits, so byte order is also number order and the path at
    // position i is 100000 + i.
    for (int i = 0; i < kPaths; ++i) Doc().AddImageFile("/nowhere/" + std::to_string(100000 + i) + ".bmp");
    const QStringList texts = RightClick(CPeltraView::kMaxPathsInMenu - 1);
    // With a limit of 10000 there are 10002 paths. The menu holds the first 10000, then one line
    // for the 2 left out, then the count, which makes 10002 items.
    QCOMPARE(texts.size(), CPeltraView::kMaxPathsInMenu + 2);
    QCOMPARE(texts.at(CPeltraView::kMaxPathsInMenu - 1), QStringLiteral("/nowhere/109999.bmp"));
    QCOMPARE(texts.at(CPeltraView::kMaxPathsInMenu), QStringLiteral("\u2026 and 2 more"));
    QCOMPARE(texts.last(), QStringLiteral("(10002files)"));
    QCOMPARE(m_hooks->menuEnabled.at(CPeltraView::kMaxPathsInMenu), false);
    // The last offered path is picked by its id, 11023, one below the count item's.
    QCOMPARE(Doc().m_currentPath, std::string("/nowhere/109999.bmp"));

    // The count item's id names no path, though path 10000 exists.
    const std::string before = Doc().m_currentPath;
    // The count item's id is 11024, right after the last path's. Taken as a path id it would mean
    // position 10000, which exists in the list, so an unbounded lookup would select it. The
    // command is reported as handled, while the id just below the first path's is not.
    QVERIFY(View()->OnCommand(ID_IMAGE_LIST_TITLE));
    QCOMPARE(Doc().m_currentPath, before);
    QVERIFY(!View()->OnCommand(ID_IMAGE_LIST_FIRST - 1));
  }

  void previousAndNextStopAtTheEnds() {
    const QString a = WriteSolidBmp(QStringLiteral("a.bmp"), 1, 1, kRed);
    const QString b = WriteSolidBmp(QStringLiteral("b.bmp"), 2, 1, kRed);
    const QString c = WriteSolidBmp(QStringLiteral("c.bmp"), 3, 1, kRed);
    DropPaths({a, b, c});
    Trigger(ID_PREVIOUS_IMAGE);
    QCOMPARE(Current(), a);
    Trigger(ID_NEXT_IMAGE);
    QCOMPARE(Current(), b);
    Trigger(ID_NEXT_IMAGE);
    QCOMPARE(Current(), c);
    Trigger(ID_NEXT_IMAGE);  // no wrap-around
    QCOMPARE(Current(), c);
    Trigger(ID_PREVIOUS_IMAGE);
    QCOMPARE(Current(), b);
    QVERIFY(m_hooks->messages.isEmpty());
  }

  void unloadingKeepsTheImageButStopsBrowsing() {
    const QString a = WriteSolidBmp(QStringLiteral("a.bmp"), 1, 1, kRed);
    const QString b = WriteSolidBmp(QStringLiteral("b.bmp"), 2, 1, kRed);
    const QString c = WriteSolidBmp(QStringLiteral("c.bmp"), 3, 1, kRed);
    DropPaths({a, b, c});
    Trigger(ID_NEXT_IMAGE);

    // Uses the toolbar button here and the other command further down, so both ways of unloading
    // are tried.
    ToolbarEntry(ID_TB_UNLOAD_CURRENT)->trigger();
    QCOMPARE(ListedPaths(), QStringList({a, c}));
    QCOMPARE(Current(), b);
    QCOMPARE(Doc().m_width, 2);
    Trigger(ID_NEXT_IMAGE);
    Trigger(ID_PREVIOUS_IMAGE);
    QCOMPARE(Current(), b);  // not listed: neither steps

    Trigger(ID_UNLOAD_CURRENT_BITMAP);  // already gone: nothing changes
    QCOMPARE(ListedPaths(), QStringList({a, c}));

    // The list is now a and c, so position 1 is c.
    RightClick(1);  // selected from the list again, browsing works again
    QCOMPARE(Current(), c);
    Trigger(ID_PREVIOUS_IMAGE);
    QCOMPARE(Current(), a);

    Trigger(ID_UNLOAD_ALL_BITMAPS);
    QVERIFY(Doc().m_imageFiles.empty());
    QCOMPARE(Current(), a);
    QCOMPARE(Doc().m_width, 1);
    QCOMPARE(RightClick(), QStringList({QStringLiteral("(Currently No File)")}));

    DropPaths({b, c});
    ToolbarEntry(ID_TB_UNLOAD_ALL)->trigger();
    QVERIFY(Doc().m_imageFiles.empty());
    // a stayed current after the first unloading, so b being current here shows that the new drop
    // did select its first path.
    QCOMPARE(Current(), b);
  }

  void countAllColorsReportsEveryListedImageUnderTheChosenPath() {
    const QString a = WriteBmp(QStringLiteral("a.bmp"), {{kRed, kRed}, {kBlue, kWhite}});
    const QString b = Write8BitBmp(QStringLiteral("b.bmp"));
    const QString c = WriteBmp(QStringLiteral("c.bmp"), {{kRed}, {kGreen}});
    DropPaths({a, b, c});

    // The dialog answers with a full path in another folder than the
    // current one; the report goes there and nowhere else.
    QTemporaryDir elsewhere;
    // Moves the process into an empty folder, so a report written under a bare file name would
    // turn up there and be noticed by the isEmpty check below.
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString report = PathOf(QStringLiteral("report.txt"));
    m_hooks->reportPath = report;

    auto* pane = Frame()->m_wndStatusBar->findChild<QLabel*>();
    QVERIFY(pane);
    // Must be in place before the command runs, because the progress texts come and go within that
    // one call.
    PaintedTexts painted(pane);
    QString statusDuringMessage;
    m_hooks->onMessage = [&](const QString&) { statusDuringMessage = Frame()->MessageText(); };

    // Lets paints still waiting from the drop happen first, so that the counter sees only those
    // that follow the command.
    QCoreApplication::processEvents();
    PaintCounter viewPaints(View());
    Trigger(ID_COUNT_ALL_COLORS);
    // Restored before the first check: a failing check returns at once and would leave later tests
    // in a folder that is then deleted.
    QDir::setCurrent(previousFolder);
    // The last image counted is current, and the view shows it.
    QCOMPARE(Current(), c);
    // The repaint is only scheduled by the command and arrives through the event loop, so the
    // check has to wait for it.
    QTRY_VERIFY(viewPaints.paints > 0);

    QCOMPARE(m_hooks->reportDialogs, 1);
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + b}));
    // The message about b appears while the status still names a: an image is loaded, and refused
    // if need be, before its own progress text is set.
    QCOMPARE(statusDuringMessage, QStringLiteral("Spotwise: analyzing ") + a + QStringLiteral(" ..."));
    // Each image's progress text reached the screen before it was counted.
    const QStringList progress = {QStringLiteral("Spotwise: analyzing ") + a + QStringLiteral(" ..."),
                                  QStringLiteral("Spotwise: analyzing ") + b + QStringLiteral(" ..."),
                                  QStringLiteral("Spotwise: analyzing ") + c + QStringLiteral(" ...")};
    // The recorder may also hold other texts, so the test asks only that each of the three was
    // painted and that their first appearances are in order.
    for (const QString& text : progress) QVERIFY2(painted.texts.contains(text), qPrintable(text));
    QVERIFY(painted.texts.indexOf(progress[0]) < painted.texts.indexOf(progress[1]));
    QVERIFY(painted.texts.indexOf(progress[1]) < painted.texts.indexOf(progress[2]));
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
    QCOMPARE(m_hooks->opened, QStringList({report}));
    QVERIFY(QDir(elsewhere.path()).isEmpty());

    const std::vector<std::uint8_t> bytes = ReadFileBytes(Bytes(report));
    // Latin-1 turns each byte into one character, so nothing in the report is lost or merged
    // before it is compared.
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());  // the last line ends with CR LF too
    QCOMPARE(lines.mid(0, 6), QStringList({QStringLiteral("Spotwise Report"), QStringLiteral("Per file:"), a,
                                            QStringLiteral("RGB=255+0+0\t2"), QStringLiteral("RGB=0+0+255\t1"),
                                            QStringLiteral("RGB=255+255+255\t1")}));
    // The refused file is reported with the error picture's colours.
    QCOMPARE(lines.at(6), b);
    const qsizetype cSection = lines.indexOf(c);
    QVERIFY(cSection > 7);
    long long errorPicturePixels = 0;
    // The colours of b fill the lines from 7 up to the path of c. The number after each tab is a
    // pixel count, and together they must cover the error picture, 287 x 50 = 14350 pixels.
    for (qsizetype i = 7; i < cSection; ++i) errorPicturePixels += lines.at(i).section(QLatin1Char('\t'), 1).toLongLong();
    QCOMPARE(errorPicturePixels, 287LL * 50);
    QCOMPARE(lines.mid(cSection, 4), QStringList({c, QStringLiteral("RGB=255+0+0\t1"), QStringLiteral("RGB=0+128+0\t1"),
                                                   QString()}));
    // The section of c takes four lines, its path, two colours and a blank one, so the table's
    // title is at +4 and its header row at +5.
    QCOMPARE(lines.at(cSection + 4), QStringLiteral("Table All Files:"));
    QCOMPARE(lines.at(cSection + 5), QStringLiteral("Color/Filename\t") + a + QLatin1Char('\t') + b + QLatin1Char('\t') +
                                         c + QLatin1Char('\t'));
  }

  void cancelledReportWritesNothingAndSaysReady() {
    DropPaths({WriteSolidBmp(QStringLiteral("a.bmp"), 1, 1, kRed)});
    // Puts another text in the pane first; otherwise a "Ready" left from before would pass even if
    // the command never reset it. No report path is set, which stands for a cancelled dialog.
    Frame()->SetMessageText(QStringLiteral("something else"));
    ToolbarEntry(ID_TB_COUNT_ALL_COLORS)->trigger();
    QCOMPARE(m_hooks->reportDialogs, 1);
    QVERIFY(m_hooks->opened.isEmpty());
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
  }

  void countSpecificColorAndHelpShowTheirTexts() {
    Trigger(ID_COUNT_SPECIFIC_COLOR);
    ToolbarEntry(ID_COUNT_SPECIFIC_COLOR)->trigger();
    Trigger(ID_HELP_SEVERAL_BITMAPS);
    const QString prompt = QStringLiteral("Please Load the image and then double click the color you want to count");
    QCOMPARE(m_hooks->messages,
             QStringList({prompt, prompt,
                          QStringLiteral("Help-How to count bubbles in several files and output results as txt?\n"
                                         "Step 1 :Drag the files into the window\n"
                                         "Step 2 :Click Action->Count all colors\n"
                                         "Step 3 :Select Output filename")}));
    QVERIFY(Doc().m_currentPath.empty());
  }

  void paintShowsImageFrameCaptionAndHintPixelForPixel_data() {
    QTest::addColumn<bool>("withImage");
    QTest::newRow("100 x 50 image") << true;
    QTest::newRow("empty document") << false;
  }

  void paintShowsImageFrameCaptionAndHintPixelForPixel() {
    QFETCH(bool, withImage);
    // With no image both sizes are 0: the pixel and frame loops below then do nothing, and the
    // caption and hint are expected at the top of the view.
    const int w = withImage ? 100 : 0, h = withImage ? 50 : 0;
    auto colorAt = [](int x, int y) {
      // The largest values are 198, 245 and 248, so nothing wraps at 255, and red and green
      // together are different for each pixel. A shifted or mirrored picture therefore cannot
      // match.
      return Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(100 + x + y)};
    };
    QString path;
    if (withImage) {
      std::vector<std::vector<Rgb>> rows(h, std::vector<Rgb>(w));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[y][x] = colorAt(x, y);
      path = WriteBmp(QStringLiteral("pattern.bmp"), rows);
      DropPaths({path});
    }
    const QImage shot = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The hint starts 30 rows below the image and is 63 high, which gives the 93.
    QVERIFY(shot.width() >= 400 && shot.height() >= h + 93);

    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb want = colorAt(x, y);
        QCOMPARE(shot.pixel(x, y), qRgb(want.r, want.g, want.b));
      }
    // Frame lines: column w over the image's rows, row h from column 1 to w.
    for (int y = 0; y < h; ++y) QCOMPARE(shot.pixel(w, y), qRgb(0, 0, 0));
    // For 100 x 50 the lines are column 100 over rows 0 to 49 and row 50 over columns 1 to 100.
    // The bottom line thus starts one pixel in, and (0, 50) stays white.
    for (int x = 1; x <= w; ++x) QCOMPARE(shot.pixel(x, h), qRgb(0, 0, 0));
    QVERIFY(IsWhite(shot.pixel(0, h)));
    QVERIFY(IsWhite(shot.pixel(w + 1, 0)));

    // Caption: grey from (0, h + 5), black from (1, h + 6), as wide as its text.
    const QString caption = QStringLiteral("FileName:") + path + QStringLiteral("  Dimension:") + QString::number(w) +
                            QLatin1Char('x') + QString::number(h);
    const QFontMetrics metrics(CPeltraView::CaptionFont());
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    bool grey = false, black = false;
    // Starts below the frame line and stops above the hint, so what is not white here belongs to
    // the caption. The loop gathers the box around those pixels.
    for (int y = h + 1; y < h + 30; ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb c = shot.pixel(x, y);
        if (IsWhite(c)) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        grey |= qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128;
        // Smoothed letter edges are rarely pure black, hence a limit rather than an exact match;
        // the grey copy is sought by its exact value.
        black |= qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
      }
    QVERIFY(grey && black);
    QVERIFY2(left <= 1 && top >= h + 5 && bottom < h + 6 + metrics.height(), qPrintable(QString::number(top)));
    const int textEnd = 1 + metrics.horizontalAdvance(caption);
    // The advance width includes the space after the last letter, and smoothing may spill over, so
    // the last inked column may differ by up to 3 pixels.
    QVERIFY2(std::abs(right - textEnd) <= 3, qPrintable(QStringLiteral("%1 vs %2").arg(right).arg(textEnd)));

    // The drop hint, 287 x 63, below the caption.
    CDibImage hint;
    QVERIFY(hint.LoadResourceBitmap(IDB_DROP_HINT));
    for (int y = 0; y < hint.Height(); ++y)
      for (int x = 0; x < hint.Width(); ++x) {
        const PixelColor c = hint.GetPixel(x, y);
        // PixelColor keeps red in its lowest byte and blue in the third, the reverse of QRgb, so
        // the parts are taken out one by one.
        QCOMPARE(shot.pixel(x, h + 30 + y), qRgb(static_cast<int>(c & 0xff), static_cast<int>(c >> 8 & 0xff),
                                                 static_cast<int>(c >> 16 & 0xff)));
      }
    // Nothing else is drawn.
    for (int y = 0; y < shot.height(); ++y)
      for (int x = std::max(textEnd + 4, 288); x < shot.width(); ++x) QVERIFY(IsWhite(shot.pixel(x, y)));
    for (int y = h + 93; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) QVERIFY(IsWhite(shot.pixel(x, y)));
  }

  void refusedFileShowsTheErrorPictureUnderItsName() {
    const QString refused = Write8BitBmp(QStringLiteral("eight.bmp"));
    DropPaths({refused});
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + refused}));
    // The document takes on the size of the error picture, not the 4 x 4 of the refused file, and
    // the frame line is drawn to match.
    QCOMPARE(Doc().m_width, 287);
    QCOMPARE(Doc().m_height, 50);
    const QImage shot = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    CDibImage error;
    QVERIFY(error.LoadResourceBitmap(IDB_INCOMPATIBLE));
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 287; ++x) {
        const PixelColor c = error.GetPixel(x, y);
        QCOMPARE(shot.pixel(x, y), qRgb(static_cast<int>(c & 0xff), static_cast<int>(c >> 8 & 0xff),
                                        static_cast<int>(c >> 16 & 0xff)));
      }
    QCOMPARE(shot.pixel(287, 0), qRgb(0, 0, 0));
  }

  void printsOnePageAtScreenSize() {
    DropPaths({WriteSolidBmp(QStringLiteral("print.bmp"), 100, 50, Rgb{200, 30, 30})});
    const QString pdf = PathOf(QStringLiteral("page.pdf"));
    // Stands in for the print dialog: it points the printer at a PDF file, and true means the user
    // accepted.
    m_hooks->printer = [&](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    };
    Trigger(ID_FILE_PRINT);
    QCOMPARE(m_hooks->printDialogs, 1);
    QVERIFY(m_hooks->messages.isEmpty());
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.startsWith("%PDF-"));
    // The character after "/Page" is part of each search so that the "/Type /Pages" entry of the
    // page tree is not counted as a page.
    QCOMPARE(content.count("/Type /Page\n") + content.count("/Type /Page\r") + content.count("/Type /Page "), 1);

    // Rendered at 96 dpi the page shows the image at its screen size.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) QSKIP("pdftoppm (poppler-utils) is not installed");
    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                            pdf, PathOf(QStringLiteral("page"))});
    QVERIFY(render.waitForFinished(60000));
    QCOMPARE(render.exitCode(), 0);
    const QImage page(PathOf(QStringLiteral("page.png")));
    QVERIFY(!page.isNull());
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb c = page.pixel(x, y);
        red += c == qRgb(200, 30, 30);
      }
    // 100 x 50 is 5000 pixels at screen size. The margin allows for edges that fall between pixels
    // and get a blended colour; a page drawn at twice the scale would give about 20000.
    QVERIFY2(std::abs(red - 5000) < 400, qPrintable(QString::number(red)));
  }

  void printedPictureKeepsEveryColourExactly() {
    // Thousands of colours side by side: a lossy encoding of the page would
    // shift them and blend their edges.
    const int w = 100, h = 50;
    std::vector<std::vector<Rgb>> rows(h, std::vector<Rgb>(w));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        rows[y][x] = Rgb{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>((x * 7 + y * 13) & 0xff)};
    DropPaths({WriteBmp(QStringLiteral("colours.bmp"), rows)});
    const QString pdf = PathOf(QStringLiteral("colours.pdf"));
    m_hooks->printer = [&](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    };
    Trigger(ID_FILE_PRINT);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("/DCTDecode"));  // no JPEG anywhere on the page
    QVERIFY(!content.contains("/Interpolate true"));

    const std::optional<QByteArray> picture = PdfImagePixels(content, w, h);
    QVERIFY(picture);
    QCOMPARE(picture->size(), qsizetype{w * h * 3});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The rows follow each other from the top without padding, three bytes per pixel: pixel
        // (3, 2) starts at (2 * 100 + 3) * 3 = 609.
        const auto* p = reinterpret_cast<const std::uint8_t*>(picture->constData()) + (y * w + x) * 3;
        const Rgb want = rows[y][x];
        QVERIFY2(p[0] == want.r && p[1] == want.g && p[2] == want.b, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
      }
  }

  void cancelledPrintDialogPrintsNothing() {
    // False stands for a cancelled dialog, which must end the command without an error message.
    m_hooks->printer = [](QPrinter&) { return false; };
    Trigger(ID_FILE_PRINT);
    QCOMPARE(m_hooks->printDialogs, 1);
    QVERIFY(m_hooks->messages.isEmpty());
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::ViewTest)
#include "view_test.moc"
