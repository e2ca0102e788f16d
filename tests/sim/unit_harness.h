#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bootloader/boot_frames.h"
#include "sim/units/unit_model.h"

namespace orvo::sim::testing {

// Drives a unit model directly: host bytes in at a chosen time, the unit's
// emissions out. Time moves only when a test says so.
class UnitHarness {
 public:
  explicit UnitHarness(UnitConfig config = {}) : unit(std::move(config)) {}

  std::vector<Emission> Send(std::span<const std::uint8_t> bytes) {
    std::vector<Emission> out;
    unit.Receive(bytes, now, out);
    return out;
  }
  std::vector<Emission> SendText(std::string_view text) {
    return Send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  // The reply text of an application command (emissions joined).
  std::string Command(std::string_view line) {
    std::string reply;
    for (const Emission& e : SendText(line)) reply.append(e.bytes.begin(), e.bytes.end());
    return reply;
  }
  // A bootloader exchange: the unescaped reply, empty when nothing came.
  BootReply Frame(const std::vector<std::uint8_t>& frame) {
    BootReply reply;
    BootUnescaper unescaper;
    for (const Emission& e : Send(frame)) unescaper.Feed(e.bytes, reply);
    return reply;
  }
  void Wait(Duration d) { now += d; }

  UnitModel unit;
  Duration now{0};
};

inline std::vector<std::uint8_t> Bytes(const BootReply& reply) {
  return {reply.span().begin(), reply.span().end()};
}

}  // namespace orvo::sim::testing
