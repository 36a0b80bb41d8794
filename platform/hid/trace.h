// Transfer tracing for diagnosis: every feature report and input report of every device the
// wrapped backend opens, one line each on stderr.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/hid/hid.h"

namespace qv519 {

std::unique_ptr<HidBackend> WrapWithTrace(std::unique_ptr<HidBackend> backend);

enum class TraceDirection { SET_FEATURE, GET_FEATURE, READ_INPUT };

// "SET /dev/hidraw3#MI_01&COL03 len=8 result=8 data=03 41 00 00 00 00 00 00" (no newline).
// `length` is the caller's buffer length; `data` the bytes that went out or came back.
std::string FormatTransfer(TraceDirection direction, std::string_view path, std::size_t length,
                           int result, std::span<const std::uint8_t> data);

// "OPEN /dev/hidraw3#MI_01&COL03 ok" or "... failed".
std::string FormatOpen(std::string_view path, bool opened);

}  // namespace qv519
