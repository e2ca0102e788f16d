#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device_model.h"
#include "sim/display/slcd_config.h"

namespace orvo::sim {

// A simulated SLCD display controller: a text command interpreter with a ">"
// prompt in front of an external flash.
//
// Lines end with CR (LF is skipped); every reply line ends with CR, and a
// finished command is followed by the prompt ">" (no line end: it waits for
// input). Reply lines, and the prompt, go out `line_gap` apart. Commands:
//   vers                       the model name and firmware version
//   xma                        flash size (model 1), or flash and sector size
//   xme 0xADDR 0xFEEB          model 1: erase the 64 KiB sector at ADDR
//   xmc 0xFEEB N               models 2, 3: erase sector N
//     reply "erase done, sector N"
//   *CEXT                      blank check of what was erased: a "checking"
//                              line, then "saw FF" or the first other byte
//   *CEXT 0xA 0xB              checksum of flash A..B: "0x%04X"
//   bdld 4 0 N T               download N bytes to flash address 0 (T ms
//                              without a byte abandon it); "ready for N
//                              bytes", the raw bytes, then ">"
//   *LOAD                      models 2, 3: load the image into RAM; each
//                              ":loading" line waits for a CR, then ">"
//   *abt, Q, empty line        just the prompt
// Unknown or malformed commands get a line starting with "!". Flash only
// clears bits when written, as NOR flash does.
class SlcdController final : public DeviceModel {
 public:
  explicit SlcdController(SlcdConfig config = {});

  void Receive(std::span<const std::uint8_t> bytes, Duration now,
               std::vector<Emission>& out) override;
  void SetBaud(std::uint32_t baud) override { baud_ = baud; }

  const SlcdConfig& config() const { return config_; }
  SlcdConfig& config() { return config_; }
  std::span<const std::uint8_t> flash() const { return flash_; }
  void LoadFlash(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // The checksum this controller computes over flash [first, last].
  std::uint16_t Checksum(std::uint32_t first, std::uint32_t last) const;

  // What happened, for tests and the pty tool's report.
  int xoff_count() const { return xoff_count_; }
  std::uint32_t max_buffered() const { return max_buffered_; }
  int overflows() const { return overflows_; }
  int erase_commands() const { return erase_commands_; }
  int downloads() const { return downloads_; }
  int loads_done() const { return loads_done_; }
  bool loaded() const { return loads_done_ > 0; }
  // Bytes the controller has not yet written to flash at `now`.
  std::uint32_t BufferedAt(Duration now) const;

 private:
  enum class Mode { kCommand, kDownload, kDiscard, kLoading };

  void CommandByte(std::uint8_t byte, Duration now, std::vector<Emission>& out);
  void DownloadByte(std::uint8_t byte, Duration now, std::vector<Emission>& out);
  void Execute(std::string_view line, Duration now, std::vector<Emission>& out);
  void Erase(std::uint32_t sector, std::uint32_t size, Duration now, std::vector<Emission>& out);
  void Download(std::string_view args, Duration now, std::vector<Emission>& out);
  void Load(Duration now, std::vector<Emission>& out);
  void LoadingLine(Duration now, std::vector<Emission>& out);
  // Emits `text` once the controller is free, then keeps it busy for `work`.
  void Reply(std::string text, Duration now, Duration work, std::vector<Emission>& out);
  void Stream(Duration now, std::vector<Emission>& out);
  std::string VersionText() const;
  Duration ScanTime(std::uint32_t bytes) const;

  SlcdConfig config_;
  std::vector<std::uint8_t> flash_;
  Mode mode_ = Mode::kCommand;
  std::string line_;
  Duration busy_until_{0};
  Duration out_free_{0};  // when the next reply line may start
  std::uint32_t baud_ = 19200;
  std::uint32_t erased_end_ = 0;
  bool erased_any_ = false;

  // Download.
  std::uint32_t dl_address_ = 0;
  std::uint32_t dl_left_ = 0;
  std::uint64_t dl_received_ = 0;
  Duration dl_timeout_{0};
  Duration dl_last_{0};
  double level_ = 0;
  Duration level_time_{0};
  bool stalled_ = false;
  bool xoff_sent_ = false;
  Duration xon_at_{0};

  // Loading.
  int load_step_ = 0;

  int xoff_count_ = 0;
  std::uint32_t max_buffered_ = 0;
  int overflows_ = 0;
  int erase_commands_ = 0;
  int downloads_ = 0;
  int loads_done_ = 0;
  bool streaming_ = false;
};

}  // namespace orvo::sim
