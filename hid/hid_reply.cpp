#include "hid/hid_reply.h"

#include "hid/hid_device.h"
#include "hid/hid_reports.h"

namespace orvo {

namespace {
// Reports answering an earlier request, passed over in one read at most.
constexpr int kMaxPassedOver = 4;
}  // namespace

bool HidReplyAnswers(const HidReport& request, const HidReport& reply) {
  if (reply[kHidCommandByte] != request[kHidCommandByte]) return false;
  if (request[kHidCommandByte] != kHidGetData) return true;
  return HidReportAddress(reply) == HidReportAddress(request) &&
         reply[kHidSizeByte] == request[kHidSizeByte];
}

bool ReadHidReplyTo(CHidDevice& hid, const HidReport& request, HidReport& reply) {
  for (int read = 0; read <= kMaxPassedOver; ++read) {
    if (!hid.ReadReport(reply)) return false;
    if (HidReplyAnswers(request, reply)) return true;
  }
  return false;
}

}  // namespace orvo
