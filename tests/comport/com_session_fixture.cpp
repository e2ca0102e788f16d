#include "tests/comport/com_session_fixture.h"

#include "tests/package/record_text.h"

namespace orvo::test {

std::string ComSessionTest::Command(std::string_view address, std::string_view payload) {
  return AppLine(std::string(address), std::string(payload));
}

std::string ComSessionTest::HexLine(std::uint8_t type, std::uint16_t offset,
                                    const std::vector<std::uint8_t>& data) {
  return Record(type, offset, data) + "\n";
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

}  // namespace orvo::test
