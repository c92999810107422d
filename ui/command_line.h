#pragma once

#include <optional>
#include <string>

class QCoreApplication;

namespace spotwise {

struct CommandLineInfo {
  std::optional<std::string> file;  // the image to open at start-up, as bytes
};

// True when the command line only asks for the help or the version text,
// which need no display: they can be answered before the window system is
// reached.
bool AsksForInformationOnly(int argc, char** argv);

// Reads the command line: --help, --version and one optional image path.
// Help and version print their text and end the program; an unknown option
// or more than one path prints what is wrong and ends it with status 1.
// argv must be what the application object left of it (without Qt's own
// options); the path is taken from there as bytes, never re-encoded.
CommandLineInfo ParseCommandLine(QCoreApplication& app, int argc, char** argv);

}  // namespace spotwise
