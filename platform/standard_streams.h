#pragma once

namespace spotwise {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed. Call first
// thing in main: a program started with, say, standard error closed would
// otherwise hand descriptor 2 to the next file it opens (the report), and
// its messages would land in that file.
void OpenClosedStandardStreams();

// Whether descriptor fd (0, 1 or 2) was closed when OpenClosedStandardStreams
// found it so. It reads and writes /dev/null now, but a stream the user asks
// to read or write by name ("-", /dev/stdin) must fail as a closed one does
// ("Bad file descriptor"), never pass for an empty one. Always false on
// Windows, which keeps no descriptors for the standard streams.
bool StandardStreamWasClosed(int fd);

}  // namespace spotwise
