#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/display/display_unit.h"
#include "tests/links/sim_session_fixture.h"

namespace orvo::test {

// A converter driver that records the flow-control and time-out calls on
// their way to the simulated converters.
class RecordingD2xx final : public D2xxDriver {
 public:
  explicit RecordingD2xx(D2xxDriver& inner) : inner_(inner) {}
  std::vector<std::string> calls;

  FT_STATUS FT_ListDevices(std::uint32_t& count) override { return inner_.FT_ListDevices(count); }
  FT_STATUS FT_ListDevices(std::uint32_t index, std::array<char, 64>& serial) override {
    return inner_.FT_ListDevices(index, serial);
  }
  FT_STATUS FT_OpenEx(std::string_view serial, FT_HANDLE& handle) override {
    return inner_.FT_OpenEx(serial, handle);
  }
  FT_STATUS FT_EE_Read(FT_HANDLE handle, FtProgramData& data) override {
    return inner_.FT_EE_Read(handle, data);
  }
  FT_STATUS FT_Close(FT_HANDLE handle) override { return inner_.FT_Close(handle); }
  FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) override {
    return inner_.FT_SetBaudRate(handle, baud);
  }
  FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t word_length,
                                      std::uint8_t stop_bits, std::uint8_t parity) override {
    return inner_.FT_SetDataCharacteristics(handle, word_length, stop_bits, parity);
  }
  FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                              std::uint8_t xoff) override;
  FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) override {
    return inner_.FT_Purge(handle, mask);
  }
  FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                           std::uint32_t write_ms) override;
  FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t& rx_count, std::uint32_t& tx_count,
                         std::uint32_t& event_status) override {
    return inner_.FT_GetStatus(handle, rx_count, tx_count, event_status);
  }
  FT_STATUS FT_Write(FT_HANDLE handle, std::span<const std::uint8_t> bytes,
                     std::uint32_t& written) override {
    return inner_.FT_Write(handle, bytes, written);
  }
  FT_STATUS FT_Read(FT_HANDLE handle, std::span<std::uint8_t> buffer,
                    std::uint32_t& read) override {
    return inner_.FT_Read(handle, buffer, read);
  }
  FT_STATUS WaitForReceive(FT_HANDLE handle, std::uint32_t polls,
                           std::uint32_t& rx_count) override {
    return inner_.WaitForReceive(handle, polls, rx_count);
  }

 private:
  D2xxDriver& inner_;
};

// A whole display update on the virtual clock: a unit whose application
// hands the line to a simulated SLCD controller, behind a simulated
// converter (protocol 100) or a simulated COM port (protocol 150).
class DisplaySessionTest : public SimSessionTest {
 public:
  static constexpr const char* kImageName = "slcd.bin";
  static constexpr const char* kPortName = "/dev/ttySLCD0";
  static constexpr const char* kConverterSerial = "SLCD0001";

  DisplaySessionTest() { platform.set_d2xx(&recorder); }

  // The package header of a display update over `protocol`, with commands
  // the simulated unit's application accepts.
  static HeaderFields Header(const char* protocol);
  // Image bytes of `size` that start with the marker of `model`.
  static std::vector<std::uint8_t> Image(std::size_t size, int model);
  void WriteImage(const std::vector<std::uint8_t>& bytes);
  // The image beside the package.
  std::filesystem::path ImagePath() const { return PackageFile().parent_path() / kImageName; }
  // Where the Start functions write the package: `package_file`, which they
  // also name to the session, or zufa.eec in the working folder.
  std::filesystem::path PackageFile() const {
    return package_file.empty() ? dir.path() / kPackageFileName : package_file;
  }

  void MakeUnit(const sim::SlcdConfig& config);
  // Protocol 100: "Start" with the unit on the one converter.
  void StartOnConverter();
  // Protocol 150: the COM port opened and configured as the selection
  // dialog leaves it; the machine then runs from state 0 over it.
  void StartOnComPort();
  // Runs ticks until the session has an outcome; false when it never came.
  bool RunToEnd();
  // The log from "Connected to SLCD!" on.
  std::string DisplayLog() const;

  std::filesystem::path package_file;
  RecordingD2xx recorder{d2xx};
  std::unique_ptr<sim::DisplayUnitModel> unit;
};

}  // namespace orvo::test
