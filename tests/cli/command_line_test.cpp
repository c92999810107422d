// The option parser of spotwise-cli on argument lists: what each list
// gives (options in order, operands) or the first mistake in it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace spotwise::cli {
namespace {

// The rules of report, as the program has them.
constexpr OptionRule kRules[] = {
    {"output", 'o', "a file name"}, {"force", 'f'}, {"files-from", 0, "a file name"}, {"null", '0'},
    {"jobs", 'j', "a number"},      {"open", 0},    {"all-bmp", 0},                   {"help", 'h'},
    {"manifest", 0, "a file name", /*valueOptional=*/true}, {"skip-unchanged", 0, "a file name"},
};

// The parse as one line: "[name=value] [name] | [operand] ..." or
// "error: ...".
std::string Parsed(const std::vector<std::string>& args, bool negativeNumbersAreOperands = false) {
  const ParsedArguments parsed = ParseArguments(args, kRules, negativeNumbersAreOperands);
  if (parsed.error) return "error: " + *parsed.error;
  std::string line;
  for (const GivenOption& option : parsed.options) {
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on "[" + string.
    line += '[';
    line += option.name;
    // Only options that take one show a value, even an empty one.
    for (const OptionRule& rule : kRules)
      if (rule.name == option.name && !rule.value.empty()) line += "=" + option.value;
    line += "] ";
  }
  line += "|";
  for (const std::string& operand : parsed.operands) line += " [" + operand + "]";
  return line;
}

struct Case {
  std::vector<std::string> args;
  const char* parsed;
};

void ExpectParses(std::initializer_list<Case> cases, bool negativeNumbersAreOperands = false) {
  for (const Case& c : cases) {
    std::string given;
    for (const std::string& arg : c.args) given += " " + arg;
    EXPECT_EQ(Parsed(c.args, negativeNumbersAreOperands), c.parsed) << "arguments:" << given;
  }
}

TEST(CommandLineTest, ArgumentListsGiveTheirOptionsAndOperands) {
  ExpectParses({
      {{}, "|"},
      {{"out.txt", "a.bmp"}, "| [out.txt] [a.bmp]"},
      // Short options: alone, clustered, with the value attached or next.
      {{"-f", "out.txt"}, "[force] | [out.txt]"},
      {{"-j4"}, "[jobs=4] |"},
      {{"-j", "4"}, "[jobs=4] |"},
      {{"-fj4", "out.txt"}, "[force] [jobs=4] | [out.txt]"},
      {{"-fj", "4", "out.txt"}, "[force] [jobs=4] | [out.txt]"},
      {{"-f0", "x"}, "[force] [null] | [x]"},
      {{"-jf"}, "[jobs=f] |"},  // a value takes the rest of its argument
      {{"-oout.txt", "a.bmp"}, "[output=out.txt] | [a.bmp]"},
      {{"-o", "-f"}, "[output=-f] |"},  // the next argument, whatever it looks like
      // Long options: exact, with "=", abbreviated.
      {{"--force", "--jobs", "2"}, "[force] [jobs=2] |"},
      {{"--jobs=2"}, "[jobs=2] |"},
      {{"--jobs="}, "[jobs=] |"},
      {{"--jo", "3"}, "[jobs=3] |"},
      {{"--fo"}, "[force] |"},
      {{"--output=a=b"}, "[output=a=b] |"},
      {{"--files-from", "one", "--files-from=two"}, "[files-from=one] [files-from=two] |"},
      // Options anywhere, "--" ends them, "-" is an operand.
      {{"out.txt", "-f", "a.bmp"}, "[force] | [out.txt] [a.bmp]"},
      {{"--", "-f", "--jobs"}, "| [-f] [--jobs]"},
      {{"-f", "--", "--"}, "[force] | [--]"},
      {{"-", "a.bmp"}, "| [-] [a.bmp]"},
      {{"-5"}, "error: unknown option -5"},
      // Mistakes: the first one is told.
      {{"-x"}, "error: unknown option -x"},
      {{"-fx", "-y"}, "error: unknown option -x"},
      {{"--frobnicate"}, "error: unknown option --frobnicate"},
      {{"--o"}, "error: ambiguous option --o (--output, --open)"},
      {{"--force=yes"}, "error: --force takes no value"},
      {{"--jobs"}, "error: --jobs needs a number"},
      {{"-j"}, "error: -j needs a number"},
      {{"-fj"}, "error: -j needs a number"},
      {{"--output"}, "error: --output needs a file name"},
      // A value that may be left out is given only after "=".
      {{"--manifest", "out.txt"}, "[manifest=] | [out.txt]"},
      {{"--manifest=m.jsonl", "out.txt"}, "[manifest=m.jsonl] | [out.txt]"},
      {{"--man"}, "[manifest=] |"},
  });
}

TEST(CommandLineTest, NegativeNumbersCanBeOperands) {
  ExpectParses(
      {
          {{"a.bmp", "-5", "-12"}, "| [a.bmp] [-5] [-12]"},
          {{"-0"}, "| [-0]"},  // a number here, not --null
          {{"-f", "-3"}, "[force] | [-3]"},
          {{"-5x"}, "error: unknown option -5"},
          {{"-"}, "| [-]"},
      },
      /*negativeNumbersAreOperands=*/true);
}

}  // namespace
}  // namespace spotwise::cli
