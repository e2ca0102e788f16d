// The identifiers defined in one place agree with the system's headers.
#include "system/win32/interface_ids.h"

#include <gtest/gtest.h>

#include <initguid.h>
// initguid.h first: the identifiers below are defined in this file.
#include <devguid.h>
#include <hidclass.h>
#include <netfw.h>
#include <wbemcli.h>

namespace orvo::win32::test {
namespace {

TEST(InterfaceIdsTest, MatchTheSystemHeaders) {
  EXPECT_TRUE(IsEqualGUID(kClsidWbemLocator, __uuidof(WbemLocator)));
  EXPECT_TRUE(IsEqualGUID(kIidWbemLocator, __uuidof(IWbemLocator)));
  EXPECT_TRUE(IsEqualGUID(kClsidNetFwMgr, __uuidof(NetFwMgr)));
  EXPECT_TRUE(IsEqualGUID(kIidNetFwMgr, __uuidof(INetFwMgr)));
  EXPECT_TRUE(IsEqualGUID(kHidInterfaceClass, GUID_DEVINTERFACE_HID));
  EXPECT_TRUE(IsEqualGUID(kPortsSetupClass, GUID_DEVCLASS_PORTS));
}

}  // namespace
}  // namespace orvo::win32::test
