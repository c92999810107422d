#pragma once

// The manifest that travels with a report: one JSON object per line. The
// first line names the program's version and the options that change
// counts; then one line per image of the report, in its order:
//
//   {"spotwise_manifest":1,"version":"1.0.0.1","all_bmp":false}
//   {"path":"/scans/a.bmp","size":1234,"mtime_ns":1766...,"status":"analysed","sha256":"..."}
//   {"path":"/scans/c.bmp","size":96,"mtime_ns":...,"status":"refused","reason":"8-bit palette","sha256":"..."}
//
// A class table's manifest says so in its first line, with what else
// changes the table's bytes (each only when given):
//
//   {"spotwise_manifest":1,"version":"1.0.0.1","all_bmp":false,"table":true,
//    "legend_sha256":"...","nearest":2.5,"exclude":["#000000"],
//    "pixel_size":"0.65um","objects":true,"connectivity":8}
//
// and sha256 is then the hash of the image's rows (none for a refused
// image, so the hash of nothing).
//
// A path that is not valid UTF-8 is given as its bytes in base64 under
// "path_base64" instead; a file that could not be looked at has null size
// and time. sha256 is the hash of the image's whole section in the report:
// its path line and its colour lines, line ends included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spotwise {

struct ManifestEntry {
  std::string path;
  bool looked = false;  // size and time are known
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool refused = false;
  std::string reason;  // why, when refused
  std::string sectionSha256;
};

// What a class table's bytes depend on besides its images and the kinds
// read. Two tables can be one run's only when these are equal.
struct TableManifestOptions {
  std::string legendSha256;           // of the legend file's bytes; empty: no legend
  std::optional<double> nearest;      // --nearest
  std::vector<std::string> excluded;  // --exclude's names, sorted, each once
  std::string pixelSize;              // "0.65um"; empty: none
  bool objects = false;               // --objects' columns
  int connectivity = 8;               // of those objects

  bool operator==(const TableManifestOptions&) const = default;
};

struct ReportManifest {
  std::string version;  // the program's
  bool everyBmpKind = false;
  // --all-images: written only when set, so the other manifests keep their bytes.
  bool everyImageKind = false;
  // Set for a class table's manifest, none for a report's.
  std::optional<TableManifestOptions> table;
  std::vector<ManifestEntry> entries;

  // The whole text, every line ended by a line feed.
  std::string Text() const;
  // Reads a manifest's text back; on a fault, nothing and why, with the
  // line's number ("line 3: no sha256").
  static std::optional<ReportManifest> Parse(std::string_view text, std::string& error);
};

}  // namespace spotwise
