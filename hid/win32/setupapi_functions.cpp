/*
 * Loads setupapi.dll and looks up its entry points, all or nothing. Load passes the module handle
 * to a SetupApiLibrary, which owns it from then on and frees it in its destructor, so copies of
 * the resolved pointers must not be called after that.
 */
#include "hid/win32/setupapi_functions.h"

#include "system/win32/dll_function.h"

namespace orvo::win32 {

std::optional<SetupApiLibrary> SetupApiLibrary::Load() {
  HMODULE module = LoadLibraryW(L"setupapi.dll");
  if (!module) return std::nullopt;
  SetupApiFunctions f;
  const bool all =
      ResolveDllFunction(module, "SetupDiGetClassDevsW", f.get_class_devs) &&
      ResolveDllFunction(module, "SetupDiEnumDeviceInterfaces", f.enum_device_interfaces) &&
      ResolveDllFunction(module, "SetupDiDestroyDeviceInfoList", f.destroy_device_info_list) &&
      ResolveDllFunction(module, "SetupDiGetDeviceRegistryPropertyW",
                         f.get_device_registry_property) &&
      ResolveDllFunction(module, "SetupDiEnumDeviceInfo", f.enum_device_info) &&
      ResolveDllFunction(module, "SetupDiGetDeviceInterfaceDetailW", f.get_device_interface_detail);
  if (!all) {
    FreeLibrary(module);
    return std::nullopt;
  }
  return SetupApiLibrary(module, f);
}

SetupApiLibrary::SetupApiLibrary(SetupApiLibrary&& other) noexcept
    : module_(other.module_), functions_(other.functions_) {
  // Leaves the source without a module, so its destructor does not free the library the new object
  // now owns.
  other.module_ = nullptr;
}

SetupApiLibrary::~SetupApiLibrary() {
  if (module_) FreeLibrary(module_);
}

}  // namespace orvo::win32
