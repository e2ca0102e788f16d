// A stand-in for the vendor's D2XX library with one converter whose unit
// echoes every byte, so the run-time loading and the calls through the
// library's entry points can be tested without the library.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

using Status = ULONG;
// The test compares these results with the program's own constants, such as kFtOk and
// kFtInvalidHandle, so the values must agree with those.
constexpr Status kOk = 0;
constexpr Status kInvalidHandle = 1;
constexpr Status kDeviceNotFound = 2;
constexpr Status kDeviceNotOpened = 3;
constexpr DWORD kListNumberOnly = 0x80000000;
constexpr DWORD kListByIndex = 0x40000000;
constexpr DWORD kOpenBySerial = 1;
constexpr const char* kSerial = "FAKE0001";
constexpr DWORD kUsbId = 0x04036015;

// The state of the one converter. FT_OpenEx replaces it whole, so settings, unread echo and the
// event do not carry over into the next session. A flow of 0xFFFF means that no mode has been set
// since then.
struct Converter {
  bool open = false;
  ULONG baud = 0;
  UCHAR bits = 0;
  USHORT flow = 0xFFFF;
  std::deque<unsigned char> echo;
  HANDLE event = nullptr;
};
Converter g_converter;
// Held by the calls that purge, count, add or take echo bytes, since a writer and a waiting reader
// may be on different threads.
std::mutex g_mutex;
// Only the address of this variable matters: it gives a handle that is not null and equals no
// other object's address.
int g_handle_tag = 0;
void* const kHandle = &g_handle_tag;

// Each open hands out the same handle value, so the open flag is what makes a handle invalid after
// FT_Close.
bool Valid(void* handle) {
  return handle == kHandle && g_converter.open;
}

}  // namespace

extern "C" {

__declspec(dllexport) Status WINAPI FT_ListDevices(void* arg1, void* arg2, DWORD flags) {
  if (flags == kListNumberOnly) {
    *static_cast<DWORD*>(arg1) = 1;
    return kOk;
  }
  if (flags == (kListByIndex | kOpenBySerial)) {
    // In this mode arg1 carries the index itself, not an address. Only index 0 exists; index 1
    // gives kDeviceNotFound.
    if (reinterpret_cast<std::uintptr_t>(arg1) != 0) return kDeviceNotFound;
    // Needs room for nine bytes: eight characters and the final NUL.
    std::strcpy(static_cast<char*>(arg2), kSerial);
    return kOk;
  }
  return kDeviceNotFound;
}

__declspec(dllexport) Status WINAPI FT_OpenEx(void* arg, DWORD flags, void** handle) {
  if (flags != kOpenBySerial || std::strcmp(static_cast<const char*>(arg), kSerial) != 0) {
    return kDeviceNotFound;
  }
  if (g_converter.open) return kDeviceNotOpened;
  g_converter = Converter{};
  g_converter.open = true;
  *handle = kHandle;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_Close(void* handle) {
  if (!Valid(handle)) return kInvalidHandle;
  g_converter.open = false;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_SetBaudRate(void* handle, ULONG baud) {
  if (!Valid(handle)) return kInvalidHandle;
  g_converter.baud = baud;
  return kOk;
}

__declspec(dllexport) Status WINAPI
    FT_SetDataCharacteristics(void* handle, UCHAR bits, UCHAR, UCHAR) {
  if (!Valid(handle)) return kInvalidHandle;
  g_converter.bits = bits;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_SetFlowControl(void* handle, USHORT mode, UCHAR, UCHAR) {
  if (!Valid(handle)) return kInvalidHandle;
  g_converter.flow = mode;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_Purge(void* handle, ULONG mask) {
  if (!Valid(handle)) return kInvalidHandle;
  std::lock_guard lock(g_mutex);
  // Only bit 0 has an effect, dropping the unread echo. Other masks succeed and change nothing, as
  // no output is ever pending.
  if (mask & 1) g_converter.echo.clear();
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_SetTimeouts(void* handle, ULONG, ULONG) {
  return Valid(handle) ? kOk : kInvalidHandle;
}

__declspec(dllexport) Status WINAPI
    FT_GetStatus(void* handle, DWORD* rx, DWORD* tx, DWORD* events) {
  if (!Valid(handle)) return kInvalidHandle;
  // The receive count is the unread echo, 4 after "ping" is written. The transmit count is 0
  // because FT_Write finishes at once.
  std::lock_guard lock(g_mutex);
  *rx = static_cast<DWORD>(g_converter.echo.size());
  *tx = 0;
  *events = 0;
  return kOk;
}

__declspec(dllexport) Status WINAPI
    FT_Write(void* handle, void* buffer, DWORD size, DWORD* written) {
  if (!Valid(handle)) return kInvalidHandle;
  std::lock_guard lock(g_mutex);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  g_converter.echo.insert(g_converter.echo.end(), bytes, bytes + size);
  *written = size;
  // Signalled after the bytes are queued, so a woken reader that asks for the count finds them. An
  // empty write wakes nobody.
  if (g_converter.event && size > 0) SetEvent(g_converter.event);
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_Read(void* handle, void* buffer, DWORD size, DWORD* read) {
  if (!Valid(handle)) return kInvalidHandle;
  std::lock_guard lock(g_mutex);
  DWORD n = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  // Takes the smaller of the room and the queue, and never waits: 256 bytes of room with 4 queued
  // gives 4, and an empty queue gives 0 with kOk.
  while (n < size && !g_converter.echo.empty()) {
    bytes[n++] = g_converter.echo.front();
    g_converter.echo.pop_front();
  }
  *read = n;
  return kOk;
}

__declspec(dllexport) Status WINAPI
    FT_GetDeviceInfo(void* handle, ULONG* type, DWORD* id, char* serial, char* description, void*) {
  if (!Valid(handle)) return kInvalidHandle;
  *type = 5;  // an FT232R
  *id = kUsbId;
  std::strcpy(serial, kSerial);
  std::strcpy(description, "Fake converter");
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_SetEventNotification(void* handle, DWORD mask, void* event) {
  // Only mask 1 is accepted, matching FT_Write, which signals the event for received bytes and
  // nothing else.
  if (!Valid(handle) || mask != 1) return kInvalidHandle;
  // The event still belongs to the caller; it is signalled here but never closed.
  g_converter.event = event;
  return kOk;
}

// For the test: the settings the updater made.
__declspec(dllexport) void WINAPI FakeSettings(ULONG* baud, UCHAR* bits, USHORT* flow) {
  *baud = g_converter.baud;
  *bits = g_converter.bits;
  *flow = g_converter.flow;
}

}  // extern "C"
