#include <cerrno>

#include "app/session_messages.h"
#include "doctor/classify.h"
#include "tests/links/sim_session_fixture.h"

namespace orvo::test {
namespace {

// Findings made up by the test, judged by the real classification.
class FakeDoctor final : public DeviceDoctor {
 public:
  std::vector<DeviceFinding> Examine() override {
    ++examined;
    std::vector<DeviceFinding> findings;
    for (const DeviceProbe& probe : probes) findings.push_back(ClassifyDevice(probe, host));
    return findings;
  }
  std::vector<DeviceProbe> probes;
  HostFacts host;
  int examined = 0;
};

DeviceProbe Probe(DeviceKind kind, const char* path, int open_error) {
  DeviceProbe probe;
  probe.kind = kind;
  probe.path = path;
  probe.open_error = open_error;
  return probe;
}

class NoUnitCausesTest : public SimSessionTest {
 protected:
  void StartWith(const char* protocol) {
    Init();
    Tick();
    Tick();
    HeaderFields fields;
    fields.protocol = protocol;
    WritePackage(dir.path(), AcceptedPlain(fields));
    dialog->OnBnClickedStart();
  }
  FakeDoctor doctor;
};

TEST_F(NoUnitCausesTest, ConverterBoxKeepsItsTextAndTheLogSaysWhy) {
  platform.set_doctor(&doctor);
  doctor.probes = {Probe(DeviceKind::kConverter, "/dev/ttyUSB0", EACCES),
                   Probe(DeviceKind::kSerialPort, "/dev/ttyS0", EBUSY)};
  StartWith("1310");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, msg::kNoConverter);
  EXPECT_EQ(view.boxes[0].caption, "Warning");
  EXPECT_EQ(view.log.find("Cause: converter /dev/ttyUSB0: permission denied; the udev rule "
                          "70-orvo-updater.rules is not installed"),
            0u)
      << view.log;
  // The converter path does not blame a plain serial port.
  EXPECT_EQ(view.log.find("ttyS0"), std::string::npos) << view.log;
  EXPECT_EQ(dialog->outcome(), Outcome::kRefused);
}

TEST_F(NoUnitCausesTest, ComPortBoxNamesEveryRefusedPort) {
  platform.set_doctor(&doctor);
  doctor.host.modem_manager_running = true;
  doctor.probes = {Probe(DeviceKind::kSerialPort, "/dev/ttyACM0", EBUSY),
                   Probe(DeviceKind::kConverter, "/dev/ttyUSB1", EACCES)};
  StartWith("1094");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, msg::kNoUnitConnected);
  EXPECT_NE(view.log.find("Cause: serial port /dev/ttyACM0: busy: another program has it open "
                          "exclusively; ModemManager is running"),
            std::string::npos)
      << view.log;
  EXPECT_NE(view.log.find("Cause: converter /dev/ttyUSB1: permission denied"), std::string::npos);
}

TEST_F(NoUnitCausesTest, NothingAttachedIsSaidAndNoDoctorMeansNoLine) {
  platform.set_doctor(&doctor);
  StartWith("1310");
  EXPECT_EQ(view.log, "Cause: no converter is attached\r\n");
  EXPECT_EQ(doctor.examined, 1);

  platform.set_doctor(nullptr);
  view.boxes.clear();
  dialog->EnableStart(true);
  dialog->OnBnClickedStart();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, msg::kNoConverter);
  EXPECT_EQ(view.log, "");
}

TEST_F(NoUnitCausesTest, HidBootloaderThatCannotBeOpenedIsNamed) {
  platform.set_doctor(&doctor);
  DeviceProbe hid = Probe(DeviceKind::kHidBootloader, "/dev/hidraw2", EACCES);
  hid.vendor_id = 0x04D8;
  hid.product_id = 0x003C;
  doctor.probes = {hid, Probe(DeviceKind::kConverter, "/dev/ttyUSB0", EACCES)};
  StartWith("8750");
  EXPECT_EQ(view.log.find("Cause: HID bootloader /dev/hidraw2 (04D8:003C): permission denied"), 0u)
      << view.log;
  // Without a bootloader the update goes on to start it through a COM
  // port; with none listed, the serial devices that failed are named too.
  EXPECT_NE(view.log.find("Cause: converter /dev/ttyUSB0: permission denied"), std::string::npos)
      << view.log;
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, msg::kNoUnitConnected);
}

}  // namespace
}  // namespace orvo::test
