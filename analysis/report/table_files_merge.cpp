#include "analysis/report/table_files_merge.h"

#include <memory>
#include <new>

#include "analysis/report/table_merge.h"
#include "platform/atomic_file.h"
#include "platform/byte_stream.h"

namespace spotwise {
namespace {

using Result = ReportFilesMerge::Result;

ReportFilesMerge Merge(const std::vector<std::string>& paths, const std::string& output) {
  os::AllowManyOpenFiles();  // every table is kept open at once
  std::vector<std::unique_ptr<FileStream>> files;
  std::vector<ByteStream*> tables;
  for (const std::string& path : paths) {
    std::string reason;
    files.push_back(FileStream::Open(path, &reason));
    if (!files.back()) return {Result::kNotMerged, "cannot read the table " + path + ": " + reason};
    tables.push_back(files.back().get());
  }
  TableMerge merge(std::move(tables));
  if (const auto fault = merge.Check()) return {Result::kNotMerged, "cannot merge " + *fault};
  AtomicFile file(output);
  if (const auto fault = merge.Write([&file](std::string_view text) { file.Write(text); }))
    return {Result::kNotMerged, "cannot merge " + *fault};  // the file goes unwritten
  if (!file.Commit()) return {Result::kNotWritten, "Cannot write the table " + output + ": " + file.Error()};
  return {};
}

}  // namespace

MergeInputs KindOfMergeInputs(const std::vector<std::string>& paths) {
  MergeInputs inputs;
  const std::string* table = nullptr;
  const std::string* report = nullptr;
  for (const std::string& path : paths) {
    const std::unique_ptr<FileStream> file = FileStream::Open(path);
    if (!file) continue;
    bool isTable = false;
    try {
      isTable = StartsAsClassTable(*file);
    } catch (const IoError&) {
      continue;  // the merge reads it again and says why it cannot
    }
    (isTable ? table : report) = &path;
    if (table && report) {
      inputs.mixed = "cannot merge the class table " + *table + " with the report " + *report +
                     ": merge takes reports or tables, not both";
      return inputs;
    }
  }
  inputs.tables = table != nullptr;
  return inputs;
}

ReportFilesMerge MergeTableFiles(const std::vector<std::string>& tables, const std::string& output) {
  try {
    return Merge(tables, output);
  } catch (const std::bad_alloc&) {
    // Everything the run held is freed by now, the temporary file removed.
  }
  ReportFilesMerge failed{Result::kNoMemory, {}};
  try {
    failed.message = "Cannot write the table " + output + ": not enough memory";
  } catch (const std::bad_alloc&) {
    failed.message.clear();
  }
  return failed;
}

}  // namespace spotwise
