#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/package_builder.h"
#include "package/package_file.h"
#include "package/scramble.h"

namespace orvo {
namespace {

std::vector<std::string> Lines(std::string content, std::size_t capacity) {
  auto file = PackageFile::FromString(std::move(content));
  std::vector<std::string> lines;
  std::string line;
  while (file->ReadLine(capacity, line)) lines.push_back(line);
  return lines;
}

TEST(PackageFileTest, TextModeLineRules) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t capacity;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"crlf reads as lf", "ab\r\ncd\r\n", 100, {"ab\n", "cd\n"}},
      {"lone cr stays", "a\rb\n", 100, {"a\rb\n"}},
      {"0x1A ends the file",
       "ab\ncd\x1a"
       "ef\n",
       100,
       {"ab\n", "cd"}},
      {"last line without end", "ab\ncd", 100, {"ab\n", "cd"}},
      {"buffer takes capacity - 1", "abcdef\n", 4, {"abc", "def", "\n"}},
      {"cr lf split by the buffer", "abc\r\n", 4, {"abc", "\n"}},
      {"empty file", "", 100, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.content, c.capacity), c.lines) << c.name;
  }
}

TEST(PackageFileTest, ReadPackageLineDropsTwoCharactersAndDescrambles) {
  std::string stored = ScramblePackageText("Offset: 800\n");
  auto file = PackageFile::FromString(stored);
  std::string text;
  ASSERT_TRUE(ReadPackageLine(*file, 500, text));
  EXPECT_EQ(text, "Offset: 800");
  EXPECT_FALSE(ReadPackageLine(*file, 500, text));

  auto short_file = PackageFile::FromString("\n");
  ASSERT_TRUE(ReadPackageLine(*short_file, 100, text));
  EXPECT_EQ(text, "");
}

TEST(ScrambleTest, KeyKeepsPrintableTextAwayFromLineControlBytes) {
  for (int c = 0x20; c <= 0x7E; ++c) {
    for (std::size_t position = 0; position < 8; ++position) {
      std::string line(position + 1, 'A');
      line[position] = static_cast<char>(c);
      ScrambleLine(line);
      auto byte = static_cast<unsigned char>(line[position]);
      EXPECT_NE(byte, 0x00);
      EXPECT_NE(byte, 0x0A);
      EXPECT_NE(byte, 0x0D);
      EXPECT_NE(byte, 0x1A);
    }
  }
}

TEST(ScrambleTest, DescrambleInvertsScrambleAndCutsAtAZeroByte) {
  std::string line = "BootLoader Protocol: 1310";
  std::string scrambled = line;
  ScrambleLine(scrambled);
  EXPECT_NE(scrambled, line);
  EXPECT_EQ(DescrambleLine(scrambled), line.size());
  EXPECT_EQ(scrambled, line);

  // The third byte equals its key byte, so it descrambles to 0 and ends the text.
  std::string cut = "abcdef";
  ScrambleLine(cut);
  cut[2] = static_cast<char>(PackageKey()[2]);
  EXPECT_EQ(DescrambleLine(cut), 2u);
  EXPECT_EQ(cut, "ab");
}

TEST(ScrambleTest, BuilderRoundTrip) {
  std::string plain = "line one\nline two\n:10000000FF\n";
  std::string stored = ScramblePackageText(plain);
  EXPECT_EQ(stored.find('\0'), std::string::npos);
  EXPECT_EQ(DescramblePackageText(stored), plain);
}

}  // namespace
}  // namespace orvo
