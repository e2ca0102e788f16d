// The converter an update runs on is unplugged: plugged back soon, the
// update starts again from the package; left out, the update ends as failed
// instead of waiting for it for ever.
#include <gtest/gtest.h>

#include "serial_engine/serial_messages.h"
#include "tests/serial_engine/serial_update_fixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

class ConverterLossTest : public SerialUpdateTest {
 protected:
  ConverterLossTest() {
    sim::UnitConfig config;
    config.device_id = 674;
    MakeUnit(config);
    PackageSpec pkg;
    pkg.end_address = 0x8FF;
    image = WritePackage(pkg);
  }

  // Starts the update and unplugs the converter when erasing begins.
  void StartAndUnplugAtErase() {
    Plug();
    dialog->OnInitDialog();
    ASSERT_TRUE(loop.RunUntil([&] { return dialog->m_links.m_nReadyDevice < 255; }, 10s));
    dialog->OnBnClickedStart();
    ASSERT_TRUE(loop.RunUntil([&] { return dialog->m_nState == 7; }, 5min));
    d2xx.Unplug(kSerial);
  }
  void Plug() {
    sim::SimConverterInfo info;
    info.serial = kSerial;
    d2xx.Plug(info, unit.get());
  }

  static constexpr const char* kSerial = "UNIT0001";
  std::vector<std::uint8_t> image;
};

TEST_F(ConverterLossTest, ConverterThatStaysAwayEndsTheUpdate) {
  StartAndUnplugAtErase();
  const Duration unplugged = clock.Now();
  ASSERT_TRUE(loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, 5min)) << dialog->log();
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
  EXPECT_TRUE(LogHas("The converter was removed and did not return within 10 s. Update Aborted!"))
      << dialog->log();
  // Counted in ticks from the monitor's pass that saw it gone.
  EXPECT_GE(clock.Now() - unplugged, 9900ms);
  EXPECT_LT(clock.Now() - unplugged, 11s);
  EXPECT_FALSE(view.start_enabled);

  // A converter plugged in afterwards starts nothing: the session is over.
  const std::string log = dialog->log();
  Plug();
  loop.RunUntil([] { return false; }, 30s);
  EXPECT_EQ(dialog->log(), log);
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed);
}

TEST_F(ConverterLossTest, ConverterPluggedBackInTimeStartsTheUpdateAgain) {
  StartAndUnplugAtErase();
  loop.RunUntil([] { return false; }, 5s);
  EXPECT_EQ(dialog->outcome(), Outcome::kRunning);
  Plug();
  ASSERT_TRUE(loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, 10min)) << dialog->log();
  EXPECT_EQ(dialog->outcome(), Outcome::kSucceeded) << dialog->log();
  EXPECT_EQ(unit->FlashRange(0x800, 0x900), image);
  // The second run read the package again from its start.
  std::size_t headers = 0;
  for (const auto& line : LogLines()) headers += line == "Read Data File Header!";
  EXPECT_EQ(headers, 2u);
}

}  // namespace
}  // namespace orvo::test
