// A unit (or a line) that streams noise without end: every exchange and read
// of the update paths still ends, failing, within its own bound.
#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "display/display_commands.h"
#include "tests/links/sim_session_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kPort = "/dev/ttyS7";
constexpr const char* kConverter = "A1";
// The test's own limit: the noise stops here, so an exchange without a bound
// of its own ends only then, far past its bound.
constexpr Duration kTestLimit = 120s;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A bootloader frame: STX, a command and its check, ETX.
constexpr std::array<std::uint8_t, 6> kBootFrame = {0x0F, 0x0F, 0x00, 0x00, 0x00, 0x04};

struct NoiseCase {
  const char* name;
  bool com;        // over the COM port; otherwise over the converter in slot 0
  Duration bound;  // the exchange's own limit on the virtual clock
  // Runs the exchange; true when it took what it read as a good reply.
  std::function<bool(COrvoFirmwareUpdaterDlg&)> run;
  bool xoff = false;  // the unit also sends XOFF at the first byte, and never XON
};

void PrintTo(const NoiseCase& c, std::ostream* os) {
  *os << c.name;
}

class NoiseStreamTest : public SimSessionTest, public ::testing::WithParamInterface<NoiseCase> {
 public:
  void SetUp() override {
    serial.AddPort(kPort, &unit);
    PlugConverter(kConverter, &unit);
    Init();
    Tick();
    ASSERT_TRUE(SlotReady(0));
    dialog->m_header.m_nProtocol = 1310;
    dialog->m_header.m_szErrorReply.assign("ERR");
    dialog->m_nState = 17;  // a display state: a CR would end a COM line
  }
  // Opens the COM port, after which the bootloader frames go there.
  void ConnectPort() {
    CSerialPort& port = dialog->m_links.m_serialPort;
    ASSERT_TRUE(port.OpenPort(kPort));
    ASSERT_TRUE(port.ConfigurePort());
    ASSERT_TRUE(port.SetPortTimeouts());
  }
  sim::SimLine* Line(bool com) { return com ? serial.LineOf(kPort) : d2xx.LineOf(kConverter); }

  ScriptedModel unit;
};

TEST_P(NoiseStreamTest, ExchangeFailsWithinItsBound) {
  const NoiseCase& c = GetParam();
  if (c.com) ConnectPort();
  sim::SimLine* line = Line(c.com);
  ASSERT_NE(line, nullptr);
  if (c.xoff) unit.OnFirstByte("\x13");
  line->StreamNoise(true);
  const Duration before = clock.Now();
  clock.At(before + kTestLimit, [line] { line->StreamNoise(false); });
  EXPECT_FALSE(c.run(*dialog));
  EXPECT_LE(clock.Now() - before, c.bound);
}

bool FtdiText(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  return FtdiTextExchange(d, Bytes(":00C0\r"), 0, reply);
}

bool BootFrame(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  return BootFrameExchange(d, 0, kBootFrame, reply);
}

bool ComText(COrvoFirmwareUpdaterDlg& d) {
  BoundedBuffer<100> reply;
  // The port's exchange hands back what came; only an ended reply may count.
  return d.m_links.m_serialPort.ComTextExchange(":00C0", 1, reply) && !reply.empty() &&
         (reply.view().back() == '\r' || reply.view().back() == '\n');
}

bool DisplayModel(COrvoFirmwareUpdaterDlg& d, std::uint16_t link) {
  return DisplayReadModel(d, link);
}

bool DisplayFlashSize(COrvoFirmwareUpdaterDlg& d, std::uint16_t link) {
  d.m_display.m_nDisplayModel = slcd::kModelSlcd;
  std::int32_t size = 0;
  return DisplayReadFlashSize(d, link, size);
}

// A display image chunk under XON/XOFF.
bool DisplayChunk(COrvoFirmwareUpdaterDlg& d, std::uint16_t link) {
  const std::array<std::uint8_t, 128> chunk{};
  return SetDisplayFlowControl(d, link, true) && WriteDisplayChunk(d, link, chunk);
}

// Bounds: the reply pause plus the limits the exchanges already keep (two
// poll budgets of 1.05 s for a text reply, five reply waits of 2.1 s for a
// frame, the COM port's 500 ms window, the display's 10 s of chatter and
// 1 s queries, the download's 600 ms write time), with a little room.
INSTANTIATE_TEST_SUITE_P(
    Paths, NoiseStreamTest,
    ::testing::Values(NoiseCase{"FtdiTextExchange", false, 2200ms, FtdiText},
                      NoiseCase{"BootFramesOverTheConverter", false, 10600ms, BootFrame},
                      NoiseCase{"BootFramesOverTheComPort", true, 10600ms, BootFrame},
                      NoiseCase{"ComTextExchange", true, 600ms, ComText},
                      NoiseCase{"DisplayWakeOverTheConverter", false, 11200ms,
                                [](COrvoFirmwareUpdaterDlg& d) { return DisplayWake(d, 0); }},
                      NoiseCase{
                          "DisplayWakeOverTheComPort", true, 11200ms,
                          [](COrvoFirmwareUpdaterDlg& d) { return DisplayWake(d, kLinkComPort); }},
                      NoiseCase{"DisplayModelOverTheConverter", false, 3200ms,
                                [](auto& d) { return DisplayModel(d, 0); }},
                      NoiseCase{"DisplayFlashSizeOverTheComPort", true, 1200ms,
                                [](auto& d) { return DisplayFlashSize(d, kLinkComPort); }},
                      NoiseCase{"EndlessXoffOverTheConverter", false, 700ms,
                                [](auto& d) { return DisplayChunk(d, 0); }, true},
                      NoiseCase{"EndlessXoffOverTheComPort", true, 700ms,
                                [](auto& d) { return DisplayChunk(d, kLinkComPort); }, true}),
    [](const ::testing::TestParamInfo<NoiseCase>& param_info) {
      return std::string(param_info.param.name);
    });

// A stop request ends a noisy exchange at once, long before its bound.
TEST_F(NoiseStreamTest, StopRequestEndsTheExchangeUnderNoise) {
  const std::array<std::function<bool(COrvoFirmwareUpdaterDlg&)>, 2> exchanges = {FtdiText,
                                                                                  BootFrame};
  sim::SimLine* line = d2xx.LineOf(kConverter);
  for (const auto& exchange : exchanges) {
    stop.Reset();
    line->StreamNoise(true);
    const Duration before = clock.Now();
    clock.At(before + 300ms, [this] { stop.RequestStop(); });
    clock.At(before + kTestLimit, [line] { line->StreamNoise(false); });
    EXPECT_FALSE(exchange(*dialog));
    EXPECT_LT(clock.Now() - before, 400ms);
  }
}

}  // namespace
}  // namespace orvo::test
