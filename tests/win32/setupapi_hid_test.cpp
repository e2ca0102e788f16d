// The Windows HID backend: the interface search over stand-ins for the
// six SetupAPI functions, and the system's own library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/stop_signal.h"
#include "hid/win32/hid_interface_list.h"
#include "hid/win32/setupapi_hid_backend.h"
#include "system/win32/interface_ids.h"

namespace orvo::win32::test {
namespace {

// One device with one interface. Both share the same index in the list, so the device and
// interface functions find the same entry.
struct FakeInterface {
  std::wstring hardware_ids;  // the REG_MULTI_SZ text, its final NULs included
  std::wstring path;
  bool device_fails = false;
  bool detail_fails = false;
};

// The devices the stand-in functions list, and what they were asked.
struct FakeSetupApi {
  bool no_set = false;
  std::vector<FakeInterface> interfaces;
  // Holds the outcome of the latest GetClassDevs call only.
  bool asked_for_hid_interfaces = false;
  int destroyed = 0;
};
FakeSetupApi* g_api = nullptr;
// An arbitrary value that is only compared, never dereferenced.
const HDEVINFO kFakeSet = reinterpret_cast<HDEVINFO>(0x5E7);

HDEVINFO WINAPI GetClassDevs(const GUID* guid, PCWSTR, HWND, DWORD flags) {
  // The flags must match exactly: a missing flag would list absent devices or the wrong kind of
  // set, and an extra one fails the check too.
  g_api->asked_for_hid_interfaces =
      IsEqualGUID(*guid, kHidInterfaceClass) && flags == (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  // SetupAPI reports this failure as INVALID_HANDLE_VALUE, not as null.
  return g_api->no_set ? INVALID_HANDLE_VALUE : kFakeSet;
}

BOOL WINAPI EnumInterfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                           PSP_DEVICE_INTERFACE_DATA data) {
  // The caller must fill in cbSize before the call, as the system demands. A wrong size looks like
  // the end of the list, so it shows up as missing devices.
  if (set != kFakeSet || index >= g_api->interfaces.size() ||
      data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // Carries the index over to GetDetail, which receives only this structure.
  data->Reserved = index;
  return TRUE;
}

BOOL WINAPI EnumInfo(HDEVINFO, DWORD index, PSP_DEVINFO_DATA data) {
  if (index >= g_api->interfaces.size() || g_api->interfaces[index].device_fails) return FALSE;
  // Carries the index over to GetProperty in the same way.
  data->DevInst = index;
  return TRUE;
}

BOOL WINAPI GetProperty(HDEVINFO, PSP_DEVINFO_DATA data, DWORD property, PDWORD type, PBYTE buffer,
                        DWORD size, PDWORD required) {
  if (property != SPDRP_HARDWAREID) return FALSE;
  const std::wstring& ids = g_api->interfaces.at(data->DevInst).hardware_ids;
  // The size is in bytes and counts the NULs held in the string: the 21 characters of
  // hid\vid_04d8&pid_003c and two NULs make 23 units, or 46 bytes.
  const DWORD bytes = static_cast<DWORD>(ids.size() * sizeof(wchar_t));
  if (required) *required = bytes;
  if (type) *type = REG_MULTI_SZ;
  // Serves the usual pair of calls: the first, without a buffer, fails but reports the size, and
  // the second gets the data.
  if (!buffer || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, ids.data(), bytes);
  return TRUE;
}

BOOL WINAPI GetDetail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA data,
                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, PDWORD required,
                      PSP_DEVINFO_DATA) {
  const FakeInterface& entry = g_api->interfaces.at(data->Reserved);
  // Counted from where the path begins, since the structure's own size already includes one
  // character and may include padding. The path "a" needs 4 + 2 * 2 = 8 bytes.
  const DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                        (entry.path.size() + 1) * sizeof(wchar_t));
  if (required) *required = need;
  // With detail_fails the size is still reported, so the fault shows only once a buffer of that
  // size is passed. cbSize must be the size of the fixed structure, not of the whole buffer.
  if (!detail || size < need || entry.detail_fails ||
      detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, entry.path.c_str(), (entry.path.size() + 1) * sizeof(wchar_t));
  return TRUE;
}

BOOL WINAPI Destroy(HDEVINFO set) {
  if (set == kFakeSet) ++g_api->destroyed;
  return TRUE;
}

// Filled by position, so the order has to follow the members of SetupApiFunctions.
const SetupApiFunctions kFakeFunctions = {&GetClassDevs, &EnumInterfaces, &Destroy,
                                          &GetProperty,  &EnumInfo,       &GetDetail};

using namespace std::string_literals;

class SetupApiHidTest : public ::testing::Test {
 protected:
  SetupApiHidTest() { g_api = &api; }
  ~SetupApiHidTest() override { g_api = nullptr; }

  // Returns the devices and leaves the success flag in listed, so a test can tell an empty list
  // from a failed search.
  std::vector<HidDeviceInfo> List() {
    std::vector<HidDeviceInfo> devices;
    listed = backend.Enumerate(devices);
    return devices;
  }

  FakeSetupApi api;
  StopSignal stop;
  SetupApiHidBackend backend{stop, kFakeFunctions};
  bool listed = false;
};

TEST_F(SetupApiHidTest, ListsEveryHidInterfaceWithPathAndHardwareIds) {
  // The s suffix keeps the NULs inside the literals; a plain conversion would stop at the first
  // one and lose the second id.
  api.interfaces = {
      {L"HID\\VID_046D&PID_C52B&REV_1211\0HID\\VID_046D&PID_C52B\0\0"s, L"\\\\?\\hid#mouse"},
      {L"hid\\vid_04d8&pid_003c\0\0"s, L"\\\\?\\hid#vid_04d8&pid_003c#boot"},
  };
  const auto devices = List();
  EXPECT_TRUE(listed);
  EXPECT_TRUE(api.asked_for_hid_interfaces);
  EXPECT_EQ(api.destroyed, 1);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].path, "\\\\?\\hid#mouse");
  EXPECT_EQ(devices[0].hardware_ids, (std::vector<std::string>{"HID\\VID_046D&PID_C52B&REV_1211",
                                                               "HID\\VID_046D&PID_C52B"}));
  EXPECT_EQ(devices[1].path, "\\\\?\\hid#vid_04d8&pid_003c#boot");
  EXPECT_EQ(devices[1].hardware_ids, (std::vector<std::string>{"hid\\vid_04d8&pid_003c"}));
}

TEST_F(SetupApiHidTest, NoDeviceIsAnEmptyListAndNoSetIsAFailure) {
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(listed);
  // The set is released even when it held nothing.
  EXPECT_EQ(api.destroyed, 1);
  api.no_set = true;
  EXPECT_TRUE(List().empty());
  EXPECT_FALSE(listed);
}

TEST_F(SetupApiHidTest, TheSearchEndsAtAnInterfaceThatCannotBeRead) {
  // Runs the same search with each fault in turn: device_fails stops it at EnumInfo, detail_fails
  // at GetDetail.
  for (auto fault : {&FakeInterface::device_fails, &FakeInterface::detail_fails}) {
    api.interfaces = {{L"HID\\A\0\0"s, L"a"}, {L"HID\\B\0\0"s, L"b"}, {L"HID\\C\0\0"s, L"c"}};
    api.interfaces[1].*fault = true;
    const auto devices = List();
    EXPECT_TRUE(listed);
    // The third interface is readable but not listed, because the search stops at the second
    // instead of skipping it. What was found before still counts as a success.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, "a");
  }
  // One release for each of the two searches, though both ended early.
  EXPECT_EQ(api.destroyed, 2);
}

TEST(SplitMultiStringTest, StopsAtTheEmptyStringAndAtTheEndOfTheValue) {
  // JUNK lies after the empty string that closes the list, so it must not appear even though the
  // given length covers it.
  const std::wstring listed = L"ONE\0TWO\0\0JUNK\0"s;
  EXPECT_EQ(SplitMultiString(listed.data(), listed.size()),
            (std::vector<std::string>{"ONE", "TWO"}));
  // A value without its final NULs ends with the data.
  const std::wstring cut = L"ONE\0TW"s;
  // The length is in characters, and the last piece ends there without needing a NUL.
  EXPECT_EQ(SplitMultiString(cut.data(), cut.size()), (std::vector<std::string>{"ONE", "TW"}));
  EXPECT_TRUE(SplitMultiString(L"", 0).empty());
}

// The system's own setupapi.dll has all six functions; its HID list may be
// empty (under Wine it is).
TEST(SetupApiSystemTest, LibraryLoadsAndListsHidInterfaces) {
  StopSignal stop;
  SetupApiHidBackend backend(stop);
  ASSERT_TRUE(backend.loaded());
  std::vector<HidDeviceInfo> devices;
  EXPECT_TRUE(backend.Enumerate(devices));
  // With no HID device the loop checks nothing, and the test then rests on the library loading and
  // the search succeeding.
  for (const HidDeviceInfo& device : devices) EXPECT_FALSE(device.path.empty());
}

}  // namespace
}  // namespace orvo::win32::test
