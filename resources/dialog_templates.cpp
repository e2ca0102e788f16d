#include "resources/dialog_templates.h"

#include <array>

namespace orvo {
namespace {

using namespace style;
using K = ControlKind;

constexpr std::string_view kDialogFont = "MS Shell Dlg";
constexpr int kDialogPointSize = 8;

constexpr std::array kAboutControls = {
    ControlTemplate{kIdrMainFrame, K::kIcon, 11, 17, 20, 20, "", 0},
    ControlTemplate{kIdcStatic, K::kStatic, 40, 10, 119, 8, "Orvo Firmware Updater Version 1.0", 0},
    ControlTemplate{kIdOk, K::kButton, 178, 7, 50, 16, "OK", kDefault | kTabStop},
};

constexpr std::array kMainControls = {
    ControlTemplate{kIdcLog, K::kEdit, 7, 7, 308, 26, "",
                    kMultiLine | kAutoHScroll | kVScroll | kBorder | kTabStop},
    ControlTemplate{kIdcProgress, K::kProgress, 7, 36, 308, 14, "", kBorder},
    ControlTemplate{kIdcAddress, K::kStatic, 116, 56, 93, 8, "Processing Address: 0000", 0},
    ControlTemplate{kIdcStart, K::kButton, 265, 55, 50, 16, "Start", kDefault | kTabStop},
    ControlTemplate{kIdCancel, K::kButton, 7, 58, 50, 16, "Cancel", kTabStop},
};

// The Ethernet dialog's controls are given by id and label only; this layout
// is ours: the information box shows twelve lines before it starts to scroll.
constexpr std::array kEthernetControls = {
    ControlTemplate{kIdcInfo, K::kEdit, 7, 7, 266, 104, "",
                    kMultiLine | kAutoHScroll | kVScroll | kBorder | kReadOnly | kTabStop},
    ControlTemplate{kIdcStatic, K::kStatic, 7, 120, 50, 8, "Select Target", 0},
    ControlTemplate{kIdcTargets, K::kComboBox, 62, 118, 110, 80, "",
                    kDropDown | kVScroll | kTabStop},
    ControlTemplate{kIdcStatic, K::kStatic, 7, 138, 50, 8, "IP Address", 0},
    ControlTemplate{kIdcIpAddress, K::kEdit, 62, 136, 110, 12, "",
                    kAutoHScroll | kBorder | kTabStop},
    ControlTemplate{kIdcConfirm, K::kButton, 183, 117, 90, 14, "Confirm Selected TAG",
                    kDisabled | kTabStop},
    ControlTemplate{kIdcStop, K::kButton, 183, 135, 90, 14, "Stop", kTabStop},
};

constexpr std::array kComPortControls = {
    ControlTemplate{kIdcComPorts, K::kComboBox, 67, 73, 134, 30, "",
                    kDropDown | kSort | kVScroll | kTabStop},
    ControlTemplate{kIdcStatic, K::kStatic, 22, 74, 40, 8, "com-port list", 0},
    ControlTemplate{kIdcStatic, K::kStatic, 21, 15, 202, 10,
                    "1. Please select COM port then click Connect button", 0},
    ControlTemplate{kIdcStatic, K::kStatic, 21, 29, 198, 10,
                    "2. If you don't know the number then disconnect unit first", 0},
    ControlTemplate{kIdcStatic, K::kStatic, 21, 41, 209, 8,
                    "   then connect again, check com-port list to see the number.", 0},
    ControlTemplate{kIdcStatic, K::kStatic, 21, 52, 200, 8,
                    "   If you still don't know, click Try-Later button.", 0},
    ControlTemplate{kIdcConnect, K::kButton, 18, 90, 89, 14, "Connect", kTabStop},
    ControlTemplate{kIdcTryLater, K::kButton, 131, 90, 89, 14, "Try-Later", kTabStop},
};

using namespace window_style;

constexpr DialogTemplate kAboutBox{
    kIddAboutBox, "About Orvo Firmware Updater",        kDialogFont,   kDialogPointSize, 235,
    55,           kCaption | kSystemMenu | kModalFrame, kAboutControls};
constexpr DialogTemplate kMainWindow{
    kIddMainWindow,
    "Brivanta Firmware Updater",
    kDialogFont,
    kDialogPointSize,
    321,
    81,
    kCaption | kSystemMenu | kMinimizeBox | kModalFrame | kAppWindow,
    kMainControls};
constexpr DialogTemplate kEthernet{kIddEthernet,
                                   "Ethernet Connection",
                                   kDialogFont,
                                   kDialogPointSize,
                                   280,
                                   156,
                                   kCaption | kSystemMenu | kModalFrame,
                                   kEthernetControls};
constexpr DialogTemplate kComPort{kIddComPort,
                                  "Select Virtal Com Port",
                                  kDialogFont,
                                  kDialogPointSize,
                                  249,
                                  124,
                                  kCaption | kSystemMenu | kModalFrame,
                                  kComPortControls};

constexpr std::string_view kAboutMenuText = "&About Orvo Firmware Updater...";

}  // namespace

const DialogTemplate& AboutBoxTemplate() {
  return kAboutBox;
}
const DialogTemplate& MainWindowTemplate() {
  return kMainWindow;
}
const DialogTemplate& EthernetTemplate() {
  return kEthernet;
}
const DialogTemplate& ComPortTemplate() {
  return kComPort;
}

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate* dialog : {&kAboutBox, &kMainWindow, &kEthernet, &kComPort}) {
    if (dialog->id == id) return dialog;
  }
  return nullptr;
}

const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
  for (const ControlTemplate& control : dialog.controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

std::string_view LoadResourceString(int id) {
  return id == kIdsAboutBox ? kAboutMenuText : std::string_view{};
}

}  // namespace orvo
