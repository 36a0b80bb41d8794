/*
 * Implements a HID backend that talks to a virtual keyboard server with line requests over a Unix
 * socket. VirtualBackend holds only the socket path. enumerate() opens a short-lived connection
 * for one ENUM request, and open() connects, sends OPEN with the path and, on OK, hands that
 * connection to a VirtualDevice. Each VirtualDevice turns feature sets, feature gets and input
 * reads into SET, GET and READ requests on its own connection, serialized by its mutex. Once a
 * request gets no answer or a malformed one, the device drops its socket and every later call
 * fails.
 */
#include "platform/hid/virtual_backend.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "tools/virtual_keyboard/wire_protocol.h"

namespace qv519 {

namespace {

using vkbd::LineSocket;
using vkbd::Response;

// How long a request may go unanswered before the server counts as hung. Transfers answer at
// once unless a fault injection slows them (by 5 s at most); reads add their own time-out.
constexpr int kAnswerTimeoutMs = 10000;

class VirtualDevice : public HidDevice {
  public:
    explicit VirtualDevice(std::unique_ptr<LineSocket> socket) : socket_(std::move(socket)) {}

    bool setFeature(std::span<const std::uint8_t> report) override {
        // An empty report, or one longer than the wire allows, is rejected before locking or
        // sending anything, so a bad size never drops the connection.
        if (report.empty() || report.size() > vkbd::kMaxReportBytes) {
            return false;
        }
        std::lock_guard lock(mutex_);
        // Only an OK answer counts as sent. An ERR answer fails this call, but unlike a missing
        // answer it keeps the connection.
        auto response = Request("SET " + vkbd::ToHex(report), kAnswerTimeoutMs);
        return response && response->kind == Response::OK;
    }

    int getFeature(std::span<std::uint8_t> report) override {
        if (report.empty() || report.size() > vkbd::kMaxReportBytes) {
            return -1;
        }
        std::lock_guard lock(mutex_);
        // The request carries the caller's buffer as hex, and the answer's payload is the report
        // that comes back.
        auto response = Request("GET " + vkbd::ToHex(report), kAnswerTimeoutMs);
        if (!response || response->kind != Response::OK) {
            return -1;
        }
        auto bytes = vkbd::FromHex(response->payload);
        // A payload that is not hex, or is larger than the buffer, does not fit the request. The
        // connection is dropped rather than the bytes being cut.
        if (!bytes || bytes->size() > report.size()) {
            Break();
            return -1;
        }
        std::copy(bytes->begin(), bytes->end(), report.begin());
        return static_cast<int>(bytes->size());
    }

    int readInput(std::span<std::uint8_t> report, int timeoutMs) override {
        if (report.empty()) {
            return -1;
        }
        std::lock_guard lock(mutex_);
        // The answer may take the read's own time-out plus the answer allowance, so 500 ms gives
        // 10500 ms. A negative time-out, or one large enough that the sum would overflow int,
        // passes -1 on instead.
        const int answerMs = timeoutMs < 0 || timeoutMs > INT_MAX - kAnswerTimeoutMs
                                 ? -1
                                 : timeoutMs + kAnswerTimeoutMs;
        auto response = Request("READ " + std::to_string(timeoutMs), answerMs);
        if (!response || response->kind == Response::ERR) {
            return -1;
        }
        // TIMEOUT means no input came in time. It is returned as 0, the same as a read that times
        // out.
        if (response->kind == Response::TIMEOUT) {
            return 0;
        }
        auto bytes = vkbd::FromHex(response->payload);
        // An OK answer must carry at least one byte. An empty or malformed payload drops the
        // connection.
        if (!bytes || bytes->empty()) {
            Break();
            return -1;
        }
        // As a read into a short buffer does, keep what fits.
        std::size_t length = std::min(bytes->size(), report.size());
        std::copy_n(bytes->begin(), length, report.begin());
        return static_cast<int>(length);
    }

  private:
    // Any failure to get a well-formed answer leaves the stream out of step, so the
    // connection is dropped and every later call fails.
    std::optional<Response> Request(const std::string& line, int timeoutMs) {
        // After Break the device has no socket, so every later request fails at once without any
        // I/O.
        if (!socket_) {
            return std::nullopt;
        }
        auto response = socket_->Request(line, timeoutMs);
        if (!response) {
            Break();
        }
        return response;
    }

    void Break() { socket_.reset(); }

    std::mutex mutex_;
    std::unique_ptr<LineSocket> socket_;
};

class VirtualBackend : public HidBackend {
  public:
    explicit VirtualBackend(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        std::vector<HidInterfaceInfo> infos;
        // Each enumeration uses a fresh connection that closes when this returns. If no server
        // answers, the list is empty.
        auto socket = LineSocket::Connect(socketPath_, nullptr);
        if (!socket) {
            return infos;
        }
        auto response = socket->Request("ENUM", kAnswerTimeoutMs);
        if (!response || response->kind != Response::OK) {
            return infos;
        }
        // Entries that do not parse are skipped instead of failing the whole list.
        for (std::string_view entry : vkbd::SplitFields(response->payload)) {
            if (auto info = vkbd::ParseInterfaceEntry(entry)) {
                infos.push_back(std::move(*info));
            }
        }
        return infos;
    }

    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override {
        // A path is one field on the wire.
        if (info.path.empty() || info.path.find_first_of(" \r\n") != std::string::npos) {
            // An empty path, or one holding a blank or line break that would split the OPEN line,
            // is refused before connecting.
            return nullptr;
        }
        auto socket = LineSocket::Connect(socketPath_, nullptr);
        if (!socket) {
            return nullptr;
        }
        auto response = socket->Request("OPEN " + info.path, kAnswerTimeoutMs);
        if (!response || response->kind != Response::OK) {
            return nullptr;
        }
        // The connection that answered OPEN becomes the device's own. On a failed OPEN it is
        // closed when socket goes out of scope.
        return std::make_unique<VirtualDevice>(std::move(socket));
    }

  private:
    std::string socketPath_;
};

}  // namespace

std::unique_ptr<HidBackend> CreateVirtualBackend(const std::string& socketPath) {
    return std::make_unique<VirtualBackend>(socketPath);
}

}  // namespace qv519
