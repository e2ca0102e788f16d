#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/view.h"

namespace orvo {

// The "Ethernet Connection" dialog (template 129) as a model owned by the
// session. The Ethernet sequence fills it on its ticks; the front end shows
// its snapshots (entries: the target list, selected: its selection,
// status_text: the "IP Address" box, info_text: the information box) and
// posts the user's actions to the engine loop as calls of the handlers.
class CEthernetDlg {
 public:
  static constexpr int kLinesBeforeScroll = 12;
  static constexpr int kLinesBeforeEmpty = 150;

  // `on_end` runs (as a posted event) what follows the dialog's end.
  void Attach(View* view, std::function<void(int result)> on_end);

  // Runs the dialog: shows it and initialises it.
  void DoModal();
  void OnInitDialog();
  bool IsOpen() const { return m_bOpen; }

  // ---- The user's actions (posted to the engine loop by the front end) ----
  void OnBnClickedConfirm();  // "Confirm Selected TAG" (1008)
  void OnBnClickedStop();     // "Stop" (1009)
  void OnSelChange(int index);
  void OnOK() { EndDialog(kIdOk); }          // Enter
  void OnCancel() { EndDialog(kIdCancel); }  // Esc, the close box

  // ---- What the sequence uses --------------------------------------------
  void AppendInfo(std::string_view text);
  // Empties the target list (entries and selection) and the IP address box.
  void ClearTargets();
  void InsertString(int index, std::string_view text);
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  int GetCurSel() const { return m_nSel; }
  void SetCurSel(int index);
  std::string_view GetEntry(int index) const;
  void SetIpAddress(std::string_view text);
  const std::string& ip_address() const { return m_strIp; }
  void EnableConfirm(bool enabled);
  bool confirm_enabled() const { return m_bConfirmEnabled; }
  void EndDialog(int result);

  const std::string& info() const { return m_strInfo; }
  // First line of the information box in view.
  int top_line() const { return m_nTopLine; }

  std::uint8_t m_bConfirmed = 0;

 private:
  void Publish();
  int InfoLineCount() const;

  View* m_pView = nullptr;
  std::function<void(int)> m_onEnd;
  bool m_bOpen = false;
  bool m_bConfirmEnabled = false;
  std::vector<std::string> m_entries;
  int m_nSel = -1;
  std::string m_strIp;
  std::string m_strInfo;
  int m_nTopLine = 0;
};

}  // namespace orvo
