#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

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

std::FILE* OpenLogFile(const std::filesystem::path& path, LogOpen mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  if (mode == LogOpen::kNew) flags |= O_EXCL;
  if (mode == LogOpen::kTruncate) flags |= O_TRUNC;
  if (mode == LogOpen::kAppend) flags |= O_APPEND;
  // A file the user names may be a link (a fifo, /dev/stdout): follow it then.
  if (mode == LogOpen::kTruncate) flags &= ~O_NOFOLLOW;
  // Not blocking while opening: a fifo without a reader fails (ENXIO) rather
  // than holding the program before anything else runs. Writes block again.
  const int fd = open(path.c_str(), flags | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, mode == LogOpen::kAppend ? "ab" : "wb");
  if (!file) close(fd);
  return file;
}

}  // namespace orvo
