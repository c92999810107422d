#include "platform/allocator_tuning.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace spotwise {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // 32 MB is the most glibc accepts for the mapping threshold on 64-bit
  // systems; freed memory is given back only beyond 256 MB at the top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace spotwise
