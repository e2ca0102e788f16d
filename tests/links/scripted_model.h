#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"

namespace orvo::test {

// A unit that answers each line it receives (ended by CR) with the next
// scripted reply, sent as one or more pieces.
class ScriptedModel : public sim::DeviceModel {
 public:
  // One reply; each piece follows `gap` after the one before it has been
  // sent (the first `gap` after the command's CR).
  void Reply(std::vector<std::string> pieces, Duration gap = 5ms) {
    replies_.push_back({std::move(pieces), gap});
  }
  // Bytes sent as soon as the first host byte arrives (an XOFF, say).
  void OnFirstByte(std::string bytes) { first_byte_ = std::move(bytes); }

  void Receive(std::span<const std::uint8_t> bytes, Duration /*now*/,
               std::vector<sim::Emission>& out) override {
    for (std::uint8_t byte : bytes) {
      if (received.empty() && !first_byte_.empty()) {
        out.push_back({0ms, {first_byte_.begin(), first_byte_.end()}});
      }
      received.push_back(static_cast<char>(byte));
      if (byte != '\r' || replies_.empty()) continue;
      Duration delay{0};
      for (const std::string& piece : replies_.front().pieces) {
        delay += replies_.front().gap;
        out.push_back({delay, {piece.begin(), piece.end()}});
        delay += sim::ByteTime(baud) * static_cast<std::int64_t>(piece.size());
      }
      replies_.pop_front();
    }
  }
  void SetBaud(std::uint32_t b) override { baud = b; }

  std::string received;
  std::uint32_t baud = 9600;

 private:
  struct Script {
    std::vector<std::string> pieces;
    Duration gap;
  };
  std::deque<Script> replies_;
  std::string first_byte_;
};

}  // namespace orvo::test
