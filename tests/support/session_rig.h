#pragma once

#include <filesystem>

#include "app/orvo_firmware_updater_dlg.h"

namespace orvo::test {

// A session with a simulated unit behind its update path, driven as a user
// drives it: "Start" pressed after what the user waits for, the path's
// dialogs answered between events.
class SessionRig {
 public:
  virtual ~SessionRig() = default;

  // Presses "Start" (after what a user would wait for).
  virtual void Start() = 0;
  // Answers the path's dialogs as a user would; called between events.
  virtual void Drive() {}

  virtual COrvoFirmwareUpdaterDlg& session() = 0;
  virtual EngineLoop& engine() = 0;
  // The working directory: the package and image files lie there.
  virtual const std::filesystem::path& folder() const = 0;
};

}  // namespace orvo::test
