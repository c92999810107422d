/*
 * Decides whether an output path may be written and, if not, words the reason. The public refusal
 * functions differ only in the label, the kind and the start test they hand to Refusal, which
 * looks at the name, then the file's status, then the inputs, and reads content last. Start tests
 * fetch just the leading bytes through FirstBytes, so the size of an existing file does not
 * matter. No state is kept between calls.
 */
#include "cli/output_guard.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "analysis/report/class_table.h"
#include "analysis/report/object_table.h"
#include "analysis/report/report_format.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace spotwise::cli {
namespace {

// The result may be shorter than count: it shrinks to what fread delivered, and a file that cannot
// be opened gives no bytes at all. Callers must not index into it unchecked.
std::string FirstBytes(const std::string& path, std::size_t count) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(os::OpenCFile(path, "rb"), &std::fclose);
  if (!file) return "";
  std::string start(count, '\0');
  start.resize(std::fread(start.data(), 1, start.size(), file.get()));
  return start;
}

// A report, a class table or an object table, by its first bytes.
bool StartsLikeAReport(const std::string& path) {
  const std::string start =
      FirstBytes(path, std::max({report_format::kFirstLineSize, kClassTableStartSize, kObjectTableStartSize}));
  const std::string_view read(start);
  // substr clamps its length, so a file shorter than a marker yields a shorter piece instead of
  // throwing.
  return report_format::IsFirstLine(read.substr(0, report_format::kFirstLineSize)) ||
         IsClassTableStart(read.substr(0, kClassTableStartSize)) ||
         IsObjectTableStart(read.substr(0, kObjectTableStartSize));
}

bool StartsLikeAnObjectTable(const std::string& path) {
  return IsObjectTableStart(FirstBytes(path, kObjectTableStartSize));
}

bool StartsLikeAManifest(const std::string& path) {
  constexpr std::string_view kStart = "{\"spotwise_manifest\":";
  // Byte for byte: the same JSON with a space after the brace is not recognised, nor is a file
  // shorter than the marker.
  return FirstBytes(path, kStart.size()) == kStart;
}

std::optional<std::string> Refusal(const std::string& output, const std::vector<std::string>& inputs,
                                   const char* name, const char* kind, bool (*startsLikeOurs)(const std::string&)) {
  if (AtomicFile::NamesOpenStream(output)) return std::nullopt;
  const os::FileStatus target = os::StatusOf(output);
  // Leaving here for anything but a regular file also keeps the start test from opening a pipe,
  // which could block.
  if (!target.exists || !target.regular) return std::nullopt;
  // The start test below cannot stand in for this loop: an input that is itself a report would
  // pass it.
  for (const std::string& input : inputs) {
    const os::FileStatus info = os::StatusOf(input);
    // (No file number: Windows could not open the file to ask.)
    if (info.exists && target.file != 0 && info.device == target.device && info.file == target.file) {
      // With output ./a.bmp and input a.bmp the names differ, so the text names both; equal
      // spellings get the shorter sentence.
      return input == output ? name + (" " + output) + " is also an input"
                             : name + (" " + output) + " is the same file as the input " + input;
    }
  }
  // An empty file holds nothing to lose, so it is accepted without being read.
  if (target.size > 0 && !startsLikeOurs(output))
    return name + (" " + output) + " exists and is not a Spotwise " + kind;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OutputRefusal(const std::string& output, const std::vector<std::string>& inputs) {
  return Refusal(output, inputs, "OUTPUT", "report or table", StartsLikeAReport);
}

bool IsManifestFile(const std::string& path) {
  const os::FileStatus status = os::StatusOf(path);
  return status.exists && status.regular && StartsLikeAManifest(path);
}

// Equal names match even when no such file exists yet; different names match only through an
// existing file's device and number.
bool NameTheSameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const os::FileStatus first = os::StatusOf(a);
  const os::FileStatus second = os::StatusOf(b);
  return first.exists && second.exists && first.file != 0 && first.device == second.device &&
         first.file == second.file;
}

std::optional<std::string> ObjectTableOutputRefusal(const std::string& path, const std::vector<std::string>& inputs) {
  return Refusal(path, inputs, "--objects-table", "object table", StartsLikeAnObjectTable);
}

std::optional<std::string> ManifestOutputRefusal(const std::string& path, const std::vector<std::string>& inputs) {
  return Refusal(path, inputs, "the manifest", "manifest", StartsLikeAManifest);
}

}  // namespace spotwise::cli
