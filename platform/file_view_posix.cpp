#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/file_view.h"

namespace spotwise {
namespace {

// The views that exist now, for the bus-error handler to find the one a
// fault hit. Fixed room, as a handler may not allocate; with every slot
// taken a file is read instead of mapped.
constexpr int kViewSlots = 256;
struct ViewSlot {
  std::atomic<std::uintptr_t> begin{0};  // 0: free
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};
ViewSlot g_slots[kViewSlots];
std::atomic<bool> g_slotTaken[kViewSlots];

struct sigaction g_previousAction {};
std::uintptr_t g_pageSize = 4096;

// A read of a mapped page that the file no longer holds. If it is one of
// our views, zero pages replace the rest of the view and the read goes on
// (it sees zeros, and the view says it changed); any other bus error is
// handed to the action in place before ours, which ends the program as it
// would have without us. mmap is a plain system call on the systems this
// file is built for, safe here though POSIX does not list it.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code > 0) {  // raised by a fault, not sent by a program
    for (ViewSlot& slot : g_slots) {
      const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
      const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
      if (begin == 0 || address < begin || address >= end) continue;
      const std::uintptr_t page = address & ~(g_pageSize - 1);
      void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (zeros == MAP_FAILED) break;
      slot.cut.store(true, std::memory_order_release);
      return;
    }
  }
  // Not ours: the faulting read runs again under the earlier action, and a
  // signal another program sent is sent again.
  (void)context;
  ::sigaction(SIGBUS, &g_previousAction, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

bool InstallBusErrorHandler() {
  static const bool installed = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previousAction) == 0;
  }();
  return installed;
}

int TakeSlot() {
  for (int i = 0; i < kViewSlots; ++i) {
    bool expected = false;
    if (g_slotTaken[i].compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

}  // namespace

struct FileView::Mapping {
  void* base = nullptr;  // page-aligned start of the mapping
  std::size_t length = 0;
  int slot = -1;
  os::FileHandle file = os::kNoFile;  // our own descriptor, for the version
  os::FileVersion version;

  ~Mapping() {
    if (slot >= 0) {
      g_slots[slot].begin.store(0, std::memory_order_release);
      g_slots[slot].end.store(0, std::memory_order_release);
      g_slots[slot].cut.store(false, std::memory_order_release);
    }
    // A piece at a time: an unmapping holds the process's map of memory
    // for as long as it takes, and another thread that maps memory meanwhile
    // (starts a thread, allocates a large buffer) would wait for all of it:
    // 30 ms for a 300 MB view given back while a report's text is made
    // (background_release.h), next to nothing for each 8 MB piece.
    constexpr std::size_t kPiece = std::size_t{8} << 20;
    for (std::size_t done = 0; base && done < length; done += kPiece) {
      ::munmap(static_cast<char*>(base) + done, std::min(kPiece, length - done));
    }
    if (slot >= 0) g_slotTaken[slot].store(false, std::memory_order_release);
    if (file != os::kNoFile) ::close(static_cast<int>(file));
  }
};

std::unique_ptr<FileView> FileView::Map(os::FileHandle file, std::uint64_t offset, std::size_t size) {
  if (size == 0 || !InstallBusErrorHandler()) return nullptr;
  auto mapping = std::make_unique<Mapping>();
  os::ErrorCode error = 0;
  if (!os::VersionOf(file, mapping->version, error)) return nullptr;
  if (offset > mapping->version.size || size > mapping->version.size - offset) return nullptr;
  const std::uint64_t start = offset & ~std::uint64_t{g_pageSize - 1};
  const std::size_t lead = static_cast<std::size_t>(offset - start);
  if (size > SIZE_MAX - lead) return nullptr;
  mapping->length = lead + size;
  mapping->slot = TakeSlot();
  if (mapping->slot < 0) return nullptr;
  const int own = ::dup(static_cast<int>(file));
  if (own < 0) return nullptr;
  mapping->file = own;
  void* base = ::mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE, own,
                      static_cast<off_t>(start));
  if (base == MAP_FAILED) return nullptr;
  mapping->base = base;
  const auto begin = reinterpret_cast<std::uintptr_t>(base);
  ViewSlot& slot = g_slots[mapping->slot];
  slot.end.store(begin + mapping->length, std::memory_order_release);
  slot.begin.store(begin, std::memory_order_release);
  auto* bytes = static_cast<std::uint8_t*>(base) + lead;
  return std::unique_ptr<FileView>(new FileView(std::move(mapping), bytes, size));
}

FileView::FileView(std::unique_ptr<Mapping> mapping, std::uint8_t* bytes, std::size_t size)
    : mapping_(std::move(mapping)), bytes_(bytes), size_(size) {}

FileView::~FileView() = default;

bool FileView::Changed() const {
  if (g_slots[mapping_->slot].cut.load(std::memory_order_acquire)) return true;
  os::FileVersion now;
  os::ErrorCode error = 0;
  return !os::VersionOf(mapping_->file, now, error) || !(now == mapping_->version);
}

}  // namespace spotwise
