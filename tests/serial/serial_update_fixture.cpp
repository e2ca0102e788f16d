#include "tests/serial/serial_update_fixture.h"

#include <algorithm>

#include "serial_engine/app_command.h"
#include "tests/package/record_text.h"
#include "tests/support/log_lines.h"

namespace orvo::test {

SerialUpdateTest::SerialUpdateTest() {
  platform.set_d2xx(&d2xx);
  dialog = std::make_unique<COrvoFirmwareUpdaterDlg>(view, platform, loop);
}

void SerialUpdateTest::MakeUnit(const sim::UnitConfig& config) {
  unit = std::make_unique<sim::UnitModel>(config);
}

std::string AppLine(const std::string& address, const std::string& payload) {
  auto checksum = AppChecksum(address + payload);
  return ":" + address + payload + std::string(checksum.begin(), checksum.end());
}

std::vector<std::string> RecordLines(std::uint32_t offset, const std::vector<std::uint8_t>& data) {
  std::vector<std::string> lines;
  std::uint32_t upper = 0;
  for (std::size_t i = 0; i < data.size(); i += 16) {
    const std::uint32_t address = offset + static_cast<std::uint32_t>(i);
    if ((address >> 16) != upper) {
      upper = address >> 16;
      lines.push_back(Record(
          4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)}));
    }
    const std::size_t length = std::min<std::size_t>(16, data.size() - i);
    lines.push_back(
        Record(0, static_cast<std::uint16_t>(address & 0xFFFF),
               std::vector<std::uint8_t>(data.begin() + static_cast<long>(i),
                                         data.begin() + static_cast<long>(i + length))));
  }
  lines.push_back(Record(1, 0, {}));
  return lines;
}

std::vector<std::uint8_t> SerialUpdateTest::WritePackage(const PackageSpec& pkg) {
  HeaderFields fields;
  char number[16];
  std::snprintf(number, sizeof number, "%X", pkg.offset);
  fields.offset = number;
  std::snprintf(number, sizeof number, "%X", pkg.end_address);
  fields.end_address = number;
  fields.device_id = pkg.device_id;
  fields.processor = "PIC18TEST";
  fields.connect = AppLine("01", "ID?");
  fields.enable = AppLine("01", "PWD=1234");
  fields.reboot = pkg.reboot_as_template ? AppLine("01", pkg.reboot_payload) : pkg.reboot_payload;
  fields.error_reply = "ERR";
  fields.end_code = "D";
  fields.protocol = pkg.protocol;

  std::vector<std::uint8_t> data = pkg.data;
  if (data.empty() && pkg.body.empty()) {
    data.resize(pkg.end_address - pkg.offset + 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
  }
  std::vector<std::string> body = pkg.body.empty() ? RecordLines(pkg.offset, data) : pkg.body;
  std::string plain = PlainHeader(fields);
  for (const auto& line : body) plain += line + "\n";
  orvo::test::WritePackage(dir.path(), plain);

  std::vector<std::uint8_t> image(pkg.end_address - pkg.offset + 1, 0xFF);
  std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
  return image;
}

Outcome SerialUpdateTest::RunUpdate(Duration limit) {
  sim::SimConverterInfo info;
  info.serial = "UNIT0001";
  d2xx.Plug(info, unit.get());
  dialog->OnInitDialog();
  loop.RunUntil(
      [&] {
        return dialog->m_links.m_nSeenDeviceCount == 1 && dialog->m_links.m_nReadyDevice < 255;
      },
      std::chrono::seconds(10));
  view.boxes.clear();
  dialog->OnBnClickedStart();
  loop.RunUntil([&] { return IsFinal(dialog->outcome()); }, limit);
  return dialog->outcome();
}

std::vector<std::string> SerialUpdateTest::LogLines() const {
  return SplitLogLines(dialog->log());
}

void SerialUpdateTest::ExpectLogInOrder(const std::vector<std::string>& expected) const {
  ExpectLogLinesInOrder(dialog->log(), expected);
}

bool SerialUpdateTest::LogHas(const std::string& line) const {
  return LogHasLine(dialog->log(), line);
}

}  // namespace orvo::test
