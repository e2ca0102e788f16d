/*
 * Drives the session's COM port through a simulated backend and checks what the unit received,
 * what the caller got back and how much virtual time passed. Connect() opens and configures the
 * port, after which a test can queue replies on the scripted unit. The unit sends one reply for
 * each CR it receives, so a reply has to be queued before its command is written. Faults are
 * switched on in the backend just before the step that should fail. Later tests reach the same
 * port through the link functions that take the dialog.
 */
#include <string>

#include "tests/links/sim_session_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kPort = "/dev/ttyS7";

// Views the text without copying it, so the text must outlive the call that uses the span. The
// terminating null of a literal is not counted: "go\r" gives 3 bytes.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The session's COM port on a simulated port with a scripted unit.
class SerialPortTest : public SimSessionTest {
 public:
  void SetUp() override {
    serial.AddPort(kPort, &unit);
    Init();
  }
  CSerialPort& port() { return dialog->m_links.m_serialPort; }
  // The order matters: each step works on the port that the step before it left open. A failed
  // ASSERT returns from this helper only, so the calling test still runs on.
  void Connect() {
    ASSERT_TRUE(port().OpenPort(kPort));
    ASSERT_TRUE(port().ConfigurePort());
    ASSERT_TRUE(port().SetPortTimeouts());
  }

  ScriptedModel unit;
};

TEST_F(SerialPortTest, ConfigureSets19200EightNoneOneWithoutFlowControlOrModemLines) {
  Connect();
  EXPECT_TRUE(port().m_bOpen);
  EXPECT_TRUE(port().m_bConfigured);
  SerialSettings settings = serial.SettingsOf(kPort);
  EXPECT_EQ(settings.baud, 19200u);
  EXPECT_EQ(settings.data_bits, 8);
  EXPECT_EQ(settings.parity, SerialParity::kNone);
  EXPECT_EQ(settings.stop_bits, SerialStopBits::kOne);
  EXPECT_EQ(settings.flow, SerialFlow::kNone);
  EXPECT_FALSE(settings.dtr);
  EXPECT_FALSE(settings.rts);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(SerialPortTest, PortThatIsMissingOrHeldDoesNotOpen) {
  EXPECT_FALSE(port().OpenPort("/dev/ttyS99"));
  EXPECT_FALSE(port().m_bOpen);
  serial.SetOpenElsewhere(kPort, true);
  EXPECT_FALSE(port().OpenPort(kPort));
}

// One failing set-up step and what must follow from it. When configure_ok is false the test does
// not call SetPortTimeouts(), so timeouts_ok has no effect in that row.
struct SetupFault {
  const char* name;
  sim::SimSerialBackend::Faults faults;
  bool configure_ok;
  bool timeouts_ok;
  const char* caption;  // null: no box
  const char* text;
  bool open_after;
};

class SerialPortFaultTest : public SerialPortTest,
                            public ::testing::WithParamInterface<SetupFault> {};

TEST_P(SerialPortFaultTest, FailingSetupStepShowsItsBoxAndClosesThePort) {
  const SetupFault& fault = GetParam();
  serial.SetFaults(kPort, fault.faults);
  ASSERT_TRUE(port().OpenPort(kPort));
  EXPECT_EQ(port().ConfigurePort(), fault.configure_ok);
  if (fault.configure_ok) {
    EXPECT_EQ(port().SetPortTimeouts(), fault.timeouts_ok);
  }
  if (fault.caption) {
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].caption, fault.caption);
    EXPECT_EQ(view.boxes[0].text, fault.text);
    EXPECT_EQ(view.boxes[0].icon, BoxIcon::kError);
  } else {
    EXPECT_TRUE(view.boxes.empty());
  }
  EXPECT_EQ(port().m_bOpen, fault.open_after);
  EXPECT_EQ(port().m_bConfigured, fault.open_after);
  EXPECT_EQ(serial.IsOpen(kPort), fault.open_after);
}

// Three of the faults show a box and close the port. A failure to read the timeouts is the
// exception: the call returns false, but there is no box and the port stays open and configured.
// Box texts are compared letter for letter, spelling included.
INSTANTIATE_TEST_SUITE_P(
    Setup, SerialPortFaultTest,
    ::testing::Values(
        SetupFault{
            "GetState", {.get_settings = true}, false, false, "Error", "GetCommState Error", false},
        SetupFault{
            "SetState", {.set_settings = true}, false, false, "Error", "SetCommState Error", false},
        SetupFault{"SetTimeouts",
                   {.set_timeouts = true},
                   true,
                   false,
                   "Com Port Error",
                   "StCommTimeouts function failed",
                   false},
        SetupFault{"GetTimeouts", {.get_timeouts = true}, true, false, nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<SetupFault>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(SerialPortTest, FlowControlModes) {
  Connect();
  ASSERT_TRUE(port().SetPortFlowControl(0x400, 0x11, 0x13));
  EXPECT_EQ(serial.SettingsOf(kPort).flow, SerialFlow::kXonXoff);
  EXPECT_EQ(serial.SettingsOf(kPort).xoff, 0x13);
  ASSERT_TRUE(port().SetPortFlowControl(0x100, 0, 0));
  EXPECT_EQ(serial.SettingsOf(kPort).flow, SerialFlow::kRtsCts);
  ASSERT_TRUE(port().SetPortFlowControl(0, 0, 0));
  EXPECT_EQ(serial.SettingsOf(kPort).flow, SerialFlow::kNone);
  // This step comes last because a failed settings write closes the port, which would make any
  // later mode change fail too.
  serial.SetFaults(kPort, {.set_settings = true});
  EXPECT_FALSE(port().SetPortFlowControl(0x400, 0x11, 0x13));
  EXPECT_FALSE(port().m_bOpen);
}

// One exchange. An empty `reply` means that no script is queued and the unit stays silent;
// end_code_len 1 sends CR after the command, 2 sends CR and LF.
struct TextCase {
  const char* name;
  std::uint8_t end_code_len;
  std::vector<std::string> reply;
  std::string expected_sent;
  std::string expected_reply;
  bool waits_whole_window;
};

class ComTextExchangeTest : public SerialPortTest,
                            public ::testing::WithParamInterface<TextCase> {};

TEST_P(ComTextExchangeTest, ReplyEndsByTheEndCode) {
  const TextCase& c = GetParam();
  Connect();
  if (!c.reply.empty()) unit.Reply(c.reply);
  BoundedBuffer<100> reply;
  Duration before = clock.Now();
  EXPECT_TRUE(port().ComTextExchange(":00C0", c.end_code_len, reply));
  EXPECT_EQ(unit.received, c.expected_sent);
  EXPECT_EQ(reply.view(), c.expected_reply);
  // Ending early or reading the whole 500 ms window after the 20 ms pause.
  EXPECT_EQ(clock.Now() - before > 520ms, c.waits_whole_window);
}

// With length 1, "OK\rmore" stops at the CR and "more" is not returned. With length 2 a CR is
// ordinary data, so "OK\r" runs out the whole window, while an LF ends the reply for either
// length. The unit already answers at the CR of a CR LF pair; the LF after it is only recorded.
// Silence still counts as a successful exchange with an empty reply.
INSTANTIATE_TEST_SUITE_P(
    EndCodes, ComTextExchangeTest,
    ::testing::Values(TextCase{"CrEndsWithCr", 1, {"OK\rmore"}, ":00C0\r", "OK\r", false},
                      TextCase{"LfAlwaysEnds", 1, {"OK\n"}, ":00C0\r", "OK\n", false},
                      TextCase{"CrLfReadsPastCr", 2, {"OK\r"}, ":00C0\r\n", "OK\r", true},
                      TextCase{"CrLfEndsAtLf", 2, {"OK", "\r\n"}, ":00C0\r\n", "OK\r\n", false},
                      TextCase{"SilentUnit", 1, {}, ":00C0\r", "", true}),
    [](const ::testing::TestParamInfo<TextCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The unit sends 121 bytes, so the CR lies beyond the 100 that the buffer can hold. The exchange
// must still succeed, with the surplus dropped.
TEST_F(SerialPortTest, ComTextExchangeKeepsTheFirst100ReplyBytes) {
  Connect();
  unit.Reply({std::string(120, 'r') + "\r"});
  BoundedBuffer<100> reply;
  EXPECT_TRUE(port().ComTextExchange("X", 1, reply));
  EXPECT_EQ(reply.view(), std::string(100, 'r'));
}

TEST_F(SerialPortTest, CommandThatCannotBeSentWithin200MsIsTriedFiveTimes) {
  Connect();
  // Has to follow Connect(), which leaves flow control off; without XON/XOFF the unit's 0x13 would
  // not hold back the sender.
  ASSERT_TRUE(port().SetPortFlowControl(0x400, 0x11, 0x13));
  unit.OnFirstByte("\x13");  // XOFF: every later byte waits out its write time
  BoundedBuffer<100> reply;
  Duration before = clock.Now();
  EXPECT_FALSE(port().ComTextExchange(":01W12", 1, reply));
  EXPECT_EQ(reply.size(), 0u);
  // The XOFF comes back while the second byte is on the wire; nothing more
  // gets out, in any attempt.
  EXPECT_EQ(unit.received, ":0");
  EXPECT_GE(clock.Now() - before, 5 * 200ms);
}

TEST_F(SerialPortTest, ComTextExchangeFailsWhenEveryWriteFails) {
  Connect();
  serial.SetFaults(kPort, {.write = true});
  BoundedBuffer<100> reply;
  EXPECT_FALSE(port().ComTextExchange("X", 1, reply));
}

// Running into the time limit is a success as long as something came: 3 bytes are enough although
// the buffer has room for 255. With a limit of 0 and nothing left to read, the call fails and sets
// the count back to 0.
TEST_F(SerialPortTest, ReadPortStopsAfterTheTimeLimitWithWhatCame) {
  Connect();
  unit.Reply({"abc"});
  std::size_t written = 0;
  ASSERT_TRUE(port().WritePort(Bytes("go\r"), written));
  EXPECT_EQ(written, 3u);
  std::array<std::uint8_t, 255> buffer{};
  std::size_t count = 0;
  EXPECT_TRUE(port().ReadPort(buffer, 100, count));
  EXPECT_EQ(count, 3u);
  EXPECT_FALSE(port().ReadPort(buffer, 0, count));
  EXPECT_EQ(count, 0u);
}

TEST_F(SerialPortTest, ReadLinkLineOnTheComPortEndsAtCrOnlyInTheDisplayStates) {
  struct Case {
    std::uint16_t state;
    std::string expected;
  };
  for (const Case& c : {Case{17, "A\r"}, Case{19, "A\r"}, Case{3, "A\rB\n"}}) {
    SCOPED_TRACE(c.state);
    Connect();
    // Lets bytes still on their way arrive before the purge. A line that ended at the CR leaves
    // "B\n" behind, which would otherwise start the next round's line.
    clock.AdvanceTo(clock.Now() + 100ms);
    PurgeLinkInput(*dialog, kLinkComPort);  // what the last round left
    dialog->m_nState = c.state;
    unit.Reply({"A\rB\n"});
    ASSERT_TRUE(WriteLinkBytes(*dialog, kLinkComPort, Bytes("go\r")));
    BoundedBuffer<128> line;
    EXPECT_TRUE(ReadLinkLine(*dialog, kLinkComPort, line, 200));
    EXPECT_EQ(line.view(), c.expected);
    port().ClosePort();
    unit.received.clear();
  }
}

// The reply holds neither CR nor LF, so only the size limit can end the line early: one byte less
// than the buffer's capacity of 128.
TEST_F(SerialPortTest, ReadLinkLineOnTheComPortStopsAt127Bytes) {
  Connect();
  unit.Reply({std::string(200, 'z')});
  ASSERT_TRUE(WriteLinkBytes(*dialog, kLinkComPort, Bytes("go\r")));
  BoundedBuffer<128> line;
  EXPECT_TRUE(ReadLinkLine(*dialog, kLinkComPort, line, 2000));
  EXPECT_EQ(line.view(), std::string(127, 'z'));
}

TEST_F(SerialPortTest, PurgeLinkInputEmptiesTheComPortReceiveBuffer) {
  Connect();
  unit.Reply({"stale"});
  ASSERT_TRUE(WriteLinkBytes(*dialog, kLinkComPort, Bytes("go\r")));
  // "stale" sets out 5 ms after the CR. It must have arrived before the purge, or it would turn up
  // in the read below and fail the test.
  clock.AdvanceTo(clock.Now() + 100ms);
  PurgeLinkInput(*dialog, kLinkComPort);
  BoundedBuffer<128> line;
  EXPECT_FALSE(ReadLinkLine(*dialog, kLinkComPort, line, 50));
}

TEST_F(SerialPortTest, CancelClosesAConfiguredPort) {
  Connect();
  dialog->OnBnClickedCancel();
  EXPECT_FALSE(port().m_bConfigured);
  EXPECT_FALSE(port().m_bOpen);
  EXPECT_FALSE(serial.IsOpen(kPort));
  EXPECT_FALSE(WriteLinkBytes(*dialog, kLinkComPort, Bytes("x")));
}

// Uses its own port object, attached to a null backend, instead of the session's. The calls must
// report failure rather than reach for the backend.
TEST_F(SerialPortTest, PortWithoutBackendNeverOpens) {
  CSerialPort detached;
  detached.Attach(nullptr, &clock, nullptr);
  EXPECT_FALSE(detached.OpenPort(kPort));
  EXPECT_FALSE(detached.ConfigurePort());
  BoundedBuffer<100> reply;
  EXPECT_FALSE(detached.ComTextExchange("X", 1, reply));
}

}  // namespace
}  // namespace orvo::test
