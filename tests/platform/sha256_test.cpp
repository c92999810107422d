// The section hash of the manifest against the standard's test vectors, and
// fed in pieces of every size.

#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace spotwise {
namespace {

TEST(Sha256Test, TheStandardsVectors) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the length just fits, just does not, a whole block.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  // With the processor's SHA instructions (where it has them) and without.
  for (const bool instructions : {true, false}) {
    Sha256::AllowProcessorInstructions(instructions);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.input.size());
      SCOPED_TRACE(Sha256::UsesProcessorInstructions() ? "SHA instructions" : "portable");
      EXPECT_EQ(Sha256::HexOf(c.input), c.digest);
    }
  }
  Sha256::AllowProcessorInstructions(true);
}

// Many blocks in one piece take the instructions' loop; each length from
// 0 to 300 crosses the block and padding edges in both ways.
TEST(Sha256Test, TheProcessorsInstructionsHashAsThePortableCode) {
  if (!Sha256::UsesProcessorInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>(i * 131 + i / 7);
  for (std::size_t length = 0; length <= text.size(); length += length < 300 ? 1 : 997) {
    SCOPED_TRACE(length);
    const std::string_view piece = std::string_view(text).substr(0, length);
    Sha256::AllowProcessorInstructions(false);
    const std::string portable = Sha256::HexOf(piece);
    Sha256::AllowProcessorInstructions(true);
    EXPECT_EQ(Sha256::HexOf(piece), portable);
  }
}

TEST(Sha256Test, PiecesGiveTheWholesDigestAndFinishStartsAgain) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  const std::string whole = Sha256::HexOf(text);
  for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    SCOPED_TRACE(piece);
    Sha256 hash;
    for (std::size_t at = 0; at < text.size(); at += piece) hash.Update(std::string_view(text).substr(at, piece));
    EXPECT_EQ(hash.FinishHex(), whole);
    hash.Update("abc");
    EXPECT_EQ(hash.FinishHex(), Sha256::HexOf("abc"));
  }
}

}  // namespace
}  // namespace spotwise
