#pragma once

// What analysing one image of a batch run (the report, the class table)
// produced, on this thread or on a worker (parallel_analysis.h).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/counting/color_histogram.h"
#include "analysis/counting/value_tally.h"
#include "analysis/objects/image_object.h"
#include "platform/reading_switch.h"

namespace spotwise {

// What a run makes of a 16-bit grey image (a label image, one value per
// object), whose values are no 8-bit colours and are never turned into
// them.
enum class ValueImages {
  kRefuse,           // the report, which holds 8-bit colours only
  kCount,            // the class table without a legend: a class per value
  kRefuseForLegend,  // the class table with a legend, whose classes are colours
};

struct ImageAnalysis {
  struct Notice {
    bool isMessage;  // a message box; otherwise a status text
    std::string text;
    // A refusal's reason instead (DesktopServices::ShowRefusalReason).
    bool isRefusalReason = false;
    ReadingSwitch readBy = ReadingSwitch::kNone;
  };
  // What the document showed, in its order; filled by the workers only
  // (on the run's own thread the document shows it as it goes).
  std::vector<Notice> notices;
  ColorHistogram histogram;
  // A 16-bit grey image counted by value (ValueImages::kCount): every value
  // with its pixels; the histogram is then empty.
  std::optional<std::vector<ValueCount>> values;
  // ColorReport::SectionLines of the histogram, made on the worker; none for
  // an image of very many colours, whose text the writer streams instead of
  // holding it whole.
  std::optional<std::string> sectionLines;
  // The document put the error picture in the image's place, and why.
  bool refused = false;
  std::string refusalReason;
  // The image's objects, when the run asked for them (ImageExtraAnalysis).
  std::vector<ImageObject> objects;
};

class CPeltraDoc;
// More that a run learns from each image while it is loaded (its objects):
// called on the thread that analysed the image, with the document that
// holds it and the threads its tally could use.
using ImageExtraAnalysis = std::function<void(const CPeltraDoc& document, ImageAnalysis& analysis, int threads)>;

}  // namespace spotwise
