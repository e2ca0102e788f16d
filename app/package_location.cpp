#include "app/orvo_firmware_updater_dlg.h"

#include <utility>

namespace orvo {

std::filesystem::path COrvoFirmwareUpdaterDlg::PackagePath() const {
  const std::filesystem::path folder = m_platform.WorkingDirectory();
  if (m_options.package.empty()) return folder / kPackageFileName;
  // An absolute package path replaces the folder.
  return folder / m_options.package;
}

std::filesystem::path COrvoFirmwareUpdaterDlg::PackageFolder() const {
  return PackagePath().parent_path();
}

void COrvoFirmwareUpdaterDlg::UsePackage(std::filesystem::path package) {
  m_options.package = std::move(package);
  // Nothing was sent to a unit after a refusal; every other end stays final.
  if (m_nOutcome == Outcome::kRefused && !m_bEnded) EnableStart(true);
}

}  // namespace orvo
