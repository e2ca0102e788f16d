#include <string>

#include "tests/links/sim_session_fixture.h"

namespace orvo::test {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One converter in slot 0 with a scripted unit behind it.
class FtdiLinkTest : public SimSessionTest {
 public:
  void SetUp() override {
    PlugConverter("A1", &unit);
    Init();
    Tick();
    ASSERT_TRUE(SlotReady(0));
    dialog->m_header.m_szErrorReply.assign("ERR");
  }
  bool Exchange(std::string_view command, BoundedBuffer<100>& reply) {
    return FtdiTextExchange(*dialog, Bytes(command), 0, reply);
  }

  ScriptedModel unit;
};

TEST_F(FtdiLinkTest, ReplyInSeveralPiecesIsAssembledUpToItsCr) {
  unit.Reply({":00", "0105", "OK\r"}, 20ms);
  BoundedBuffer<100> reply;
  EXPECT_TRUE(Exchange(":00C0\r", reply));
  EXPECT_EQ(reply.view(), ":000105OK\r");
  EXPECT_EQ(unit.received, ":00C0\r");
}

TEST_F(FtdiLinkTest, BytesAfterTheCrAreNotPartOfTheReply) {
  unit.Reply({"OK\rtrailing"});
  BoundedBuffer<100> reply;
  EXPECT_TRUE(Exchange("X\r", reply));
  EXPECT_EQ(reply.view(), "OK\r");
}

TEST_F(FtdiLinkTest, ReplyBeginningWithTheErrorReplyFails) {
  unit.Reply({"ERR", "OR 5\r"});
  BoundedBuffer<100> reply;
  EXPECT_FALSE(Exchange(":01PWD=1234\r", reply));
  EXPECT_EQ(reply.view(), "ERROR 5\r");
}

TEST_F(FtdiLinkTest, EmptyErrorReplyMakesEveryReplyFail) {
  dialog->m_header.m_szErrorReply.assign("");
  unit.Reply({"OK\r"});
  BoundedBuffer<100> reply;
  EXPECT_FALSE(Exchange("X\r", reply));
  EXPECT_EQ(reply.view(), "OK\r");
}

TEST_F(FtdiLinkTest, SilentUnitTimesOutAfterThePauseAndThePollBudget) {
  BoundedBuffer<100> reply;
  Duration before = clock.Now();
  EXPECT_FALSE(Exchange("X\r", reply));
  EXPECT_EQ(reply.size(), 0u);
  EXPECT_EQ(clock.Now() - before, 40ms + D2xxDriver::kStatusQueryCost * 29'999);
}

TEST_F(FtdiLinkTest, ReplyWithoutCrTimesOutKeepingWhatCame) {
  unit.Reply({"partial"});
  BoundedBuffer<100> reply;
  EXPECT_FALSE(Exchange("X\r", reply));
  EXPECT_EQ(reply.view(), "partial");
}

TEST_F(FtdiLinkTest, ReplyLongerThanTheBufferIsCutButReadToItsCr) {
  unit.Reply({std::string(150, 'a') + "\r"});
  unit.Reply({"next\r"});
  BoundedBuffer<100> reply;
  EXPECT_TRUE(Exchange("X\r", reply));
  EXPECT_EQ(reply.view(), std::string(100, 'a'));
  EXPECT_TRUE(Exchange("Y\r", reply));
  EXPECT_EQ(reply.view(), "next\r");
}

TEST_F(FtdiLinkTest, ExchangeOnAnEmptySlotFails) {
  BoundedBuffer<100> reply;
  EXPECT_FALSE(FtdiTextExchange(*dialog, Bytes("X\r"), 5, reply));
  EXPECT_FALSE(FtdiTextExchange(*dialog, Bytes("X\r"), kLinkComPort, reply));
}

TEST_F(FtdiLinkTest, ReadLinkLineSkipsLfAndEndsAtCr) {
  unit.Reply({"AB\n", "CD\rEF"});
  ASSERT_TRUE(WriteLinkBytes(*dialog, 0, Bytes("go\r")));
  BoundedBuffer<128> line;
  EXPECT_TRUE(ReadLinkLine(*dialog, 0, line, 1000));
  EXPECT_EQ(line.view(), "ABCD");
}

TEST_F(FtdiLinkTest, ReadLinkLineKeepsAtMost128Characters) {
  unit.Reply({std::string(200, 'x') + "\r"});
  ASSERT_TRUE(WriteLinkBytes(*dialog, 0, Bytes("go\r")));
  BoundedBuffer<128> line;
  EXPECT_TRUE(ReadLinkLine(*dialog, 0, line, 2000));
  EXPECT_EQ(line.view(), std::string(128, 'x'));
}

TEST_F(FtdiLinkTest, ReadLinkLineEndsAtTheTimeOutWithWhatCame) {
  unit.Reply({"no end"});
  ASSERT_TRUE(WriteLinkBytes(*dialog, 0, Bytes("go\r")));
  BoundedBuffer<128> line;
  Duration before = clock.Now();
  EXPECT_TRUE(ReadLinkLine(*dialog, 0, line, 300));
  EXPECT_EQ(line.view(), "no end");
  EXPECT_GE(clock.Now() - before, 300ms);

  line.append("old");
  EXPECT_FALSE(ReadLinkLine(*dialog, 0, line, 100));
  EXPECT_TRUE(line.empty());
}

TEST_F(FtdiLinkTest, PurgeLinkInputDropsWhatHasArrived) {
  unit.Reply({"stale\r"});
  ASSERT_TRUE(WriteLinkBytes(*dialog, 0, Bytes("go\r")));
  clock.AdvanceTo(clock.Now() + 100ms);
  PurgeLinkInput(*dialog, 0);
  BoundedBuffer<128> line;
  EXPECT_FALSE(ReadLinkLine(*dialog, 0, line, 100));
}

TEST_F(FtdiLinkTest, WriteLinkBytesNeedsAnOpenConverter) {
  EXPECT_TRUE(WriteLinkBytes(*dialog, 0, Bytes("abc")));
  clock.AdvanceTo(clock.Now() + 10ms);
  EXPECT_EQ(unit.received, "abc");
  EXPECT_FALSE(WriteLinkBytes(*dialog, 1, Bytes("abc")));
  EXPECT_FALSE(WriteLinkBytes(*dialog, kLinkComPort, Bytes("abc")));  // COM port not configured
  EXPECT_FALSE(WriteLinkBytes(*dialog, kLinkNone, Bytes("abc")));
}

}  // namespace
}  // namespace orvo::test
