// The real backends over a pseudo-terminal, on the real clock. Waits are
// short and bounded; nothing here asserts how long anything took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "app/headless_view.h"
#include "app/orvo_firmware_updater_dlg.h"
#include "links/posix/converter_list.h"
#include "links/posix/posix_serial.h"
#include "links/posix/tty_d2xx.h"
#include "tests/links/pty_peer.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ConverterListTest, ParsesNamedConvertersAndSkipsMalformedOnes) {
  auto list = posix::ParseConverterList(
      "/dev/pts/3=ABC123:0403:6001,nopath,=S:0403:6001,/dev/x=S:zz:6001,/dev/y=S:0403,"
      "/dev/ttyUSB1=ser:ial:1234:b89c");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "/dev/pts/3");
  EXPECT_EQ(list[0].serial, "ABC123");
  EXPECT_EQ(list[0].vendor_id, 0x0403);
  EXPECT_EQ(list[0].product_id, 0x6001);
  EXPECT_EQ(list[1].path, "/dev/ttyUSB1");
  EXPECT_EQ(list[1].serial, "ser:ial");
  EXPECT_EQ(list[1].vendor_id, 0x1234);
  EXPECT_EQ(list[1].product_id, 0xB89C);
  EXPECT_TRUE(posix::ParseConverterList("").empty());
}

// One pseudo-terminal named as a converter in ORVO_FTDI_DEVICES.
class PtyConverterTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string named = pty.slave_path() + "=PTY1:0403:6001";
    setenv(posix::kConverterListVariable, named.c_str(), 1);
  }
  void TearDown() override { unsetenv(posix::kConverterListVariable); }

  FT_HANDLE OpenConfigured() {
    FT_HANDLE handle = 0;
    EXPECT_EQ(d2xx.FT_OpenEx("PTY1", handle), kFtOk);
    EXPECT_EQ(d2xx.FT_SetBaudRate(handle, 19200), kFtOk);
    EXPECT_EQ(d2xx.FT_SetDataCharacteristics(handle, 8, 0, 0), kFtOk);
    EXPECT_EQ(d2xx.FT_SetTimeouts(handle, 1, 250), kFtOk);
    return handle;
  }

  PtyPair pty;
  StopSignal stop;
  posix::TtyD2xxDriver d2xx{stop};
};

TEST_F(PtyConverterTest, NamedConverterIsListedOpenedOnceAndReportsItsIds) {
  std::uint32_t count = 0;
  ASSERT_EQ(d2xx.FT_ListDevices(count), kFtOk);
  ASSERT_EQ(count, 1u);
  std::array<char, 64> serial{};
  ASSERT_EQ(d2xx.FT_ListDevices(0, serial), kFtOk);
  EXPECT_STREQ(serial.data(), "PTY1");
  EXPECT_NE(d2xx.FT_ListDevices(1, serial), kFtOk);

  FT_HANDLE handle = 0;
  ASSERT_EQ(d2xx.FT_OpenEx("PTY1", handle), kFtOk);
  CFTDIDevice device;
  ASSERT_EQ(d2xx.FT_EE_Read(handle, device.m_programData), kFtOk);
  EXPECT_EQ(device.m_programData.VendorId, 0x0403);
  EXPECT_EQ(device.m_programData.ProductId, 0x6001);
  EXPECT_STREQ(device.m_szSerial.data(), "PTY1");

  FT_HANDLE second = 0;
  EXPECT_NE(d2xx.FT_OpenEx("PTY1", second), kFtOk);
  EXPECT_NE(d2xx.FT_OpenEx("OTHER", second), kFtOk);
  EXPECT_EQ(d2xx.FT_Close(handle), kFtOk);
  EXPECT_EQ(d2xx.FT_OpenEx("PTY1", second), kFtOk);
}

TEST_F(PtyConverterTest, BytesGoBothWaysAndTheReceiveCountShowsThem) {
  FT_HANDLE handle = OpenConfigured();
  std::uint32_t written = 0;
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("ping\r"), written), kFtOk);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(pty.ReadUntil('\r', std::chrono::milliseconds(2000)), "ping\r");
  pty.Write("pong");
  std::uint32_t waiting = 0;
  ASSERT_EQ(d2xx.WaitForReceive(handle, 60'000, waiting), kFtOk);
  ASSERT_GT(waiting, 0u);
  std::array<std::uint8_t, 256> buffer{};
  std::uint32_t got = 0, total = 0;
  while (total < 4 && d2xx.WaitForReceive(handle, 60'000, waiting) == kFtOk && waiting > 0) {
    ASSERT_EQ(d2xx.FT_Read(handle, std::span(buffer).subspan(total), got), kFtOk);
    total += got;
  }
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + total), "pong");
}

TEST_F(PtyConverterTest, XoffHoldsWritesOnlyUntilTheWriteTimeOut) {
  FT_HANDLE handle = OpenConfigured();
  ASSERT_EQ(d2xx.FT_SetFlowControl(handle, kFtFlowXonXoff, 0x11, 0x13), kFtOk);
  // XOFF, then a marker: once the marker is readable the XOFF has been taken.
  pty.Write("\x13m");
  std::uint32_t waiting = 0;
  ASSERT_EQ(d2xx.WaitForReceive(handle, 60'000, waiting), kFtOk);
  ASSERT_EQ(waiting, 1u);  // the XOFF is flow control, not data
  std::uint32_t written = 0;
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("held"), written), kFtOk);
  EXPECT_EQ(written, 0u);
  // After the XON the same write goes out (it waits for the XON to be taken).
  pty.Write("\x11");
  ASSERT_EQ(d2xx.FT_SetTimeouts(handle, 1, 2000), kFtOk);
  ASSERT_EQ(d2xx.FT_Write(handle, Bytes("held"), written), kFtOk);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(pty.ReadUntil('d', std::chrono::milliseconds(2000)), "held");
}

TEST_F(PtyConverterTest, ConverterThatGoesAwayReportsItself) {
  FT_HANDLE handle = OpenConfigured();
  pty.CloseMaster();
  std::uint32_t rx = 0, tx = 0, event = 0;
  ASSERT_EQ(d2xx.FT_GetStatus(handle, rx, tx, event), kFtOk);
  EXPECT_EQ(event, kFtEventDeviceGone);
  std::uint32_t waiting = 0;
  EXPECT_NE(d2xx.WaitForReceive(handle, 60'000, waiting), kFtOk);
}

TEST_F(PtyConverterTest, StopRequestEndsALongWaitAndLaterWaitsStillWork) {
  FT_HANDLE handle = OpenConfigured();
  std::thread canceller([this] { stop.RequestStop(); });
  std::uint32_t waiting = 0;
  // About 35 s of polls: only the stop request can end this wait.
  EXPECT_EQ(d2xx.WaitForReceive(handle, 1'000'000, waiting), kFtStopped);
  canceller.join();
  stop.Reset();
  pty.Write("x");
  ASSERT_EQ(d2xx.WaitForReceive(handle, 60'000, waiting), kFtOk);
  EXPECT_EQ(waiting, 1u);
}

// The session with the real converter backend and the real clock.
class PtySessionTest : public PtyConverterTest {
 public:
  void SetUp() override {
    PtyConverterTest::SetUp();
    platform.set_d2xx(&d2xx);
    dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
    dialog->OnInitDialog();
    dialog->OnTimer(kStepTimerId);  // the monitor opens the converter
    ASSERT_TRUE(dialog->m_links.m_apDevices[0] && dialog->m_links.m_apDevices[0]->m_bReady);
    dialog->m_header.m_szErrorReply.assign("ERR");
  }
  bool Exchange(std::string_view command, BoundedBuffer<100>& reply) {
    return FtdiTextExchange(*dialog, Bytes(command), 0, reply);
  }

  RealClock clock{stop};
  EngineLoop loop{clock, stop};
  TempDir dir;
  BasicPlatform platform{clock, stop, dir.path(), "orvo-test"};
  HeadlessView view;
  std::unique_ptr<COrvoFirmwareUpdaterDlg> dialog;
};

TEST_F(PtySessionTest, ReplyInSeveralPiecesIsAssembledUpToItsCr) {
  PtyUnit unit(pty, {":00", "0105", "OK\rjunk"});
  BoundedBuffer<100> reply;
  EXPECT_TRUE(Exchange(":00C0\r", reply));
  EXPECT_EQ(reply.view(), ":000105OK\r");
  EXPECT_EQ(unit.Command(), ":00C0\r");
}

TEST_F(PtySessionTest, ReplyBeginningWithTheErrorReplyFails) {
  PtyUnit unit(pty, {"ERR 3\r"});
  BoundedBuffer<100> reply;
  EXPECT_FALSE(Exchange(":01PWD=1234\r", reply));
  EXPECT_EQ(reply.view(), "ERR 3\r");
}

TEST_F(PtySessionTest, SilentUnitTimesOut) {
  BoundedBuffer<100> reply;
  EXPECT_FALSE(Exchange(":00C0\r", reply));
  EXPECT_EQ(reply.size(), 0u);
}

TEST_F(PtySessionTest, StartArmsTheUpdateOnTheConverter) {
  dialog->OnTimer(kStepTimerId);
  ASSERT_EQ(dialog->m_links.m_nSeenDeviceCount, 1);
  WritePackage(dir.path(), AcceptedPlain({}));
  view.boxes.clear();
  dialog->OnBnClickedStart();
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
  EXPECT_TRUE(dialog->m_bStepping);
  EXPECT_EQ(dialog->m_nLinkIndex, 0);
}

// The COM port link on the POSIX backend: a pseudo-terminal has no modem
// lines, and the port must work all the same.
class PtyComPortTest : public ::testing::Test {
 public:
  void SetUp() override {
    port.Attach(&backend, &clock, [this](std::string_view caption, std::string_view text) {
      boxes.push_back(std::string(caption) + ": " + std::string(text));
    });
    ASSERT_TRUE(port.OpenPort(pty.slave_path()));
    ASSERT_TRUE(port.ConfigurePort());
    ASSERT_TRUE(port.SetPortTimeouts());
  }

  PtyPair pty;
  StopSignal stop;
  RealClock clock{stop};
  posix::PosixSerialBackend backend{stop};
  CSerialPort port;
  std::vector<std::string> boxes;
};

TEST_F(PtyComPortTest, SetUpSucceedsWithoutModemLinesAndTheFlowControlSwitches) {
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(port.m_bConfigured);
  EXPECT_TRUE(port.SetPortFlowControl(0x400, 0x11, 0x13));
  EXPECT_TRUE(port.SetPortFlowControl(0, 0, 0));
  EXPECT_TRUE(port.m_bOpen);
  CSerialPort second;
  second.Attach(&backend, &clock, nullptr);
  EXPECT_FALSE(second.OpenPort(pty.slave_path()));  // no sharing
}

TEST_F(PtyComPortTest, ComTextExchangeEndsAtCrOrLfByTheEndCode) {
  struct Case {
    std::uint8_t end_code_len;
    std::vector<std::string> pieces;
    std::string sent;
    std::string reply;
  };
  for (const Case& c :
       {Case{1, {"O", "K\rX"}, "W12\r", "OK\r"}, Case{2, {"OK\r", "\n"}, "W12\r\n", "OK\r\n"}}) {
    SCOPED_TRACE(c.end_code_len);
    PtyUnit unit(pty, c.pieces, std::chrono::milliseconds(80), c.sent.back());
    BoundedBuffer<100> reply;
    EXPECT_TRUE(port.ComTextExchange("W12", c.end_code_len, reply));
    EXPECT_EQ(reply.view(), c.reply);
    EXPECT_EQ(unit.Command(), c.sent);
    port.PurgePort(true, true);
  }
}

TEST_F(PtyComPortTest, SilentUnitGivesAnEmptyReplyButTheCommandWentOut) {
  BoundedBuffer<100> reply;
  EXPECT_TRUE(port.ComTextExchange(":00C0", 1, reply));
  EXPECT_EQ(reply.size(), 0u);
  EXPECT_EQ(pty.ReadUntil('\r', std::chrono::milliseconds(1000)), ":00C0\r");
}

TEST_F(PtyComPortTest, ReadPortTakesWhatCameWithinTheTimeLimit) {
  pty.Write("abc");
  std::array<std::uint8_t, 255> buffer{};
  std::size_t count = 0;
  EXPECT_TRUE(port.ReadPort(buffer, 300, count));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count)),
            "abc");
  EXPECT_FALSE(port.ReadPort(buffer, 50, count));
}

}  // namespace
}  // namespace orvo::test
