#include "tests/comport/com_session_fixture.h"

#include <cstdio>

#include "serial_engine/app_command.h"

namespace orvo::test {

std::string ComSessionTest::Command(std::string_view address, std::string_view payload) {
  const std::string body = std::string(address) + std::string(payload);
  const auto check = AppChecksum(body);
  return ":" + body + std::string(check.begin(), check.end());
}

std::string ComSessionTest::HexLine(std::uint8_t type, std::uint16_t offset,
                                    const std::vector<std::uint8_t>& data) {
  std::uint32_t sum =
      static_cast<std::uint32_t>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset,
                type);
  std::string line = head;
  for (std::uint8_t b : data) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
    sum += b;
  }
  char check[3];
  std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + check + "\n";
}

std::string ComSessionTest::Instructions(std::uint32_t word,
                                         const std::vector<std::uint32_t>& values) {
  std::string lines;
  for (std::size_t i = 0; i < values.size(); i += 8) {
    std::vector<std::uint8_t> data;
    for (std::size_t j = i; j < values.size() && j < i + 8; ++j) {
      const std::uint32_t v = values[j];
      data.insert(data.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), 0x00});
    }
    lines += HexLine(0, static_cast<std::uint16_t>((word + i * 2) * 2), data);
  }
  return lines;
}

HeaderFields ComSessionTest::Header(std::string protocol, std::string device_id) {
  HeaderFields fields;
  fields.protocol = std::move(protocol);
  fields.device_id = std::move(device_id);
  fields.connect = Command("00", "ID?");
  fields.enable = Command("01", "PWD=1234");
  fields.reboot = Command("01", "BOOT");
  fields.error_reply = "ERR";
  fields.end_code = "D";
  return fields;
}

void ComSessionTest::WriteComPackage(const HeaderFields& fields, const std::string& body) {
  WritePackage(dir.path(), PlainHeader(fields) + body);
}

sim::UnitModel& ComSessionTest::AttachUnit(sim::UnitConfig config) {
  unit = std::make_unique<sim::UnitModel>(std::move(config));
  serial.AddPort(kPort, unit.get());
  ports.Add(kPort);
  return *unit;
}

void ComSessionTest::StartAndConnect() {
  dialog->OnBnClickedStart();
  ASSERT_EQ(view.open_dialog, DialogId::kComPort);
  ASSERT_TRUE(loop.RunUntil([&] { return !view.dialog.entries.empty(); }, std::chrono::seconds(5)));
  loop.Post([this] { dialog->OnComportConnect(0); });
}

bool ComSessionTest::RunToEnd(Duration limit) {
  return loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, limit);
}

int ComSessionTest::Count(std::string_view text) const {
  int n = 0;
  const std::string& log = dialog->log();
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

::testing::AssertionResult LogInOrder(const std::string& log,
                                      const std::vector<std::string_view>& texts) {
  std::size_t at = 0;
  for (std::string_view text : texts) {
    const std::size_t found = log.find(text, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing (in order) \"" << text << "\" in log:\n"
                                           << log;
    }
    at = found + text.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace orvo::test
