#include "ui/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include "ui/path_text.h"

namespace spotwise {

namespace {

bool IsInformationOption(const char* argument) {
  for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
    if (std::strcmp(argument, option) == 0) return true;
  return false;
}

// The arguments after the program's name. On Windows argv holds them in the
// ANSI code page, which loses every character outside it; Qt's list comes
// from the UTF-16 command line. Elsewhere argv holds the exact bytes.
std::vector<std::string> Arguments(int argc, char** argv) {
#if defined(_WIN32)
  (void)argc, (void)argv;
  std::vector<std::string> arguments;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(PathFromQString(all[i]));
  return arguments;
#else
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
#endif
}

// The arguments that are not options, as the parser counts them: all after
// "--", and every other that does not start with '-' (a lone "-" included).
std::vector<std::string> PositionalArguments(int argc, char** argv) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (const std::string& text : Arguments(argc, argv)) {
    const char* argument = text.c_str();
    if (!optionsEnded && std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') positional.emplace_back(argument);
  }
  return positional;
}

}  // namespace

bool AsksForInformationOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (IsInformationOption(argv[i])) return true;
  }
  return false;
}

CommandLineInfo ParseCommandLine(QCoreApplication& app, int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Counts the pixels of each colour in 24-bit BMP images."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("image"),
                               QStringLiteral("A BMP file to open at start-up, as File > Open does (optional)."),
                               QStringLiteral("[image]"));
  parser.process(app);  // answers --help and --version, refuses unknown options

  const std::vector<std::string> positional = PositionalArguments(argc, argv);
  if (positional.size() > 1) {
    std::fprintf(stderr, "%s: give at most one image to open\n\n%s", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(parser.helpText()));
    std::exit(1);
  }
  CommandLineInfo info;
  if (!positional.empty()) info.file = positional.front();
  return info;
}

}  // namespace spotwise
