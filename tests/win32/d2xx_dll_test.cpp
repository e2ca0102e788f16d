#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "links/win32/d2xx_dll.h"

namespace orvo::win32 {
namespace {

// The fake library lies beside the test program.
std::wstring FakeLibraryPath() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  // Adding 1 keeps the trailing separator. With no separator at all, npos + 1 wraps to 0 and the
  // bare file name is left.
  return text.substr(0, text.find_last_of(L"\\/") + 1) + L"fake_ftd2xx.dll";
}

TEST(D2xxDllTest, MissingLibraryOrEntryPointsLeaveTheComPortFallback) {
  StopSignal stop;
  EXPECT_EQ(D2xxDll::Load(stop, L"orvo-no-such-ftd2xx.dll"), nullptr);
  EXPECT_EQ(D2xxDll::Load(stop, L"kernel32.dll"), nullptr);  // none of the entry points
}

TEST(D2xxDllTest, CallsReachTheLibraryThroughItsEntryPoints) {
  StopSignal stop;
  auto dll = D2xxDll::Load(stop, FakeLibraryPath());
  ASSERT_NE(dll, nullptr);
  std::uint32_t count = 0;
  ASSERT_EQ(dll->FT_ListDevices(count), kFtOk);
  EXPECT_EQ(count, 1u);
  std::array<char, 64> serial{};
  ASSERT_EQ(dll->FT_ListDevices(0, serial), kFtOk);
  EXPECT_STREQ(serial.data(), "FAKE0001");
  EXPECT_NE(dll->FT_ListDevices(1, serial), kFtOk);

  FT_HANDLE handle = 0;
  ASSERT_EQ(dll->FT_OpenEx("FAKE0001", handle), kFtOk);
  FT_HANDLE second = 0;
  // The library has a single converter, still open through the first handle, so it refuses a
  // second open.
  EXPECT_NE(dll->FT_OpenEx("FAKE0001", second), kFtOk);
  FtProgramData data;
  std::array<char, 32> description{};
  data.Description = description;
  ASSERT_EQ(dll->FT_EE_Read(handle, data), kFtOk);
  EXPECT_EQ(data.VendorId, 0x0403);  // from FT_GetDeviceInfo's high word
  // The low word of the same id: 0x04036015 splits into 0x0403 and 0x6015.
  EXPECT_EQ(data.ProductId, 0x6015);
  EXPECT_STREQ(description.data(), "Fake converter");

  EXPECT_EQ(dll->FT_SetBaudRate(handle, 19200), kFtOk);
  EXPECT_EQ(dll->FT_SetDataCharacteristics(handle, 8, 0, 0), kFtOk);
  EXPECT_EQ(dll->FT_SetFlowControl(handle, kFtFlowXonXoff, 0x11, 0x13), kFtOk);
  using SettingsFn = void(WINAPI*)(ULONG*, UCHAR*, USHORT*);
  // Finds the copy that Load already mapped, so the settings come from the same converter state
  // the calls above changed.
  HMODULE fake = GetModuleHandleW(L"fake_ftd2xx.dll");
  ASSERT_NE(fake, nullptr);
  auto settings = reinterpret_cast<SettingsFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(fake, "FakeSettings")));
  ASSERT_NE(settings, nullptr);
  ULONG baud = 0;
  UCHAR bits = 0;
  USHORT flow = 0;
  settings(&baud, &bits, &flow);
  EXPECT_EQ(baud, 19200u);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(flow, kFtFlowXonXoff);

  // The unit echoes: the wait ends on the library's received-character event.
  std::uint32_t waiting = 5;
  EXPECT_EQ(dll->WaitForReceive(handle, 3'000, waiting), kFtOk);
  // Nothing has been written yet, so the wait times out. That still counts as kFtOk, and the count
  // must be overwritten from 5 to 0.
  EXPECT_EQ(waiting, 0u);
  const std::uint8_t command[] = {'p', 'i', 'n', 'g'};
  std::uint32_t written = 0;
  ASSERT_EQ(dll->FT_Write(handle, command, written), kFtOk);
  EXPECT_EQ(written, 4u);
  ASSERT_EQ(dll->WaitForReceive(handle, 1'000'000, waiting), kFtOk);
  EXPECT_EQ(waiting, 4u);
  std::array<std::uint8_t, 256> buffer{};
  std::uint32_t read = 0;
  ASSERT_EQ(dll->FT_Read(handle, buffer, read), kFtOk);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + read), "ping");

  std::thread canceller([&stop] { stop.RequestStop(); });
  // FT_Read drained the echo, so only the stop request can end this wait early, whether it comes
  // before the wait begins or during it.
  EXPECT_EQ(dll->WaitForReceive(handle, 1'000'000, waiting), kFtStopped);
  canceller.join();
  EXPECT_EQ(dll->FT_Close(handle), kFtOk);
  EXPECT_EQ(dll->FT_Close(handle), kFtInvalidHandle);
}

}  // namespace
}  // namespace orvo::win32
