#pragma once

namespace spotwise {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed. Call first
// thing in main: a program started with, say, standard error closed would
// otherwise hand descriptor 2 to the next file it opens (the report), and
// its messages would land in that file.
void OpenClosedStandardStreams();

}  // namespace spotwise
