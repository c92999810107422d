#pragma once

#include <optional>
#include <string>

namespace spotwise {

struct CommandLineInfo {
  std::optional<std::string> file;  // the image to open at start-up, as bytes
};

// True when the command line asks for the help or the version text, which
// need no display: they can be answered before the window system is
// reached. Read by the same parser as ParseCommandLine, on the arguments as
// given (Qt's own options still among them).
bool AsksForInformationOnly(int argc, char** argv);

// Reads the command line: --help, --version and one optional image path.
// Help and version print their text and end the program; an unknown option
// or more than one path prints what is wrong and ends it with status 1.
// Call once the application object exists, with what it left of argv
// (without Qt's own options); the path comes back as the bytes it was
// given, never re-encoded.
CommandLineInfo ParseCommandLine(int argc, char** argv);

}  // namespace spotwise
