#include "sim/links/sim_line.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace orvo::sim {

struct SimLine::State {
  VirtualClock& clock;
  DeviceModel* model;
  std::uint32_t baud = 9600;
  bool xon_xoff = false;
  std::uint8_t xon = 0x11;
  std::uint8_t xoff = 0x13;
  bool paused = false;

  Duration tx_free_at{0};
  std::uint64_t tx_generation = 0;
  std::size_t tx_in_flight = 0;

  Duration rx_free_at{0};
  std::deque<std::pair<Duration, std::uint8_t>> in_flight;  // model -> host, time-ordered
  std::deque<std::uint8_t> received;

  bool noise = false;
  Duration noise_next{0};  // arrival of the next noise byte
  std::uint32_t noise_seed = 1;

  // Receive bytes the host's driver keeps; more unread noise is dropped.
  static constexpr std::size_t kNoiseKept = 4096;

  State(VirtualClock& c, DeviceModel* m) : clock(c), model(m) {}

  Duration ByteDuration() const { return sim::ByteTime(baud); }

  // A lower-case letter from a small linear congruential generator.
  std::uint8_t NoiseByte() {
    noise_seed = noise_seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>('a' + (noise_seed >> 16) % 26);
  }

  // Moves the bytes that have arrived by now into the receive queue.
  void Settle() {
    const Duration now = clock.Now();
    if (noise && noise_next <= now) {
      const Duration byte_time = ByteDuration();
      const auto due = (now - noise_next) / byte_time + 1;
      const auto kept = std::min<std::int64_t>(due, static_cast<std::int64_t>(kNoiseKept));
      for (std::int64_t i = 0; i < kept && received.size() < kNoiseKept; ++i) {
        received.push_back(NoiseByte());
      }
      noise_next += byte_time * due;
    }
    while (!in_flight.empty() && in_flight.front().first <= now) {
      std::uint8_t byte = in_flight.front().second;
      in_flight.pop_front();
      if (xon_xoff && byte == xoff) {
        paused = true;
      } else if (xon_xoff && byte == xon) {
        paused = false;
      } else {
        received.push_back(byte);
      }
    }
  }

  void Emit(const Emission& emission) {
    const Duration byte_time = ByteDuration();
    Duration at = std::max(clock.Now() + emission.delay, rx_free_at);
    for (std::uint8_t byte : emission.bytes) {
      at += byte_time;
      in_flight.emplace_back(at, byte);
    }
    rx_free_at = at;
  }

  void Deliver(const std::vector<std::uint8_t>& bytes, std::uint64_t generation) {
    if (generation != tx_generation) return;  // purged or unplugged meanwhile
    tx_in_flight -= std::min(tx_in_flight, bytes.size());
    if (!model) return;
    std::vector<Emission> out;
    model->Receive(bytes, clock.Now(), out);
    for (const Emission& emission : out) Emit(emission);
  }

  // Puts bytes on the wire now (or once the wire is free); they reach the
  // model when their last bit has.
  Duration Send(std::span<const std::uint8_t> bytes, const std::shared_ptr<State>& self) {
    const Duration start = std::max(clock.Now(), tx_free_at);
    tx_free_at = start + ByteDuration() * static_cast<std::int64_t>(bytes.size());
    tx_in_flight += bytes.size();
    std::weak_ptr<State> weak = self;
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    const std::uint64_t generation = tx_generation;
    clock.At(tx_free_at, [weak, copy = std::move(copy), generation] {
      if (auto state = weak.lock()) state->Deliver(copy, generation);
    });
    return tx_free_at;
  }

  // The next moment anything can change for the host, capped at `limit`.
  Duration NextChange(Duration limit) const {
    Duration next = limit;
    if (!in_flight.empty()) next = std::min(next, in_flight.front().first);
    if (noise) next = std::min(next, noise_next);
    if (clock.HasPendingEvents()) next = std::min(next, clock.NextEventTime());
    return std::max(next, clock.Now());
  }
};

SimLine::SimLine(VirtualClock& clock, DeviceModel* model)
    : state_(std::make_shared<State>(clock, model)) {}

SimLine::~SimLine() = default;

void SimLine::SetBaud(std::uint32_t baud) {
  state_->baud = baud;
  if (state_->model) state_->model->SetBaud(baud);
}

std::uint32_t SimLine::baud() const {
  return state_->baud;
}

void SimLine::SetXonXoff(bool enabled, std::uint8_t xon, std::uint8_t xoff) {
  state_->Settle();
  state_->xon_xoff = enabled;
  state_->xon = xon;
  state_->xoff = xoff;
  if (!enabled) state_->paused = false;
}

bool SimLine::HostPaused() {
  state_->Settle();
  return state_->xon_xoff && state_->paused;
}

std::size_t SimLine::Write(std::span<const std::uint8_t> bytes, Duration deadline) {
  State& s = *state_;
  if (!s.xon_xoff) {
    if (!bytes.empty()) s.Send(bytes, state_);
    return bytes.size();
  }
  std::size_t sent = 0;
  for (std::uint8_t byte : bytes) {
    s.Settle();
    while (s.paused && s.clock.Now() < deadline) {
      s.clock.AdvanceTo(s.NextChange(deadline));
      s.Settle();
    }
    if (s.paused || s.clock.Now() >= deadline) break;
    s.clock.AdvanceTo(s.Send(std::span(&byte, 1), state_));
    ++sent;
  }
  return sent;
}

std::size_t SimLine::Available() {
  state_->Settle();
  return state_->received.size();
}

std::size_t SimLine::Read(std::span<std::uint8_t> buffer) {
  State& s = *state_;
  s.Settle();
  std::size_t n = std::min(buffer.size(), s.received.size());
  std::copy_n(s.received.begin(), n, buffer.begin());
  s.received.erase(s.received.begin(), s.received.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::size_t SimLine::WaitForData(Duration deadline) {
  State& s = *state_;
  while (true) {
    s.Settle();
    if (!s.received.empty() || s.clock.Now() >= deadline) return s.received.size();
    s.clock.AdvanceTo(s.NextChange(deadline));
  }
}

void SimLine::PurgeReceive() {
  state_->Settle();
  state_->received.clear();
}

void SimLine::PurgeTransmit() {
  ++state_->tx_generation;
  state_->tx_in_flight = 0;
  state_->tx_free_at = state_->clock.Now();
}

std::size_t SimLine::TransmitPending() const {
  return state_->tx_in_flight;
}

void SimLine::StreamNoise(bool on) {
  State& s = *state_;
  s.Settle();
  if (on && !s.noise) s.noise_next = s.clock.Now() + s.ByteDuration();
  s.noise = on;
}

void SimLine::Detach() {
  state_->model = nullptr;
  state_->in_flight.clear();
  state_->noise = false;
  PurgeTransmit();
}

}  // namespace orvo::sim
