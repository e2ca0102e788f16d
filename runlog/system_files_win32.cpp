#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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

std::FILE* OpenLogFile(const std::filesystem::path& path, LogOpen mode, std::string& why) {
  // The file itself, never what a reparse point (a symbolic link, a
  // junction) at the end of the name leads to; checked on the open handle.
  // It is emptied only after the check, never by the open itself.
  const DWORD disposition = mode == LogOpen::kNew ? CREATE_NEW : OPEN_ALWAYS;
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    why = GetLastError() == ERROR_FILE_EXISTS ? "the file exists" : "it cannot be opened";
    return nullptr;
  }
  const auto fail = [handle, &why](const char* reason) -> std::FILE* {
    why = reason;
    CloseHandle(handle);
    return nullptr;
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return fail("it cannot be examined");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return fail("it is a symbolic link or a junction");
  }
  if (info.nNumberOfLinks > 1) return fail("it has other names (a hard link)");
  if (mode == LogOpen::kTruncate && !SetEndOfFile(handle)) return fail("it cannot be emptied");
  if (mode == LogOpen::kAppend) {
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(handle, end, nullptr, FILE_END)) return fail("it cannot be appended to");
  }
  int flags = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
  if (mode == LogOpen::kAppend) flags |= _O_APPEND;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) return fail("it cannot be opened");
  std::FILE* file = _wfdopen(fd, mode == LogOpen::kAppend ? L"ab" : L"wb");
  if (!file) {
    _close(fd);  // closes the handle as well
    why = "it cannot be opened";
  }
  return file;
}

}  // namespace orvo
