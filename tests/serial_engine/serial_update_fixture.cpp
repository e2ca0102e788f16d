#include "tests/serial_engine/serial_update_fixture.h"

#include <algorithm>

namespace orvo::test {

SerialUpdateTest::SerialUpdateTest() {
  platform.set_d2xx(&d2xx);
  MakeSession();
}

void SerialUpdateTest::MakeUnit(const sim::UnitConfig& config) {
  unit = std::make_unique<sim::UnitModel>(config);
}

std::vector<std::uint8_t> SerialUpdateTest::WritePackage(const PackageSpec& pkg) {
  HeaderFields fields;
  SetRange(fields, pkg.offset, pkg.end_address);
  fields.device_id = pkg.device_id;
  fields.processor = "PIC18TEST";
  fields.connect = AppLine("01", "ID?");
  fields.enable = AppLine("01", "PWD=1234");
  fields.reboot = pkg.reboot_as_template ? AppLine("01", pkg.reboot_payload) : pkg.reboot_payload;
  fields.error_reply = "ERR";
  fields.end_code = "D";
  fields.protocol = pkg.protocol;

  std::vector<std::uint8_t> data = pkg.data;
  if (data.empty() && pkg.body.empty()) data = PatternData(pkg.end_address - pkg.offset + 1);
  std::vector<std::string> body = pkg.body.empty() ? RecordLines(pkg.offset, data) : pkg.body;
  std::string plain = PlainHeader(fields);
  for (const auto& line : body) plain += line + "\n";
  orvo::test::WritePackage(dir.path(), plain);

  std::vector<std::uint8_t> image(pkg.end_address - pkg.offset + 1, 0xFF);
  std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
  return image;
}

void SerialUpdateTest::StartOn(sim::DeviceModel& far_end) {
  sim::SimConverterInfo info;
  info.serial = kConverterSerial;
  d2xx.Plug(info, &far_end);
  dialog->OnInitDialog();
  loop.RunUntil(
      [&] {
        return dialog->m_links.m_nSeenDeviceCount == 1 && dialog->m_links.m_nReadyDevice < 255;
      },
      std::chrono::seconds(10));
  view.boxes.clear();
  dialog->OnBnClickedStart();
}

}  // namespace orvo::test
