#include "runlog/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256Test, MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : vectors) {
    EXPECT_EQ(Sha256Hex(Bytes(text)), digest) << text.size() << " bytes";
  }
}

TEST(Sha256Test, HashesFilesInPiecesAsAWhole) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 10000; ++i) text += static_cast<char>(i * 31);  // spans several reads
  std::ofstream(dir.path() / "f", std::ios::binary) << text;
  EXPECT_EQ(Sha256OfFile(dir.path() / "f"), Sha256Hex(Bytes(text)));
  EXPECT_EQ(Sha256OfFile(dir.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace orvo::test
