#pragma once

namespace spotwise {

// Lets the C allocator keep the memory a report frees for its next image.
// glibc gives blocks of more than 128 KB to the kernel and takes them back
// fresh (raising its threshold only up to 32 MB, and only as blocks are
// freed), so a report over many small images faulted in every image's
// pixels, sort keys and text anew: over 500 page faults an image. With the
// thresholds raised, blocks of up to 32 MB come from the heap and stay
// there; larger ones (a 12 MP image) are mapped as before, and kept for
// reuse by the report itself (PixelBlockReuse). Elsewhere: nothing to do.
void KeepFreedMemoryForReuse();

}  // namespace spotwise
