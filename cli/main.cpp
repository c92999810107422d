// spotwise-cli: the batch colour report and the one-colour count of the
// desktop program, from a terminal or a script. The work is the document's
// (analysis/); this file reads the command line and sets up the services.
//
//   spotwise-cli report [OPTION]... OUTPUT IMAGE...
//   spotwise-cli table [OPTION]... OUTPUT IMAGE...
//   spotwise-cli merge [OPTION]... OUTPUT REPORT...
//   spotwise-cli count [--all-bmp | --all-images] IMAGE X Y
//
// Exit status (as --help tells it): 0 on success; 1 when the report is not
// written, a REPORT cannot be merged or the image of count is refused; 2 when
// the command line is wrong, a LIST cannot be read or OUTPUT is refused; 3
// when the report (or table) was written but an image in it was refused; 4
// when table --check wrote the table and found pixels of no legend class.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/allocator_tuning.h"
#include "platform/atomic_file.h"
#include "platform/interrupt_cleanup.h"
#include "analysis/document/peltra_doc.h"
#include "analysis/report/report_files_merge.h"
#include "analysis/report/report_manifest.h"
#include "analysis/report/shard_manifests.h"
#include "analysis/report/table_files_merge.h"
#include "cli/command_line.h"
#include "cli/output_guard.h"
#include "cli/path_list.h"
#include "cli/terminal_services.h"
#include "platform/byte_stream.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"
#include "platform/usable_resources.h"
#include "spotwise_version.h"

namespace spotwise::cli {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsageError = 2;
constexpr int kWrittenWithRefusals = 3;
constexpr int kUnlistedColors = 4;

constexpr const char* kHelp =
    "Usage: spotwise-cli report [OPTION]... OUTPUT IMAGE...\n"
    "       spotwise-cli report [OPTION]... --files-from=LIST OUTPUT [IMAGE]...\n"
    "       spotwise-cli table [OPTION]... OUTPUT IMAGE...\n"
    "       spotwise-cli merge [OPTION]... OUTPUT REPORT...\n"
    "       spotwise-cli merge [OPTION]... OUTPUT TABLE...\n"
    "       spotwise-cli count [--all-bmp | --all-images] IMAGE X Y\n"
    "       spotwise-cli --help | --version\n"
    "\n"
    "Counts the pixels of each colour in uncompressed 24-bit BMP images (in\n"
    "every BMP kind with --all-bmp; in PNG and TIFF too with --all-images).\n"
    "\n"
    "  report  Lists the images once each, in the byte order of their paths,\n"
    "          counts the colours of each and writes the batch colour report\n"
    "          to OUTPUT (tab-separated text, CR LF line ends); - writes it to\n"
    "          standard output. OUTPUT is replaced only once the report is\n"
    "          complete. An image that is not 24-bit, or cannot be read, is\n"
    "          named on standard error with the reason and reported as the\n"
    "          built-in error picture.\n"
    "  table   Writes the class table to OUTPUT: CSV (RFC 4180, UTF-8, CR LF\n"
    "          line ends) with a header row and one row per image and class,\n"
    "          image,class,red,green,blue,pixels,fraction, images in the\n"
    "          report's order. Without a legend each colour is a class named\n"
    "          #rrggbb, each value of a 16-bit grey image a class named by it;\n"
    "          a refused image is named on standard error and gets no rows.\n"
    "  merge   Writes to OUTPUT the report that one run over the images of\n"
    "          all the REPORTs (each written by report over a share of them)\n"
    "          would have written, byte for byte. An image in several REPORTs\n"
    "          must have the same section in each. Given tables written by\n"
    "          table, it writes the table of one run over all their images\n"
    "          the same way; an image in several must have the same rows in\n"
    "          each. Reports and tables cannot be merged together. When\n"
    "          every REPORT has its manifest beside it (REPORT.manifest.jsonl),\n"
    "          each section is checked against its hash there, and an image\n"
    "          refused in a shard (or whose section does not match) is named\n"
    "          on standard error; so for tables and their manifests.\n"
    "  count   Prints how many pixels of IMAGE have exactly the colour of the\n"
    "          pixel in column X and row Y, both counted from 0 at the top-left\n"
    "          corner; 0 for a point outside the image.\n"
    "\n"
    "Options of report, table and merge:\n"
    "  -o, --output=OUTPUT   write to OUTPUT; every operand is then an input\n"
    "  -f, --force           replace OUTPUT even when it is one of the inputs or\n"
    "                        an existing file that is not a Spotwise report or\n"
    "                        table (refused otherwise)\n"
    "      --files-from=LIST read more input paths from the file LIST, one per\n"
    "                        line (- reads standard input); blank lines are\n"
    "                        skipped\n"
    "  -0, --null            paths in LIST end with a NUL byte, not a line\n"
    "                        feed, as find -print0 writes them\n"
    "\n"
    "Options of report and table:\n"
    "  -j, --jobs=N          analyse N images at a time (default: one per\n"
    "                        processor this process may use, by its affinity\n"
    "                        mask and CPU quota, that other programs are not\n"
    "                        keeping busy); the output and the messages are\n"
    "                        the same for every N\n"
    "      --open            open the finished report with the desktop's\n"
    "                        default program\n"
    "      --manifest[=FILE] also write the manifest, one JSON line per image\n"
    "                        (its size, time, status and the SHA-256 of its\n"
    "                        section, or of its rows in a table), to FILE\n"
    "                        (default: OUTPUT.manifest.jsonl), once OUTPUT is\n"
    "                        written\n"
    "      --skip-unchanged=MANIFEST  report only, with --manifest: an image\n"
    "                        whose size and time are those MANIFEST\n"
    "                        (REPORT.manifest.jsonl of an earlier report)\n"
    "                        gives for it, analysed, takes its section from\n"
    "                        REPORT instead of being read again; nothing is\n"
    "                        taken when MANIFEST does not exist or is of\n"
    "                        another version or options\n"
    "\n"
    "Options of merge only:\n"
    "      --manifest[=FILE] also write the merged manifest (every REPORT or\n"
    "                        TABLE must have its own) to FILE (default:\n"
    "                        OUTPUT.manifest.jsonl)\n"
    "      --expect=LIST     write nothing (exit status 1) unless the REPORTs\n"
    "                        (or TABLEs, with manifests) hold exactly the\n"
    "                        images of LIST, read as --files-from reads its\n"
    "                        lists (-0 applies)\n"
    "\n"
    "Options of table only:\n"
    "      --legend=FILE     the classes: a CSV of name,red,green,blue (or\n"
    "                        name,#RRGGBB; a header row is optional) or a GIMP\n"
    "                        palette (.gpl); rows are its classes in its order\n"
    "                        for every image, and (unlisted) for pixels of\n"
    "                        none\n"
    "      --nearest=D       a colour not in the legend joins the nearest class\n"
    "                        within RGB distance D (ties: the earlier class)\n"
    "      --exclude=NAME    leave the class NAME (#RRGGBB or a 16-bit value\n"
    "                        without a legend) out of every fraction's\n"
    "                        denominator; repeatable\n"
    "      --check           exit with status 4 when an image has (unlisted)\n"
    "                        pixels, each named on standard error\n"
    "      --pixel-size=LENGTH  add area_<unit>2, pixels x LENGTH^2 (0.65um,\n"
    "                        2.5mm, 1e-3m, 12nm)\n"
    "      --objects         add each class's objects (connected regions of it):\n"
    "                        objects, edge_objects (touching the border),\n"
    "                        mean_object_pixels, median_object_pixels,\n"
    "                        max_object_pixels\n"
    "      --objects-table=FILE  write one CSV row per object to FILE:\n"
    "                        image,class,object,pixels,x_min,y_min,x_max,y_max,\n"
    "                        centroid_x,centroid_y,edge (with --pixel-size also\n"
    "                        area_<unit>2,equivalent_diameter_<unit>)\n"
    "      --connectivity=4|8  pixels of an object touch by their sides (4) or\n"
    "                        by their corners too (8, the default)\n"
    "\n"
    "Options of report, table and count:\n"
    "      --all-bmp         read every BMP kind: other header sizes, 1-, 4-,\n"
    "                        8-, 16- and 32-bit pixels, bit masks, RLE8 and\n"
    "                        RLE4; colours are counted as the pixels show them\n"
    "                        (alpha ignored)\n"
    "      --all-images      read every BMP kind, and PNG and TIFF: grey,\n"
    "                        palette and RGB, stored values as they are (alpha,\n"
    "                        gamma and profiles ignored); each page of a TIFF\n"
    "                        stack is an image of its own, named\n"
    "                        FILE/page N\n"
    "\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         print the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when the report or table cannot be written,\n"
    "a REPORT cannot be merged (or holds other images than --expect's LIST),\n"
    "or the image of count is refused; 2 when the command line is wrong, a\n"
    "LIST or legend cannot be read or OUTPUT is refused; 3 when the report or\n"
    "table was written but at least one image in it was refused (for merge:\n"
    "as the REPORTs' manifests tell); 4 when table --check found pixels of no legend class (and\n"
    "no image was refused).\n";

constexpr OptionRule kReportOptions[] = {
    {"output", 'o', "a file name"}, {"force", 'f'}, {"files-from", 0, "a file name"}, {"null", '0'},
    {"jobs", 'j', "a number"},      {"open", 0},    {"all-bmp", 0},    {"all-images", 0},
    {"help", 'h'},                  {"manifest", 0, "a file name", /*valueOptional=*/true},
    {"skip-unchanged", 0, "a manifest"},
};
constexpr OptionRule kTableOptions[] = {
    {"output", 'o', "a file name"}, {"force", 'f'},         {"files-from", 0, "a file name"}, {"null", '0'},
    {"jobs", 'j', "a number"},      {"all-bmp", 0},         {"all-images", 0},               {"legend", 0, "a file name"},    {"nearest", 0, "a distance"},
    {"exclude", 0, "a class name"}, {"check", 0},           {"pixel-size", 0, "a length"},   {"objects", 0},
    {"objects-table", 0, "a file name"}, {"connectivity", 0, "4 or 8"}, {"help", 'h'},
    {"manifest", 0, "a file name", /*valueOptional=*/true}, {"skip-unchanged", 0, "a manifest"},
};
constexpr OptionRule kMergeOptions[] = {
    {"output", 'o', "a file name"}, {"force", 'f'},  {"files-from", 0, "a file name"},
    {"null", '0'},                  {"help", 'h'},   {"manifest", 0, "a file name", /*valueOptional=*/true},
    {"expect", 0, "a file name"},
};
constexpr OptionRule kCountOptions[] = {{"all-bmp", 0}, {"all-images", 0}, {"help", 'h'}};
constexpr OptionRule kProgramOptions[] = {{"help", 'h'}, {"version", 'V'}};

// Where OUTPUT "-" sends the report: the process's standard output, which
// the report writes as it is and never replaces.
constexpr const char* kStandardOutput = "/dev/stdout";

// The name of a report's manifest beside it is the report's and this.
constexpr std::string_view kManifestSuffix = ".manifest.jsonl";


// One line on standard error, safe for a terminal.
void PrintLine(std::string line) {
  if (StandardErrorIsTerminal()) line = ForTerminal(std::move(line));
  std::fprintf(stderr, "%s\n", line.c_str());
}

// A failure that is not the command line's.
void PrintError(const std::string& reason) { PrintLine("spotwise-cli: " + reason); }

int UsageError(const std::string& reason) {
  PrintLine("spotwise-cli: " + reason + " (see spotwise-cli --help)");
  return kUsageError;
}

// Writes to standard output and reports whether every byte got there. A
// standard output the program was started without is closed, as for cat,
// however the /dev/null put in its place takes the bytes.
bool PrintToStdout(const std::string& text) {
  if (StandardStreamWasClosed(1)) {
    errno = EBADF;
  } else {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  }
  std::fprintf(stderr, "spotwise-cli: cannot write to standard output: %s\n", std::strerror(errno));
  return false;
}

int PrintHelp(const std::vector<std::string>& operands) {
  if (!operands.empty()) return UsageError("extra operand " + operands.front() + " after --help");
  return PrintToStdout(kHelp) ? kSuccess : kFailure;
}

bool Given(const ParsedArguments& parsed, std::string_view name) {
  return std::any_of(parsed.options.begin(), parsed.options.end(), [&](const GivenOption& o) { return o.name == name; });
}

// The value of the last of the option given, as a later one overrides.
std::optional<std::string> ValueOf(const ParsedArguments& parsed, std::string_view name) {
  std::optional<std::string> value;
  for (const GivenOption& option : parsed.options)
    if (option.name == name) value = option.value;
  return value;
}

// A job count: a whole number from 1 to 1024.
std::optional<int> ParseJobs(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < 1 || value > 1024) return std::nullopt;
  return value;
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

// OUTPUT and the input files of a command whose inputs are files (images,
// reports), taken from its operands and its --files-from lists.
struct InputsAndOutput {
  std::string output;
  std::vector<std::string> inputs;
  std::vector<std::string> lists;  // the --files-from files, "-" left out
};

// Fills io from the parsed command line; returns a usage error, or nothing.
// inputName names an input in messages ("IMAGE").
std::optional<std::string> TakeInputsAndOutput(const ParsedArguments& parsed, const std::string& command,
                                               const std::string& inputName, InputsAndOutput& io) {
  std::vector<std::string> operands = parsed.operands;
  const std::optional<std::string> output = ValueOf(parsed, "output");
  const bool hasLists = Given(parsed, "files-from");
  const std::string needs = command + " needs OUTPUT and at least one " + inputName;
  if (output) {
    io.output = *output;
  } else if (!operands.empty()) {
    io.output = operands.front();
    operands.erase(operands.begin());
  } else {
    return needs;
  }
  if (operands.empty() && !hasLists) return needs;
  if (io.output.empty()) return "empty OUTPUT name";
  for (const std::string& operand : operands) {
    if (operand.empty()) return "empty " + inputName + " name";
    if (operand == "-") return "- is no " + inputName + " (--files-from - reads a list from standard input)";
  }
  io.inputs = std::move(operands);

  const char separator = Given(parsed, "null") ? '\0' : '\n';
  if (separator == '\0' && !hasLists && !Given(parsed, "expect")) return "--null needs --files-from";
  bool standardInputRead = false;
  for (const GivenOption& option : parsed.options) {
    if (option.name != "files-from") continue;
    if (option.value.empty()) return "--files-from needs a file name, not an empty one";
    if (option.value == "-") {
      if (standardInputRead) return "--files-from - given twice";
      standardInputRead = true;
    } else {
      io.lists.push_back(option.value);
    }
    std::string error;
    if (!ReadPathList(option.value, separator, io.inputs, error)) {
      return "cannot read the list " + (option.value == "-" ? std::string("on standard input") : option.value) +
             ": " + error;
    }
  }
  return std::nullopt;
}

// Why OUTPUT must be left alone (unless forced): see OutputRefusal.
std::optional<std::string> CheckOutput(const ParsedArguments& parsed, const InputsAndOutput& io) {
  if (Given(parsed, "force") || io.output == "-") return std::nullopt;
  std::vector<std::string> inputs = io.inputs;
  inputs.insert(inputs.end(), io.lists.begin(), io.lists.end());
  const auto refusal = OutputRefusal(io.output, inputs);
  if (refusal) return *refusal + "; --force replaces it";
  return std::nullopt;
}

// Where --manifest writes: its value, or beside OUTPUT. Returns a usage
// error, or nothing.
std::optional<std::string> TakeManifestPath(const ParsedArguments& parsed, const InputsAndOutput& io,
                                            std::optional<std::string>& path) {
  if (!Given(parsed, "manifest")) return std::nullopt;
  for (const GivenOption& option : parsed.options) {
    if (option.name == "manifest" && option.valueGiven && option.value.empty())
      return "--manifest= needs a file name, not an empty one";
  }
  const std::string value = *ValueOf(parsed, "manifest");
  if (value.empty() && io.output == "-") return "--manifest needs =FILE when OUTPUT is - (standard output)";
  path = value.empty() ? io.output + ".manifest.jsonl" : value;
  if (*path == "-") return "--manifest=- is no file (the report goes to standard output)";
  if (*path == io.output) return "--manifest names OUTPUT " + io.output;
  if (Given(parsed, "force")) return std::nullopt;
  std::vector<std::string> inputs = io.inputs;
  inputs.insert(inputs.end(), io.lists.begin(), io.lists.end());
  if (const auto refusal = ManifestOutputRefusal(*path, inputs)) return *refusal + "; --force replaces it";
  return std::nullopt;
}

// Writes the manifest once the report is in place: a manifest never
// describes a report that was not written.
bool WriteManifest(const std::string& path, const ReportManifest& manifest) {
  AtomicFile file(path);
  file.Write(manifest.Text());
  if (file.Commit()) return true;
  PrintLine("Cannot write the manifest " + path + ": " + file.Error());
  return false;
}

// Once OUTPUT is replaced: a manifest beside it that this run did not
// write describes the output it replaced, and would tell a merge or a
// rerun of images and hashes that are no longer there. It goes when it is
// recognisably a manifest (a file of the user's of that name stays).
void RemoveStaleManifest(const InputsAndOutput& io, const std::optional<std::string>& written) {
  if (io.output == "-") return;
  const std::string beside = io.output + std::string(kManifestSuffix);
  if ((written && NameTheSameFile(*written, beside)) || !IsManifestFile(beside)) return;
  os::RemoveFile(beside);
  if (os::StatusOf(beside).exists)
    PrintError("cannot remove " + beside + ", the manifest of the output " + io.output + " replaced");
}

// --jobs, or one job per usable processor; none, with the usage error printed,
// when it is wrong.
std::optional<int> TakeJobs(const ParsedArguments& parsed) {
  if (const auto value = ValueOf(parsed, "jobs")) {
    const auto parsedJobs = ParseJobs(*value);
    if (!parsedJobs) UsageError("--jobs needs a whole number from 1 to 1024, not " + *value);
    return parsedJobs;
  }
  return IdleUsableProcessors();
}

// The command line of a batch run (report, table): read against its
// rules, --help answered and the jobs taken. Returns the exit status when
// the command ends here, or nothing to go on.
std::optional<int> ReadBatchCommandLine(const std::vector<std::string>& args, std::span<const OptionRule> rules,
                                        ParsedArguments& parsed, int& jobs) {
  parsed = ParseArguments(args, rules);
  if (parsed.error) return UsageError(*parsed.error);
  if (Given(parsed, "help")) return PrintHelp(parsed.operands);
  const std::optional<int> taken = TakeJobs(parsed);
  if (!taken) return kUsageError;
  jobs = *taken;
  return std::nullopt;
}

// Where a run writes OUTPUT: "-" is the process's standard output.
std::string OutputPath(const InputsAndOutput& io) { return io.output == "-" ? kStandardOutput : io.output; }

// The document of a batch run on the terminal: the kinds read as asked,
// the images listed as a drop lists them (in path order, each once), and
// the terminal told how many there are and where OUTPUT - goes.
struct BatchRun {
  BatchRun(const ParsedArguments& parsed, const InputsAndOutput& io, bool openReports)
      : services(/*showProgress=*/StandardErrorIsTerminal(), openReports), doc(services) {
    doc.SetReadEveryBmpKind(Given(parsed, "all-bmp"));
    doc.SetReadEveryImageKind(Given(parsed, "all-images"));
    doc.SetAnalyzeFromFileViews(true);
    for (const std::string& image : io.inputs) doc.AddImageFile(image);
    services.ExpectImages(doc.m_imageFiles.size());
    if (io.output == "-") services.ShowOutputAs(kStandardOutput, "-");
  }
  TerminalServices services;
  CPeltraDoc doc;
};

int RunReport(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  int jobs = 1;
  if (const auto ended = ReadBatchCommandLine(args, kReportOptions, parsed, jobs)) return *ended;
  InputsAndOutput io;
  if (const auto error = TakeInputsAndOutput(parsed, "report", "IMAGE", io)) return UsageError(*error);
  const bool open = Given(parsed, "open");
  if (open && io.output == "-") return UsageError("--open cannot open standard output");
  if (const auto refusal = CheckOutput(parsed, io)) return UsageError(*refusal);
  std::optional<std::string> manifestPath;
  if (const auto error = TakeManifestPath(parsed, io, manifestPath)) return UsageError(*error);

  BatchRun run(parsed, io, open);
  ReportManifest manifest;
  manifest.version = SPOTWISE_VERSION_STRING;
  manifest.everyBmpKind = Given(parsed, "all-bmp");
  manifest.everyImageKind = Given(parsed, "all-images");
  std::unique_ptr<ReusedSections> reuse;
  if (const auto earlier = ValueOf(parsed, "skip-unchanged")) {
    if (!manifestPath) return UsageError("--skip-unchanged needs --manifest, which tells the next run what is unchanged");
    if (!earlier->ends_with(kManifestSuffix) || earlier->size() == kManifestSuffix.size())
      return UsageError("--skip-unchanged needs the manifest of a report, REPORT" + std::string(kManifestSuffix) +
                        ", not " + *earlier);
    std::string error;
    reuse = ReusedSections::Open(*earlier, earlier->substr(0, earlier->size() - kManifestSuffix.size()),
                                 manifest.version, manifest.everyBmpKind, manifest.everyImageKind, error);
    if (!reuse) return UsageError(error);
  }
  const bool written =
      run.doc.WriteReport(OutputPath(io), jobs, {}, nullptr, manifestPath ? &manifest : nullptr, reuse.get());
  run.services.ClearProgress();
  if (!written) return kFailure;
  RemoveStaleManifest(io, manifestPath);
  if (manifestPath && !WriteManifest(*manifestPath, manifest)) return kFailure;
  return run.services.RefusedImages() > 0 ? kWrittenWithRefusals : kSuccess;
}

// A distance for --nearest: a decimal number, at least 0.
std::optional<double> ParseDistance(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || text.empty() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

// The table's settings from the command line; a usage error, or nothing.
std::optional<std::string> TakeTableSettings(const ParsedArguments& parsed, ClassTableSettings& settings) {
  if (const auto legend = ValueOf(parsed, "legend")) {
    if (legend->empty()) return "--legend needs a file name, not an empty one";
    LegendReading reading = ReadLegendFile(*legend);
    if (!reading.legend) return "cannot read the legend " + reading.error;
    settings.legend = std::make_shared<const ClassLegend>(std::move(*reading.legend));
  }
  if (const auto nearest = ValueOf(parsed, "nearest")) {
    settings.nearest = ParseDistance(*nearest);
    if (!settings.nearest) return "--nearest needs a distance of 0 or more, not " + *nearest;
  }
  for (const GivenOption& option : parsed.options)
    if (option.name == "exclude") settings.excluded.push_back(option.value);
  if (const auto size = ValueOf(parsed, "pixel-size")) {
    std::string error;
    settings.pixelSize = ParsePixelSize(*size, error);
    if (!settings.pixelSize) return error;
  }
  if (Given(parsed, "check") && !settings.legend) return "--check needs --legend";
  return settings.Refusal();
}

// What the table learns of objects; a usage error, or nothing. The object
// table is guarded as OUTPUT is (ObjectTableOutputRefusal), and may not be
// OUTPUT itself under any name.
std::optional<std::string> TakeTableObjects(const ParsedArguments& parsed, const InputsAndOutput& io,
                                            TableObjects& objects) {
  objects.columns = Given(parsed, "objects");
  if (const auto path = ValueOf(parsed, "objects-table")) {
    if (path->empty()) return "--objects-table needs a file name, not an empty one";
    if (*path == "-") return "--objects-table needs a file name; - is for OUTPUT only";
    objects.tablePath = *path;
  }
  if (const auto connectivity = ValueOf(parsed, "connectivity")) {
    if (*connectivity == "4") {
      objects.connectivity = Connectivity::kFour;
    } else if (*connectivity != "8") {
      return "--connectivity needs 4 or 8, not " + *connectivity;
    }
    if (!objects.Wanted()) return "--connectivity needs --objects or --objects-table";
  }
  if (objects.tablePath.empty()) return std::nullopt;
  if (NameTheSameFile(objects.tablePath, io.output)) return "--objects-table " + objects.tablePath + " is OUTPUT too";
  if (Given(parsed, "force")) return std::nullopt;
  std::vector<std::string> others = io.inputs;
  others.insert(others.end(), io.lists.begin(), io.lists.end());
  if (io.output != "-") others.push_back(io.output);
  if (const auto refusal = ObjectTableOutputRefusal(objects.tablePath, others))
    return *refusal + "; --force replaces it";
  return std::nullopt;
}

int RunTable(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  int jobs = 1;
  if (const auto ended = ReadBatchCommandLine(args, kTableOptions, parsed, jobs)) return *ended;
  ClassTableSettings settings;
  if (const auto error = TakeTableSettings(parsed, settings)) return UsageError(*error);
  InputsAndOutput io;
  if (const auto error = TakeInputsAndOutput(parsed, "table", "IMAGE", io)) return UsageError(*error);
  if (const auto refusal = CheckOutput(parsed, io)) return UsageError(*refusal);
  TableObjects objects;
  if (const auto error = TakeTableObjects(parsed, io, objects)) return UsageError(*error);
  std::optional<std::string> manifestPath;
  if (const auto error = TakeManifestPath(parsed, io, manifestPath)) return UsageError(*error);
  if (manifestPath && !objects.tablePath.empty() && NameTheSameFile(*manifestPath, objects.tablePath))
    return UsageError("--manifest names the object table " + objects.tablePath);
  // A table's rows come from images read anew: an earlier table has no
  // counts a later one could take its rows from.
  if (Given(parsed, "skip-unchanged"))
    return UsageError("--skip-unchanged is for report only: table reads every image");

  BatchRun run(parsed, io, /*openReports=*/false);
  ReportManifest manifest;
  manifest.version = SPOTWISE_VERSION_STRING;
  manifest.everyBmpKind = Given(parsed, "all-bmp");
  manifest.everyImageKind = Given(parsed, "all-images");
  manifest.table = settings.ManifestOptions(objects.columns, static_cast<int>(objects.connectivity));
  CPeltraDoc::TableOutcome outcome;
  const bool written = run.doc.WriteTable(OutputPath(io), settings, jobs, nullptr, &outcome, objects,
                                          manifestPath ? &manifest : nullptr);
  run.services.ClearProgress();
  if (!written) return kFailure;
  RemoveStaleManifest(io, manifestPath);
  if (manifestPath && !WriteManifest(*manifestPath, manifest)) return kFailure;
  const bool check = Given(parsed, "check");
  if (check) {
    for (const auto& [path, pixels] : outcome.unlisted)
      PrintLine(path + ": " + std::to_string(pixels) + (pixels == 1 ? " pixel" : " pixels") +
                " of no class of the legend " + settings.legend->path);
  }
  // An image that could not be read at all weighs more than a stray colour.
  if (run.services.RefusedImages() > 0) return kWrittenWithRefusals;
  return check && !outcome.unlisted.empty() ? kUnlistedColors : kSuccess;
}

// --expect's list, read as --files-from reads its lists; a usage error, or
// nothing.
std::optional<std::string> TakeExpected(const ParsedArguments& parsed, std::optional<std::vector<std::string>>& expected) {
  const std::optional<std::string> list = ValueOf(parsed, "expect");
  if (!list) return std::nullopt;
  if (list->empty()) return "--expect needs a file name, not an empty one";
  if (*list == "-") {
    for (const GivenOption& option : parsed.options)
      if (option.name == "files-from" && option.value == "-") return "--files-from - and --expect - both read standard input";
  }
  expected.emplace();
  std::string error;
  if (!ReadPathList(*list, Given(parsed, "null") ? '\0' : '\n', *expected, error))
    return "cannot read the list " + (*list == "-" ? std::string("on standard input") : *list) + ": " + error;
  return std::nullopt;
}

int RunMerge(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args, kMergeOptions);
  if (parsed.error) return UsageError(*parsed.error);
  if (Given(parsed, "help")) return PrintHelp(parsed.operands);
  InputsAndOutput io;
  if (const auto error = TakeInputsAndOutput(parsed, "merge", "REPORT", io)) return UsageError(*error);
  ReportFilesMergeOptions options;
  if (const auto error = TakeExpected(parsed, options.expected)) return UsageError(*error);
  // Neither the report nor the manifest goes over a list or a manifest read.
  InputsAndOutput guarded = io;
  if (const auto list = ValueOf(parsed, "expect"); list && *list != "-") guarded.lists.push_back(*list);
  for (const std::string& report : io.inputs) guarded.lists.push_back(ManifestBeside(report));
  if (const auto refusal = CheckOutput(parsed, guarded)) return UsageError(*refusal);
  if (const auto error = TakeManifestPath(parsed, guarded, options.manifestOutput)) return UsageError(*error);

  // Tables merge as tables, reports as reports; never the two together.
  const MergeInputs kind = KindOfMergeInputs(io.inputs);
  if (kind.mixed) {
    PrintError(*kind.mixed);
    return kFailure;
  }
  const std::string output = OutputPath(io);
  const ReportFilesMerge merged =
      kind.tables ? MergeTableFiles(io.inputs, output, options) : MergeReportFiles(io.inputs, output, options);
  const std::string what = kind.tables ? "table" : "report";
  switch (merged.result) {
    case ReportFilesMerge::Result::kWritten:
      RemoveStaleManifest(io, options.manifestOutput);
      // As the single run tells them; the reason of a section that does not
      // match its manifest names the shard.
      for (const ManifestEntry& image : merged.refused) {
        PrintLine("Non compatible Bitmap " + image.path);
        PrintLine("  why: " + image.reason);
      }
      return merged.refused.empty() ? kSuccess : kWrittenWithRefusals;
    case ReportFilesMerge::Result::kNotMerged:
      PrintError(merged.message);
      break;
    case ReportFilesMerge::Result::kNotWritten:
    case ReportFilesMerge::Result::kNoMemory: {
      // As report says it, naming OUTPUT as given ("-", not /dev/stdout).
      std::string message = merged.message.empty() ? "Cannot write the " + what + ": not enough memory" : merged.message;
      const std::string written = "Cannot write the " + what + " " + std::string(kStandardOutput) + ":";
      if (io.output == "-" && message.rfind(written, 0) == 0)
        message = "Cannot write the " + what + " -:" + message.substr(written.size());
      PrintLine(message);
      break;
    }
  }
  return kFailure;
}

int RunCount(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args, kCountOptions, /*negativeNumbersAreOperands=*/true);
  if (parsed.error) return UsageError(*parsed.error);
  if (Given(parsed, "help")) return PrintHelp(parsed.operands);
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.size() != 3) return UsageError("count needs IMAGE X Y");
  if (operands[0].empty()) return UsageError("empty IMAGE name");
  if (operands[0] == "-") return UsageError("- is no IMAGE");
  std::string error;
  const auto x = ParseCoordinate(operands[1], "X", error);
  if (!x) return UsageError(error);
  const auto y = ParseCoordinate(operands[2], "Y", error);
  if (!y) return UsageError(error);

  TerminalServices services(/*showProgress=*/false, /*openReports=*/false);
  CPeltraDoc doc(services);
  doc.SetReadEveryBmpKind(Given(parsed, "all-bmp"));
  doc.SetReadEveryImageKind(Given(parsed, "all-images"));
  // The document is dropped once the count is printed: a large image may be
  // counted from a view of its file.
  doc.SetAnalyzeFromFileViews(true);
  const std::optional<std::int32_t> count = doc.CountColorOfFileAt(operands[0], *x, *y);
  if (!count) return kFailure;  // refused: its message is on stderr
  return PrintToStdout(CPeltraDoc::FormatNumber(*count) + "\n") ? kSuccess : kFailure;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "report") return RunReport(rest);
  if (command == "table") return RunTable(rest);
  if (command == "merge") return RunMerge(rest);
  if (command == "count") return RunCount(rest);
  if (command.size() > 1 && command[0] == '-') {
    const ParsedArguments parsed = ParseArguments(args, kProgramOptions);
    if (parsed.error) return UsageError(*parsed.error);
    if (Given(parsed, "help")) return PrintHelp(parsed.operands);
    if (!parsed.operands.empty()) return UsageError("extra operand " + parsed.operands.front() + " after --version");
    // The GNU form: program, package in parentheses, version.
    return PrintToStdout("spotwise-cli (Spotwise) " + std::string(SPOTWISE_VERSION_STRING) + "\n") ? kSuccess
                                                                                                  : kFailure;
  }
  return UsageError("unknown command " + command);
}

}  // namespace
}  // namespace spotwise::cli

int main(int argc, char** argv) {
  spotwise::OpenClosedStandardStreams();
  // Ctrl-C, a closed terminal or a kill during a report leave no temporary
  // file behind.
  spotwise::RemoveTemporaryFilesOnInterrupt();
  spotwise::os::UseBinaryStandardStreams();
  // A report of many small images frees and takes the same blocks again.
  spotwise::KeepFreedMemoryForReuse();
  try {
    return spotwise::cli::Run(spotwise::os::CommandLineArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    // Where no more particular message could be made; the commands that
    // write a file have removed their temporary file by now.
    std::fputs("spotwise-cli: not enough memory\n", stderr);
    return spotwise::cli::kFailure;
  }
}
