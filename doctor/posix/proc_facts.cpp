/*
 * Collects the facts behind a verdict from proc, the lock and rule folders of FactRoots, and
 * direct calls on the device node. File lookups report trouble through error codes or stream
 * state, and what cannot be read is skipped. An empty answer therefore means nothing was found,
 * not that nothing exists.
 */
#include "doctor/posix/proc_facts.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string_view>
#include <vector>

#include "doctor/doctor_messages.h"

namespace orvo::posix {
namespace {

namespace fs = std::filesystem;

bool ParsePid(std::string_view text, int& pid) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Parsing stops at the first character that is not a digit, so the padded "       812\n" of a
  // lock file gives 812. Zero, negative and overflowing numbers are refused.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  return error == std::errc() && end != text.data() && pid > 0;
}

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Numbered entries of proc: one per process.
template <typename Visit>
void ForEachProcess(const FactRoots& roots, Visit visit) {
  std::error_code ec;
  for (fs::directory_iterator it(roots.proc, ec), end; !ec && it != end; it.increment(ec)) {
    int pid = 0;
    const std::string name = it->path().filename().string();
    if (!ParsePid(name, pid)) continue;
    visit(pid, it->path());
  }
}

// Equal paths match without touching the file system; equivalent() also matches a device reached
// through a symlink under another name.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return a == b || fs::equivalent(a, b, ec);
}

}  // namespace

// Links of other users' processes are often unreadable without privileges, so such holders can be
// missed.
std::vector<DeviceHolder> FindHolders(const FactRoots& roots, const fs::path& device,
                                      int self_pid) {
  std::vector<DeviceHolder> holders;
  ForEachProcess(roots, [&](int pid, const fs::path& dir) {
    if (pid == self_pid) return;
    std::error_code ec;
    for (fs::directory_iterator it(dir / "fd", ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code link_ec;
      const fs::path target = fs::read_symlink(it->path(), link_ec);
      if (link_ec || !SameFile(target, device)) continue;
      holders.push_back({pid, ReadFirstLine(dir / "comm")});
      // Leaves only the visitor: this process is listed once however many descriptors it has, and
      // the scan goes on with the next process.
      return;
    }
  });
  return holders;
}

bool ModemManagerRunning(const FactRoots& roots) {
  bool running = false;
  ForEachProcess(roots, [&](int, const fs::path& dir) {
    // The kernel cuts comm to 15 characters; this name has 12, so a full comparison works.
    if (ReadFirstLine(dir / "comm") == "ModemManager") running = true;
  });
  return running;
}

int LockFilePid(const FactRoots& roots, const fs::path& device) {
  const std::string lock_name = "LCK.." + device.filename().string();
  for (const fs::path& dir : roots.lock_dirs) {
    std::ifstream in(dir / lock_name, std::ios::binary);
    if (!in) continue;
    // HDB lock files hold the pid as ten ASCII characters.
    char text[16] = {};
    // A file shorter than the buffer sets the stream's fail state, which is expected; gcount()
    // tells how much text arrived.
    in.read(text, sizeof text - 1);
    int pid = 0;
    if (!ParsePid(std::string_view(text, static_cast<std::size_t>(in.gcount())), pid)) continue;
    std::error_code ec;
    // A lock left behind by a dead process does not count, and the search moves on to the next
    // folder.
    if (fs::exists(roots.proc / std::to_string(pid), ec)) return pid;
  }
  return 0;
}

bool UdevRuleInstalled(const FactRoots& roots) {
  for (const fs::path& dir : roots.rule_dirs) {
    std::error_code ec;
    if (fs::exists(dir / std::string(doctor_msg::kUdevRuleFile), ec)) return true;
  }
  return false;
}

// Writes only on a refusal, so the probe must arrive with open_error 0 and lock_refused false.
void ProbeOpen(DeviceProbe& probe) {
  // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps the open
  // from waiting for a carrier signal.
  const int fd = open(probe.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    probe.open_error = errno;
    return;
  }
  // A hidraw node is not a terminal, so that test applies to serial devices only.
  if (probe.kind != DeviceKind::kHidBootloader && !isatty(fd)) {
    probe.open_error = ENOTTY;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means that someone else holds the lock; any other errno is recorded as a failure
    // of the open.
    probe.lock_refused = errno == EWOULDBLOCK;
    if (!probe.lock_refused) probe.open_error = errno;
  }
  close(fd);  // also drops the flock
}

void DeviceGroup(const fs::path& device, HostFacts& host) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0) return;
  group entry{};
  group* owner = nullptr;
  char buffer[1024];
  // A group id without an entry returns 0 with a null owner. The name then stays empty and
  // PermissionReason leaves out the group hint.
  if (getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &owner) == 0 && owner) {
    host.device_group = owner->gr_name;
  }
  // Root counts as a member because group permissions do not hold it back. The effective group is
  // checked here since getgroups() need not include it.
  host.in_device_group = getegid() == info.st_gid || geteuid() == 0;
  // As many groups as the user has (a fixed array would make getgroups fail).
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == info.st_gid) host.in_device_group = true;
  }
}

}  // namespace orvo::posix
