// Protocol 8512: the COM port path hands over to the framed AN851 chain
// (states 0 to 12) with every exchange on the chosen port.
#include <fstream>

#include "serial_engine/serial_messages.h"
#include "tests/comport/com_session_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> Data(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

// 128 bytes from 0x800 in lines of 16.
std::string Body(const std::vector<std::uint8_t>& data) {
  std::string body;
  for (std::size_t i = 0; i < data.size(); i += 16) {
    body += ComSessionTest::HexLine(
        0, static_cast<std::uint16_t>(0x800 + i),
        std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(i),
                                  data.begin() + static_cast<std::ptrdiff_t>(i + 16)));
  }
  return body + ":00000001FF\n";
}

sim::UnitConfig UnitFor851() {
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn851;
  return config;
}

class An851ComSessionTest : public ComSessionTest {};

TEST_F(An851ComSessionTest, UpdatesTheUnitOverTheComPort) {
  Init();
  AttachUnit(UnitFor851());
  const auto data = Data(128, 0x21);
  WriteComPackage(Header("8512", "177"), Body(data));
  StartAndConnect();
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded);
  EXPECT_TRUE(LogInOrder(
      dialog->log(),
      {"connected with unit app.\r\n", msg::kReadDataFileHeader, msg::kConnectingToSystem,
       msg::kEnablement, msg::kRebootingSystem, "Boot Loader Firmware Version 1.5\r\n",
       "Processor Found: PIC18F4550", msg::kErasingComplete, msg::kProgrammingComplete,
       msg::kVerificationComplete, msg::kUpdateComplete}));
  EXPECT_EQ(unit->FlashRange(0x800, 0x880), data);
  EXPECT_EQ(unit->FlashRange(0x880, 0x8C0), std::vector<std::uint8_t>(0x40, 0xFF));
  EXPECT_EQ(d2xx.OpenCount(), 0u);  // no converter was ever involved
}

TEST_F(An851ComSessionTest, SilentBootloaderEndsTheUpdate) {
  Init();
  AttachUnit(UnitFor851())
      .faults()
      .Add({sim::UnitCommand::kBootVersion, sim::FaultKind::kDrop, 1, 0});
  WriteComPackage(Header("8512", "177"), Body(Data(64, 3)));
  StartAndConnect();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_TRUE(LogInOrder(dialog->log(), {msg::kRebootingSystem, msg::kNoVersionReply}));
  EXPECT_EQ(unit->CommandCount(sim::UnitCommand::kBootVersion), 10);
  EXPECT_EQ(unit->CommandCount(sim::UnitCommand::kBootErase), 0);
}

TEST_F(An851ComSessionTest, Protocol150WithARefusedRebootEndsAtState5) {
  Init();
  AttachUnit(UnitFor851()).faults().Add({sim::UnitCommand::kReboot, sim::FaultKind::kRefuse, 1, 0});
  WriteComPackage(Header("150", "177"), Body(Data(64, 3)));
  // The display image the package names: its reboot is refused, so it is never sent.
  std::ofstream(dir.path() / Header("150", "177").processor, std::ios::binary) << "\xEB\xFE";
  StartAndConnect();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_TRUE(LogInOrder(
      dialog->log(), {msg::kEnablement, msg::kRebootingSystem,
                      "No bootloader requests are defined for protocol 150. Update Aborted!\r\n"}));
}

}  // namespace
}  // namespace orvo::test
