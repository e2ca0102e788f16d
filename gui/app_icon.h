#pragma once

#include <QIcon>

namespace orvo {

// The application icon (resource 128) in every size the resources carry.
QIcon AppIcon();

}  // namespace orvo
