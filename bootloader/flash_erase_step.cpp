// The erase phase (state 7): one erase frame per tick from m_nOffset upward,
// never erasing a byte outside m_nOffset..m_nEndAddress. The pre-flight has
// made both ends whole erase blocks. AN851 erases one row upward from the
// frame's address; AN1310 erases its pages downward from the block that holds
// it, so its frame names the top block of the group, and the last group
// shrinks to the blocks left in the range.
#include <algorithm>
#include <cstdint>

#include "app/orvo_firmware_updater_dlg.h"
#include "base/format.h"
#include "bootloader/boot_frames.h"
#include "bootloader/bootloader_messages.h"
#include "package/write_rules.h"

namespace orvo {

namespace {

struct EraseGroup {
  std::uint32_t frame_address = 0;
  std::uint8_t pages = 0;
  std::uint32_t span = 0;  // bytes the frame erases
};

// The erase frame for the group that starts at `address`; no pages when the
// range is done or the erase block is unknown.
EraseGroup NextEraseGroup(BootProtocol protocol, std::uint32_t address, std::uint32_t end,
                          std::uint32_t erase_block) {
  const std::uint64_t left =
      std::uint64_t{end} + 1 > address ? std::uint64_t{end} + 1 - address : 0;
  if (protocol == BootProtocol::kAn851) {
    if (left == 0 || erase_block == 0) return {};
    return {address, 1, erase_block};
  }
  if (erase_block == 0 || left < erase_block) return {};
  const auto pages =
      static_cast<std::uint8_t>(std::min<std::uint64_t>(kAn1310ErasePages, left / erase_block));
  return {address + (pages - 1u) * erase_block, pages, pages * erase_block};
}

}  // namespace

bool FlashEraseStep(COrvoFirmwareUpdaterDlg& dlg) {
  if (dlg.m_bRestartTransfer) {
    dlg.m_nLastProgress = 0;
    dlg.m_bRestartTransfer = false;
  }
  const BootProtocol protocol = BootProtocolFor(dlg.m_header.m_nProtocol);
  const EraseGroup group = NextEraseGroup(protocol, dlg.m_boot.m_nCurrentAddress,
                                          dlg.m_header.m_nEndAddress, EraseBlock(dlg.m_header));
  bool finished = false;
  BoundedBuffer<100> reply;
  if (group.pages == 0) {
    // Nothing of the range is left to erase (or no erase block is known).
    if (dlg.m_boot.m_nCurrentAddress <= dlg.m_header.m_nEndAddress) dlg.m_bTransferOk = 0;
    finished = true;
  } else if (BootFrameExchange(dlg, dlg.m_links.m_nReadyDevice,
                               EraseFrame(protocol, group.frame_address, group.pages), reply)) {
    const std::uint64_t next = std::uint64_t{dlg.m_boot.m_nCurrentAddress} + group.span;
    if (next > dlg.m_header.m_nEndAddress) {
      finished = true;
    } else {
      dlg.m_boot.m_nCurrentAddress = static_cast<std::uint32_t>(next);
      // A tiny range would make the divisor 0; the bar then shows a full erase.
      const std::uint32_t divisor = std::max<std::uint32_t>(1, dlg.m_header.m_nEndAddress / 25);
      dlg.m_nProgress = static_cast<std::uint16_t>(dlg.m_boot.m_nCurrentAddress / divisor);
    }
  } else if (dlg.m_bTransferOk != 0) {
    --dlg.m_bTransferOk;  // the same address is tried again on the next tick
  } else {
    finished = true;
  }
  dlg.SendProgress();
  dlg.SetAddressLabel(Format(msg::kEraseLabel, dlg.m_boot.m_nCurrentAddress));
  return finished;
}

}  // namespace orvo
