// A whole serial update while the unit's line streams noise without end, from
// "Start" on or from the moment the unit is in its bootloader; the unit goes
// on answering, or falls silent (a broken cable that only hums).
#include <ostream>
#include <string>

#include "sim/links/sim_line.h"
#include "tests/serial/serial_update_fixture.h"

namespace orvo::test {
namespace {

// The test's own limit: the noise stops here.
constexpr Duration kNoiseLimit = std::chrono::minutes(60);

struct NoisePhase {
  const char* name;
  sim::UnitModel::Mode from;  // kApplication: at once after "Start"
  bool silent;                // the unit falls silent at `command`
  sim::UnitCommand command;
};

void PrintTo(const NoisePhase& phase, std::ostream* os) {
  *os << phase.name;
}

class NoiseUpdateTest : public SerialUpdateTest,
                        public ::testing::WithParamInterface<NoisePhase> {};

TEST_P(NoiseUpdateTest, UpdateFailsBeforeTheNoiseEnds) {
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn1310;
  config.device_id = 674;
  MakeUnit(config);
  if (GetParam().silent) {
    unit->faults().Add({.command = GetParam().command, .kind = sim::FaultKind::kUnplug});
  }
  WritePackage({});
  sim::SimConverterInfo info;
  info.serial = "UNIT0001";
  d2xx.Plug(info, unit.get());
  dialog->OnInitDialog();
  loop.RunUntil(
      [&] {
        return dialog->m_links.m_nSeenDeviceCount == 1 && dialog->m_links.m_nReadyDevice < 255;
      },
      std::chrono::seconds(10));
  dialog->OnBnClickedStart();
  loop.RunUntil(
      [&] { return unit->ModeAt(clock.Now()) == GetParam().from || IsFinal(dialog->outcome()); },
      std::chrono::minutes(5));
  ASSERT_EQ(unit->ModeAt(clock.Now()), GetParam().from);
  ASSERT_FALSE(IsFinal(dialog->outcome()));

  sim::SimLine* line = d2xx.LineOf(info.serial);
  ASSERT_NE(line, nullptr);
  line->StreamNoise(true);
  const Duration noise_start = clock.Now();
  clock.At(noise_start + kNoiseLimit, [line] { line->StreamNoise(false); });
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, kNoiseLimit * 2);
  EXPECT_EQ(dialog->outcome(), Outcome::kFailed) << dialog->log();
  EXPECT_LT(clock.Now() - noise_start, kNoiseLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, NoiseUpdateTest,
    ::testing::Values(NoisePhase{"FromStart", sim::UnitModel::Mode::kApplication, false, {}},
                      NoisePhase{"FromTheBootloader", sim::UnitModel::Mode::kBootloader, false, {}},
                      NoisePhase{"SilentApplication", sim::UnitModel::Mode::kApplication, true,
                                 sim::UnitCommand::kConnect},
                      NoisePhase{"SilentBootloader", sim::UnitModel::Mode::kBootloader, true,
                                 sim::UnitCommand::kBootVersion}),
    [](const ::testing::TestParamInfo<NoisePhase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace orvo::test
