// The target dialog model.
#include <gtest/gtest.h>

#include "app/headless_view.h"
#include "ethernet/ethernet_dlg.h"

namespace orvo {
namespace {

class EthernetDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.Attach(&view, [this](int result) { ended.push_back(result); });
    dlg.DoModal();
  }
  HeadlessView view;
  CEthernetDlg dlg;
  std::vector<int> ended;
};

TEST_F(EthernetDialogTest, OpensEmptyWithConfirmDisabled) {
  EXPECT_EQ(view.open_dialog, DialogId::kEthernet);
  EXPECT_TRUE(dlg.info().empty());
  EXPECT_FALSE(dlg.confirm_enabled());
  EXPECT_FALSE(view.dialog.confirm_enabled);
  dlg.OnBnClickedConfirm();  // not possible before the sequence enables it
  EXPECT_EQ(dlg.m_bConfirmed, 0);
  dlg.EnableConfirm(true);
  EXPECT_TRUE(view.dialog.confirm_enabled);  // the window enables its button
  dlg.OnBnClickedConfirm();
  dlg.OnBnClickedConfirm();
  EXPECT_EQ(dlg.m_bConfirmed, 1);
  EXPECT_TRUE(ended.empty());
}

TEST_F(EthernetDialogTest, StopEndsWithCancelOnce) {
  dlg.EnableConfirm(true);
  dlg.OnBnClickedConfirm();
  dlg.OnBnClickedStop();
  dlg.OnBnClickedStop();
  dlg.EndDialog(kIdOk);
  EXPECT_EQ(ended, std::vector<int>{kIdCancel});
  EXPECT_EQ(dlg.m_bConfirmed, 0);
  EXPECT_FALSE(view.open_dialog.has_value());
}

TEST_F(EthernetDialogTest, SnapshotCarriesListSelectionAddressAndInfo) {
  dlg.InsertString(0, "K450");
  dlg.InsertString(1, "NotInList");
  dlg.SetCurSel(1);
  dlg.SetIpAddress("10.1.2.3");
  dlg.AppendInfo("line\r\n");
  EXPECT_EQ(view.dialog.entries, (std::vector<std::string>{"K450", "NotInList"}));
  EXPECT_EQ(view.dialog.selected, 1);
  EXPECT_EQ(view.dialog.status_text, "10.1.2.3");
  EXPECT_EQ(view.dialog.info_text, "line\r\n");
  dlg.SetCurSel(7);
  EXPECT_EQ(dlg.GetCurSel(), -1);
  EXPECT_EQ(dlg.GetEntry(7), "");
}

TEST_F(EthernetDialogTest, ClearTargetsEmptiesListSelectionAndAddress) {
  dlg.InsertString(0, "K450");
  dlg.SetCurSel(0);
  dlg.SetIpAddress("10.1.2.3");
  dlg.AppendInfo("kept\r\n");
  dlg.ClearTargets();
  EXPECT_EQ(dlg.GetCount(), 0);
  EXPECT_EQ(dlg.GetCurSel(), -1);
  EXPECT_EQ(dlg.ip_address(), "");
  EXPECT_EQ(dlg.info(), "kept\r\n");
}

TEST_F(EthernetDialogTest, InfoScrollsFromTwelveLinesAndEmptiesAtOneHundredFifty) {
  for (int i = 0; i < 12; ++i) dlg.AppendInfo("x\r\n");
  EXPECT_EQ(dlg.top_line(), 0);  // 13 lines: the last (empty) one came with the 12th text
  dlg.AppendInfo("x\r\n");       // L = 12: scroll by one
  EXPECT_EQ(dlg.top_line(), 1);
  for (int i = 13; i < 150; ++i) dlg.AppendInfo("x\r\n");
  EXPECT_EQ(dlg.top_line(), 138);
  dlg.AppendInfo("new\r\n");  // L = 150: emptied first
  EXPECT_EQ(dlg.info(), "new\r\n");
  EXPECT_EQ(dlg.top_line(), 0);
  dlg.AppendInfo({});
  EXPECT_TRUE(dlg.info().empty());
}

}  // namespace
}  // namespace orvo
