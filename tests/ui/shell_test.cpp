// The shell around the view: menu, accelerators, toolbar, status bar, About
// box, caption, File > Open with the recent files, saving, and the command
// line of the real program.

#include <QAction>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include <memory>

#include "analysis/document/peltra_doc.h"
#include "res/resource.h"
#include "scripted_hooks.h"
#include "ui/about_box.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"
#include "ui/string_table.h"
#include "ui_test_support.h"

namespace spotwise::testing {

namespace {

// A menu as text: items as they are written, "-" for a separator, a
// trailing " (greyed)" or " [Ctrl+O]" where that applies, sub-menus as
// "name > item".
QStringList Describe(const QMenu* menu, const QString& prefix = QString()) {
  QStringList items;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      items.append(prefix + QStringLiteral("-"));
      continue;
    }
    // A sub-menu gives no line of its own, only its items behind its name: "&Instant Help Box"
    // with one item comes out as the single line "&Instant Help Box > How to Count Bubbles in
    // &Several Bitmaps". A sub-menu without items would leave no trace.
    if (action->menu()) {
      items += Describe(action->menu(), prefix + action->text() + QStringLiteral(" > "));
      continue;
    }
    QString item = prefix + action->text();
    // The shortcut comes before the greyed mark, so an item with both would read "Name [Ctrl+O]
    // (greyed)". toString() gives the portable spelling by default, so the expected texts hold on
    // every platform.
    if (!action->shortcut().isEmpty()) item += QStringLiteral(" [") + action->shortcut().toString() + QLatin1Char(']');
    if (!action->isEnabled()) item += QStringLiteral(" (greyed)");
    items.append(item);
  }
  return items;
}

// What one run of the program left behind. Check finished first: it is false when the program did
// not start or was killed for taking too long, and then exitCode and the texts say nothing about
// how the program itself ends.
struct ProgramRun {
  int exitCode = -1;
  QString out, err;
  bool finished = false;
};

// Runs the built program as a child process, so that its command line, exit code and output
// streams are the real ones. No ScriptedHooks reach into it. configHome becomes the child's
// XDG_CONFIG_HOME, so that where this variable is honoured the settings stay apart from the user's
// own.
ProgramRun RunProgram(const QStringList& arguments, const QString& configHome) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // No screen, so no message box to wait on: Qt's minimal platform, which
  // every Qt build has (the Windows one here has no offscreen plugin).
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(SPOTWISE_PROGRAM), arguments);
  ProgramRun run;
  // Thirty seconds at most, so a program that hangs fails the test instead of stopping the whole
  // run. The second wait, after kill(), lets the process really end before its output is read and
  // the QProcess is destroyed.
  run.finished = process.waitForFinished(30000);
  if (!run.finished) {
    process.kill();
    process.waitForFinished();
  }
  run.exitCode = process.exitCode();
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

}  // namespace

// Each test gets new hooks and a newly started app from init(), while m_dir and the files in it
// last for the whole run. So every test writes files under names of its own, and a test that looks
// at the folder must expect files of earlier tests there.
class ShellTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  // Declared before m_app, because the app is built on a reference to these hooks: members are
  // destroyed in reverse order, so the app goes first, as in cleanup().
  std::unique_ptr<ScriptedHooks> m_hooks;
  std::unique_ptr<CPeltraApp> m_app;

  // Asked anew at each use, because Restart() replaces the app. A frame or action pointer taken
  // before a Restart() must not be used after it. After a failed InitInstance this is null.
  CMainFrame* Frame() { return m_app->MainFrame(); }
  CPeltraDoc& Doc() { return m_app->Document(); }
  // Goes by position in the menu bar: 0 File, 1 View, 2 Action, 3 Help.
  // menuIsExactlyTheProgramsMenu checks that order.
  QMenu* TopMenu(int index) { return Frame()->menuBar()->actions().at(index)->menu(); }

  // Spelled as the program keeps an opened file's path: with the system's
  // separators (backslashes on Windows).
  QString FilePath(const QString& name) const { return QDir::toNativeSeparators(m_dir.filePath(name)); }
  // Writes an image of a single colour and returns its path in the spelling the menus and messages
  // use. A failure ends the whole run through qFatal, as QVERIFY returns without a value and so
  // cannot stand in a function that returns a string.
  QString WriteBmp(const QString& name, int width = 2, int height = 2) {
    const QString path = FilePath(name);
    std::vector<std::vector<Rgb>> rows(height, std::vector<Rgb>(width, Rgb{10, 200, 30}));
    if (!WriteFileBytes(Bytes(path), BuildBmp(Bmp24(rows)))) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // Ends the app and starts another on the same settings, which are not emptied here, so that
  // tests can see what is remembered. The hooks stay too, with their recorded messages and
  // prepared answers. No file is named, so the new document starts empty.
  void Restart() {
    // Without this reset the new app would be built while the old one is still alive, since the
    // assignment below destroys the old one only after make_unique has returned.
    m_app.reset();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
  }
  // Needed before key clicks that should work as accelerators: Qt matches a window's shortcuts
  // only while that window is active. As in Restart(), a failed QVERIFY leaves only this helper;
  // the calling test goes on, though it is marked as failed.
  void Activate() {
    Frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Frame()));
  }
  // Toolbar actions carry their command id as data, and the toolbar made a widget for each. An id
  // that is not on the toolbar gives null.
  QWidget* ButtonOf(int id) {
    for (QAction* entry : Frame()->ToolbarEntries())
      if (entry->data().toInt() == id) return Frame()->m_wndToolBar->widgetForAction(entry);
    return nullptr;
  }
  QStringList RecentFileItems() {
    // Between the separators after Open and Export Table and before Exit.
    QStringList items = Describe(TopMenu(0));
    // Three lines stand before the recent files (Open, Export Table, separator) and two after them
    // (separator, Exit), which makes the 5. With no recent file the menu has 6 lines, and mid(3,
    // 1) returns the greyed placeholder; with four files it has 9, and mid(3, 4) returns all four.
    return items.mid(3, items.size() - 5);
  }

 private slots:
  // If this check fails, Qt Test runs none of the tests, so none of them has to ask whether the
  // folder exists.
  void initTestCase() { QVERIFY(m_dir.isValid()); }

  // The order matters: the settings are emptied before the app starts, so it loads nothing from an
  // earlier test, and the hooks exist before the app that refers to them. The wait makes sure the
  // window is on screen, as several tests check visibility or send it mouse and key events.
  void init() {
    UseEmptyTestSettings();
    m_hooks = std::make_unique<ScriptedHooks>();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
  }

  // Qt Test calls this after a failed test as well, so the next one never meets a leftover window.
  // The app goes before the hooks it refers to.
  void cleanup() {
    m_app.reset();
    m_hooks.reset();
  }

  // The texts are compared whole, with the "&" of the access keys, the separators and the greyed
  // state, so any added, moved or renamed item must be entered here too.
  void menuIsExactlyTheProgramsMenu() {
    QStringList titles;
    for (const QAction* top : Frame()->menuBar()->actions()) titles.append(top->text());
    QCOMPARE(titles, QStringList({QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Action"),
                                  QStringLiteral("&Help")}));
    QCOMPARE(Describe(TopMenu(0)), QStringList({QStringLiteral("&Open... [Ctrl+O]"), QStringLiteral("Export &Table..."),
                                                QStringLiteral("-"),
                                                QStringLiteral("Recent File (greyed)"), QStringLiteral("-"),
                                                QStringLiteral("E&xit")}));
    QCOMPARE(Describe(TopMenu(1)),
             QStringList({QStringLiteral("&Toolbar"), QStringLiteral("&Status Bar"), QStringLiteral("-"),
                          QStringLiteral("Zoom &In [Ctrl++]"), QStringLiteral("Zoom &Out [Ctrl+-]"),
                          QStringLiteral("&Actual Size [Ctrl+0]"), QStringLiteral("&Fit to Window [Ctrl+9]"), QStringLiteral("-"),
                          QStringLiteral("&Highlight Counted Colour"), QStringLiteral("Highlight &Unlisted Colours (greyed)"),
                          QStringLiteral("&Colours")}));
    QCOMPARE(Describe(TopMenu(2)),
             QStringList({QStringLiteral("Count &Specific Color"), QStringLiteral("Count &All Colors"), QStringLiteral("-"),
                          QStringLiteral("Read Every BMP &Kind"), QStringLiteral("Read Every &Image Kind"), QStringLiteral("-"),
                          QStringLiteral("Load &Legend..."), QStringLiteral("Clea&r Legend (greyed)"), QStringLiteral("-"),
                          QStringLiteral("Unload &Current Bitmap"), QStringLiteral("&Unload All Bitmaps")}));
    QCOMPARE(Describe(TopMenu(3)),
             QStringList({QStringLiteral("&Instant Help Box > How to Count Bubbles in &Several Bitmaps"),
                          QStringLiteral("&Keys"), QStringLiteral("&About Peltra...")}));
    // Describe() says nothing about check marks, so they are looked at separately. The first two
    // items of View are Toolbar and Status Bar.
    for (QAction* toggle : TopMenu(1)->actions().mid(0, 2)) QVERIFY(toggle->isCheckable());
    // The added choices start off, whatever an earlier run left behind.
    QVERIFY(!Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->isChecked());
    QVERIFY(!Frame()->FindCommand(ID_VIEW_COLOR_PANEL)->isChecked());
    QVERIFY(Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isCheckable());
    QVERIFY(!Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isChecked());
  }

  void acceleratorsSendTheirCommands() {
    const QString path = WriteBmp(QStringLiteral("keys.bmp"));
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("keys.bmp - Spotwise"));
    Activate();

    // The hooks have no openPath and a printer function that refuses, so both dialogs count as
    // cancelled. The counters alone prove that the keys arrived, and the document stays as it was.
    QTest::keyClick(Frame(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_hooks->openDialogs, 1);
    QTest::keyClick(Frame(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(m_hooks->printDialogs, 1);
    // New: untitled again, while the list and the image stay.
    QTest::keyClick(Frame(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("Untitled - Spotwise"));
    QCOMPARE(Doc().m_currentPath, Bytes(path));
    QCOMPARE(Doc().m_width, 2);
    QCOMPARE(Doc().m_imageFiles.size(), std::size_t{1});

    // The edit and pane keys do nothing.
    const struct {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
    } unbound[] = {{Qt::Key_Z, Qt::ControlModifier},     {Qt::Key_X, Qt::ControlModifier},
                   {Qt::Key_C, Qt::ControlModifier},     {Qt::Key_V, Qt::ControlModifier},
                   {Qt::Key_Backspace, Qt::AltModifier}, {Qt::Key_Delete, Qt::ShiftModifier},
                   {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
                   {Qt::Key_F6, Qt::NoModifier},          {Qt::Key_F6, Qt::ShiftModifier}};
    for (const auto& key : unbound) QTest::keyClick(Frame(), key.key, key.modifiers);
    // One open dialog and one print dialog come from the keys above; the sum leaves 2 as soon as
    // one of the unbound keys brings up another dialog.
    QCOMPARE(m_hooks->openDialogs + m_hooks->printDialogs + m_hooks->reportDialogs, 2);
    QVERIFY(m_hooks->messages.isEmpty());
    QCOMPARE(Doc().m_currentPath, Bytes(path));
  }

  void saveWritesCreatesAndTruncatesNothing() {
    const QString path = WriteBmp(QStringLiteral("keep.bmp"), 5, 3);
    const std::vector<std::uint8_t> before = ReadFileBytes(Bytes(path));
    // Taken as a snapshot, not as a fixed list, because the folder also holds files of earlier
    // tests. Together with the bytes read above it shows a rewritten or shortened file as well as
    // a new one beside it.
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
    m_hooks->openPath = path;
    Frame()->FindCommand(ID_FILE_OPEN)->trigger();
    QCOMPARE(Doc().m_currentPath, Bytes(path));
    Activate();
    // Save is tried both ways, by its key and by its command.
    QTest::keyClick(Frame(), Qt::Key_S, Qt::ControlModifier);
    Frame()->FindCommand(ID_FILE_SAVE)->trigger();
    QCOMPARE(ReadFileBytes(Bytes(path)), before);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
    QVERIFY(m_hooks->messages.isEmpty());
  }

  void toolbarHasItsNineEntriesAndDocksAnywhere() {
    const QList<QAction*> entries = Frame()->ToolbarEntries();
    QList<int> ids;
    // Separators are written as 0, so the comparison covers the grouping too: seven buttons and
    // two separators make the nine entries.
    for (const QAction* entry : entries) ids.append(entry->isSeparator() ? 0 : entry->data().toInt());
    QCOMPARE(ids, QList<int>({ID_COUNT_SPECIFIC_COLOR, ID_TB_COUNT_ALL_COLORS, ID_TB_UNLOAD_CURRENT, ID_TB_UNLOAD_ALL, 0,
                              ID_PREVIOUS_IMAGE, ID_NEXT_IMAGE, 0, ID_APP_ABOUT}));
    QCOMPARE(Frame()->m_wndToolBar->actions(), entries);
    QList<qint64> glyphKeys;
    for (const QAction* entry : entries) {
      if (entry->isSeparator()) continue;
      const QPixmap glyph = entry->icon().pixmap(QSize(16, 15));
      QCOMPARE(glyph.size(), QSize(16, 15));
      glyphKeys.append(entry->icon().cacheKey());
      // The strip's silver background is see-through; the glyph is not.
      const QImage image = glyph.toImage();
      QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
      bool drawn = false;
      // One fully opaque pixel among the 16 x 15 = 240 is enough to show that a glyph is there.
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) drawn |= qAlpha(image.pixel(x, y)) == 255;
      QVERIFY(drawn);
    }
    QToolBar* bar = Frame()->m_wndToolBar;
    QCOMPARE(Frame()->toolBarArea(bar), Qt::TopToolBarArea);
    QVERIFY(bar->isMovable() && bar->isFloatable());
    QCOMPARE(bar->allowedAreas(), Qt::AllToolBarAreas);
    // Adding a toolbar that the window already has moves it to the other side. The top comes last,
    // so the bar ends where it began.
    for (const Qt::ToolBarArea side : {Qt::LeftToolBarArea, Qt::BottomToolBarArea, Qt::RightToolBarArea, Qt::TopToolBarArea}) {
      Frame()->addToolBar(side, bar);
      QCOMPARE(Frame()->toolBarArea(bar), side);
    }
  }

  void onlyAboutPreviousAndNextHaveTooltips() {
    for (QAction* entry : Frame()->ToolbarEntries()) {
      if (entry->isSeparator()) continue;
      QWidget* button = Frame()->m_wndToolBar->widgetForAction(entry);
      QToolTip::hideText();
      // The event Qt sends once the pointer has rested on a widget is sent to the button directly,
      // so the test waits for no hover delay.
      QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(button, &help);
      // Previous and Next tell their keys.
      const int id = entry->data().toInt();
      const QString expected = id == ID_APP_ABOUT        ? QStringLiteral("About")
                               : id == ID_PREVIOUS_IMAGE ? QStringLiteral("Previous Image (Alt+Left)")
                               : id == ID_NEXT_IMAGE     ? QStringLiteral("Next Image (Alt+Right)")
                                                         : QString();
      // When no tip is visible an empty text is compared, which is what the buttons without a
      // tooltip must give.
      QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), expected);
    }
    QToolTip::hideText();
  }

  void statusBarShowsPromptsWhileHighlightedAndReadyOtherwise() {
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
#if defined(_WIN32)
    QVERIFY(Frame()->HasLockKeyPanes());  // Windows tells the lock keys (GetKeyState) on any platform plugin
#else
    QVERIFY(!Frame()->HasLockKeyPanes());  // the offscreen platform cannot tell the lock keys
#endif

    // An empty prompt means that the pane goes blank while the button is highlighted; it does not
    // keep "Ready".
    const struct {
      int id;
      const char* prompt;
    } buttons[] = {{ID_COUNT_SPECIFIC_COLOR, ""}, {ID_TB_COUNT_ALL_COLORS, ""},
                   {ID_NEXT_IMAGE, "Show the next image of the list (Alt+Right)"},
                   {ID_APP_ABOUT, "Display program information, version number and copyright"}};
    for (const auto& button : buttons) {
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(ButtonOf(button.id), &enter);
      QCOMPARE(Frame()->MessageText(), QString::fromUtf8(button.prompt));
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(ButtonOf(button.id), &leave);
      QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
    }

    // A text set while a button is highlighted (a report's progress) is not
    // wiped out when the pointer leaves the button.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(ButtonOf(ID_TB_COUNT_ALL_COLORS), &enter);
    Frame()->SetMessageText(QStringLiteral("Spotwise: analyzing a.bmp ..."));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ButtonOf(ID_TB_COUNT_ALL_COLORS), &leave);
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Spotwise: analyzing a.bmp ..."));

    const QString path = WriteBmp(QStringLiteral("recent.bmp"));
    // Puts a real entry into the recent files, whose prompt is checked below. Until then the menu
    // holds only the greyed placeholder there.
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    const struct {
      int menu;
      int id;
      const char* prompt;
    } items[] = {{0, ID_FILE_OPEN, "Open an existing document"},
                 {0, ID_FILE_MRU_FILE1, "Open this document"},
                 {0, ID_APP_EXIT, "Quit the application; prompts to save documents"},
                 {1, ID_VIEW_TOOLBAR, "Show or hide the toolbar"},
                 {1, ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
                 {2, ID_COUNT_ALL_COLORS, ""},
                 {2, ID_UNLOAD_ALL_BITMAPS, ""},
                 {3, ID_APP_ABOUT, "Display program information, version number and copyright"}};
    for (const auto& item : items) {
      QMenu* menu = TopMenu(item.menu);
      // Over the view, so the pointer meets no toolbar button once the menu closes.
      menu->popup(Frame()->View()->mapToGlobal(QPoint(150, 100)));
      QVERIFY(QTest::qWaitForWindowExposed(menu));
      // A marker, set after the menu has opened: the item's prompt must replace it. For the items
      // with an empty prompt it tells a pane that was blanked from one that was not touched.
      Frame()->SetMessageText(QStringLiteral("before"));
      QTest::mouseMove(menu, menu->actionGeometry(Frame()->FindCommand(item.id)).center());
      // The prompt may arrive only after the move has gone through the event loop, so the
      // comparison is repeated until it holds or times out.
      QTRY_COMPARE(Frame()->MessageText(), QString::fromUtf8(item.prompt));
      menu->hide();
      // Unlike a button that the pointer leaves, a closed menu always brings back "Ready". The id
      // is printed on failure, because the loop would not otherwise tell which item it was.
      QTRY_VERIFY2(Frame()->MessageText() == QStringLiteral("Ready"), qPrintable(QString::number(item.id)));
    }
  }

  void viewMenuHidesAndShowsTheBarsWithCheckMarks() {
    QMenu* viewMenu = TopMenu(1);
    QAction* toolbarItem = Frame()->FindCommand(ID_VIEW_TOOLBAR);
    QAction* statusItem = Frame()->FindCommand(ID_VIEW_STATUS_BAR);
    // Sends the signal that QMenu gives just before it opens, without opening the menu. The check
    // marks are compared only after it, since that is when the user gets to see them.
    auto syncChecks = [&] { emit viewMenu->aboutToShow(); };
    syncChecks();
    QVERIFY(toolbarItem->isChecked() && statusItem->isChecked());

    toolbarItem->trigger();
    statusItem->trigger();
    QVERIFY(Frame()->m_wndToolBar->isHidden() && Frame()->m_wndStatusBar->isHidden());
    syncChecks();
    QVERIFY(!toolbarItem->isChecked() && !statusItem->isChecked());

    toolbarItem->trigger();
    statusItem->trigger();
    QVERIFY(Frame()->m_wndToolBar->isVisible() && Frame()->m_wndStatusBar->isVisible());
    syncChecks();
    QVERIFY(toolbarItem->isChecked() && statusItem->isChecked());
    // Hiding and showing must not move the bar to another side.
    QCOMPARE(Frame()->toolBarArea(Frame()->m_wndToolBar), Qt::TopToolBarArea);
  }

  void aboutBoxShowsIconNameAndVersionAndClosesWithOkEnterOrEscape() {
    int shown = 0;
    // Runs in place of the dialog's own event loop, through RunModal of the hooks, so it has to
    // show and close the box itself. A QVERIFY that fails in here leaves only the lambda; shown is
    // raised first, so the count below still tells how often the box was asked for.
    m_hooks->modal = [&](QDialog& dialog) {
      ++shown;
      auto* about = qobject_cast<CAboutBox*>(&dialog);
      QVERIFY(about);
      // The hook never calls exec(), which would make the dialog modal by itself, so the box must
      // have been set modal before.
      QVERIFY(about->isModal());
      QCOMPARE(about->windowTitle(), QStringLiteral("About Spotwise"));
      QCOMPARE(about->NameLabel()->text(), QStringLiteral("Spotwise"));
      QCOMPARE(about->VersionLabel()->text(), QStringLiteral("Version 1.0.0.1"));
      QVERIFY(!about->IconLabel()->pixmap().isNull());
      QVERIFY(about->OkButton()->isDefault());
      // Every key closes the box, so it is shown again for each. Return and Enter press the
      // default button, and Escape rejects.
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTest::keyClick(about, key);
        QVERIFY(about->isHidden());
      }
      about->show();
      QTest::mouseClick(about->OkButton(), Qt::LeftButton);
      QVERIFY(about->isHidden());
      QCOMPARE(about->result(), int(QDialog::Accepted));
    };
    Frame()->FindCommand(ID_APP_ABOUT)->trigger();
    for (QAction* entry : Frame()->ToolbarEntries())
      if (entry->data().toInt() == ID_APP_ABOUT) entry->trigger();
    // Once from the menu and once from the toolbar.
    QCOMPARE(shown, 2);
  }

  void fileOpenListsTheFileAndTheRecentFilesSurviveARestart() {
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("Untitled - Spotwise"));
    QStringList paths;
    // Five files, one more than the list of recent files holds, so that the oldest has to drop
    // out.
    for (const char* name : {"one.bmp", "two.bmp", "three.bmp", "four.bmp", "five.bmp"})
      paths.append(WriteBmp(QString::fromUtf8(name)));

    m_hooks->openPath = paths[0];
    Frame()->FindCommand(ID_FILE_OPEN)->trigger();
    QCOMPARE(Doc().m_currentPath, Bytes(paths[0]));
    QVERIFY(Doc().m_imageFiles.count(Bytes(paths[0])));
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("one.bmp - Spotwise"));
    QCOMPARE(RecentFileItems(), QStringList({QStringLiteral("&1 ") + paths[0]}));

    m_hooks->openPath.reset();  // a cancelled dialog changes nothing
    Frame()->FindCommand(ID_FILE_OPEN)->trigger();
    QCOMPARE(m_hooks->openDialogs, 2);
    QCOMPARE(RecentFileItems().size(), 1);

    for (int i = 1; i < 5; ++i) QVERIFY(m_app->OpenDocumentFile(Bytes(paths[i])));
    // After the loop the list reads five, four, three, two, with one.bmp pushed out. Opening
    // three.bmp again moves it to the top: three, five, four, two, which are the indices 2, 4, 3,
    // 1 expected below.
    QVERIFY(m_app->OpenDocumentFile(Bytes(paths[2])));  // opened again: moves up, not twice
    const QStringList expected = {QStringLiteral("&1 ") + paths[2], QStringLiteral("&2 ") + paths[4],
                                  QStringLiteral("&3 ") + paths[3], QStringLiteral("&4 ") + paths[1]};
    QCOMPARE(RecentFileItems(), expected);
    // The document's own list is not cut to four and does not take three.bmp twice.
    QCOMPARE(Doc().m_imageFiles.size(), std::size_t{5});

    Restart();
    QCOMPARE(RecentFileItems(), expected);
    QVERIFY(Doc().m_imageFiles.empty());
    // The ids of the recent files are consecutive, so + 3 is the fourth entry, two.bmp. Opening it
    // from the menu moves it to the top like any other opening.
    Frame()->FindCommand(ID_FILE_MRU_FILE1 + 3)->trigger();
    QCOMPARE(Doc().m_currentPath, Bytes(paths[1]));
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("two.bmp - Spotwise"));
    QCOMPARE(RecentFileItems().first(), QStringLiteral("&1 ") + paths[1]);
  }

  void aRecentFileThatIsGoneLeavesTheList() {
    const QString path = WriteBmp(QStringLiteral("gone.bmp"));
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    QVERIFY(QFile::remove(path));
    Frame()->FindCommand(ID_FILE_MRU_FILE1)->trigger();
    QCOMPARE(m_hooks->messages.size(), 1);
    // Only the first line and its line break are compared; the text after them is left open.
    QVERIFY2(m_hooks->messages[0].startsWith(QStringLiteral("Cannot open ") + path + QLatin1Char('\n')),
             qPrintable(m_hooks->messages[0]));
    QCOMPARE(RecentFileItems(), QStringList({QStringLiteral("Recent File (greyed)")}));
    // The removal must have been stored too, or the entry would be back after a new start.
    Restart();
    QCOMPARE(RecentFileItems(), QStringList({QStringLiteral("Recent File (greyed)")}));
  }

  void openingARefusedFileStillListsAndRemembersIt() {
    const QString path = FilePath(QStringLiteral("eight.bmp"));
    QVERIFY(WriteFileBytes(Bytes(path), Bmp8(3, 3)));
    // Being refused is not a failure to open: the call returns true, the box tells the user, and
    // the file goes into the recent files all the same.
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + path}));
    // Not the 3 of the file itself, which is the width the document has once such a file is read,
    // as the next test shows.
    QCOMPARE(Doc().m_width, 287);
    QCOMPARE(RecentFileItems(), QStringList({QStringLiteral("&1 ") + path}));
  }

  void readEveryBmpKindSaysWhyAndCountsThePaletteFileOnceOn() {
    const QString path = FilePath(QStringLiteral("palette.bmp"));
    QVERIFY(WriteFileBytes(Bytes(path), Bmp8(3, 3)));
    // The reason follows the box, which stays as it was.
    QString paneDuringBox;
    // onMessage is called from within ShowMessage, so this catches the pane's text at the moment
    // the box is up. It shows that the reason is written only after the box.
    m_hooks->onMessage = [&](const QString&) { paneDuringBox = Frame()->MessageText(); };
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + path}));
    QVERIFY(!paneDuringBox.startsWith(QStringLiteral("Not counted")));
    QCOMPARE(Frame()->MessageText(),
             QStringLiteral("Not counted: 8-bit palette (Action > Read Every BMP Kind reads it)"));

    // Switched on, the refused file on screen is read again and counted.
    Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->trigger();
    QVERIFY(Doc().ReadsEveryBmpKind());
    QCOMPARE(m_hooks->messages.size(), 1);  // no second refusal
    QVERIFY(!Doc().CurrentImageRefused());
    QCOMPARE(Doc().m_width, 3);
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    QCOMPARE(m_hooks->messages.size(), 1);
    QVERIFY(!Doc().CurrentImageRefused());

    // Switched off again, it is refused again, with its box.
    Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->trigger();
    QCOMPARE(m_hooks->messages.size(), 2);
    QVERIFY(Doc().CurrentImageRefused());
    // On again, so that the restart has something other than the default to remember. Below it is
    // switched off and restarted once more, as the way back to off must be stored too.
    Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->trigger();

    Restart();  // remembered
    QVERIFY(Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isChecked());
    QVERIFY(Doc().ReadsEveryBmpKind());
    Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->trigger();
    Restart();
    QVERIFY(!Doc().ReadsEveryBmpKind());
  }

  void readEveryImageKindReadsPngAndKeepsEveryBmpKindOnMeanwhile() {
    // Qt's own PNG writer, 3 x 2 pixels of one colour.
    const QString path = FilePath(QStringLiteral("mask.png"));
    QImage picture(3, 2, QImage::Format_RGB888);
    picture.fill(QColor(10, 20, 30));
    QVERIFY(picture.save(path, "PNG"));
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Non compatible Bitmap\n") + path}));
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Not counted: PNG image (Action > Read Every Image Kind reads it)"));
    QAction* bmp = Frame()->FindCommand(ID_READ_EVERY_BMP_KIND);
    QAction* every = Frame()->FindCommand(ID_READ_EVERY_IMAGE_KIND);
    QVERIFY(every->isCheckable());
    QVERIFY(!every->isChecked());

    // Switched on, the file on screen is read again; every BMP kind is read
    // too, and its item cannot be unchecked meanwhile.
    every->trigger();
    QVERIFY(Doc().ReadsEveryImageKind());
    QVERIFY(Doc().ReadsEveryBmpKind());
#if SPOTWISE_READS_PNG_TIFF
    QVERIFY(!Doc().CurrentImageRefused());
    QCOMPARE(Doc().m_width, 3);
    // All 3 x 2 = 6 pixels have the colour at (0, 0).
    QCOMPARE(Doc().CountColorAt(0, 0), 6);
#else
    // A build without the PNG reader (the Windows one) still refuses it, and says why.
    QVERIFY(Doc().CurrentImageRefused());
    QVERIFY2(Frame()->MessageText().contains(QStringLiteral("PNG is not read by this build")),
             qPrintable(Frame()->MessageText()));
#endif
    QVERIFY(bmp->isChecked());
    QVERIFY(!bmp->isEnabled());

    Restart();  // remembered
    QVERIFY(Frame()->FindCommand(ID_READ_EVERY_IMAGE_KIND)->isChecked());
    QVERIFY(Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isChecked());
    QVERIFY(!Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isEnabled());
    QVERIFY(Doc().ReadsEveryImageKind());

    // Off again: the BMP item shows the user's own choice (off) again.
    QVERIFY(m_app->OpenDocumentFile(Bytes(path)));
    Frame()->FindCommand(ID_READ_EVERY_IMAGE_KIND)->trigger();
    QVERIFY(!Doc().ReadsEveryBmpKind());
    QVERIFY(Doc().CurrentImageRefused());
    QVERIFY(!Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isChecked());
    QVERIFY(Frame()->FindCommand(ID_READ_EVERY_BMP_KIND)->isEnabled());
    Restart();
    QVERIFY(!Doc().ReadsEveryImageKind());
  }

  void startsWithTheFileNamedOnTheCommandLine() {
    const QString path = WriteBmp(QStringLiteral("start.bmp"), 7, 2);
    // init() has already started an app without a file, so a new one is needed to pass a name to
    // InitInstance.
    m_app.reset();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    // A relative name is opened under its full path.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    // The result is kept and checked only after the working folder is set back. That folder
    // belongs to the whole process, and a QVERIFY failing in between would leave the later tests
    // in the wrong one.
    const bool started = m_app->InitInstance(std::string("./start.bmp"));
    QDir::setCurrent(previous);
    QVERIFY(started);
    QVERIFY(Frame()->isVisible());
    QCOMPARE(Doc().m_currentPath, Bytes(path));
    QCOMPARE(Doc().m_width, 7);
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("start.bmp - Spotwise"));
    QCOMPARE(RecentFileItems(), QStringList({QStringLiteral("&1 ") + path}));

    m_app.reset();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    // A named file that cannot be opened ends the start: no main window remains, and the message
    // waits in StartupError().
    QVERIFY(!m_app->InitInstance(Bytes(FilePath(QStringLiteral("missing.bmp")))));
    QVERIFY(!m_app->MainFrame());
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeWindow());
    QVERIFY(m_app->StartupError().starts_with("Cannot open "));
    // A failed start must not keep a later one in the same process from working.
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
  }

  void exitClosesTheWindow() {
    QVERIFY(Frame()->isVisible());
    Frame()->FindCommand(ID_APP_EXIT)->trigger();
    // Closing must leave the frame object alive: it is asked here once more and goes only with the
    // app.
    QVERIFY(!Frame()->isVisible());
  }

  void programEndsWithAMessageWhenItsFileCannotBeOpened() {
    QTemporaryDir config;
    // The name has a blank in it. It still arrives as one argument, because QProcess passes the
    // list on without a shell.
    const ProgramRun missing = RunProgram({FilePath(QStringLiteral("no such.bmp"))}, config.path());
    QVERIFY(missing.finished);
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("Cannot open ") + FilePath(QStringLiteral("no such.bmp"))),
             qPrintable(missing.err));

    const ProgramRun folder = RunProgram({m_dir.path()}, config.path());
    QVERIFY(folder.finished);
    QCOMPARE(folder.exitCode, 1);

    // This test creates neither file, yet the message must be about their number, not about a file
    // that cannot be opened.
    const ProgramRun two = RunProgram({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")}, config.path());
    QVERIFY(two.finished);
    QCOMPARE(two.exitCode, 1);
    QVERIFY(two.err.contains(QStringLiteral("at most one image")));

    const ProgramRun unknown = RunProgram({QStringLiteral("--frobnicate")}, config.path());
    QVERIFY(unknown.finished);
    QCOMPARE(unknown.exitCode, 1);
  }

  void programTellsItsVersionAndUsage() {
    QTemporaryDir config;
    const ProgramRun version = RunProgram({QStringLiteral("--version")}, config.path());
    QVERIFY(version.finished);
    QCOMPARE(version.exitCode, 0);
    // trimmed() takes off the line end, which differs between systems. The About box test expects
    // the same number, so a new version changes both places.
    QCOMPARE(version.out.trimmed(), QStringLiteral("Spotwise 1.0.0.1"));
    const ProgramRun help = RunProgram({QStringLiteral("--help")}, config.path());
    QVERIFY(help.finished);
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.contains(QStringLiteral("[image]")), qPrintable(help.out));
  }
};

}  // namespace spotwise::testing

// Makes the main function, with a QApplication, and runs the private slots above. The .moc file
// has to be included below because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_MAIN(spotwise::testing::ShellTest)
#include "shell_test.moc"
