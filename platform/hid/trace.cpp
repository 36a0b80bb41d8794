/*
 * Wraps a HID backend so that every device it opens logs its transfers to stderr. WrapWithTrace
 * puts a TracingBackend around the given backend. Its open() logs an OPEN line and, on success,
 * returns the device inside a TracingDevice that keeps the path. Each device call is forwarded
 * first and logged afterwards, with the caller's buffer length, the inner call's result and the
 * bytes in hex, so the log records outcomes rather than attempts. FormatTransfer and FormatOpen
 * build the lines without the newline that Emit adds.
 */
#include "platform/hid/trace.h"

#include <algorithm>
#include <cstdio>

namespace qv519 {

namespace {

// One fputs per line: stdio locks the stream per call, so lines from the update program's
// workers never interleave.
void Emit(std::string line) {
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

class TracingDevice : public HidDevice {
  public:
    TracingDevice(std::unique_ptr<HidDevice> device, std::string path)
        : device_(std::move(device)), path_(std::move(path)) {}

    bool setFeature(std::span<const std::uint8_t> report) override {
        const bool sent = device_->setFeature(report);
        // setFeature only returns a bool, so a successful set is logged with the report size as
        // its result and a failed one with -1. The whole report is shown either way: an 8-byte
        // report that fails logs len=8 result=-1 and all 8 bytes.
        Emit(FormatTransfer(TraceDirection::SET_FEATURE, path_, report.size(),
                            sent ? static_cast<int>(report.size()) : -1, report));
        return sent;
    }

    int getFeature(std::span<std::uint8_t> report) override {
        const int received = device_->getFeature(report);
        // On failure the buffer still holds the request: its report id is what matters.
        const std::size_t shown = received >= 0 ? static_cast<std::size_t>(received)
                                                : std::min<std::size_t>(1, report.size());
        // For example, a 65-byte buffer that gets 9 bytes back logs len=65 result=9 and 9 bytes,
        // while a failure logs result=-1 and one byte. The min keeps an empty buffer at zero bytes
        // shown.
        Emit(FormatTransfer(TraceDirection::GET_FEATURE, path_, report.size(), received,
                            report.first(shown)));
        return received;
    }

    int readInput(std::span<std::uint8_t> report, int timeoutMs) override {
        const int received = device_->readInput(report, timeoutMs);
        // Time-outs are the listener's idle state and would drown the log.
        if (received != 0) {
            // A negative result is an error, so nothing was received and no data is shown.
            const std::size_t shown = received > 0 ? static_cast<std::size_t>(received) : 0;
            Emit(FormatTransfer(TraceDirection::READ_INPUT, path_, report.size(), received,
                                report.first(shown)));
        }
        return received;
    }

  private:
    std::unique_ptr<HidDevice> device_;
    std::string path_;
};

class TracingBackend : public HidBackend {
  public:
    explicit TracingBackend(std::unique_ptr<HidBackend> backend) : backend_(std::move(backend)) {}

    // Enumeration is passed through without any logging.
    std::vector<HidInterfaceInfo> enumerate() override { return backend_->enumerate(); }

    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override {
        std::unique_ptr<HidDevice> device = backend_->open(info);
        // The attempt is logged whether or not it opened. A failed open returns null without a
        // wrapper.
        Emit(FormatOpen(info.path, device != nullptr));
        if (!device) {
            return nullptr;
        }
        // The wrapper takes ownership of the inner device and keeps its own copy of the path for
        // every line it logs.
        return std::make_unique<TracingDevice>(std::move(device), info.path);
    }

  private:
    std::unique_ptr<HidBackend> backend_;
};

const char* DirectionName(TraceDirection direction) {
    switch (direction) {
        case TraceDirection::SET_FEATURE:
            return "SET";
        case TraceDirection::GET_FEATURE:
            return "GET";
        case TraceDirection::READ_INPUT:
            return "IN";
    }
    // This is reached only for a value outside the three enumerators.
    return "?";
}

}  // namespace

std::string FormatTransfer(TraceDirection direction, std::string_view path, std::size_t length,
                           int result, std::span<const std::uint8_t> data) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line = DirectionName(direction);
    line += ' ';
    line += path;
    line += " len=" + std::to_string(length) + " result=" + std::to_string(result) + " data=";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        // Each byte becomes two upper-case hex digits, high nibble first, separated by single
        // spaces: 0x3A gives "3A". With no data, the line ends at "data=".
        line += kHex[data[i] >> 4];
        line += kHex[data[i] & 0xF];
    }
    return line;
}

std::string FormatOpen(std::string_view path, bool opened) {
    std::string line = "OPEN ";
    line += path;
    line += opened ? " ok" : " failed";
    return line;
}

// The returned backend owns the wrapped one. Only devices opened through the result are traced.
std::unique_ptr<HidBackend> WrapWithTrace(std::unique_ptr<HidBackend> backend) {
    return std::make_unique<TracingBackend>(std::move(backend));
}

}  // namespace qv519
