#include "tests/display/display_session.h"

#include <fstream>

#include "base/format.h"
#include "sim/units/unit_application.h"

namespace orvo::test {
namespace {

std::string WithoutCr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

FT_STATUS RecordingD2xx::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t mode, std::uint8_t xon,
                                           std::uint8_t xoff) {
  calls.push_back(Format("flow %04X %02X %02X", mode, xon, xoff));
  return inner_.FT_SetFlowControl(handle, mode, xon, xoff);
}

FT_STATUS RecordingD2xx::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_ms,
                                        std::uint32_t write_ms) {
  calls.push_back(Format("timeouts %u %u", read_ms, write_ms));
  return inner_.FT_SetTimeouts(handle, read_ms, write_ms);
}

HeaderFields DisplaySessionTest::Header(const char* protocol) {
  HeaderFields fields;
  fields.processor = kImageName;
  fields.connect = WithoutCr(sim::UnitApplication::Line("00", "ID?"));
  fields.enable = WithoutCr(sim::UnitApplication::Line("01", "PWD=1234"));
  fields.reboot = WithoutCr(sim::UnitApplication::Line("01", "BOOT"));
  fields.error_reply = "ERR";
  fields.protocol = protocol;
  return fields;
}

std::vector<std::uint8_t> DisplaySessionTest::Image(std::size_t size, int model) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + 17) >> 1);
  if (size > 0) bytes[0] = model == 3 ? 0xEC : 0xEB;
  if (size > 1) bytes[1] = 0xFE;
  return bytes;
}

void DisplaySessionTest::WriteImage(const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void DisplaySessionTest::MakeUnit(const sim::SlcdConfig& config) {
  unit = std::make_unique<sim::DisplayUnitModel>(sim::UnitConfig{}, config);
}

void DisplaySessionTest::StartOnConverter() {
  PlugConverter(kConverterSerial, unit.get());
  Init();
  Tick();
  Tick();
  WritePackageFile(PackageFile(), PlainHeader(Header("100")));
  dialog->m_options.package = package_file;
  dialog->OnBnClickedStart();
  ASSERT_EQ(dialog->outcome(), Outcome::kRunning);
}

void DisplaySessionTest::StartOnComPort() {
  serial.AddPort(kPortName, unit.get());
  Init();
  WritePackageFile(PackageFile(), PlainHeader(Header("150")));
  dialog->m_options.package = package_file;
  ASSERT_TRUE(dialog->m_links.m_serialPort.OpenPort(kPortName));
  ASSERT_TRUE(dialog->m_links.m_serialPort.ConfigurePort());
  ASSERT_TRUE(dialog->m_links.m_serialPort.SetPortTimeouts());
  dialog->m_bSerialPath = true;
  dialog->m_nLinkIndex = kLinkComPort;
  dialog->m_nState = 0;
  dialog->m_bStepping = true;
  dialog->SetOutcome(Outcome::kRunning);
}

bool DisplaySessionTest::RunToEnd() {
  const bool ended = SessionFixture::RunToEnd(std::chrono::hours(2));
  // A few more ticks: the end state closes what the path opened.
  loop.RunUntil([] { return false; }, std::chrono::milliseconds(200));
  return ended;
}

std::string DisplaySessionTest::DisplayLog() const {
  const std::string& log = dialog->log();
  const auto at = log.find("Connected to SLCD!");
  return at == std::string::npos ? log : log.substr(at);
}

}  // namespace orvo::test
