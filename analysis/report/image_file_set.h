#pragma once

#include <set>
#include <string>
#include <string_view>

namespace spotwise {

// Paths order by unsigned byte comparison: letter case matters, upper-case
// letters sort first, and bytes outside ASCII compare by value. Paths are
// byte strings and never re-encoded.
struct PathBytesLess {
  bool operator()(std::string_view a, std::string_view b) const {
    // std::string_view compares through char_traits<char>, which compares as
    // unsigned char.
    return a < b;
  }
};

// The listed image paths, ordered, without duplicates.
using ImageFileSet = std::set<std::string, PathBytesLess>;

}  // namespace spotwise
