#pragma once

#include <cstddef>

namespace spotwise {

// Where the batch report divides its work between threads. The defaults
// suit real images and are what the programs use; tests lower them so that
// small inputs take the paths large ones take.
struct ReportThresholds {
  // The colour-by-image table is made on several threads in parts of about
  // this much text, a few parts per thread at a time, so it is never held
  // whole; only a table of several parts per extra thread is split (a small
  // one would spend more on starting threads than it saves).
  std::size_t tablePartText = std::size_t{2} << 20;
  // Up to this many colours a worker thread makes an image's section text
  // itself (about 40 MB of text); the sections of larger images, such as
  // 12 MP of random colours (8.6 million colours, 160 MB of text), are left
  // to the writer to stream.
  std::size_t sectionTextMaxColors = std::size_t{2} << 20;
  // A section, or the table of a report on one image, whose lines follow
  // its colours one for one, is made on one more thread for every this many
  // colours (a thread's share is then about 5 MB of text), in parts of
  // about tablePartText. Below that, starting threads and faulting in
  // their buffers costs more than the lines: a 640 x 480 photo's 255,801
  // colours are written on one thread.
  std::size_t linesPerThread = std::size_t{1} << 18;
};

}  // namespace spotwise
