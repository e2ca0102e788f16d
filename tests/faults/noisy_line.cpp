#include "tests/faults/noisy_line.h"

#include <chrono>

namespace orvo::test {

const std::map<sim::LinkFault, const char*>& NoiseKindNames() {
  static const std::map<sim::LinkFault, const char*> names = {
      {sim::LinkFault::kDrop, "drop"},   {sim::LinkFault::kCorrupt, "corrupt"},
      {sim::LinkFault::kDelay, "delay"}, {sim::LinkFault::kDuplicate, "dup"},
      {sim::LinkFault::kLate, "late"},   {sim::LinkFault::kReorder, "reorder"},
  };
  return names;
}

NoisyResult RunNoisy(const PathInfo& path, std::uint32_t seed, double rate,
                     const SessionOptions& options, double host_rate) {
  using namespace std::chrono_literals;
  NoisyResult noisy;
  CaseResult& result = noisy.run;
  auto rig = path.make();
  sim::LineNoise noise;
  noise.seed = seed;
  noise.rate = rate;
  noise.host_rate = host_rate;
  for (const auto& [kind, name] : NoiseKindNames()) {
    for (Phase phase : {Phase::kConnect, Phase::kEnable, Phase::kHandshake, Phase::kErase,
                        Phase::kProgram, Phase::kVerify, Phase::kReset}) {
      if (rig->Carries(kind, phase)) {
        noise.kinds.push_back(kind);
        break;
      }
    }
  }
  rig->Prepare();
  rig->session().m_options.pacing = options.pacing;
  rig->session().m_options.boot_baud = options.boot_baud;
  const std::uint64_t heard_before = rig->heard();
  rig->injector().Noise(noise);
  const Duration started = rig->engine().clock().Now();
  rig->Start();
  auto& dialog = rig->session();
  result.fired = true;
  result.finished = rig->engine().RunUntil(
      [&] {
        rig->Drive();
        return IsFinal(dialog.outcome());
      },
      kNoisyRunLimit);
  FinishCase(*rig, started, heard_before, result);
  noisy.faults = rig->injector().noise_hits();
  noisy.replies_hit = rig->injector().hits();
  noisy.host_sends_hit = rig->injector().host_hits();
  return noisy;
}

}  // namespace orvo::test
