// The budget of pixel blocks held at one time: blocks that do not fit wait,
// blocks that never can are refused, and a block kept for reuse keeps its
// bytes in the budget until it is freed.

#include "platform/pixel_block_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "address_space_headroom.h"
#include "platform/dib_section.h"
#include "platform/resource_error.h"

namespace spotwise {
namespace {

BitmapInfo Header24(std::int32_t width, std::int32_t height) {
  BitmapInfo info{};
  info.bmiHeader.biSize = BitmapInfoHeader::kSize;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  return info;
}

#if defined(__linux__)
// Under `ulimit -v` blocks that the memory would hold may find no room to
// be mapped: the default keeps to half of the address space left.
TEST(PixelBlockBudgetTest, TheDefaultKeepsToHalfTheAddressSpaceLeft) {
  constexpr std::uint64_t kHeadroom = 256ull << 20;
  const int result = testing::WithAddressSpaceHeadroom(kHeadroom, [] {
    const std::uint64_t bytes = PixelBlockBudget::DefaultBytes();
    return bytes <= kHeadroom / 2 && bytes >= kHeadroom / 4 ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}
#endif

TEST(PixelBlockBudgetTest, WaitsUntilBytesFitAndRefusesWhatNeverCan) {
  PixelBlockBudget budget(100);
  EXPECT_FALSE(budget.Reserve(101));
  EXPECT_EQ(budget.Held(), 0u);
  ASSERT_TRUE(budget.Reserve(60));
  std::atomic<bool> got{false};
  std::thread second([&] {
    EXPECT_TRUE(budget.Reserve(50));
    got = true;
  });
  while (!budget.HasWaiters()) std::this_thread::yield();
  EXPECT_FALSE(got);
  budget.Release(60);
  second.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(budget.Held(), 50u);
  EXPECT_FALSE(budget.HasWaiters());
}

TEST(PixelBlockBudgetTest, BlocksTakeTheirBytesFromTheBudgetInForce) {
  auto budget = std::make_shared<PixelBlockBudget>(3 * 1024 * 1024);
  {
    const PixelBlockBudget::Scope scope(budget);
    auto block = DibSection::Create(Header24(1024, 512));  // 1.5 MB
    EXPECT_EQ(budget->Held(), 3u * 512 * 1024);
    EXPECT_THROW(DibSection::Create(Header24(2048, 1024)), ResourceError);  // 6 MB: never fits
    block.reset();
    EXPECT_EQ(budget->Held(), 0u);
  }
  // Outside the scope no budget applies.
  auto unbounded = DibSection::Create(Header24(2048, 1024));
  EXPECT_EQ(budget->Held(), 0u);
}

TEST(PixelBlockBudgetTest, AKeptBlockKeepsItsBytesUntilFreed) {
  auto budget = std::make_shared<PixelBlockBudget>(std::uint64_t{64} << 20);
  const PixelBlockBudget::Scope scope(budget);
  const PixelBlockReuse reuse;
  const std::uint64_t bytes = 3ull * 2048 * 2048;  // 12 MB: large enough to be kept
  DibSection::Create(Header24(2048, 2048)).reset();
  EXPECT_EQ(budget->Held(), bytes);  // the kept block
  auto again = DibSection::Create(Header24(2048, 2048));  // uses it again: no second share
  EXPECT_EQ(budget->Held(), bytes);
  again.reset();
  PixelBlockReuse::FreeSpare();
  EXPECT_EQ(budget->Held(), 0u);
}

// A block freed on another thread gives its bytes back to the budget it
// came from, even after the scope and the budget's owner are gone.
TEST(PixelBlockBudgetTest, ABlockOutlivesItsScope) {
  std::unique_ptr<DibSection> block;
  std::weak_ptr<PixelBlockBudget> watched;
  {
    auto budget = std::make_shared<PixelBlockBudget>(std::uint64_t{8} << 20);
    watched = budget;
    const PixelBlockBudget::Scope scope(std::move(budget));
    block = DibSection::Create(Header24(100, 100));
  }
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(watched.lock()->Held(), 30000u);
  std::thread([&] { block.reset(); }).join();
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace spotwise
