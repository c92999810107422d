#pragma once

// UTF-8, the program's text everywhere, to and from UTF-16, the text of the
// Windows system calls. Text that is not valid UTF-8 (or UTF-16) keeps a
// replacement character where the invalid bytes were.

#include <string>
#include <string_view>

namespace spotwise::os {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace spotwise::os
