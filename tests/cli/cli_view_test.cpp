// What reaches the terminal: text from a package or a unit never carries a
// control character there, in plain or in JSON output.
#include "cli/cli_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/json.h"

namespace orvo {
namespace {

class CliViewTest : public ::testing::Test {
 protected:
  CliViewTest() : out_(std::tmpfile()), err_(std::tmpfile()) {}
  ~CliViewTest() override {
    if (out_) std::fclose(out_);
    if (err_) std::fclose(err_);
  }

  static std::string Read(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
  }

  std::FILE* out_;
  std::FILE* err_;
};

constexpr const char* kLog =
    "Processor Found: PIC\x1b]0;owned\x07 Revision: 3\r\n"
    "Erasing...\tDone!\r\n";

TEST_F(CliViewTest, PlainOutputShowsControlsEscapedAndKeepsLineEnds) {
  ASSERT_TRUE(out_ && err_);
  CliView view(out_, err_, false, false, "orvo-update");
  view.ShowLog("Connecting\r\n");
  view.ShowLog(std::string("Connecting\r\n") + kLog);
  view.ShowMessageBox({"Unit \x1b[2J",
                       "Processor \x9b"
                       "1m\r\nmismatch",
                       BoxIcon::kError, BoxButtons::kOk});
  EXPECT_EQ(Read(out_),
            "Connecting\n"
            "Processor Found: PIC\\x1b]0;owned\\x07 Revision: 3\n"
            "Erasing...\tDone!\n");
  EXPECT_EQ(Read(err_), "Unit \\x1b[2J: Processor \\x9b1m\r\nmismatch\n");
}

TEST_F(CliViewTest, JsonOutputEscapesAsJsonDoesAndStaysUtf8) {
  ASSERT_TRUE(out_ && err_);
  CliView view(out_, err_, true, false, "orvo-update");
  view.ShowLog(kLog);
  view.SetAddressLabel(
      "Processing Address: \x9b"
      "0800");
  EXPECT_EQ(Read(out_),
            "{\"event\":\"log\",\"text\":\"Processor Found: PIC\\u001b]0;owned\\u0007 "
            "Revision: 3\\r\\nErasing...\\tDone!\\r\\n\"}\n"
            "{\"event\":\"label\",\"text\":\"Processing Address: \\\\x9b0800\"}\n");
  EXPECT_EQ(Read(err_), "");
}

TEST(JsonStringTest, EscapesQuotesControlsAndNonUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"\x1b\x7f", "\"\\u001b\\u007f\""},
      {"\xc2\x9b", "\"\\u009b\""},
      {"Gr\xc3\xbc\xc3\x9f", "\"Gr\xc3\xbc\xc3\x9f\""},
      {"\xff", "\"\\\\xff\""},
      {std::string("\0", 1), "\"\\u0000\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(JsonString(text), expected) << expected;
}

}  // namespace
}  // namespace orvo
