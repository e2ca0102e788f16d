#pragma once

#include "app/view.h"  // kIdOk, kIdCancel

#include <cstdint>
#include <span>
#include <string_view>

namespace orvo {

// Resource identifiers of the templates, the icon, the string table and the
// system-menu command.
inline constexpr int kIddAboutBox = 100;
inline constexpr int kIddMainWindow = 102;
inline constexpr int kIddEthernet = 129;
inline constexpr int kIddComPort = 130;
inline constexpr int kIdrMainFrame = 128;
inline constexpr int kIdsAboutBox = 101;
inline constexpr int kIdmAboutBox = 0x10;

// Control identifiers.
inline constexpr int kIdcStatic = -1;
inline constexpr int kIdcProgress = 1000;
inline constexpr int kIdcLog = 1001;
inline constexpr int kIdcAddress = 1002;
inline constexpr int kIdcStart = 1003;
inline constexpr int kIdcInfo = 1004;
inline constexpr int kIdcTargets = 1005;
inline constexpr int kIdcIpAddress = 1006;
inline constexpr int kIdcConfirm = 1008;
inline constexpr int kIdcConnect = 1009;
inline constexpr int kIdcStop = 1009;
inline constexpr int kIdcComPorts = 1010;
inline constexpr int kIdcTryLater = 1011;

enum class ControlKind { kEdit, kProgress, kStatic, kButton, kComboBox, kIcon };

// Control styles that a front end has to honour.
namespace style {
inline constexpr std::uint32_t kMultiLine = 1u << 0;
inline constexpr std::uint32_t kAutoHScroll = 1u << 1;
inline constexpr std::uint32_t kVScroll = 1u << 2;
inline constexpr std::uint32_t kBorder = 1u << 3;
inline constexpr std::uint32_t kTabStop = 1u << 4;
inline constexpr std::uint32_t kDefault = 1u << 5;  // the default push button
inline constexpr std::uint32_t kReadOnly = 1u << 6;
inline constexpr std::uint32_t kDropDown = 1u << 7;  // combo box with an edit field
inline constexpr std::uint32_t kSort = 1u << 8;
inline constexpr std::uint32_t kDisabled = 1u << 9;
}  // namespace style

// Window styles of a template.
namespace window_style {
inline constexpr std::uint32_t kCaption = 1u << 0;
inline constexpr std::uint32_t kSystemMenu = 1u << 1;
inline constexpr std::uint32_t kMinimizeBox = 1u << 2;
inline constexpr std::uint32_t kModalFrame = 1u << 3;
inline constexpr std::uint32_t kAppWindow = 1u << 4;  // shown in the task bar
}  // namespace window_style

// One control, positions and sizes in dialog units. For a combo box the
// height is that of the dropped list.
struct ControlTemplate {
  int id;
  ControlKind kind;
  int x, y, w, h;
  std::string_view text;
  std::uint32_t styles;
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  std::string_view font;
  int point_size;
  int w, h;  // client area in dialog units
  std::uint32_t styles;
  std::span<const ControlTemplate> controls;
};

const DialogTemplate& AboutBoxTemplate();
const DialogTemplate& MainWindowTemplate();
const DialogTemplate& EthernetTemplate();
const DialogTemplate& ComPortTemplate();
// Null for an identifier that names no template.
const DialogTemplate* FindDialogTemplate(int id);
// Null for an identifier that names no control of the template.
const ControlTemplate* FindControl(const DialogTemplate& dialog, int id);

// String table: empty for an identifier that names no string.
std::string_view LoadResourceString(int id);

}  // namespace orvo
