#include "hid/win32/device_change_window.h"

#include <dbt.h>

#include "system/win32/interface_ids.h"

namespace orvo::win32 {
namespace {

constexpr wchar_t kClassName[] = L"OrvoDeviceChangeWindow";

}  // namespace

DeviceChangeWindow::DeviceChangeWindow(Handler handler) : handler_(std::move(handler)) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ready) return;
  thread_ = std::thread([this, ready] { Run(ready); });
  // Run signals on every path, once its window exists or has failed; a time
  // limit here could only be followed by a join that waits for the same.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

DeviceChangeWindow::~DeviceChangeWindow() {
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void DeviceChangeWindow::Run(HANDLE ready) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &DeviceChangeWindow::Procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kClassName;
  RegisterClassExW(&type);  // fails harmlessly when a first window registered it
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            type.hInstance, this);
  if (!window_) {
    SetEvent(ready);
    return;
  }
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kHidInterfaceClass;
  notification_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  registered_ = notification_ != nullptr;
  SetEvent(ready);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  if (notification_) UnregisterDeviceNotification(notification_);
}

LRESULT CALLBACK DeviceChangeWindow::Procedure(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<DeviceChangeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DEVICECHANGE:
      // Any arrival or removal counts: the search decides what is present.
      if (self && wparam == DBT_DEVICEARRIVAL) self->handler_(HidChange::kArrival);
      if (self && wparam == DBT_DEVICEREMOVECOMPLETE) self->handler_(HidChange::kRemoval);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace orvo::win32
