#include "tests/faults/fault_campaign.h"

#include <chrono>

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

// Long enough for the slowest path's own give-ups; a case past it has hung.
constexpr Duration kCaseLimit = 30min;

constexpr std::pair<Phase, const char*> kPhases[] = {
    {Phase::kConnect, "connect"}, {Phase::kEnable, "enable"},   {Phase::kHandshake, "handshake"},
    {Phase::kErase, "erase"},     {Phase::kProgram, "program"}, {Phase::kVerify, "verify"},
    {Phase::kReset, "reset"},
};

FaultCase Case(std::string name, FaultCase::Kind kind) {
  FaultCase c;
  c.name = std::move(name);
  c.kind = kind;
  return c;
}

FaultCase LineCase(std::string name, sim::LinkFault fault, int count, Duration delay, Phase phase) {
  FaultCase c = Case(std::move(name), FaultCase::Kind::kLine);
  c.line = fault;
  c.count = count;
  c.delay = delay;
  c.phase = phase;
  return c;
}

}  // namespace

std::vector<FaultCase> AllFaultCases() {
  using K = FaultCase::Kind;
  std::vector<FaultCase> cases;
  cases.push_back(Case("none", K::kNone));
  const std::pair<sim::LinkFault, const char*> line_faults[] = {
      {sim::LinkFault::kDrop, "drop reply"},
      {sim::LinkFault::kCorrupt, "corrupt reply"},
      {sim::LinkFault::kDelay, "delay reply 1 s"},
  };
  for (const auto& [fault, label] : line_faults) {
    for (const auto& [phase, phase_name] : kPhases) {
      cases.push_back(LineCase(std::string(label) + " @" + phase_name, fault, 1, 1s, phase));
    }
  }
  const std::pair<sim::LinkFault, const char*> repeating_faults[] = {
      {sim::LinkFault::kDuplicate, "duplicate reply"},
      {sim::LinkFault::kLate, "late reply"},
      {sim::LinkFault::kReorder, "reorder replies"},
  };
  for (const auto& [fault, label] : repeating_faults) {
    for (const auto& [phase, phase_name] : kPhases) {
      cases.push_back(LineCase(std::string(label) + " @" + phase_name, fault, 1, 0s, phase));
    }
  }
  cases.push_back(
      LineCase("delay replies 3 s @program", sim::LinkFault::kDelay, 0, 3s, Phase::kProgram));
  cases.push_back(
      LineCase("drop all replies @program", sim::LinkFault::kDrop, 0, 0s, Phase::kProgram));
  const std::pair<UnitFault, const char*> unit_faults[] = {
      {UnitFault::kRefusal, "unit refuses enable"},
      {UnitFault::kBusy, "unit busy at enable"},
      {UnitFault::kFlashWriteFails, "flash write fails"},
  };
  for (const auto& [fault, label] : unit_faults) {
    FaultCase c = Case(label, K::kUnit);
    c.unit = fault;
    cases.push_back(c);
  }
  for (const auto& [phase, phase_name] : kPhases) {
    FaultCase c = Case(std::string("unplug @") + phase_name, K::kUnplug);
    c.phase = phase;
    cases.push_back(c);
  }
  for (const auto& damage : PackageDamages()) {
    FaultCase c = Case(damage.name, K::kPackage);
    c.damage = &damage;
    cases.push_back(c);
  }
  const std::pair<ImageFault, const char*> image_faults[] = {
      {ImageFault::kEmpty, "image: empty"},
      {ImageFault::kMissing, "image: missing"},
      {ImageFault::kDirectory, "image: a directory"},
      {ImageFault::kFifo, "image: a FIFO"},
  };
  for (const auto& [fault, label] : image_faults) {
    FaultCase c = Case(label, K::kImage);
    c.image = fault;
    cases.push_back(c);
  }
  return cases;
}

void FinishCase(PathRig& rig, Duration started, std::uint64_t heard_before, CaseResult& result) {
  result.took = rig.engine().clock().Now() - started;
  // The end state closes what the path opened on its next ticks.
  rig.engine().RunUntil([] { return false; }, 200ms);
  result.outcome = rig.session().outcome();
  const MemoryCheck memory = rig.CheckMemory();
  result.memory_matches = memory.matches_package;
  result.outside_unchanged = memory.outside_unchanged;
  result.changed_at = memory.changed_at;
  result.boot_untouched = memory.boot_untouched;
  result.heard = rig.heard() - heard_before;
  result.log = rig.session().log();
}

CaseResult RunCase(const PathInfo& path, const FaultCase& fault, const SessionOptions& options) {
  CaseResult result;
  auto rig = path.make();
  std::optional<int> phase_state;
  if (fault.kind == FaultCase::Kind::kLine || fault.kind == FaultCase::Kind::kUnplug) {
    phase_state = rig->PhaseState(fault.phase);
    if (!phase_state ||
        (fault.kind == FaultCase::Kind::kLine && !rig->Carries(fault.line, fault.phase))) {
      result.applicable = false;
      return result;
    }
  }
  if (fault.kind == FaultCase::Kind::kUnit) {
    if (!rig->Supports(fault.unit)) {
      result.applicable = false;
      return result;
    }
    rig->unit_fault = fault.unit;
  }
  rig->Prepare();
  if (fault.kind == FaultCase::Kind::kPackage &&
      !ApplyDamage(*fault.damage, rig->folder(), {rig->boot_area(), rig->header_range()})) {
    result.applicable = false;
    return result;
  }
  std::unique_ptr<FifoGuard> fifo;
  if (fault.kind == FaultCase::Kind::kImage) {
    const auto image = rig->image_file();
    if (!image) {
      result.applicable = false;
      return result;
    }
    fifo = ApplyImageFault(fault.image, *image);
  }
  result.fired = !phase_state;
  const std::uint64_t heard_before = rig->heard();
  rig->session().m_options.pacing = options.pacing;
  rig->session().m_options.boot_baud = options.boot_baud;
  const Duration started = rig->engine().clock().Now();
  rig->Start();
  auto& dialog = rig->session();
  result.finished = rig->engine().RunUntil(
      [&] {
        rig->Drive();
        if (!result.fired && phase_state && dialog.m_nState == *phase_state) {
          result.fired = true;
          if (fault.kind == FaultCase::Kind::kUnplug) {
            rig->Unplug();
          } else {
            rig->ArmLineFault(fault.line, fault.count, fault.delay);
          }
        }
        return IsFinal(dialog.outcome());
      },
      kCaseLimit);
  FinishCase(*rig, started, heard_before, result);
  return result;
}

std::string CellText(const CaseResult& result) {
  if (!result.applicable) return "n/a";
  if (!result.finished) return "HANG";
  if (!result.fired) return "unhit";
  if (!result.boot_untouched) return "BOOT-HIT";
  if (!result.outside_unchanged) return "OUTSIDE";
  if (result.outcome == Outcome::kSucceeded) return result.memory_matches ? "ok" : "WRONG-MEM";
  if (result.outcome == Outcome::kRefused && result.heard != 0) return "refused+sent";
  return std::string(OutcomeName(result.outcome));
}

}  // namespace orvo::test
