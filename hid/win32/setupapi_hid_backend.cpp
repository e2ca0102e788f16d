/*
 * Joins the SetupAPI search, the file connections and the device-change window behind one backend.
 * Enumerate and Watch fail without the function table, while Open does not consult it.
 */
#include "hid/win32/setupapi_hid_backend.h"

#include "hid/win32/device_change_window.h"
#include "hid/win32/hid_file_connection.h"
#include "hid/win32/hid_interface_list.h"

namespace orvo::win32 {

SetupApiHidBackend::SetupApiHidBackend(StopSignal& stop)
    : stop_(stop), library_(SetupApiLibrary::Load()) {
  if (library_) functions_ = library_->functions();
}

SetupApiHidBackend::SetupApiHidBackend(StopSignal& stop, const SetupApiFunctions& functions)
    : stop_(stop), functions_(functions) {}

SetupApiHidBackend::~SetupApiHidBackend() {
  Unwatch();
}

bool SetupApiHidBackend::Enumerate(std::vector<HidDeviceInfo>& devices) {
  devices.clear();
  return functions_ && ListHidInterfaces(*functions_, devices);
}

std::unique_ptr<HidConnection> SetupApiHidBackend::Open(std::string_view path) {
  return OpenHidFile(path, stop_);
}

bool SetupApiHidBackend::Watch(ChangeHandler handler) {
  Unwatch();
  if (!functions_) return false;
  watcher_ = std::make_unique<DeviceChangeWindow>(std::move(handler));
  if (watcher_->registered()) return true;
  watcher_.reset();
  return false;
}

void SetupApiHidBackend::Unwatch() {
  // Destroying the window joins its thread, so the handler is not running once this returns.
  // Calling it from the handler would make that thread join itself.
  watcher_.reset();
}

}  // namespace orvo::win32
