#include "cli/command_line.h"

#include <algorithm>

namespace spotwise::cli {
namespace {

bool IsNegativeNumber(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' &&
         std::all_of(arg.begin() + 1, arg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The spec a long name given as "--text" stands for: an exact name, or the
// only one that begins with the text.
const OptionSpec* FindLong(std::string_view text, std::span<const OptionSpec> specs, std::string& error) {
  std::vector<const OptionSpec*> matches;
  for (const OptionSpec& spec : specs) {
    if (spec.name == text) return &spec;
    if (spec.name.substr(0, text.size()) == text) matches.push_back(&spec);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) {
    error = "unknown option --" + std::string(text);
  } else {
    error = "ambiguous option --" + std::string(text) + " (";
    for (const OptionSpec* match : matches) error += (match == matches.front() ? "--" : ", --") + std::string(match->name);
    error += ")";
  }
  return nullptr;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                               bool negativeNumbersAreOperands) {
  ParsedArguments parsed;
  auto fail = [&parsed](std::string reason) {
    if (!parsed.error) parsed.error = std::move(reason);
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
      const std::string_view text = std::string_view(arg).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::string error;
      const OptionSpec* spec = FindLong(text, specs, error);
      if (!spec) {
        fail(error);
        continue;
      }
      const std::string spelled = "--" + std::string(spec->name);
      if (spec->value.empty()) {
        if (equals != std::string::npos) {
          fail(spelled + " takes no value");
        } else {
          parsed.options.push_back({spec->name, {}});
        }
      } else if (equals != std::string::npos) {
        parsed.options.push_back({spec->name, arg.substr(equals + 1)});
      } else if (i + 1 < args.size()) {
        parsed.options.push_back({spec->name, args[++i]});
      } else {
        fail(spelled + " needs " + std::string(spec->value));
      }
      continue;
    }
    // Short options, possibly several in one argument; one that takes a
    // value takes the rest of the argument, or else the next one.
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.letter == arg[at]; });
      if (spec == specs.end()) {
        fail("unknown option -" + std::string(1, arg[at]));
        break;
      }
      if (spec->value.empty()) {
        parsed.options.push_back({spec->name, {}});
      } else if (at + 1 < arg.size()) {
        parsed.options.push_back({spec->name, arg.substr(at + 1)});
        break;
      } else if (i + 1 < args.size()) {
        parsed.options.push_back({spec->name, args[++i]});
        break;
      } else {
        // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on
        // the chain of + in a release build.
        std::string reason = "-";
        reason += arg[at];
        reason += " needs ";
        reason += spec->value;
        fail(reason);
        break;
      }
    }
  }
  return parsed;
}

}  // namespace spotwise::cli
