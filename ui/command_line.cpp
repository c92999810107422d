#include "ui/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include "platform/console.h"
#include "platform/file_system.h"
#include "ui/path_text.h"

namespace spotwise {

namespace {

// The parser takes each argument as a QString and gives the image back as
// one. Where paths are UTF-8 that is their text; elsewhere each byte is
// handed over as one character (Latin-1), so the path comes back byte for
// byte even where it is not valid text in the locale.
QString ForParser(const std::string& argument) {
  if (os::PathsAreUtf8()) return QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
  return QString::fromLatin1(argument.data(), static_cast<qsizetype>(argument.size()));
}

std::string FromParser(const QString& argument) {
  const QByteArray bytes = os::PathsAreUtf8() ? argument.toUtf8() : argument.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The window's command line, described once: --help, --version and one
// optional image.
void Describe(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Counts the pixels of each colour in uncompressed 24-bit BMP images, and in every BMP kind "
                     "with Action > Read Every BMP Kind."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("image"),
                               QStringLiteral("A BMP file to open at start-up, as File > Open does (optional)."),
                               QStringLiteral("[image]"));
}

// The list the parser reads: a program name (which it skips), then the
// arguments.
QStringList ParserList(const std::vector<std::string>& arguments) {
  QStringList list{QCoreApplication::applicationName()};
  for (const std::string& argument : arguments) list.append(ForParser(argument));
  return list;
}

// The arguments after the program's name that the application object left
// (it takes Qt's own options away). Where argv holds them exactly they are
// its bytes; elsewhere Qt's list holds them, from the UTF-16 command line.
std::vector<std::string> ArgumentsLeft(int argc, char** argv) {
  if (os::ArgvHoldsExactArguments())
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> arguments;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(PathFromQString(all[i]));
  return arguments;
}

}  // namespace

bool AsksForInformationOnly(int argc, char** argv) {
  QCommandLineParser parser;
  Describe(parser);
  // A mistake elsewhere in the line (Qt's own options are still in it) does
  // not matter here: the options that were read are set all the same.
  (void)parser.parse(ParserList(os::CommandLineArguments(argc, argv)));
  return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
         parser.isSet(QStringLiteral("version"));
}

CommandLineInfo ParseCommandLine(int argc, char** argv) {
  QCommandLineParser parser;
  Describe(parser);
  // Answers --help and --version, refuses unknown options.
  parser.process(ParserList(ArgumentsLeft(argc, argv)));

  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) {
    std::fprintf(stderr, "%s: give at most one image to open\n\n%s", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(parser.helpText()));
    std::exit(1);
  }
  CommandLineInfo info;
  if (!positional.empty()) info.file = FromParser(positional.front());
  return info;
}

}  // namespace spotwise
