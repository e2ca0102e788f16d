#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/view.h"

namespace orvo {

// The most ports the list holds; further ports are not listed.
inline constexpr std::size_t kMaxComPorts = 20;

// The COM-port selection dialog as a model owned by the session. Its buttons
// only record a status; the owner's step polls it, refreshes the list and
// ends the dialog (CloseByStatus). The window itself is a View projection.
class CComportDlg {
 public:
  enum Status : std::uint8_t {
    kOpen = 0,
    kConnect = 1,      // "Connect" with a selection
    kTryLater = 2,     // "Try-Later"
    kClosed = 3,       // the close box
    kNoSelection = 4,  // "Connect" without a selection
  };

  void OnInitDialog();
  // "Connect" with the list index the user selected, -1 for none.
  void OnBnClickedConnect(int selection);
  void OnBnClickedTryLater();
  // The close box: status 3. Esc never reaches the model.
  void OnCancel();
  // The result the dialog ends with for the current status.
  int CloseByStatus() const;

  // The combo box's items; true when they changed.
  bool SetEntries(std::vector<std::string> entries);
  DialogSnapshot Snapshot() const;

  std::int32_t m_nSelectedIndex = -1;
  std::uint8_t m_nStatus = kOpen;
  std::vector<std::string> m_astrEntries;
  bool m_bOpen = false;  // shown and not yet ended
};

}  // namespace orvo
