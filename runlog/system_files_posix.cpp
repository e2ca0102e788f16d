#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runlog/system_files.h"
#include "runlog/system_files_posix.h"

namespace orvo {

namespace posix {

std::filesystem::path LogDirectoryFrom(const char* xdg_state_home, const char* home) {
  if (xdg_state_home && *xdg_state_home) {
    const std::filesystem::path base(xdg_state_home);
    if (base.is_absolute()) return base / kStateFolderName;
  }
  if (home && *home && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / ".local" / "state" / kStateFolderName;
  }
  return {};
}

}  // namespace posix

std::filesystem::path LogDirectory() {
  return posix::LogDirectoryFrom(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

namespace {

// Why the open file must not be written, or null. Checked on the open
// descriptor, so the file cannot be swapped between the check and the writes.
const char* RefusalOf(const struct stat& info) {
  // Devices and fifos (/dev/null, a pipe to a reader) hold no one's data.
  if (!S_ISREG(info.st_mode)) return nullptr;
  if (info.st_uid != geteuid()) return "it belongs to another user";
  if (info.st_nlink > 1) return "it has other names (a hard link)";
  return nullptr;
}

}  // namespace

std::FILE* OpenLogFile(const std::filesystem::path& path, LogOpen mode, std::string& why) {
  // O_NOFOLLOW: a link at the end of the name is refused (ELOOP). The file
  // is emptied only after the checks, never by open itself.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  if (mode == LogOpen::kNew) flags |= O_EXCL;
  if (mode == LogOpen::kAppend) flags |= O_APPEND;
  // Not blocking while opening: a fifo without a reader fails (ENXIO) rather
  // than holding the program before anything else runs. Writes block again.
  const int fd = open(path.c_str(), flags | O_NONBLOCK, 0600);
  if (fd < 0) {
    why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return nullptr;
  }
  const auto fail = [fd, &why](const char* reason) -> std::FILE* {
    why = reason;
    close(fd);
    return nullptr;
  };
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail(std::strerror(errno));
  if (const char* refusal = RefusalOf(info)) return fail(refusal);
  if (mode == LogOpen::kTruncate && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    return fail(std::strerror(errno));
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    return fail(std::strerror(errno));
  std::FILE* file = fdopen(fd, mode == LogOpen::kAppend ? "ab" : "wb");
  if (!file) return fail(std::strerror(errno));
  return file;
}

}  // namespace orvo
