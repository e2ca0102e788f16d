// What reaches the terminal: text from a package or a unit never carries a
// control character there, in plain or in JSON output; the progress bar's
// redraws are the texts a stalled reader may lose, its erasure is not.
#include "cli/cli_view.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/json.h"
#include "tests/cli/recording_console.h"

namespace orvo {
namespace {

using test::RecordingConsole;

constexpr const char* kLog =
    "Processor Found: PIC\x1b]0;owned\x07 Revision: 3\r\n"
    "Erasing...\tDone!\r\n";

TEST(CliViewTest, PlainOutputShowsControlsEscapedAndKeepsLineEnds) {
  RecordingConsole console;
  CliView view(console, false, false, "orvo-update");
  view.ShowLog("Connecting\r\n");
  view.ShowLog(std::string("Connecting\r\n") + kLog);
  view.ShowMessageBox({"Unit \x1b[2J",
                       "Processor \x9b"
                       "1m\r\nmismatch",
                       BoxIcon::kError, BoxButtons::kOk});
  EXPECT_EQ(console.out,
            "Connecting\n"
            "Processor Found: PIC\\x1b]0;owned\\x07 Revision: 3\n"
            "Erasing...\tDone!\n");
  EXPECT_EQ(console.err, "Unit \\x1b[2J: Processor \\x9b1m\r\nmismatch\n");
}

TEST(CliViewTest, JsonOutputEscapesAsJsonDoesAndStaysUtf8) {
  RecordingConsole console;
  CliView view(console, true, false, "orvo-update");
  view.ShowLog(kLog);
  view.SetAddressLabel(
      "Processing Address: \x9b"
      "0800");
  EXPECT_EQ(console.out,
            "{\"event\":\"log\",\"text\":\"Processor Found: PIC\\u001b]0;owned\\u0007 "
            "Revision: 3\\r\\nErasing...\\tDone!\\r\\n\"}\n"
            "{\"event\":\"label\",\"text\":\"Processing Address: \\\\x9b0800\"}\n");
  EXPECT_EQ(console.err, "");
}

// The bar on stderr: each redraw may be lost to a stalled reader, since the
// next one replaces it; the erasure before a log line or a box is kept, so
// that a line never lands behind a half-drawn bar.
TEST(CliViewTest, BarRedrawsAreProgressAndItsErasureIsText) {
  RecordingConsole console;
  CliView view(console, false, true, "orvo-update");
  view.SetProgressRange(0, 100);
  view.SetProgressPos(40);
  view.SetAddressLabel("Processing Address: 0800");
  view.ShowLog("Erasing...\r\n");
  view.ShowMessageBox({"Unit", "Done", BoxIcon::kInformation, BoxButtons::kOk});
  view.ReportOutcome(Outcome::kSucceeded, "");

  const std::string bar40 = "\r[############..................]  40%  ";
  using S = ConsoleStream;
  using K = ConsoleKind;
  const std::vector<RecordingConsole::Text> expected = {
      {S::kErr, K::kProgress, bar40 + "Processing Address: 0000\x1b[K"},
      {S::kErr, K::kProgress, bar40 + "Processing Address: 0800\x1b[K"},
      {S::kErr, K::kText, "\r\x1b[K"},
      {S::kOut, K::kText, "Erasing...\n"},
      {S::kErr, K::kProgress, bar40 + "Processing Address: 0800\x1b[K"},
      {S::kErr, K::kText, "\r\x1b[K"},
      {S::kErr, K::kText, "Unit: Done\n"},
      {S::kErr, K::kProgress, bar40 + "Processing Address: 0800\x1b[K"},
      {S::kErr, K::kText, "\r\x1b[K"},
  };
  ASSERT_EQ(console.texts.size(), expected.size()) << console.err;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(console.texts[i].stream, expected[i].stream);
    EXPECT_EQ(console.texts[i].kind, expected[i].kind);
    EXPECT_EQ(console.texts[i].text, expected[i].text);
  }
}

TEST(CliViewTest, JsonProgressAndLabelEventsAreProgress) {
  RecordingConsole console;
  CliView view(console, true, true, "orvo-update");
  view.SetProgressPos(7);
  view.SetAddressLabel("Processing Address: 0800");
  view.ShowLog("Erasing...\r\n");
  ASSERT_EQ(console.texts.size(), 3u);
  EXPECT_EQ(console.texts[0].text, "{\"event\":\"progress\",\"value\":7}\n");
  EXPECT_EQ(console.texts[0].kind, ConsoleKind::kProgress);
  EXPECT_EQ(console.texts[1].kind, ConsoleKind::kProgress);
  EXPECT_EQ(console.texts[2].kind, ConsoleKind::kText);
  EXPECT_EQ(console.err, "");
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
