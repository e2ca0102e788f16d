#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdlib>

#include "runlog/system_files.h"

namespace orvo {

// %LOCALAPPDATA%\orvo-updater. The variable is read in its wide form so that
// a user name outside the code page still makes a valid path.
std::filesystem::path LogDirectory() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !*local) return {};
  return std::filesystem::path(local) / kStateFolderName;
}

std::FILE* OpenLogFile(const std::filesystem::path& path, LogOpen mode) {
  int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT;
  if (mode == LogOpen::kNew) flags |= _O_EXCL;
  if (mode == LogOpen::kTruncate) flags |= _O_TRUNC;
  if (mode == LogOpen::kAppend) flags |= _O_APPEND;
  const int fd = _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _wfdopen(fd, mode == LogOpen::kAppend ? L"ab" : L"wb");
  if (!file) _close(fd);
  return file;
}

}  // namespace orvo
