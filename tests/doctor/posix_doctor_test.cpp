// The doctor's facts on a fake /proc, lock and rules tree, and opens of real
// files and pseudo-terminals: no hardware.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "doctor/posix/posix_doctor.h"
#include "doctor/posix/proc_facts.h"
#include "tests/links/pty_peer.h"
#include "tests/support/package_fixture.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

DeviceProbe Probe(const std::string& path, DeviceKind kind = DeviceKind::kSerialPort) {
  DeviceProbe probe;
  probe.kind = kind;
  probe.path = path;
  return probe;
}

class FakeSystem : public ::testing::Test {
 protected:
  FakeSystem() {
    roots.proc = dir.path() / "proc";
    roots.lock_dirs = {dir.path() / "lock"};
    roots.rule_dirs = {dir.path() / "rules"};
    fs::create_directories(roots.proc);
    fs::create_directories(roots.lock_dirs[0]);
    fs::create_directories(roots.rule_dirs[0]);
  }

  // A process of the fake tree named `name` with `files` open.
  void AddProcess(int pid, const std::string& name, const std::vector<fs::path>& files) {
    const fs::path process = roots.proc / std::to_string(pid);
    fs::create_directories(process / "fd");
    std::ofstream(process / "comm") << name << "\n";
    int fd = 3;
    for (const fs::path& file : files)
      fs::create_symlink(file, process / "fd" / std::to_string(fd++));
  }

  TempDir dir;
  posix::FactRoots roots;
};

TEST_F(FakeSystem, FindsHoldersModemManagerLockFilesAndTheRule) {
  const fs::path device = dir.path() / "ttyUSB0";
  std::ofstream(device) << "";
  AddProcess(1, "systemd", {"/dev/null"});
  AddProcess(311, "minicom", {"/dev/null", device});
  AddProcess(400, "ModemManager", {});
  AddProcess(999, "orvo-update", {device});     // ourselves: not a holder
  fs::create_directories(roots.proc / "self");  // not a number: skipped

  const auto holders = posix::FindHolders(roots, device, 999);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, 311);
  EXPECT_EQ(holders[0].name, "minicom");
  EXPECT_TRUE(posix::ModemManagerRunning(roots));
  fs::remove_all(roots.proc / "400");
  EXPECT_FALSE(posix::ModemManagerRunning(roots));

  EXPECT_EQ(posix::LockFilePid(roots, device), 0);
  std::ofstream(roots.lock_dirs[0] / "LCK..ttyUSB0") << "       311\n";
  EXPECT_EQ(posix::LockFilePid(roots, device), 311);
  std::ofstream(roots.lock_dirs[0] / "LCK..ttyUSB0") << "      4242\n";  // stale: no such process
  EXPECT_EQ(posix::LockFilePid(roots, device), 0);

  EXPECT_FALSE(posix::UdevRuleInstalled(roots));
  std::ofstream(roots.rule_dirs[0] / "70-orvo-updater.rules") << "";
  EXPECT_TRUE(posix::UdevRuleInstalled(roots));
}

TEST(ProbeOpenTest, RecordsWhatRefusedTheOpen) {
  TempDir dir;
  const fs::path plain = dir.path() / "plain";
  std::ofstream(plain) << "x";

  DeviceProbe missing = Probe((dir.path() / "gone").string());
  posix::ProbeOpen(missing);
  EXPECT_EQ(missing.open_error, ENOENT);

  DeviceProbe not_tty = Probe(plain.string());
  posix::ProbeOpen(not_tty);
  EXPECT_EQ(not_tty.open_error, ENOTTY);

  PtyPair pty;
  DeviceProbe free_port = Probe(pty.slave_path());
  posix::ProbeOpen(free_port);
  EXPECT_EQ(free_port.open_error, 0);
  EXPECT_FALSE(free_port.lock_refused);

  // Another program holds the port under its lock.
  const int other = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  DeviceProbe locked = Probe(pty.slave_path());
  posix::ProbeOpen(locked);
  EXPECT_EQ(locked.open_error, 0);
  EXPECT_TRUE(locked.lock_refused);
  close(other);
}

TEST_F(FakeSystem, ExaminesListedDevicesOnceEach) {
  PtyPair held_by_mm;
  PtyPair free_port;
  AddProcess(400, "ModemManager", {held_by_mm.slave_path()});
  posix::PosixDoctor::Sources sources;
  sources.converters = [&] {
    DeviceProbe converter = Probe(held_by_mm.slave_path(), DeviceKind::kConverter);
    converter.vendor_id = 0x0403;
    converter.product_id = 0xB898;
    DeviceProbe unbound = Probe("/dev/bus/usb/001/007", DeviceKind::kConverter);
    unbound.driver_bound = false;
    return std::vector<DeviceProbe>{converter, unbound};
  };
  sources.serial_ports = [&] {
    // The converter's tty is also in the port list: it is named once.
    return std::vector<DeviceProbe>{Probe(free_port.slave_path(), DeviceKind::kSerialPort),
                                    Probe(held_by_mm.slave_path(), DeviceKind::kSerialPort)};
  };
  posix::PosixDoctor doctor(sources, roots);
  const auto findings = doctor.Examine();
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].probe.kind, DeviceKind::kConverter);
  EXPECT_EQ(findings[0].cause, DeviceCause::kModemManager);
  EXPECT_EQ(findings[1].cause, DeviceCause::kNoDriver);
  EXPECT_EQ(findings[2].probe.path, free_port.slave_path());
  EXPECT_EQ(findings[2].cause, DeviceCause::kUsable) << findings[2].reason;
}

}  // namespace
}  // namespace orvo::test
