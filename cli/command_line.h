#pragma once

// The command line read the GNU way: long options ("--jobs 4", "--jobs=4",
// or any unambiguous beginning such as "--jo 4"), short ones ("-j 4",
// "-j4", "-fj4"), options anywhere among the operands, "--" to end them. A
// lone "-" is an operand; what it means is the command's business.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spotwise::cli {

struct OptionRule {
  std::string_view name;     // the long name, without "--"
  char letter = 0;           // the short name, 0 for none
  std::string_view value{};  // what the value is ("a number"); empty: takes none
  // The value may be left out, and is then given only as "--name=value"
  // (so "--manifest out.txt" keeps out.txt an operand).
  bool valueOptional = false;
};

struct GivenOption {
  std::string_view name;  // the rule's long name
  std::string value;      // empty for an option without a value
  bool valueGiven = false;  // a value was given, even an empty one
};

struct ParsedArguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
  std::optional<std::string> error;  // the first mistake, in a few words
};

// With negativeNumbersAreOperands, "-5" is an operand (a coordinate), not
// the option -5.
ParsedArguments ParseArguments(const std::vector<std::string>& args, std::span<const OptionRule> rules,
                               bool negativeNumbersAreOperands = false);

}  // namespace spotwise::cli
