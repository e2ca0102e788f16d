#pragma once

#include "hid/hid_backend.h"

namespace orvo {

class CHidDevice;

// Whether `reply` answers `request`: the bootloader repeats the command, and
// in a Get data reply also the address and the count.
bool HidReplyAnswers(const HidReport& request, const HidReport& reply);

// Reads the reply to `request`, passing over a few reports that answer an
// earlier request, each read with the device's own limit; false when none
// answers it.
bool ReadHidReplyTo(CHidDevice& hid, const HidReport& request, HidReport& reply);

}  // namespace orvo
