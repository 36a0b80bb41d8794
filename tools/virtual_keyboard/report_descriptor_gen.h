// HID report descriptors for the emulator's interfaces, generated from its collection table, so
// that a kernel HID device (uhid) enumerates exactly the collections, report ids and lengths the
// in-process emulator declares. Plain C++, no dependencies.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519::vkbd {

// The interface numbers that `table` uses, ascending.
std::vector<int> TableInterfaces(std::span<const CollectionInfo> table);

// The report descriptor of one interface: each of its collections, in table order, becomes a
// top-level application collection with the table's usage page and usage. Inside, each report
// is a run of 8-bit vendor-defined data fields (usage page 0xFF00) of the table's length under
// the table's report id, so the kernel's input layer maps none of them and every report passes
// through hidraw byte for byte. An interface whose collections carry no report id (the boot
// keyboard) gets a descriptor without Report ID items. Empty when the interface has no
// collection.
std::vector<std::uint8_t> BuildReportDescriptor(std::span<const CollectionInfo> table,
                                                int interfaceNumber);

}  // namespace qv519::vkbd
