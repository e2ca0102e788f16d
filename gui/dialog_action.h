#pragma once

namespace orvo {

// What the user did in a selection window, in the terms of the session's
// dialog models. The front end posts each one to the engine loop.
enum class DialogAction {
  kConnect,   // COM port: "Connect" (and Enter) with the list's selection
  kTryLater,  // COM port: "Try-Later"
  kClose,     // COM port: the close box (Esc is ignored)
  kSelect,    // Ethernet: a target chosen in the list
  kConfirm,   // Ethernet: "Confirm Selected TAG"
  kStop,      // Ethernet: "Stop"
  kOk,        // Ethernet: Enter
  kCancel,    // Ethernet: Esc and the close box
};

}  // namespace orvo
