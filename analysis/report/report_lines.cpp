#include "analysis/report/report_lines.h"

#include <algorithm>
#include <cstring>

namespace spotwise {

ReportLines::ReportLines(ByteStream& stream, std::uint64_t begin, std::uint64_t end, std::size_t bufferSize,
                         std::mutex* lock)
    : stream_(stream),
      lock_(lock),
      end_(end),
      // Never more than the part needs: many small sections, many readers.
      buffer_(static_cast<std::size_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(bufferSize, end - begin), 64))),
      bufferOffset_(begin) {}

bool ReportLines::Fill(std::size_t maxLength) {
  // Keep the unread bytes, at the front; grow for a line longer than the
  // buffer, never beyond what the caller allows.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, filled_ - start_);
    bufferOffset_ += start_;
    filled_ -= start_;
    start_ = 0;
  }
  if (filled_ == buffer_.size()) {
    if (buffer_.size() >= maxLength + 2) return false;
    buffer_.resize(std::min(buffer_.size() * 2, maxLength + 2));
  }
  const std::uint64_t at = bufferOffset_ + filled_;
  if (at >= end_) return false;
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, end_ - at));
  std::unique_lock<std::mutex> held;
  if (lock_) held = std::unique_lock<std::mutex>(*lock_);
  stream_.Seek(at);
  const std::size_t got = stream_.Read(buffer_.data() + filled_, room);
  filled_ += got;
  return got > 0;
}

ReportLines::Next ReportLines::Read(std::string_view& line, std::size_t maxLength) {
  for (;;) {
    // A line ends at the first LF that follows a CR.
    const char* from = buffer_.data() + start_ + searched_;
    const char* to = buffer_.data() + filled_;
    const char* lf = from;
    while ((lf = static_cast<const char*>(std::memchr(lf, '\n', static_cast<std::size_t>(to - lf)))) != nullptr) {
      if (lf > buffer_.data() + start_ && lf[-1] == '\r') break;
      ++lf;
    }
    if (lf) {
      const std::size_t length = static_cast<std::size_t>(lf - 1 - (buffer_.data() + start_));
      if (length > maxLength) return Next::kTooLong;
      line = std::string_view(buffer_.data() + start_, length);
      lineOffset_ = bufferOffset_ + start_;
      ++lineNumber_;
      start_ += length + 2;
      searched_ = 0;
      return Next::kLine;
    }
    // A CR at the very end may yet be followed by its LF.
    searched_ = filled_ - start_;
    if (searched_ > 0 && buffer_[filled_ - 1] == '\r') --searched_;
    if (searched_ > maxLength + 1) return Next::kTooLong;
    const std::size_t unread = filled_ - start_;
    if (!Fill(maxLength)) {
      if (filled_ - start_ > maxLength + 1) return Next::kTooLong;
      return unread == 0 && filled_ == start_ ? Next::kEnd : Next::kCutShort;
    }
  }
}

}  // namespace spotwise
