#include "analysis/report/report_files_merge.h"

#include "analysis/report/report_merge.h"
#include "analysis/report/shard_merge.h"

namespace spotwise {
namespace {

// The reports' merge as the run of a merge asks for it.
class ReportShardMerge final : public ShardMerge {
 public:
  ReportShardMerge(std::vector<ByteStream*> reports, const ReportMergeTuning& tuning)
      : merge_(std::move(reports), tuning) {}
  void HashImages() override { merge_.HashSections(); }
  void TellOrigins(std::vector<const ImageOrigins*> origins) override { merge_.TellOrigins(std::move(origins)); }
  std::optional<std::string> Check() override { return merge_.Check(); }
  const std::vector<ShardImage>& ImagesOf(std::size_t shard) const override { return merge_.SectionsOf(shard); }
  std::size_t MergedImages() const override { return merge_.MergedImages(); }
  MergedImage Merged(std::size_t i) const override {
    const ReportMerge::MergedImage image = merge_.Merged(i);
    return {image.path, image.report, image.line};
  }
  std::optional<std::string> Write(const Sink& sink) override { return merge_.Write(sink); }

 private:
  ReportMerge merge_;
};

}  // namespace

ReportFilesMerge MergeReportFiles(const std::vector<std::string>& reports, const std::string& output,
                                  const ReportFilesMergeOptions& options) {
  return MergeShardFiles(reports, output, options, ShardKind::kReports, [&options](std::vector<ByteStream*> shards) {
    return std::make_unique<ReportShardMerge>(std::move(shards), options.tuning);
  });
}

}  // namespace spotwise
