#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The SLCD controller's command lines as the updater sends them, and the
// reply fragments it looks for. Every command ends with CR; no NUL is sent.
namespace orvo::slcd {

inline constexpr std::string_view kWake = "\r\r\r*abt\r Q\r\r";
inline constexpr std::string_view kReturn = "\r";
inline constexpr std::string_view kVersion = "vers\r";
inline constexpr std::string_view kFlashSize = "xma\r";
inline constexpr std::string_view kEraseByAddress = "xme 0x%lX 0xFEEB\r";  // model 1
inline constexpr std::string_view kEraseBySector = "xmc 0xFEEB %d\r";      // models 2 and 3
inline constexpr std::string_view kBlankCheck = "*CEXT\r";
inline constexpr std::string_view kDownload = "bdld 4 0 %ld 2000\r";
inline constexpr std::string_view kChecksum = "*CEXT 0x%lX 0x%lX\r";
inline constexpr std::string_view kMarkerDownload = "bdld 4 0 2 2000\r";
inline constexpr std::string_view kLoad = "*LOAD\r";

inline constexpr std::string_view kPrompt = ">";
inline constexpr std::string_view kDone = "done";
inline constexpr std::string_view kSectorReply = "sector %d";
inline constexpr std::string_view kSawFf = "saw FF";
inline constexpr std::string_view kErrorMark = "!";
inline constexpr std::string_view kLoading = ":loading";

inline constexpr std::string_view kNamePlus = "SLCD5-PLUS";
inline constexpr std::string_view kName5 = "SLCD5";
inline constexpr std::string_view kNameAny = "SLCD";

// Model codes (m_nDisplayModel).
inline constexpr std::int32_t kModelNone = 0;
inline constexpr std::int32_t kModelSlcd = 1;
inline constexpr std::int32_t kModelSlcd5 = 2;
inline constexpr std::int32_t kModelSlcd5Plus = 3;

// Image markers, stored low byte first at the start of the image.
inline constexpr std::uint16_t kMarkerSlcd = 0xFEEB;       // models 1 and 2
inline constexpr std::uint16_t kMarkerSlcd5Plus = 0xFEEC;  // model 3
inline constexpr std::int32_t kModel1SectorSize = 65536;

constexpr std::uint16_t MarkerFor(std::int32_t model) {
  return model == kModelSlcd5Plus ? kMarkerSlcd5Plus : kMarkerSlcd;
}

}  // namespace orvo::slcd
