// The window's command line read in the test's own process: the image as
// the bytes it was given, and which lines ask only for help or the version.
// (Mistakes end the program: the shell test runs those.)

#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "ui/command_line.h"

namespace spotwise::testing {

namespace {

// argv for a list of arguments, the program's name first.
struct Argv {
  explicit Argv(std::vector<std::string> arguments) : strings(std::move(arguments)) {
    strings.insert(strings.begin(), "spotwise");
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void theImageComesBackAsItsBytes() {
#if defined(_WIN32)
    QSKIP("Windows gives a program its command line as UTF-16 text, which it reads instead of argv; the shell test "
          "starts the program with arguments there");
#endif
    const struct {
      std::vector<std::string> arguments;
      std::optional<std::string> file;
    } cases[] = {
        {{}, std::nullopt},
        {{"scan.bmp"}, "scan.bmp"},
        {{"a\xff\xfe.bmp"}, "a\xff\xfe.bmp"},  // not UTF-8
        {{"\xc3\xa9t\xc3\xa9.bmp"}, "\xc3\xa9t\xc3\xa9.bmp"},
        {{"--", "-x.bmp"}, "-x.bmp"},
        {{"-"}, "-"},
        {{"--"}, std::nullopt},
        {{"--", "--"}, "--"},
    };
    for (const auto& c : cases) {
      Argv line(c.arguments);
      QCOMPARE(ParseCommandLine(line.argc(), line.argv()).file, c.file);
    }
  }

  void helpAndVersionAreToldWithoutAWindow() {
#if defined(_WIN32)
    QSKIP("Windows gives a program its command line as UTF-16 text, which it reads instead of argv; the shell test "
          "starts the program with arguments there");
#endif
    const struct {
      std::vector<std::string> arguments;
      bool informationOnly;
    } cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--help-all"}, true},
        {{"--version"}, true},
        {{"-v"}, true},
        {{"scan.bmp", "-v"}, true},
        {{"-platform", "offscreen", "--help"}, true},  // Qt's options are still there
        {{}, false},
        {{"scan.bmp"}, false},
        {{"--", "--help"}, false},
        {{"--frobnicate"}, false},
    };
    for (const auto& c : cases) {
      Argv line(c.arguments);
      QCOMPARE(AsksForInformationOnly(line.argc(), line.argv()), c.informationOnly);
    }
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::CommandLineTest)
#include "command_line_test.moc"
