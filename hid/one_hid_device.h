#pragma once

#include <string>

#include "hid/hid_backend.h"

namespace orvo {

// HID as one session of a multi-unit run sees it: only the interface with
// one device path is listed, so the session's search finds that bootloader
// and never another. Reports and device changes go to the backend underneath.
class OneHidDevice final : public HidBackend {
 public:
  OneHidDevice(HidBackend& inner, std::string path) : inner_(inner), path_(std::move(path)) {}

  bool Enumerate(std::vector<HidDeviceInfo>& devices) override;
  std::unique_ptr<HidConnection> Open(std::string_view path) override;
  bool Watch(ChangeHandler handler) override { return inner_.Watch(std::move(handler)); }
  void Unwatch() override { inner_.Unwatch(); }

 private:
  HidBackend& inner_;
  std::string path_;
};

}  // namespace orvo
