/*
 * Sorts a list of arguments into options, operands and the first error, in one pass from left to
 * right. ParseArguments decides what each argument is and looks names up in the caller's rules,
 * long ones through FindLong; an option that needs a value may also take the argument after it. A
 * mistake does not stop the pass, so the other results are filled in even when an error is set.
 */
#include "cli/command_line.h"

#include <algorithm>

namespace spotwise::cli {
namespace {

// True for "-5" and "-12", not for "-", "-1.5" or "-5x".
bool IsNegativeNumber(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' &&
         std::all_of(arg.begin() + 1, arg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The rule a long name given as "--text" stands for: an exact name, or the
// only one that begins with the text.
const OptionRule* FindLong(std::string_view text, std::span<const OptionRule> rules, std::string& error) {
  std::vector<const OptionRule*> matches;
  for (const OptionRule& rule : rules) {
    // An exact name wins at once, so an option whose name begins another's can still be given.
    if (rule.name == text) return &rule;
    if (rule.name.substr(0, text.size()) == text) matches.push_back(&rule);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) {
    error = "unknown option --" + std::string(text);
  } else {
    error = "ambiguous option --" + std::string(text) + " (";
    for (const OptionRule* match : matches) error += (match == matches.front() ? "--" : ", --") + std::string(match->name);
    error += ")";
  }
  return nullptr;
}

}  // namespace

// The option names in the result are views of the rules' text, which must outlive it.
ParsedArguments ParseArguments(const std::vector<std::string>& args, std::span<const OptionRule> rules,
                               bool negativeNumbersAreOperands) {
  ParsedArguments parsed;
  auto fail = [&parsed](std::string reason) {
    if (!parsed.error) parsed.error = std::move(reason);
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument and a lone "-" stop here, so arg[1] exists below.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (negativeNumbersAreOperands && IsNegativeNumber(arg))) {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      // The count runs from position 2: for "--jobs=4" equals is 6 and the text is the 4
      // characters "jobs".
      const std::string_view text = std::string_view(arg).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::string error;
      const OptionRule* rule = FindLong(text, rules, error);
      if (!rule) {
        fail(error);
        continue;
      }
      const std::string spelled = "--" + std::string(rule->name);
      if (rule->value.empty()) {
        if (equals != std::string::npos) {
          fail(spelled + " takes no value");
        } else {
          parsed.options.push_back({rule->name, {}});
        }
      } else if (equals != std::string::npos) {
        parsed.options.push_back({rule->name, arg.substr(equals + 1), true});
      } else if (rule->valueOptional) {
        parsed.options.push_back({rule->name, {}});
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even "--" or another option; ++i
        // keeps the loop from reading it again.
        parsed.options.push_back({rule->name, args[++i], true});
      } else {
        fail(spelled + " needs " + std::string(rule->value));
      }
      continue;
    }
    // Short options, possibly several in one argument; one that takes a
    // value takes the rest of the argument, or else the next one.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return s.letter == arg[at]; });
      if (rule == rules.end()) {
        fail("unknown option -" + std::string(1, arg[at]));
        break;
      }
      if (rule->value.empty()) {
        parsed.options.push_back({rule->name, {}});
      } else if (at + 1 < arg.size()) {
        // With f taking no value and j taking one, "-fj4" gives f, then j with "4"; the break
        // keeps "4" from being read as a letter.
        parsed.options.push_back({rule->name, arg.substr(at + 1), true});
        break;
      } else if (i + 1 < args.size()) {
        parsed.options.push_back({rule->name, args[++i], true});
        break;
      } else {
        // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on
        // the chain of + in a release build.
        std::string reason = "-";
        reason += arg[at];
        reason += " needs ";
        reason += rule->value;
        fail(reason);
        break;
      }
    }
  }
  return parsed;
}

}  // namespace spotwise::cli
