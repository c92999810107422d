#pragma once

// What a command-line program asks of the terminal and of its own start:
// whether standard error is a terminal, how wide it is, byte-exact standard
// streams, and the arguments as UTF-8. console_posix.cpp and
// console_windows.cpp answer; the build picks one.

#include <string>
#include <vector>

namespace spotwise::os {

// Whether standard error is a terminal that takes a line rewritten in place
// ("\r" and the erase-line sequence). On Windows: a console, with its
// escape sequences switched on (the C runtime's isatty also says yes to
// the NUL device).
bool StandardErrorIsTerminal();
// The width of that terminal in columns; 80 when it cannot be told.
int StandardErrorColumns();
// Standard output and error pass bytes on unchanged: on Windows no CR is
// put before each LF, and a console shows the UTF-8 as such. Call before
// the first output.
void UseBinaryStandardStreams();
// Whether main's argv holds the arguments exactly as given (POSIX: their
// bytes). On Windows it holds them in the ANSI code page, which loses every
// character outside it: they come from the UTF-16 command line instead.
bool ArgvHoldsExactArguments();
// The program's arguments after its name, as the core's paths spell them:
// argv's bytes on POSIX, UTF-8 from the UTF-16 command line on Windows
// (where argv would make a name such as "Ω.bmp" into "O.bmp", another file).
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// A Windows program built for the desktop has no console of its own: its
// output goes nowhere, even when it was started from one. This sends
// standard output and error that lead nowhere to the console of the
// program that started it, if it has one. Elsewhere it does nothing.
void UseParentConsoleForOutput();

}  // namespace spotwise::os
