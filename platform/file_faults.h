#pragma once

// A seam for tests of what a failing file call leaves behind: a test asks
// that one call of a kind fail with an error it chooses, and the file calls
// of platform/file_system.h ask here before they go to the system. It works
// the same on every system, in the test's own process. Without a request it
// costs one atomic load per call.

#include "platform/file_system.h"

namespace spotwise::os {

enum class FileCall { kRead, kWrite, kFlush, kClose, kMove, kCount };

// The call of that kind after `passing` more successful ones fails with
// error, once. An error of 0 withdraws the request.
void FailFileCall(FileCall call, int passing, ErrorCode error);

// For the file calls: the error to fail this call with, or 0 to go on.
ErrorCode TakeFileFault(FileCall call);

}  // namespace spotwise::os
