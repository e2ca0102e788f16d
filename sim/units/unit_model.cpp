#include "sim/units/unit_model.h"

#include "sim/units/an1310_bootloader.h"
#include "sim/units/an851_bootloader.h"

namespace orvo::sim {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
// Longest application line the unit buffers; a longer one is refused.
constexpr std::size_t kLineCapacity = 200;

std::unique_ptr<UnitBootloader> MakeBootloader(const UnitConfig& config, UnitFlash& flash) {
  if (config.bootloader == UnitBootProtocol::kAn851) {
    return std::make_unique<An851Bootloader>(config, flash);
  }
  if (config.bootloader == UnitBootProtocol::kAn1094) return nullptr;
  return std::make_unique<An1310Bootloader>(config, flash);
}

// An AN1094 unit keeps its rows packed (see an1094_bootloader.h); its
// bootloader rows are the protected area.
UnitFlash MakeFlash(const UnitConfig& config) {
  if (config.bootloader == UnitBootProtocol::kAn1094) {
    return UnitFlash(kAn1094MemorySize, kAn1094BootFirstRow * kAn1094RowSize,
                     kAn1094BootRows * kAn1094RowSize);
  }
  return UnitFlash(config.flash_size, config.boot_start, config.boot_size);
}

}  // namespace

UnitModel::UnitModel(UnitConfig config)
    : config_(std::move(config)),
      flash_(MakeFlash(config_)),
      application_(config_),
      bootloader_(MakeBootloader(config_, flash_)),
      an1094_(config_.bootloader == UnitBootProtocol::kAn1094
                  ? std::make_unique<An1094Bootloader>(config_, flash_)
                  : nullptr),
      receiver_(bootloader_ ? bootloader_->start_bytes() : 1),
      mode_(config_.start_in_bootloader ? Mode::kBootloader : Mode::kApplication),
      pending_mode_(mode_) {}

UnitModel::~UnitModel() = default;

UnitModel::Mode UnitModel::ModeAt(Duration now) const {
  if (mode_ != Mode::kSilent && pending_at_ >= Duration{0} && now >= pending_at_) {
    return pending_mode_;
  }
  return mode_;
}

void UnitModel::Advance(Duration now) {
  const Mode next = ModeAt(now);
  if (next == mode_) return;
  mode_ = next;
  pending_at_ = Duration{-1};
  receiver_.Reset();
  if (an1094_) an1094_->Reset();
  line_.clear();
  line_overflow_ = false;
  if (mode_ == Mode::kApplication) application_.Reset();
}

void UnitModel::SwitchAt(Mode mode, Duration at) {
  pending_mode_ = mode;
  pending_at_ = at;
}

std::vector<std::uint8_t> UnitModel::FlashRange(std::uint32_t from, std::uint32_t to) const {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t a = from; a < to; ++a) bytes.push_back(flash_.Read(a));
  return bytes;
}

std::span<const std::uint8_t> UnitModel::eeprom() const {
  if (const auto* an851 = dynamic_cast<const An851Bootloader*>(bootloader_.get())) {
    return an851->eeprom();
  }
  return {};
}

void UnitModel::Receive(std::span<const std::uint8_t> bytes, Duration now,
                        std::vector<Emission>& out) {
  for (std::uint8_t byte : bytes) {
    Advance(now);
    const bool measures_rate = mode_ == Mode::kBootloader && bootloader_ != nullptr;
    if (!measures_rate && baud_ != config_.own_baud) {
      ++misheard_;
      continue;
    }
    switch (mode_) {
      case Mode::kApplication:
        ApplicationByte(byte, now, out);
        break;
      case Mode::kBootloader:
        BootloaderByte(byte, now, out);
        break;
      case Mode::kRebooting:
      case Mode::kStarting:
      case Mode::kSilent:
        break;
    }
  }
}

std::optional<Fault> UnitModel::Count(UnitCommand command) {
  const int occurrence = ++counts_[static_cast<std::size_t>(command)];
  std::optional<Fault> fault = faults_.For(command, occurrence);
  if (fault && fault->kind == FaultKind::kUnplug) mode_ = Mode::kSilent;
  return fault;
}

void UnitModel::Emit(std::vector<std::uint8_t> bytes, Duration delay,
                     const std::optional<Fault>& fault, std::vector<Emission>& out) {
  if (bytes.empty()) return;
  if (fault && fault->kind == FaultKind::kDrop) return;
  if (fault && fault->kind == FaultKind::kDelay) delay += fault->delay;
  work_ += delay;
  out.push_back(Emission{delay, std::move(bytes)});
}

void UnitModel::ApplicationByte(std::uint8_t byte, Duration now, std::vector<Emission>& out) {
  if (byte == static_cast<std::uint8_t>(kLf)) return;
  if (byte != static_cast<std::uint8_t>(kCr)) {
    if (line_.size() < kLineCapacity) {
      line_.push_back(static_cast<char>(byte));
    } else {
      line_overflow_ = true;
    }
    return;
  }
  if (line_overflow_) line_.clear();  // refused below as a malformed line
  HandleLine(now, out);
  line_.clear();
  line_overflow_ = false;
}

void UnitModel::HandleLine(Duration now, std::vector<Emission>& out) {
  const std::optional<UnitCommand> command = application_.Classify(line_);
  if (!command) return;  // addressed to another unit
  const std::optional<Fault> fault = Count(*command);
  if (mode_ == Mode::kSilent) return;
  const bool refuse = fault && fault->kind == FaultKind::kRefuse;
  const bool busy = fault && fault->kind == FaultKind::kBusy;
  UnitApplication::Answer answer = application_.Execute(line_, *command, refuse, busy);
  std::vector<std::uint8_t> reply(answer.reply.begin(), answer.reply.end());
  if (fault && fault->kind == FaultKind::kCorrupt) {
    // Garble every character but the line end.
    for (std::size_t i = 0; i + 1 < reply.size(); ++i) reply[i] ^= 0x20;
  }
  Emit(std::move(reply), config_.app_reply_delay, fault, out);
  if (answer.enter_bootloader) {
    mode_ = Mode::kRebooting;
    work_ += config_.reboot_delay;
    SwitchAt(Mode::kBootloader, now + config_.app_reply_delay + config_.reboot_delay);
  }
}

void UnitModel::An1094Byte(std::uint8_t byte, Duration now, std::vector<Emission>& out) {
  const std::optional<An1094Bootloader::Request> request = an1094_->Take(byte);
  if (!request) return;
  const std::optional<Fault> fault = Count(An1094Bootloader::Classify(*request));
  if (mode_ == Mode::kSilent) return;
  if (fault && fault->kind == FaultKind::kRefuse) return;
  const bool memory_fails = fault && fault->kind == FaultKind::kFailWrite;
  BootAnswer answer = an1094_->Execute(*request, memory_fails);
  const Duration delay = config_.boot_reply_delay + answer.work;
  if (answer.answer) {
    // A damaged reply: every byte inverted (an acknowledge becomes 0xFE).
    if (fault && fault->kind == FaultKind::kCorrupt) {
      for (std::uint8_t& b : answer.payload) b = static_cast<std::uint8_t>(~b);
    }
    Emit(std::move(answer.payload), delay, fault, out);
  }
  if (answer.start_application) {
    mode_ = Mode::kStarting;
    work_ += config_.run_application_delay;
    SwitchAt(Mode::kApplication, now + delay + config_.run_application_delay);
  }
}

void UnitModel::BootloaderByte(std::uint8_t byte, Duration now, std::vector<Emission>& out) {
  if (an1094_) {
    An1094Byte(byte, now, out);
    return;
  }
  const std::optional<std::vector<std::uint8_t>> body = receiver_.Take(byte);
  if (!body) return;
  const std::optional<std::vector<std::uint8_t>> payload = bootloader_->CheckedPayload(*body);
  if (!payload) {
    ++bad_frames_;
    return;
  }
  const std::optional<Fault> fault = Count(bootloader_->Classify(*payload));
  if (mode_ == Mode::kSilent) return;
  if (fault && fault->kind == FaultKind::kRefuse) return;
  const bool memory_fails = fault && fault->kind == FaultKind::kFailWrite;
  const BootAnswer answer = bootloader_->Execute(*payload, memory_fails);
  const Duration delay = config_.boot_reply_delay + answer.work;
  if (answer.answer) {
    const bool corrupt = fault && fault->kind == FaultKind::kCorrupt;
    Emit(bootloader_->EncodeReply(answer.payload, corrupt), delay, fault, out);
  }
  if (answer.start_application) {
    mode_ = Mode::kStarting;
    work_ += config_.run_application_delay;
    SwitchAt(Mode::kApplication, now + delay + config_.run_application_delay);
  }
}

}  // namespace orvo::sim
