// A whole serial update while the unit's line streams noise without end, from
// "Start" on or from the moment the unit is in its bootloader; the unit goes
// on answering, or falls silent (a broken cable that only hums).
#include <ostream>
#include <string>
#include <tuple>

#include "sim/links/sim_line.h"
#include "tests/serial_engine/serial_update_fixture.h"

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

// Each phase in both pacings: fast pacing's drop of what trails a reply gives
// up after its cap on a line that never goes quiet, and the next reply is
// judged as it comes.
class NoiseUpdateTest : public SerialUpdateTest,
                        public ::testing::WithParamInterface<std::tuple<NoisePhase, Pacing>> {
 protected:
  const NoisePhase& GetPhase() const { return std::get<0>(GetParam()); }
};

TEST_P(NoiseUpdateTest, UpdateFailsBeforeTheNoiseEnds) {
  dialog->m_options.pacing = std::get<1>(GetParam());
  sim::UnitConfig config;
  config.bootloader = sim::UnitBootProtocol::kAn1310;
  config.device_id = 674;
  MakeUnit(config);
  if (GetPhase().silent) {
    unit->faults().Add({.command = GetPhase().command, .kind = sim::FaultKind::kUnplug});
  }
  WritePackage({});
  Start();
  loop.RunUntil(
      [&] { return unit->ModeAt(clock.Now()) == GetPhase().from || IsFinal(dialog->outcome()); },
      std::chrono::minutes(5));
  ASSERT_EQ(unit->ModeAt(clock.Now()), GetPhase().from);
  ASSERT_FALSE(IsFinal(dialog->outcome()));

  sim::SimLine* line = d2xx.LineOf(kConverterSerial);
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
    ::testing::Combine(
        ::testing::Values(NoisePhase{"FromStart", sim::UnitModel::Mode::kApplication, false, {}},
                          NoisePhase{
                              "FromTheBootloader", sim::UnitModel::Mode::kBootloader, false, {}},
                          NoisePhase{"SilentApplication", sim::UnitModel::Mode::kApplication, true,
                                     sim::UnitCommand::kConnect},
                          NoisePhase{"SilentBootloader", sim::UnitModel::Mode::kBootloader, true,
                                     sim::UnitCommand::kBootVersion}),
        ::testing::Values(Pacing::kExact, Pacing::kFast)),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).name) +
             (std::get<1>(param_info.param) == Pacing::kFast ? "_fast" : "_exact");
    });

}  // namespace
}  // namespace orvo::test
