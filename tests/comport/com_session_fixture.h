#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/links/sim_port_lister.h"
#include "sim/units/unit_model.h"
#include "tests/links/sim_session_fixture.h"
#include "tests/support/log_lines.h"

namespace orvo::test {

// A COM-port session on the virtual clock: a simulated port list, a
// simulated port with a unit behind it, packages written with correct
// command and record checksums.
class ComSessionTest : public SimSessionTest {
 public:
  static constexpr const char* kPort = "/dev/ttyUSB0";

  ComSessionTest() { platform.set_ports(&ports); }

  // ":" + address + payload + checksum, as the package carries the commands.
  static std::string Command(std::string_view address, std::string_view payload);
  // One Intel HEX record with its checksum.
  static std::string HexLine(std::uint8_t type, std::uint16_t offset,
                             const std::vector<std::uint8_t>& data);
  // HEX lines of 24-bit instructions from `word` on (four bytes each, low
  // byte first and a zero phantom byte), eight instructions to a line.
  static std::string Instructions(std::uint32_t word, const std::vector<std::uint32_t>& values);
  static HeaderFields Header(std::string protocol, std::string device_id);

  void WriteComPackage(const HeaderFields& fields, const std::string& body);
  // A unit behind kPort, listed by the system.
  sim::UnitModel& AttachUnit(sim::UnitConfig config);
  // Presses "Start", waits for the list to fill and posts "Connect" on entry 0.
  void StartAndConnect();

  sim::SimPortLister ports;
  std::unique_ptr<sim::UnitModel> unit;
};

}  // namespace orvo::test
