#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/clock.h"
#include "sim/links/sim_hid.h"

namespace orvo::sim {

// One memory region the bootloader reports in its query reply.
struct HidRegion {
  std::uint8_t type = 1;  // 1 program memory, 2 EEPROM, 3 configuration
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

struct HidBootloaderConfig {
  std::uint8_t family = 1;             // 1: PIC18
  std::uint8_t bytes_per_packet = 58;  // reported in the query reply
  // The first region is the program memory that erase and program act on.
  std::vector<HidRegion> regions = {{1, 0x1000, 0x7000}, {3, 0x300000, 14}};
  std::uint32_t flash_size = 0x8000;
  std::uint32_t erase_block = 1024;                     // the erase request counts these
  Duration erase_time = std::chrono::milliseconds(10);  // per block
  Duration reply_delay = std::chrono::milliseconds(1);
  // Program data is written to flash a write block at a time, as the write
  // buffer fills and at "program complete"; the next report waits meanwhile.
  std::uint32_t write_block = 64;
  Duration write_time = std::chrono::microseconds(2800);  // per write block
  // A full-speed interrupt endpoint moves one report each way per USB frame:
  // the device takes a report at most once a frame and answers a frame
  // after the request at the earliest.
  Duration frame_time = std::chrono::milliseconds(1);

  // Faults.
  int unplug_after_program_reports = -1;  // leave the bus after this many
  bool silent_query = false;              // a query is never answered
  bool silent_get_data = false;           // a get data request is never answered
  int corrupt_get_data_reply = -1;        // this get data reply (0 = first) has a wrong byte
  int repeated_query_reply = -1;          // this query reply (0 = first) is sent twice
  bool fail_writes = false;               // program data acknowledged, flash left unchanged
};

// The Microchip USB HID bootloader: query, erase (a block count in byte 2),
// program with right-aligned data into a write buffer that takes contiguous
// addresses only until "program complete" writes it, get data, reset.
// Commands are handled one after another: while an erase or a flash write
// runs, the next request is taken by the endpoint and handled (and
// answered) only once it has finished; the one after that waits on the bus.
class HidBootloaderModel final : public HidReportModel {
 public:
  explicit HidBootloaderModel(HidBootloaderConfig config = {});

  void Receive(const HidReport& report, Duration now, std::vector<HidReply>& out) override;
  bool TakeUnplugRequest() override;
  // One report waits in the endpoint while the firmware works on the one
  // before: the next is taken once that work has begun.
  Duration AcceptsFrom() const override { return accepts_from_; }

  // Program memory [from, to); addresses beyond the flash read 0xFF.
  std::vector<std::uint8_t> FlashRange(std::uint32_t from, std::uint32_t to) const;
  // Sets bytes directly, as a programmer would (old firmware, the bootloader).
  void LoadFlash(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // Written bytes that fell below the program memory region, into the
  // bootloader's own area (the firmware keeps them out).
  int boot_area_writes() const { return boot_area_writes_; }
  const std::vector<HidReport>& received() const { return received_; }
  // The sizes of the Program reports received, in order.
  std::vector<int> ProgramSizes() const;
  int dropped_program_reports() const { return dropped_; }
  int resets() const { return resets_; }
  int erased_blocks() const { return erased_blocks_; }
  // The device's own time over the run: erases, flash writes and the delay
  // before each reply.
  Duration modelled_work() const { return work_; }
  // Reports the device sent.
  int replies_sent() const { return replies_sent_; }
  HidBootloaderConfig& config() { return config_; }

 private:
  void Erase(std::uint8_t blocks);
  void Program(const HidReport& report);
  void Flush();
  void Answered(std::size_t replies);
  bool InProgramMemory(std::uint32_t address) const;

  HidBootloaderConfig config_;
  std::vector<std::uint8_t> flash_;
  Duration busy_until_{0};
  Duration accepts_from_{0};
  // Program bytes taken since the last write of a block.
  std::uint32_t unwritten_ = 0;
  std::uint32_t pending_address_ = 0;
  std::vector<std::uint8_t> pending_;
  std::vector<HidReport> received_;
  int program_reports_ = 0;
  int get_data_replies_ = 0;
  int query_replies_ = 0;
  int dropped_ = 0;
  int resets_ = 0;
  int erased_blocks_ = 0;
  int boot_area_writes_ = 0;
  bool unplug_ = false;
  Duration work_{0};
  int replies_sent_ = 0;
};

}  // namespace orvo::sim
