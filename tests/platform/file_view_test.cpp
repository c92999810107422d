// Views of files (platform/file_view.h): the bytes as the file holds them,
// and a file cut short or rewritten under a view caught instead of ending
// the program.

#include "platform/file_view.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace spotwise {
namespace {

constexpr std::size_t kPage = 4096;

// Bytes that differ from page to page and within each.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / kPage + 1);
  return bytes;
}

class FileViewTest : public ::testing::Test {
 protected:
  // Writes the bytes to name and opens it for reading.
  int OpenWritten(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    path = dir / name;
    testing::WriteFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    fds.push_back(fd);
    return fd;
  }
  void TearDown() override {
    for (int fd : fds) ::close(fd);
  }
  testing::TempDir dir;
  std::string path;
  std::vector<int> fds;
};

TEST_F(FileViewTest, HoldsTheFilesBytesFromAnOffsetOffThePageAndWritesStayInTheView) {
  const auto bytes = Pattern(5 * kPage);
  const int fd = OpenWritten("data.bin", bytes);
  auto view = FileView::Map(fd, 54, 4 * kPage);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->Size(), 4 * kPage);
  EXPECT_TRUE(std::equal(view->Bytes(), view->Bytes() + view->Size(), bytes.begin() + 54));
  view->Bytes()[0] ^= 0xff;  // copy-on-write: the file keeps its byte
  EXPECT_EQ(testing::ReadFile(path), std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(view->Changed());
}

TEST_F(FileViewTest, NoViewOfBytesTheFileDoesNotHold) {
  const int fd = OpenWritten("data.bin", Pattern(3 * kPage));
  const struct {
    const char* what;
    std::uint64_t offset;
    std::size_t size;
  } cases[] = {
      {"nothing", 0, 0},
      {"one byte past the end", 0, 3 * kPage + 1},
      {"from past the end", 3 * kPage + 1, 1},
      {"a size that wraps the offset around", 1, SIZE_MAX},
  };
  for (const auto& c : cases) EXPECT_FALSE(FileView::Map(fd, c.offset, c.size)) << c.what;
  EXPECT_FALSE(FileView::Map(os::kNoFile, 0, 1)) << "no file";
}

// The pages the file no longer holds read as zeros instead of raising
// SIGBUS, and only the view over the cut file says so.
TEST_F(FileViewTest, AFileCutShortUnderItsViewReadsZerosAndSaysItChanged) {
  const auto bytes = Pattern(64 * kPage);
  const int cut = OpenWritten("cut.bin", bytes);
  auto view = FileView::Map(cut, 100, bytes.size() - 100);
  const int other = OpenWritten("other.bin", bytes);
  auto untouched = FileView::Map(other, 0, bytes.size());
  ASSERT_TRUE(view && untouched);
  EXPECT_EQ(view->Bytes()[0], bytes[100]);  // a page in memory before the cut

  ASSERT_EQ(::truncate((dir / "cut.bin").c_str(), 10 * kPage), 0);
  std::size_t sum = 0;
  for (std::size_t i = 0; i < view->Size(); ++i) sum += view->Bytes()[i];
  std::size_t kept = 0;
  for (std::size_t i = 100; i < 10 * kPage; ++i) kept += bytes[i];
  EXPECT_EQ(sum, kept) << "the bytes before the cut, zeros after it";
  EXPECT_TRUE(view->Changed());
  EXPECT_FALSE(untouched->Changed());
  EXPECT_EQ(untouched->Bytes()[bytes.size() - 1], bytes.back());
}

TEST_F(FileViewTest, AFileRewrittenInPlaceSaysItChanged) {
  const int fd = OpenWritten("data.bin", Pattern(2 * kPage));
  auto view = FileView::Map(fd, 0, 2 * kPage);
  ASSERT_TRUE(view);
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::pwrite(writer, "x", 1, kPage), 1);
  // A time of its own: a rewrite within the clock's tick of the file's
  // creation would otherwise keep its times.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
  ASSERT_EQ(::futimens(writer, times), 0);
  ::close(writer);
  EXPECT_TRUE(view->Changed());
}

// Only the views' own faults are caught: a bus error anywhere else ends the
// program as it would without them.
TEST_F(FileViewTest, ABusErrorOutsideEveryViewStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int fd = OpenWritten("data.bin", Pattern(4 * kPage));
  EXPECT_DEATH(
      {
        auto view = FileView::Map(fd, 0, kPage);  // the handler is in place
        auto* plain = static_cast<volatile std::uint8_t*>(::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0));
        if (!view || plain == MAP_FAILED || ::ftruncate(::open(path.c_str(), O_WRONLY), 0) != 0) std::_Exit(0);
        std::_Exit(plain[3 * kPage]);
      },
      "");
}

}  // namespace
}  // namespace spotwise
