// Writing the report and reading images through the Win32 calls: names
// outside the ANSI code page, a report that another program holds open, the
// read-only attribute, attributes that a replaced report keeps, devices.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "platform/byte_stream.h"
#include "platform/utf16.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::CapturingServices;
using testing::kBlue;
using testing::kRed;

constexpr const char* kEmptyReport = "Spotwise Report\r\nPer file:\r\n\r\nTable All Files:\r\nColor/Filename\t\r\n";

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(os::WideFromUtf8(path).c_str()); }

class WindowsFilesTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  CapturingServices services;
  CPeltraDoc doc{services};
};

// A spreadsheet holds the report open without sharing: the new report
// cannot replace it. The user is told, the old file stays, and no
// temporary file is left beside it.
TEST_F(WindowsFilesTest, AReportHeldOpenByAnotherProgramIsKeptAndTheUserTold) {
  const std::string out = dir / "held.txt";
  testing::WriteFile(out, "the old report\r\n");
  const HANDLE held = ::CreateFileW(os::WideFromUtf8(out).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  doc.AddImageFile(testing::WriteBmp24(dir / "image.bmp", {{kRed}}));
  const bool written = doc.WriteReport(out);
  ::CloseHandle(held);

  EXPECT_FALSE(written);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back(), "Cannot write the report " + out + ":\nThe file is in use by another program");
  EXPECT_TRUE(services.opened.empty());
  EXPECT_EQ(testing::ReadFile(out), "the old report\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"held.txt", "image.bmp"}));
}

TEST_F(WindowsFilesTest, AReadOnlyReportStaysAsItIs) {
  const std::string out = dir / "read-only.txt";
  testing::WriteFile(out, "keep me");
  ASSERT_TRUE(::SetFileAttributesW(os::WideFromUtf8(out).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(doc.WriteReport(out));
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0], "Cannot write the report " + out + ":\nPermission denied");
  EXPECT_EQ(testing::ReadFile(out), "keep me");
  ::SetFileAttributesW(os::WideFromUtf8(out).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"read-only.txt"});
}

TEST_F(WindowsFilesTest, AReplacedReportKeepsItsAttributes) {
  const std::string out = dir / "hidden.txt";
  testing::WriteFile(out, "old");
  ASSERT_TRUE(::SetFileAttributesW(os::WideFromUtf8(out).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(doc.WriteReport(out));
  EXPECT_EQ(testing::ReadFile(out), kEmptyReport);
  EXPECT_TRUE(Attributes(out) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"hidden.txt"});
}

// UTF-8 paths reach the files they name, for the images and the report,
// in a folder named outside the ANSI code page too.
TEST_F(WindowsFilesTest, NamesOutsideTheAnsiCodePageNameTheirFiles) {
  const std::string folder = dir / "\u03a9mega";
  ASSERT_TRUE(::CreateDirectoryW(os::WideFromUtf8(folder).c_str(), nullptr));
  const std::string image = testing::WriteBmp24(folder + "\\\u65e5\u672c-\u00e9.bmp", {{kRed, kBlue}});
  std::string reason;
  auto stream = FileStream::Open(image, &reason);
  ASSERT_TRUE(stream) << reason;
  EXPECT_GT(stream->Length(), 54u);

  doc.AddImageFile(image);
  const std::string out = folder + "\\r\u00e9sum\u00e9.txt";
  ASSERT_TRUE(doc.WriteReport(out));
  EXPECT_EQ(testing::ReadFile(out).rfind("Spotwise Report\r\nPer file:\r\n" + image + "\r\nRGB=255+0+0\t1\r\n", 0), 0u);
  EXPECT_EQ(testing::TempDir::NamesIn(folder), (std::vector<std::string>{"r\u00e9sum\u00e9.txt", "\u65e5\u672c-\u00e9.bmp"}));
}

// Folders, devices and the console are refused for reading and never
// replaced for writing.
TEST_F(WindowsFilesTest, FoldersAndDevicesAreNoImagesAndDevicesAreWrittenInPlace) {
  const struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{dir.path(), "is a folder"}, {"NUL", "not a regular file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_FALSE(FileStream::Open(c.path, &reason));
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_TRUE(doc.WriteReport("NUL"));
  EXPECT_FALSE(doc.WriteReport(dir.path()));
  EXPECT_EQ(services.messages.back(), "Cannot write the report " + dir.path() + ":\nIs a directory");
}

}  // namespace
}  // namespace spotwise
