/*
 * Drives the Win32 serial backend over a real pair of linked COM ports, so that what one end
 * writes must be read at the other. The fixture opens both ends, gives them the same line settings
 * and purges them before each of its tests; when no pair is named, those tests are skipped. One
 * stop signal is shared by the backend and the tests, and once raised it has to be reset before
 * the ports are used again. The test of unknown port names builds its own backend and runs without
 * a pair.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "links/win32/win32_serial.h"
#include "tests/win32/comm_pair.h"

namespace orvo::win32 {
namespace {

using namespace std::chrono_literals;

// The span points into the string's own storage. A temporary argument lives until the end of the
// full expression, so the result may be passed straight to Write but must not be kept.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Win32SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp and keeps the test body from running, so no test sees null ports.
    // The failed ASSERTs below have the same effect.
    if (!test::FindCommPair(pair_)) GTEST_SKIP() << "ORVO_TEST_COM_PAIR names no COM ports";
    near_ = backend_.Open(pair_.host);
    far_ = backend_.Open(pair_.peer);
    ASSERT_TRUE(near_ && far_);
    for (SerialIo* io : {near_.get(), far_.get()}) {
      SerialSettings settings;
      // Reading first keeps the port's current values in the fields this loop does not set, such
      // as xon and xoff.
      ASSERT_TRUE(io->GetSettings(settings));
      settings.baud = 19200;
      settings.data_bits = 8;
      settings.parity = SerialParity::kNone;
      settings.stop_bits = SerialStopBits::kOne;
      settings.flow = SerialFlow::kNone;
      settings.dtr = settings.rts = false;
      ASSERT_TRUE(io->SetSettings(settings));
      // Bytes left over from an earlier test would otherwise be read as this test's data.
      io->Purge(true, true);
    }
  }

  // Reads until `size` bytes came or the deadline passed.
  std::string ReadText(SerialIo& io, std::size_t size, Duration timeout = 5s) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.size() < size && std::chrono::steady_clock::now() < deadline) {
      std::uint8_t buffer[64];
      std::size_t count = 0;
      // Asks for no more than is still missing, so surplus bytes stay in the port; the purge test
      // needs this when it takes one byte of "stale". An empty read only leads to another look at
      // the deadline, so the call can outlast it by about one 500 ms slice. A failed read returns
      // what came so far.
      if (!io.Read({buffer, std::min(sizeof buffer, size - text.size())}, 500ms, count)) break;
      text.append(reinterpret_cast<const char*>(buffer), count);
    }
    return text;
  }

  // Declared before the backend, which is built from it. Members are destroyed in reverse order,
  // so the ports go first, then the backend, then the signal.
  StopSignal stop_;
  Win32SerialBackend backend_{stop_};
  test::CommPair pair_;
  std::unique_ptr<SerialIo> near_;
  std::unique_ptr<SerialIo> far_;
};

TEST_F(Win32SerialTest, BytesCrossBothWays) {
  std::size_t written = 0;
  ASSERT_TRUE(near_->Write(Bytes(":00ID?5A\r"), 1s, written));
  EXPECT_EQ(written, 9u);
  EXPECT_EQ(ReadText(*far_, 9), ":00ID?5A\r");

  std::string block(300, '\0');
  // 7 is odd, so i * 7 taken modulo 256 meets each byte value once in the first 256 steps (i = 37
  // gives 259, stored as 3). The block thus includes zero and the XON and XOFF codes.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(far_->Write(Bytes(block), 2s, written));
  EXPECT_EQ(written, block.size());
  EXPECT_EQ(ReadText(*near_, block.size()), block);  // every byte value passes unchanged
}

TEST_F(Win32SerialTest, ReadWithNothingSentEndsEmptyAtItsDeadline) {
  std::uint8_t buffer[16];
  // Starts at a value that cannot be right, so the check for 0 proves that Read sets the count
  // itself.
  std::size_t count = 99;
  EXPECT_TRUE(near_->Read(buffer, 300ms, count));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(near_->Read(buffer, 0ms, count));  // no wait at all
  EXPECT_EQ(count, 0u);
}

TEST_F(Win32SerialTest, ALongReadReturnsWithTheFirstBytes) {
  std::thread sender([this] {
    std::size_t written = 0;
    far_->Write(Bytes("late"), 1s, written);
  });
  std::uint8_t buffer[16];
  std::size_t count = 0;
  EXPECT_TRUE(near_->Read(buffer, 20s, count));
  // Joined before the ASSERT, which returns on failure: destroying a thread that is still joinable
  // terminates the process.
  sender.join();
  // Asks for some bytes rather than all four, since the read may return before the rest of "late"
  // is in.
  ASSERT_GT(count, 0u);
  EXPECT_EQ(buffer[0], 'l');
}

TEST_F(Win32SerialTest, StopRequestEndsALongRead) {
  // The request may come before or during the read. Both orders must end it, so the signal has to
  // stay raised until Reset.
  std::thread canceller([this] { stop_.RequestStop(); });
  std::uint8_t buffer[16];
  std::size_t count = 0;
  // Without the stop this read would return true, empty, after 60 s.
  EXPECT_FALSE(near_->Read(buffer, 60s, count));
  canceller.join();
  EXPECT_EQ(count, 0u);

  // After a reset the port works again.
  stop_.Reset();
  std::size_t written = 0;
  ASSERT_TRUE(far_->Write(Bytes("ok"), 1s, written));
  EXPECT_EQ(ReadText(*near_, 2), "ok");
}

TEST_F(Win32SerialTest, PurgeDropsWaitingInput) {
  std::size_t written = 0;
  ASSERT_TRUE(far_->Write(Bytes("stale"), 1s, written));
  EXPECT_EQ(ReadText(*near_, 1), "s");  // the bytes have arrived
  near_->Purge(true, false);
  std::uint8_t buffer[16];
  std::size_t count = 0;
  EXPECT_TRUE(near_->Read(buffer, 200ms, count));
  EXPECT_EQ(count, 0u);
}

TEST_F(Win32SerialTest, SettingsReadBackAsWritten) {
  SerialSettings settings;
  ASSERT_TRUE(near_->GetSettings(settings));
  EXPECT_EQ(settings.baud, 19200u);
  EXPECT_EQ(settings.data_bits, 8);
  EXPECT_EQ(settings.parity, SerialParity::kNone);
  EXPECT_EQ(settings.stop_bits, SerialStopBits::kOne);
  EXPECT_EQ(settings.flow, SerialFlow::kNone);

  // These values differ from those of SetUp, so settings that were silently dropped would show up
  // in the read back.
  settings.flow = SerialFlow::kXonXoff;
  settings.xon = 0x11;
  settings.xoff = 0x13;
  settings.baud = 9600;
  ASSERT_TRUE(near_->SetSettings(settings));
  SerialSettings back;
  ASSERT_TRUE(near_->GetSettings(back));
  EXPECT_EQ(back.flow, SerialFlow::kXonXoff);
  EXPECT_EQ(back.xon, 0x11);
  EXPECT_EQ(back.xoff, 0x13);
  EXPECT_EQ(back.baud, 9600u);

  SerialTimeouts timeouts{2, 50};
  ASSERT_TRUE(near_->SetTimeouts(timeouts));
  SerialTimeouts kept;
  ASSERT_TRUE(near_->GetTimeouts(kept));
  EXPECT_EQ(kept.write_multiplier_ms, 2u);
  EXPECT_EQ(kept.write_constant_ms, 50u);
}

// Windows opens a COM port for one handle only; Wine does not enforce it.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and the Windows one does not.
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(Win32SerialTest, APortOpenHereCannotBeOpenedTwice) {
  if (UnderWine()) GTEST_SKIP() << "Wine shares COM ports; verified on Windows only";
  EXPECT_EQ(backend_.Open(pair_.host), nullptr);
  near_.reset();
  // The port returned here is a temporary and is released at the end of the statement.
  EXPECT_NE(backend_.Open(pair_.host), nullptr);
}

TEST(Win32SerialOpenTest, UnknownPortsDoNotOpen) {
  StopSignal stop;
  Win32SerialBackend backend(stop);
  EXPECT_EQ(backend.Open("COM250"), nullptr);
  EXPECT_EQ(backend.Open(""), nullptr);
  EXPECT_EQ(backend.Open("NOPORT"), nullptr);
}

}  // namespace
}  // namespace orvo::win32
