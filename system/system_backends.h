#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/engine_loop.h"
#include "app/platform.h"
#include "base/stop_signal.h"

namespace orvo {

// The real backends of the system the program runs on (converters, serial
// ports, the port list, HID and sockets), made together and set on a
// platform. Each system has its own source file; both front ends use it.
class SystemBackends {
 public:
  // The socket layer posts its notifications to `loop`, which must outlive
  // the backends.
  SystemBackends(StopSignal& stop, EngineLoop& loop);
  ~SystemBackends();
  SystemBackends(const SystemBackends&) = delete;
  SystemBackends& operator=(const SystemBackends&) = delete;

  // Sets every backend this system has on `platform`.
  void AttachTo(BasicPlatform& platform);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A platform that owns this system's backends.
class RealPlatform final : public BasicPlatform {
 public:
  RealPlatform(EngineLoop& loop, StopSignal& stop, std::filesystem::path dir, std::string name)
      : BasicPlatform(loop.clock(), stop, std::move(dir), std::move(name)), backends_(stop, loop) {
    backends_.AttachTo(*this);
  }

 private:
  SystemBackends backends_;
};

}  // namespace orvo
