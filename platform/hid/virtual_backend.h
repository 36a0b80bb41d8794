// The `virtual` HID backend: the keyboards that a qv519-vkbd server emulates, reached over its
// Unix socket. Each opened collection is a connection of its own, used under a mutex, so a
// listener's read and another thread's transfers never share one. A server that is not there
// or goes away gives an empty enumeration, failed opens and failed transfers.
#pragma once

#include <memory>
#include <string>

#include "platform/hid/hid.h"

namespace qv519 {

std::unique_ptr<HidBackend> CreateVirtualBackend(const std::string& socketPath);

}  // namespace qv519
