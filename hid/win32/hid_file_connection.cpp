#include "hid/win32/hid_file_connection.h"

#include <chrono>

#include "system/win32/wide_text.h"

namespace orvo::win32 {
namespace {

// A write of one report that takes longer than this counts as failed.
constexpr DWORD kWriteLimitMs = 5000;

class HidFileConnection final : public HidConnection {
 public:
  // Takes the three handles; `done` is the transfers' manual-reset event.
  HidFileConnection(HANDLE write, HANDLE read, HANDLE done, StopEvent& stop)
      : write_(write), read_(read), done_(done), stop_(stop) {}
  ~HidFileConnection() override {
    CloseHandle(write_);
    CloseHandle(read_);
    CloseHandle(done_);
  }
  HidFileConnection(const HidFileConnection&) = delete;
  HidFileConnection& operator=(const HidFileConnection&) = delete;

  bool Write(const HidReport& report) override {
    DWORD written = 0;
    return Transfer(write_, const_cast<std::uint8_t*>(report.data()), kWriteLimitMs, true,
                    written) &&
           written == report.size();
  }

  bool Read(HidReport& report, Duration timeout) override {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const DWORD limit = ms <= 0 ? 0 : static_cast<DWORD>(ms);
    report.fill(0);
    DWORD got = 0;
    return Transfer(read_, report.data(), limit, false, got) && got > 0;
  }

 private:
  // One overlapped transfer of a whole report, waited for up to `limit_ms`
  // or a stop request; a transfer that does not finish is cancelled.
  bool Transfer(HANDLE file, std::uint8_t* bytes, DWORD limit_ms, bool write, DWORD& count) {
    if (stop_.Stopped()) return false;
    OVERLAPPED io{};
    io.hEvent = done_;
    ResetEvent(done_);
    const BOOL started = write ? WriteFile(file, bytes, kHidReportSize, nullptr, &io)
                               : ReadFile(file, bytes, kHidReportSize, nullptr, &io);
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE waits[2] = {done_, stop_.handle()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, limit_ms);
    if (woke != WAIT_OBJECT_0) CancelIoEx(file, &io);
    // After a cancel the transfer ends at once; its result tells which won.
    return GetOverlappedResult(file, &io, &count, TRUE) != FALSE;
  }

  HANDLE write_;
  HANDLE read_;
  HANDLE done_;
  StopEvent& stop_;
};

HANDLE OpenOne(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

std::unique_ptr<HidConnection> OpenHidFile(std::string_view path, StopEvent& stop) {
  const std::wstring wide = Widen(path);
  HANDLE write = OpenOne(wide, GENERIC_WRITE);
  if (write == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE read = OpenOne(wide, GENERIC_READ);
  if (read == INVALID_HANDLE_VALUE) {
    CloseHandle(write);
    return nullptr;
  }
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) {
    CloseHandle(write);
    CloseHandle(read);
    return nullptr;
  }
  return std::make_unique<HidFileConnection>(write, read, done, stop);
}

}  // namespace orvo::win32
