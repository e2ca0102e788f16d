/*
 * Drives ComD2xxDriver, which offers D2XX-style calls over a COM port, against a pair of connected
 * ports. The driver opens the near port as a listed converter, while the test writes and reads the
 * far port through Win32SerialBackend in the unit's place. Driver and backend share one stop
 * signal, so the test that requests a stop resets it before going on. Without a configured pair
 * the tests are skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "links/win32/com_d2xx.h"
#include "links/win32/win32_serial.h"
#include "tests/win32/comm_pair.h"

namespace orvo::win32 {
namespace {

using namespace std::chrono_literals;

// A converter reached through its COM port (the near end of the pair); the
// test plays the unit on the far end.
class ComD2xxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::FindCommPair(pair_)) GTEST_SKIP() << "ORVO_TEST_COM_PAIR names no COM ports";
    converter_.path = pair_.host;
    converter_.serial = "ORVOCOM1";
    converter_.vendor_id = 0x0403;
    converter_.product_id = 0x6001;
    converter_.description = "USB Serial Port";
    unit_ = serial_.Open(pair_.peer);
    ASSERT_TRUE(unit_);
    // Bytes left over from an earlier test would otherwise be taken for this one's.
    unit_->Purge(true, true);
  }

  // The serial number found by listing is the one opened. The line is then set to 19200 baud, 8
  // data bits, one stop bit and no parity, and both directions are emptied before the handle is
  // handed out.
  FT_HANDLE OpenConfigured() {
    std::uint32_t count = 0;
    EXPECT_EQ(d2xx_.FT_ListDevices(count), kFtOk);
    EXPECT_EQ(count, 1u);
    std::array<char, 64> serial{};
    EXPECT_EQ(d2xx_.FT_ListDevices(0, serial), kFtOk);
    EXPECT_STREQ(serial.data(), "ORVOCOM1");
    FT_HANDLE handle = 0;
    EXPECT_EQ(d2xx_.FT_OpenEx(serial.data(), handle), kFtOk);
    EXPECT_EQ(d2xx_.FT_SetBaudRate(handle, 19200), kFtOk);
    EXPECT_EQ(d2xx_.FT_SetDataCharacteristics(handle, 8, 0, 0), kFtOk);
    EXPECT_EQ(d2xx_.FT_SetFlowControl(handle, kFtFlowNone, 0, 0), kFtOk);
    EXPECT_EQ(d2xx_.FT_Purge(handle, kFtPurgeRx | kFtPurgeTx), kFtOk);
    EXPECT_EQ(d2xx_.FT_SetTimeouts(handle, 1, 250), kFtOk);
    return handle;
  }

  void UnitSends(const std::string& text) {
    std::size_t written = 0;
    ASSERT_TRUE(unit_->Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 1s,
                             written));
    ASSERT_EQ(written, text.size());
  }

  // Waits for bytes and reads them, as the converter link does, until
  // `size` bytes came or a wait found nothing.
  std::string Receive(FT_HANDLE handle, std::size_t size) {
    std::string text;
    while (text.size() < size) {
      std::uint32_t waiting = 0;
      // A failed or silent wait ends the loop and returns the text so far, so the caller's
      // comparison fails instead of the test hanging.
      if (d2xx_.WaitForReceive(handle, 60'000, waiting) != kFtOk || waiting == 0) break;
      std::uint32_t rx = 0, tx = 0, events = 0;
      EXPECT_EQ(d2xx_.FT_GetStatus(handle, rx, tx, events), kFtOk);
      EXPECT_GT(rx, 0u);
      EXPECT_EQ(events, 0u);
      std::array<std::uint8_t, 256> buffer{};
      std::uint32_t read = 0;
      EXPECT_EQ(d2xx_.FT_Read(handle, buffer, read), kFtOk);
      text.append(reinterpret_cast<const char*>(buffer.data()), read);
    }
    return text;
  }

  test::CommPair pair_;
  ConverterEntry converter_;
  StopSignal stop_;
  // Declaration order matters: stop_ has to exist before the driver and the backend that take it.
  // The lambda reads converter_ when it is called, so it sees the values SetUp fills in after
  // construction.
  ComD2xxDriver d2xx_{stop_, [this] { return std::vector<ConverterEntry>{converter_}; }};
  Win32SerialBackend serial_{stop_};
  std::unique_ptr<SerialIo> unit_;
};

TEST_F(ComD2xxTest, ConverterOnItsComPortExchangesBytes) {
  FT_HANDLE handle = OpenConfigured();
  FtProgramData data;
  ASSERT_EQ(d2xx_.FT_EE_Read(handle, data), kFtOk);
  EXPECT_EQ(data.VendorId, 0x0403);
  EXPECT_EQ(data.ProductId, 0x6001);

  const std::uint8_t command[] = {':', '0', '0', 'I', 'D', '?', '\r'};
  std::uint32_t written = 0;
  ASSERT_EQ(d2xx_.FT_Write(handle, command, written), kFtOk);
  EXPECT_EQ(written, sizeof command);
  std::string got;
  std::uint8_t buffer[16];
  // The bytes may arrive in pieces, so up to 20 reads of at most half a second collect them.
  for (int i = 0; i < 20 && got.size() < sizeof command; ++i) {
    std::size_t count = 0;
    ASSERT_TRUE(unit_->Read(buffer, 500ms, count));
    got.append(reinterpret_cast<const char*>(buffer), count);
  }
  EXPECT_EQ(got, ":00ID?\r");

  UnitSends(":00ADR=0102\r");
  EXPECT_EQ(Receive(handle, 12), ":00ADR=0102\r");
  EXPECT_EQ(d2xx_.FT_Close(handle), kFtOk);
  EXPECT_EQ(d2xx_.FT_Close(handle), kFtInvalidHandle);
}

TEST_F(ComD2xxTest, OpenRefusesASecondOpenAndUnknownSerials) {
  FT_HANDLE handle = OpenConfigured();
  FT_HANDLE second = 0;
  EXPECT_EQ(d2xx_.FT_OpenEx("ORVOCOM1", second), kFtDeviceNotOpened);
  EXPECT_EQ(d2xx_.FT_OpenEx("OTHER", second), kFtDeviceNotFound);
  std::array<char, 64> serial{};
  EXPECT_EQ(d2xx_.FT_ListDevices(1, serial), kFtDeviceNotFound);
  EXPECT_EQ(d2xx_.FT_Close(handle), kFtOk);
}

TEST_F(ComD2xxTest, WaitsEndOnTheirBudgetOnAStopAndOnBytes) {
  FT_HANDLE handle = OpenConfigured();
  // The non-zero start shows that a silent wait sets the count to 0 itself.
  std::uint32_t waiting = 7;
  EXPECT_EQ(d2xx_.WaitForReceive(handle, 3'000, waiting), kFtOk);  // about 0.1 s, silent
  EXPECT_EQ(waiting, 0u);

  // The request may come before the wait begins or during it; kFtStopped is expected either way.
  std::thread canceller([this] { stop_.RequestStop(); });
  // About 35 s of polls: only the stop request can end this wait early.
  EXPECT_EQ(d2xx_.WaitForReceive(handle, 1'000'000, waiting), kFtStopped);
  canceller.join();
  // Clears the request before the same signal serves the write and the wait below.
  stop_.Reset();

  UnitSends("x");
  ASSERT_EQ(d2xx_.WaitForReceive(handle, 60'000, waiting), kFtOk);
  EXPECT_GE(waiting, 1u);
}

TEST_F(ComD2xxTest, PurgeDropsTheByteReadAhead) {
  FT_HANDLE handle = OpenConfigured();
  UnitSends("a");
  std::uint32_t waiting = 0;
  ASSERT_EQ(d2xx_.WaitForReceive(handle, 60'000, waiting), kFtOk);
  ASSERT_EQ(waiting, 1u);
  // The wait has already seen "a", so the purge must also drop what the driver holds, or the last
  // read would return "a" first.
  ASSERT_EQ(d2xx_.FT_Purge(handle, kFtPurgeRx), kFtOk);
  std::uint32_t rx = 9, tx = 0, events = 0;
  ASSERT_EQ(d2xx_.FT_GetStatus(handle, rx, tx, events), kFtOk);
  EXPECT_EQ(rx, 0u);
  UnitSends("b");
  EXPECT_EQ(Receive(handle, 1), "b");
}

}  // namespace
}  // namespace orvo::win32
