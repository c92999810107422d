#pragma once

#include <stdexcept>
#include <string>

namespace spotwise {

// Raised by the platform layer when it cannot make a resource (a pixel block,
// a palette). The image code catches it inside the operation that started the
// work and turns it into a failed result; it never reaches the program.
class ResourceError : public std::runtime_error {
 public:
  explicit ResourceError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace spotwise
