// spotwise-cli: the batch colour report and the one-colour count of the
// desktop program, from a terminal or a script. The work is the document's
// (analysis/); this file reads the command line and sets up the services.
//
//   spotwise-cli report [--open] [--jobs N] OUTPUT IMAGE...
//   spotwise-cli count IMAGE X Y
//
// Exit status: 0 on success, 1 when the report is not written or the image is
// refused, 2 for a wrong command line.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "analysis/peltra_doc.h"
#include "cli/terminal_services.h"
#include "spotwise_version.h"

namespace spotwise::cli {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr const char* kHelp =
    "Usage: spotwise-cli report [--open] [--jobs N] OUTPUT IMAGE...\n"
    "       spotwise-cli count IMAGE X Y\n"
    "       spotwise-cli --help | --version\n"
    "\n"
    "Counts the pixels of each colour in uncompressed 24-bit BMP images.\n"
    "\n"
    "  report  Lists the images once each, in the byte order of their paths,\n"
    "          counts the colours of each and writes the batch colour report\n"
    "          to OUTPUT (tab-separated text, CR LF line ends). OUTPUT is\n"
    "          replaced only once the report is complete. An image that is not\n"
    "          24-bit, or cannot be read, is named on standard error and\n"
    "          reported as the built-in error picture.\n"
    "  count   Prints how many pixels of IMAGE have exactly the colour of the\n"
    "          pixel in column X and row Y, both counted from 0 at the top-left\n"
    "          corner; 0 for a point outside the image.\n"
    "\n"
    "Options:\n"
    "  --open     open the finished report with the desktop's default program\n"
    "  --jobs N   analyse N images at a time (default: one per processor); the\n"
    "             report and the messages are the same for every N\n"
    "  --help     show this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when the report cannot be written or the\n"
    "image is refused; 2 when the command line is wrong.\n";

int UsageError(const std::string& reason) {
  std::fprintf(stderr, "spotwise-cli: %s (see spotwise-cli --help)\n", reason.c_str());
  return kUsageError;
}

// Writes to standard output and reports whether every byte got there.
bool PrintToStdout(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "spotwise-cli: cannot write to standard output: %s\n", std::strerror(errno));
  return false;
}

struct CommandLine {
  std::vector<std::string> operands;
  bool open = false;
  bool help = false;
  int jobs = 0;  // 0: one per processor
  std::optional<std::string> error;
};

// A job count: a whole number from 1 to 1024.
std::optional<int> ParseJobs(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < 1 || value > 1024) return std::nullopt;
  return value;
}

// Options are long ("--name") and may stand anywhere; "--" ends them. A
// single dash starts no option, so "-5" is a coordinate. "--jobs N" and
// "--jobs=N" take a value.
CommandLine Parse(const std::vector<std::string>& args, bool acceptsReportOptions) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.rfind("--", 0) != 0) {
      line.operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      line.help = true;
    } else if (arg == "--open" && acceptsReportOptions) {
      line.open = true;
    } else if ((arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) && acceptsReportOptions) {
      const bool separate = arg == "--jobs";
      if (separate && i + 1 == args.size()) {
        if (!line.error) line.error = "--jobs needs a number";
        continue;
      }
      const std::string value = separate ? args[++i] : arg.substr(7);
      const auto jobs = ParseJobs(value);
      if (jobs) {
        line.jobs = *jobs;
      } else if (!line.error) {
        line.error = "--jobs needs a whole number from 1 to 1024, not " + value;
      }
    } else if (!line.error) {
      line.error = "unknown option " + arg;
    }
  }
  return line;
}

// A whole decimal number that fits a signed 32-bit integer, nothing more.
std::optional<std::int32_t> ParseCoordinate(const std::string& text, const char* name, std::string& error) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) {
    error = std::string(name) + " is out of range: " + text;
    return std::nullopt;
  }
  if (ec != std::errc{} || ptr != end) {
    error = std::string(name) + " is not a whole number: " + text;
    return std::nullopt;
  }
  return value;
}

int RunReport(const std::vector<std::string>& args) {
  const CommandLine line = Parse(args, /*acceptsReportOptions=*/true);
  if (line.error) return UsageError(*line.error);
  if (line.help) return PrintToStdout(kHelp) ? kSuccess : kFailure;
  if (line.operands.size() < 2) return UsageError("report needs OUTPUT and at least one IMAGE");

  TerminalServices services(/*showProgress=*/::isatty(STDERR_FILENO) == 1, line.open);
  CPeltraDoc doc(services);
  // Listed as a drop lists them: in path order, each once.
  for (std::size_t i = 1; i < line.operands.size(); ++i) doc.AddImageFile(line.operands[i]);
  services.ExpectImages(doc.m_imageFiles.size());
  const int jobs = line.jobs > 0 ? line.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const bool written = doc.WriteReport(line.operands[0], jobs);
  services.ClearProgress();
  return written ? kSuccess : kFailure;
}

int RunCount(const std::vector<std::string>& args) {
  const CommandLine line = Parse(args, /*acceptsReportOptions=*/false);
  if (line.error) return UsageError(*line.error);
  if (line.help) return PrintToStdout(kHelp) ? kSuccess : kFailure;
  if (line.operands.size() != 3) return UsageError("count needs IMAGE X Y");
  std::string error;
  const auto x = ParseCoordinate(line.operands[1], "X", error);
  if (!x) return UsageError(error);
  const auto y = ParseCoordinate(line.operands[2], "Y", error);
  if (!y) return UsageError(error);

  TerminalServices services(/*showProgress=*/false, /*openReports=*/false);
  CPeltraDoc doc(services);
  doc.SelectImage(line.operands[0]);
  if (doc.CurrentImageRefused()) return kFailure;  // its message is on stderr
  return PrintToStdout(CPeltraDoc::FormatNumber(doc.CountColorAt(*x, *y)) + "\n") ? kSuccess : kFailure;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h") return PrintToStdout(kHelp) ? kSuccess : kFailure;
  if (command == "--version") return PrintToStdout(std::string(SPOTWISE_VERSION_STRING) + "\n") ? kSuccess : kFailure;
  if (command == "report") return RunReport(rest);
  if (command == "count") return RunCount(rest);
  if (command.rfind("-", 0) == 0) return UsageError("unknown option " + command);
  return UsageError("unknown command " + command);
}

}  // namespace
}  // namespace spotwise::cli

int main(int argc, char** argv) {
  return spotwise::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
