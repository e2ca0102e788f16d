#include "ethernet/ethernet_dlg.h"

#include <algorithm>

namespace orvo {

void CEthernetDlg::Attach(View* view, std::function<void(int)> on_end) {
  m_pView = view;
  m_onEnd = std::move(on_end);
}

void CEthernetDlg::DoModal() {
  m_entries.clear();
  m_nSel = -1;
  m_strIp.clear();
  m_bOpen = true;
  if (m_pView) m_pView->OpenDialog(DialogId::kEthernet);
  OnInitDialog();
}

void CEthernetDlg::OnInitDialog() {
  m_bConfirmed = 0;
  AppendInfo({});
  m_bConfirmEnabled = false;
  Publish();
}

void CEthernetDlg::OnBnClickedConfirm() {
  if (!m_bOpen || !m_bConfirmEnabled) return;
  m_bConfirmed = 1;
}

void CEthernetDlg::OnBnClickedStop() {
  if (!m_bOpen) return;
  m_bConfirmed = 0;
  EndDialog(kIdCancel);
}

void CEthernetDlg::OnSelChange(int index) {
  if (!m_bOpen) return;
  SetCurSel(index);
}

int CEthernetDlg::InfoLineCount() const {
  return static_cast<int>(std::count(m_strInfo.begin(), m_strInfo.end(), '\n')) + 1;
}

void CEthernetDlg::AppendInfo(std::string_view text) {
  if (text.empty()) {
    m_strInfo.clear();
    m_nTopLine = 0;
    Publish();
    return;
  }
  const int last = InfoLineCount() - 1;
  if (last >= kLinesBeforeScroll) {
    if (last < kLinesBeforeEmpty) {
      ++m_nTopLine;
    } else {
      m_strInfo.clear();
      m_nTopLine = 0;
    }
  }
  m_strInfo += text;
  Publish();
}

void CEthernetDlg::ClearTargets() {
  m_entries.clear();
  m_nSel = -1;
  m_strIp.clear();
  Publish();
}

void CEthernetDlg::InsertString(int index, std::string_view text) {
  const auto at = static_cast<std::size_t>(std::clamp(index, 0, GetCount()));
  m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::string(text));
  if (m_nSel >= static_cast<int>(at)) ++m_nSel;
  Publish();
}

void CEthernetDlg::SetCurSel(int index) {
  const int sel = index >= 0 && index < GetCount() ? index : -1;
  if (sel == m_nSel) return;
  m_nSel = sel;
  Publish();
}

std::string_view CEthernetDlg::GetEntry(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_entries[static_cast<std::size_t>(index)];
}

void CEthernetDlg::SetIpAddress(std::string_view text) {
  if (m_strIp == text) return;
  m_strIp = text;
  Publish();
}

void CEthernetDlg::EnableConfirm(bool enabled) {
  m_bConfirmEnabled = enabled;
  Publish();
}

void CEthernetDlg::EndDialog(int result) {
  if (!m_bOpen) return;
  m_bOpen = false;
  m_bConfirmEnabled = false;
  if (m_pView) m_pView->EndDialog(DialogId::kEthernet, result);
  if (m_onEnd) m_onEnd(result);
}

void CEthernetDlg::Publish() {
  if (!m_bOpen || !m_pView) return;
  DialogSnapshot snapshot;
  snapshot.status_text = m_strIp;
  snapshot.entries = m_entries;
  snapshot.selected = m_nSel;
  snapshot.info_text = m_strInfo;
  snapshot.confirm_enabled = m_bConfirmEnabled;
  m_pView->UpdateDialog(DialogId::kEthernet, snapshot);
}

}  // namespace orvo
