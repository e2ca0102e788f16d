#include "serial_engine/app_command.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvo {
namespace {

TEST(AppCommandTest, PatchExamples) {
  struct Case {
    const char* name;
    std::string text;
    PatchMode mode;
    AppAddress address;
    std::string expected;
  };
  const Case cases[] = {
      {"readdress 01 fixes checksum", ":0105FF", PatchMode::kReaddress, {'0', '1'}, ":01053A"},
      {"readdress 0A", ":0105FF", PatchMode::kReaddress, {'0', 'A'}, ":0A052A"},
      {"prefix 01", "W12", PatchMode::kPrefix, {'0', '1'}, ":01W12E5"},
      {"prefix empty text", "", PatchMode::kPrefix, {'0', '1'}, ":019F"},
      {"readdress five characters: address only",
       ":00AB",
       PatchMode::kReaddress,
       {'0', '2'},
       ":029E"},
      {"readdress four characters unchanged", ":0AB", PatchMode::kReaddress, {'0', '2'}, ":0AB"},
      {"readdress empty unchanged", "", PatchMode::kReaddress, {'0', '2'}, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    PatchAppCommand(text, c.mode, c.address);
    EXPECT_EQ(text, c.expected) << c.name;
    FixedText<kNvmLineCapacity> fixed(c.text);
    PatchAppCommand(fixed, c.mode, c.address);
    EXPECT_EQ(fixed.view(), c.expected) << c.name;
  }
}

TEST(AppCommandTest, ChecksumIsTwoUppercaseHexDigits) {
  EXPECT_EQ(AppChecksum("0105"), (std::array<char, 2>{'3', 'A'}));
  EXPECT_EQ(AppChecksum(""), (std::array<char, 2>{'0', '0'}));
  EXPECT_EQ(AppChecksum("\x01"), (std::array<char, 2>{'F', 'F'}));
}

TEST(AppCommandTest, ReaddressedTemplateKeepsItsLengthInTheHeaderField) {
  FixedText<20> enable(":01ENPWD=1234XX");
  PatchAppCommand(enable, PatchMode::kReaddress, {'1', '7'});
  EXPECT_EQ(enable.size(), 15u);
  EXPECT_TRUE(enable.starts_with(":17ENPWD=1234"));
  const auto check = AppChecksum("17ENPWD=1234");
  EXPECT_EQ(enable[13], check[0]);
  EXPECT_EQ(enable[14], check[1]);
}

TEST(AppCommandTest, PrefixIntoAFullFieldKeepsItsStart) {
  FixedText<20> text("ABCDEFGHIJKLMNOPQRS");  // 19 characters, the field's limit
  PatchAppCommand(text, PatchMode::kPrefix, {'0', '1'});
  EXPECT_EQ(text.view(), ":01ABCDEFGHIJKLMNOP");
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(IsReplyAcceptedTest, Rules) {
  const FixedText<20> error("ERR");
  struct Case {
    const char* name;
    bool exchanged;
    std::string reply;
    bool accepted;
  };
  const Case cases[] = {
      {"long reply, 8th differs", true, ":01ACK=Y3A\r", true},
      {"long reply, 8th is the refusal mark", true, ":01ACK=E3A\r", false},
      {"exactly 8 characters", true, ":01OK=Y\r", true},
      {"8 characters refused", true, ":01OK=EE", false},
      {"7 characters never", true, ":01OK1\r", false},
      {"6 characters never", true, ":01OK\r", false},
      {"5 characters, first differs", true, "OK12\r", true},
      {"5 characters, first is the mark", true, "ERR1\r", false},
      {"one character", true, "\r", true},
      {"empty reply", true, "", false},
      {"exchange failed", false, ":01ACK=Y3A\r", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsReplyAccepted(c.exchanged, Bytes(c.reply), error), c.accepted) << c.name;
  }
}

TEST(IsReplyAcceptedTest, EmptyErrorReplyComparesWithNul) {
  const FixedText<20> none;
  EXPECT_TRUE(IsReplyAccepted(true, Bytes("OK\r"), none));
  EXPECT_FALSE(IsReplyAccepted(true, Bytes(std::string_view("\0K\r", 3)), none));
}

}  // namespace
}  // namespace orvo
