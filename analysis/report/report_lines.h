#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"

namespace spotwise {

// The lines of a part of a report, each ended by CR LF, read through a
// buffer of its own. Several readers may share one stream: each seeks to
// its own place before it reads. A lone CR or LF is part of the line, as
// it may be part of a path.
class ReportLines {
 public:
  enum class Next {
    kLine,      // a line, without its CR LF
    kEnd,       // the part ended after a whole line
    kCutShort,  // the part ends inside a line, without its CR LF
    kTooLong,   // the line is longer than the caller allows
  };

  // Reads the bytes [begin, end) of stream (end may be past its end)
  // through a buffer of about bufferSize bytes (at most the part's size). Readers of one stream on
  // several threads share a lock, held for each seek and read.
  ReportLines(ByteStream& stream, std::uint64_t begin, std::uint64_t end, std::size_t bufferSize,
              std::mutex* lock = nullptr);

  // The next line, valid until the next call. Raises IoError when the
  // stream cannot be read.
  Next Read(std::string_view& line, std::size_t maxLength);
  // Where the line last read began, and where the next one begins.
  std::uint64_t LineOffset() const { return lineOffset_; }
  std::uint64_t Offset() const { return bufferOffset_ + start_; }
  // The number of the line last read, from 1 at the part's beginning.
  std::uint64_t LineNumber() const { return lineNumber_; }

 private:
  // Reads more of the part after the unread bytes; false at its end.
  bool Fill(std::size_t maxLength);

  ByteStream& stream_;
  std::mutex* lock_;
  std::uint64_t end_;
  std::vector<char> buffer_;
  std::uint64_t bufferOffset_;  // the stream offset of buffer_[0]
  std::size_t start_ = 0;       // the first unread byte in buffer_
  std::size_t filled_ = 0;      // bytes of buffer_ that hold data
  std::size_t searched_ = 0;    // bytes after start_ known to hold no line end
  std::uint64_t lineOffset_ = 0;
  std::uint64_t lineNumber_ = 0;
};

}  // namespace spotwise
