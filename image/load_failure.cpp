/*
 * Puts load failures into words in two forms: a fixed sentence for each failure, and a short
 * reason that can include the subject carried by the refusal. LoadRefusal::Of copies the subject
 * into the refusal itself, so the caller's text may go away before WriteRefusalReason formats it
 * into the output buffer.
 */
#include "image/load_failure.h"

#include <cstdio>

namespace spotwise {

const char* DescribeLoadFailure(LoadFailure failure) {
  // Without a default case, compilers that warn about unhandled enumerators can point out a new
  // failure that has no sentence here. A value outside the enumeration reaches the return after
  // the switch.
  switch (failure) {
    case LoadFailure::kNone: return "no error";
    case LoadFailure::kCannotOpen: return "the file cannot be opened";
    case LoadFailure::kShortFileHeader: return "the file is too short for a BMP header";
    case LoadFailure::kNotBmp: return "not a BMP file";
    case LoadFailure::kShortInfoHeader: return "the BMP header is cut short";
    case LoadFailure::kUnsupportedHeader: return "an unsupported BMP header version";
    case LoadFailure::kShortColorTable: return "the colour table is cut short";
    case LoadFailure::kBadPixelOffset: return "the pixel data offset lies beyond the file size";
    case LoadFailure::kUnsupportedLayout: return "an unsupported bit depth, compression or size";
    case LoadFailure::kShortPixelData: return "the pixel data is cut short";
    case LoadFailure::kNoMemory: return "not enough memory for the pixels";
    case LoadFailure::kOtherKind: return "a BMP kind this load does not read";
    case LoadFailure::kBadRunLength: return "the run-length data runs beyond the image";
    case LoadFailure::kSparseData: return "the file declares more pixels than its data can hold";
    case LoadFailure::kMaskWithGaps: return "a colour mask whose bits are not contiguous";
    case LoadFailure::kLossy: return "a lossy kind, whose pixels are not the colours saved";
    case LoadFailure::kDamagedData: return "the decoding library stopped on damaged data";
    case LoadFailure::kReadInPart: return "the decoding library read only part of the pixels";
    case LoadFailure::kNotInThisBuild: return "a format this build has no reader for";
  }
  return "unknown error";
}

LoadRefusal LoadRefusal::Of(LoadFailure failure, const char* subject) {
  LoadRefusal refusal;
  refusal.failure = failure;
  // The subject is passed as an argument, not as the format, so a percent sign in it is copied as
  // plain text. At most 63 characters and the NUL fit. The subject must not be null.
  std::snprintf(refusal.subject.data(), refusal.subject.size(), "%s", subject);
  return refusal;
}

void WriteRefusalReason(const LoadRefusal& refusal, char* out, std::size_t size) {
  // With no room there is no place even for the terminating NUL, so out is left alone.
  if (size == 0) return;
  const char* words = "";
  switch (refusal.failure) {
    case LoadFailure::kNone: break;
    // An empty subject falls back to fixed words, so the user still gets a reason.
    case LoadFailure::kCannotOpen: words = refusal.subject[0] ? refusal.subject.data() : "cannot be opened"; break;
    case LoadFailure::kShortFileHeader:
    case LoadFailure::kShortInfoHeader:
    case LoadFailure::kShortColorTable:
    case LoadFailure::kShortPixelData: words = "cut short"; break;
    case LoadFailure::kNotBmp: words = "not a BMP"; break;
    case LoadFailure::kBadPixelOffset: words = "bad pixel offset"; break;
    case LoadFailure::kNoMemory: words = "not enough memory"; break;
    case LoadFailure::kSparseData: words = "declares more pixels than its data can hold"; break;
    case LoadFailure::kMaskWithGaps: words = "colour mask with gaps"; break;
    case LoadFailure::kUnsupportedHeader:
    case LoadFailure::kUnsupportedLayout:
    // For these three the subject is the whole reason, so a reader that leaves it empty produces
    // an empty text.
    case LoadFailure::kOtherKind: words = refusal.subject.data(); break;
    case LoadFailure::kBadRunLength:
      // The cases that build a phrase around the subject write out themselves and return, skipping
      // the shared write at the end.
      std::snprintf(out, size, "%s data beyond the last row", refusal.subject.data());
      return;
    case LoadFailure::kLossy: words = "lossy: counts of a JPEG are not the colours that were saved"; break;
    case LoadFailure::kDamagedData:
      std::snprintf(out, size, "damaged %s data", refusal.subject.data());
      return;
    case LoadFailure::kReadInPart:
      std::snprintf(out, size, "%s read only in part", refusal.subject.data());
      return;
    case LoadFailure::kNotInThisBuild:
      // The longest of these phrases: 63 subject characters, 26 fixed ones and the NUL make 90
      // bytes, within kReasonRoom.
      std::snprintf(out, size, "%s is not read by this build", refusal.subject.data());
      return;
  }
  // Reached by the cases that chose fixed words or the bare subject; kNone arrives with empty
  // words and so clears out.
  std::snprintf(out, size, "%s", words);
}

}  // namespace spotwise
