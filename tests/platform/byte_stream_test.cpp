#include "platform/byte_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace spotwise {
namespace {

namespace fs = std::filesystem;

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::ErrorCode error = 0;
    dir_ = os::CreateTemporaryFolder("spotwise_stream_", error);
    ASSERT_FALSE(dir_.empty()) << os::ErrorText(error);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(FileStreamTest, ReadsSeeksAndReportsShortReadsAtTheEnd) {
  const std::string path = Write("data.bin", "0123456789");
  auto stream = FileStream::Open(path);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Path(), path);
  EXPECT_EQ(stream->Length(), 10u);
  char buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream->Position(), 4u);
  stream->Seek(7);
  EXPECT_EQ(stream->Read(buffer, 8), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  stream->Seek(100);  // past the end is allowed; nothing more to read
  EXPECT_EQ(stream->Read(buffer, 8), 0u);
}

// Reads of 32 MB and more are split into parts read by several threads;
// the parts must join up, and the count must stop where the file does.
TEST_F(FileStreamTest, LargeReadsMatchTheFileAndStopAtItsEnd) {
  std::string bytes(41u << 20, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  const std::string path = Write("large.bin", bytes);
  auto stream = FileStream::Open(path);
  ASSERT_TRUE(stream);

  std::string whole(bytes.size(), '\0');
  ASSERT_EQ(stream->Read(whole.data(), whole.size()), bytes.size());
  EXPECT_TRUE(whole == bytes);
  EXPECT_EQ(stream->Position(), bytes.size());

  // From an odd offset, asking for more than is left: a short count.
  const std::size_t from = 3 * 4096 + 17;
  stream->Seek(from);
  std::string tail(bytes.size(), '\0');
  ASSERT_EQ(stream->Read(tail.data(), tail.size()), bytes.size() - from);
  EXPECT_TRUE(tail.compare(0, bytes.size() - from, bytes, from) == 0);
  EXPECT_EQ(stream->Position(), bytes.size());
}

TEST_F(FileStreamTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  std::string reason;
  EXPECT_FALSE(FileStream::Open((dir_ / "missing.bmp").string(), &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(FileStream::Open(dir_.string(), &reason));
#if defined(_WIN32)
  EXPECT_EQ(reason, "is a folder");
  EXPECT_FALSE(FileStream::Open("NUL", &reason));  // a device
  EXPECT_EQ(reason, "not a regular file");
#else
  EXPECT_EQ(reason, "Is a directory");  // as the system says it
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(FileStream::Open(fifo, &reason));  // would block forever if opened blocking
  EXPECT_EQ(reason, "not a regular file");
#endif
}

TEST(MemoryStreamTest, BehavesLikeAFile) {
  MemoryStream stream({1, 2, 3}, "mem");
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 3u);
  EXPECT_EQ(stream.Position(), 3u);
  stream.Seek(1);
  EXPECT_EQ(stream.Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 2);
  stream.Seek(50);
  EXPECT_EQ(stream.Read(buffer, 1), 0u);
  EXPECT_EQ(stream.Length(), 3u);
  EXPECT_EQ(stream.Path(), "mem");
}

}  // namespace
}  // namespace spotwise
