/*
 * Holds one pending fault per kind of file call: FailFileCall arms it, TakeFileFault consumes it.
 */
#include "platform/file_faults.h"

#include <atomic>

namespace spotwise::os {
namespace {

struct Fault {
  std::atomic<int> error{0};
  std::atomic<int> passing{0};
};
Fault g_faults[static_cast<int>(FileCall::kCount)];

}  // namespace

void FailFileCall(FileCall call, int passing, ErrorCode error) {
  Fault& fault = g_faults[static_cast<int>(call)];
  // A nonzero error arms the slot, so it is stored last.
  fault.error.store(0);
  fault.passing.store(passing);
  fault.error.store(error);
}

ErrorCode TakeFileFault(FileCall call) {
  Fault& fault = g_faults[static_cast<int>(call)];
  if (fault.error.load(std::memory_order_relaxed) == 0) return 0;
  // Of calls on several threads, exactly one takes the fault.
  if (fault.passing.fetch_sub(1) != 0) return 0;
  // With passing at 2, calls see 2, 1, then 0: the third fails and disarms the slot.
  return fault.error.exchange(0);
}

}  // namespace spotwise::os
