#include "comport/comport_dlg.h"

namespace orvo {

void CComportDlg::OnInitDialog() {
  m_nStatus = kOpen;
  m_nSelectedIndex = -1;
  m_astrEntries.clear();
}

void CComportDlg::OnBnClickedConnect(int selection) {
  if (selection < 0 || static_cast<std::size_t>(selection) >= m_astrEntries.size()) {
    m_nStatus = kNoSelection;
    return;
  }
  m_nSelectedIndex = selection;
  m_nStatus = kConnect;
}

void CComportDlg::OnBnClickedTryLater() {
  m_nStatus = kTryLater;
}

void CComportDlg::OnCancel() {
  m_nStatus = kClosed;
}

int CComportDlg::CloseByStatus() const {
  return (m_nStatus == kTryLater || m_nStatus == kClosed) ? kIdCancel : kIdOk;
}

bool CComportDlg::SetEntries(std::vector<std::string> entries) {
  if (entries == m_astrEntries) return false;
  m_astrEntries = std::move(entries);
  return true;
}

DialogSnapshot CComportDlg::Snapshot() const {
  DialogSnapshot snapshot;
  snapshot.entries = m_astrEntries;
  // A rebuilt list carries no selection; an unchanged one is not sent again,
  // so the user's selection survives it.
  snapshot.selected = -1;
  return snapshot;
}

}  // namespace orvo
