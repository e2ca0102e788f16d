#include "sim/display/slcd_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvo::sim {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
constexpr std::size_t kLineCapacity = 200;
constexpr std::uint32_t kModel1Sector = 65536;
constexpr std::uint32_t kEraseKey = 0xFEEB;
// The prompt waits for input: it ends with no line end.
constexpr const char* kPromptLine = ">";
constexpr int kStreamLines = 300;
constexpr auto kStreamInterval = std::chrono::milliseconds(100);

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool Number(std::string_view text, std::uint32_t& value) {
  const std::string copy(text);
  if (copy.empty()) return false;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(copy.c_str(), &end, 0);
  if (*end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

template <typename... Args>
std::string Text(const char* format, Args... args) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// Bit by bit, independent of the updater's table-driven code.
std::uint16_t ReflectedCrc(std::uint16_t crc, std::uint8_t byte, std::uint16_t polynomial) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) {
    crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ polynomial)
                     : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

std::uint16_t MarkerOf(int model) {
  return model == 3 ? 0xFEEC : 0xFEEB;
}

}  // namespace

SlcdController::SlcdController(SlcdConfig config)
    : config_(std::move(config)), flash_(config_.flash_size) {
  // An older image fills the flash until it is erased.
  for (std::size_t i = 0; i < flash_.size(); ++i) {
    flash_[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
  }
}

void SlcdController::LoadFlash(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() && address + i < flash_.size(); ++i) {
    flash_[address + i] = bytes[i];
  }
}

std::uint16_t SlcdController::Checksum(std::uint32_t first, std::uint32_t last) const {
  const std::uint16_t polynomial = config_.model == 1 ? 0x8408 : 0xA001;
  std::uint16_t crc = 0xFFFF;
  for (std::uint64_t a = first; a <= last && a < flash_.size(); ++a) {
    crc = ReflectedCrc(crc, flash_[a], polynomial);
  }
  return crc;
}

std::uint32_t SlcdController::BufferedAt(Duration now) const {
  if (mode_ != Mode::kDownload) return 0;
  double level = level_;
  if (!stalled_) {
    const double seconds = std::chrono::duration<double>(now - level_time_).count();
    level = std::max(0.0, level - seconds * config_.write_rate);
  }
  return static_cast<std::uint32_t>(level);
}

std::string SlcdController::VersionText() const {
  if (!config_.version_text.empty()) return config_.version_text;
  switch (config_.model) {
    case 1:
      return "3.2.7 SLCD43";
    case 2:
      return "SLCD5 V5.1.14";
    default:
      return "SLCD5-PLUS V6.0.2";
  }
}

Duration SlcdController::ScanTime(std::uint32_t bytes) const {
  return config_.scan_time_per_kib * static_cast<std::int64_t>(bytes / 1024 + 1);
}

void SlcdController::Reply(std::string text, Duration now, Duration work,
                           std::vector<Emission>& out) {
  const Duration done = std::max(now, busy_until_) + work + config_.reply_delay;
  busy_until_ = done;
  // Each line goes out on its own, a pause after the one before it: a host
  // that reads a line up to its CR drops what came with the CR.
  Duration at = std::max(done, out_free_);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\r', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    out.push_back(
        Emission{at - now, std::vector<std::uint8_t>(text.begin() + begin, text.begin() + end)});
    at += ByteTime(baud_) * static_cast<std::int64_t>(end - begin) + config_.line_gap;
    begin = end;
  }
  out_free_ = at;
}

void SlcdController::Stream(Duration now, std::vector<Emission>& out) {
  if (streaming_) return;
  streaming_ = true;
  for (int i = 0; i < kStreamLines; ++i) {
    const std::string text = Text("busy: self test %d\r", i);
    out.push_back(Emission{kStreamInterval * i + config_.reply_delay,
                           std::vector<std::uint8_t>(text.begin(), text.end())});
  }
  busy_until_ = now + kStreamInterval * kStreamLines;
}

void SlcdController::Receive(std::span<const std::uint8_t> bytes, Duration now,
                             std::vector<Emission>& out) {
  if (config_.silent) return;
  if (config_.no_prompt) {
    Stream(now, out);
    return;
  }
  for (std::uint8_t byte : bytes) {
    switch (mode_) {
      case Mode::kDownload:
      case Mode::kDiscard:
        DownloadByte(byte, now, out);
        break;
      case Mode::kCommand:
      case Mode::kLoading:
        CommandByte(byte, now, out);
        break;
    }
  }
}

void SlcdController::CommandByte(std::uint8_t byte, Duration now, std::vector<Emission>& out) {
  if (byte == kLf) return;
  if (byte != kCr) {
    if (line_.size() < kLineCapacity) line_.push_back(static_cast<char>(byte));
    return;
  }
  std::string line;
  line.swap(line_);
  if (mode_ == Mode::kLoading) {
    LoadingLine(now, out);
    return;
  }
  // Leading and trailing blanks do not matter.
  const auto first = line.find_first_not_of(' ');
  const auto last = line.find_last_not_of(' ');
  Execute(first == std::string::npos ? std::string_view{}
                                     : std::string_view(line).substr(first, last - first + 1),
          now, out);
}

void SlcdController::Execute(std::string_view line, Duration now, std::vector<Emission>& out) {
  const std::vector<std::string_view> tokens = Tokens(line);
  const std::string_view command = tokens.empty() ? std::string_view{} : tokens[0];
  const bool model1 = config_.model == 1;
  std::uint32_t a = 0;
  std::uint32_t b = 0;

  if (command.empty() || command == "*abt" || command == "Q") {
    Reply(kPromptLine, now, Duration{0}, out);
  } else if (command == "vers") {
    Reply(VersionText() + "\r" + kPromptLine, now, Duration{0}, out);
  } else if (command == "xma") {
    const std::int64_t sector = config_.reported_sector_size >= 0
                                    ? config_.reported_sector_size
                                    : static_cast<std::int64_t>(config_.sector_size);
    Reply(model1 ? Text("%u\r", config_.flash_size)
                 : Text("%u %lld\r", config_.flash_size, static_cast<long long>(sector)),
          now, Duration{0}, out);
    Reply(kPromptLine, now, Duration{0}, out);
  } else if (command == "xme" && model1 && tokens.size() == 3 && Number(tokens[1], a) &&
             Number(tokens[2], b) && b == kEraseKey && a % kModel1Sector == 0 &&
             a < config_.flash_size) {
    Erase(a / kModel1Sector, kModel1Sector, now, out);
  } else if (command == "xmc" && !model1 && tokens.size() == 3 && Number(tokens[1], b) &&
             Number(tokens[2], a) && b == kEraseKey && config_.sector_size > 0 &&
             static_cast<std::uint64_t>(a) * config_.sector_size < config_.flash_size) {
    Erase(a, config_.sector_size, now, out);
  } else if (command == "*CEXT" && tokens.size() == 1) {
    const std::uint32_t end = erased_any_ ? erased_end_ : config_.flash_size;
    Reply(Text("checking 0x0-0x%X\r", end == 0 ? 0u : end - 1), now, Duration{0}, out);
    std::uint32_t bad = end;
    for (std::uint32_t i = 0; i < end; ++i) {
      if (flash_[i] != 0xFF) {
        bad = i;
        break;
      }
    }
    Reply((bad == end ? std::string("saw FF\r") : Text("saw %02X at 0x%X\r", flash_[bad], bad)) +
              kPromptLine,
          now, ScanTime(end), out);
  } else if (command == "*CEXT" && tokens.size() == 3 && Number(tokens[1], a) &&
             Number(tokens[2], b) && a <= b && b < config_.flash_size) {
    std::uint16_t crc = Checksum(a, b);
    if (config_.wrong_checksum) crc ^= 0x5A5A;
    Reply(Text("0x%04X\r", crc) + kPromptLine, now, ScanTime(b - a + 1), out);
  } else if (command == "bdld") {
    Download(line, now, out);
  } else if (command == "*LOAD" && !model1) {
    Load(now, out);
  } else {
    Reply(Text("!unknown command: %.40s\r", std::string(line).c_str()) + kPromptLine, now,
          Duration{0}, out);
  }
}

void SlcdController::Erase(std::uint32_t sector, std::uint32_t size, Duration now,
                           std::vector<Emission>& out) {
  ++erase_commands_;
  const std::uint32_t start = sector * size;
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{start} + size, flash_.size());
  std::fill(flash_.begin() + start, flash_.begin() + end, 0xFF);
  erased_end_ = erased_any_ ? std::max(erased_end_, end) : end;
  erased_any_ = true;
  const Duration work = static_cast<int>(sector) == config_.slow_erase_sector
                            ? config_.slow_erase_time
                            : config_.erase_time;
  // A sector erase reports its end with no prompt after it: hosts send the
  // erase commands one after the other without waiting for one.
  Reply(Text("erase done, sector %u\r", sector), now, work, out);
}

void SlcdController::Download(std::string_view line, Duration now, std::vector<Emission>& out) {
  const std::vector<std::string_view> tokens = Tokens(line);
  std::uint32_t area = 0;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  std::uint32_t timeout = 0;
  if (tokens.size() != 5 || !Number(tokens[1], area) || !Number(tokens[2], address) ||
      !Number(tokens[3], size) || !Number(tokens[4], timeout) || area != 4 || size == 0 ||
      std::uint64_t{address} + size > config_.flash_size) {
    Reply(std::string("!bdld: bad arguments\r") + kPromptLine, now, Duration{0}, out);
    return;
  }
  ++downloads_;
  erased_any_ = false;
  mode_ = Mode::kDownload;
  dl_address_ = address;
  dl_left_ = size;
  dl_received_ = 0;
  dl_timeout_ = std::chrono::milliseconds(timeout);
  dl_last_ = now;
  level_ = 0;
  level_time_ = now;
  stalled_ = false;
  xoff_sent_ = false;
  Reply(Text("bdld: ready for %u bytes\r", size), now, Duration{0}, out);
}

void SlcdController::DownloadByte(std::uint8_t byte, Duration now, std::vector<Emission>& out) {
  if (now - dl_last_ > dl_timeout_) {
    // The host went quiet: the download is abandoned and this byte is a command.
    const bool reported = mode_ == Mode::kDownload;
    mode_ = Mode::kCommand;
    if (reported) {
      Reply(std::string("!bdld: timed out\r") + kPromptLine, now, Duration{0}, out);
    }
    CommandByte(byte, now, out);
    return;
  }
  dl_last_ = now;
  if (mode_ == Mode::kDiscard) {
    if (--dl_left_ == 0) mode_ = Mode::kCommand;
    return;
  }
  if (!stalled_) {
    const double seconds = std::chrono::duration<double>(now - level_time_).count();
    level_ = std::max(0.0, level_ - seconds * config_.write_rate);
  }
  level_time_ = now;
  if (xoff_sent_ && now >= xon_at_) xoff_sent_ = false;
  ++dl_received_;

  auto abandon = [&](std::string text) {
    if (xoff_sent_) out.push_back(Emission{Duration{0}, {kXon}});
    xoff_sent_ = false;
    Reply(std::move(text), now, Duration{0}, out);
    mode_ = --dl_left_ == 0 ? Mode::kCommand : Mode::kDiscard;
  };
  if (config_.bang_after >= 0 && dl_received_ > static_cast<std::uint64_t>(config_.bang_after)) {
    abandon(Text("!flash write error at 0x%X\r", dl_address_));
    return;
  }
  if (config_.stall_after >= 0 && dl_received_ > static_cast<std::uint64_t>(config_.stall_after)) {
    stalled_ = true;
  }
  level_ += 1;
  max_buffered_ = std::max(max_buffered_, static_cast<std::uint32_t>(level_));
  if (level_ > config_.buffer_size) {
    ++overflows_;
    abandon("!bdld: receive buffer overflow\r");
    return;
  }
  if (static_cast<std::int64_t>(dl_address_) != config_.lost_write_at) flash_[dl_address_] &= byte;
  ++dl_address_;
  --dl_left_;
  if (!xoff_sent_ && level_ >= config_.xoff_level) {
    out.push_back(Emission{Duration{0}, {kXoff}});
    ++xoff_count_;
    xoff_sent_ = true;
    if (stalled_) {
      xon_at_ = Duration::max();
    } else {
      const auto drain = std::chrono::duration_cast<Duration>(
          std::chrono::duration<double>((level_ - config_.xon_level) / config_.write_rate));
      xon_at_ = now + drain;
      out.push_back(Emission{drain, {kXon}});
    }
  }
  if (dl_left_ == 0) {
    mode_ = Mode::kCommand;
    if (stalled_) return;  // never finishes writing
    const auto drain = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(level_ / config_.write_rate));
    Reply(kPromptLine, now, drain, out);
  }
}

void SlcdController::Load(Duration now, std::vector<Emission>& out) {
  const std::uint16_t marker = static_cast<std::uint16_t>(flash_[0] | (flash_[1] << 8));
  if (marker != MarkerOf(config_.model)) {
    Reply(std::string("!load: no valid code\r") + kPromptLine, now, Duration{0}, out);
    return;
  }
  mode_ = Mode::kLoading;
  load_step_ = 0;
  Reply(":loading 0%\r", now, config_.load_step_time, out);
}

void SlcdController::LoadingLine(Duration now, std::vector<Emission>& out) {
  ++load_step_;
  if (config_.endless_loading || load_step_ < config_.load_steps) {
    const int percent = config_.endless_loading ? 99 : load_step_ * 100 / config_.load_steps;
    Reply(Text(":loading %d%%\r", percent), now, config_.load_step_time, out);
    return;
  }
  mode_ = Mode::kCommand;
  ++loads_done_;
  Reply(std::string("load done\r") + kPromptLine, now, config_.load_step_time, out);
}

}  // namespace orvo::sim
