/*
 * Encodes and decodes the text forms used by the qv519-vkbd line protocol, and gives clients a
 * blocking socket that works in whole lines. Free functions convert bytes to hex and back, split
 * and parse fields, and format or parse interface entries, responses and event lines, so the
 * server and its clients spell each one the same way. LineSocket connects to a Unix stream socket,
 * writes whole lines, and keeps received bytes in buffer_ until a '\n' completes a line. ReadLine,
 * Request and ReadAvailable all draw from that one buffer through TakeLine, so bytes that arrive
 * after a line stay queued for the next call.
 */
#include "tools/virtual_keyboard/wire_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace qv519::vkbd {

namespace {

// Returns the value of one hex digit in either case, or -1 for any other character. ParseNumber
// also uses it to check that the text after the sign and prefix starts with a digit character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A response line that would not fit in memory is a broken server, not a dump.
constexpr std::size_t kMaxResponseLine = 256 * 1024 * 1024;

}  // namespace

// Writes two lower-case digits per byte, high nibble first, so {0x05, 0xAB} becomes "05ab". An
// empty span gives an empty string.
std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

// Reads pairs high digit first. An odd length or any non-hex character rejects the whole text, so
// no partial vector is returned. Empty text gives an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Empty fields are dropped, so "a,,b," split on ',' gives {"a", "b"} and a line of separators only
// gives nothing. The views point into line, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    // The <= lets the last field be taken, since it ends at line.size() rather than at a
    // separator. pos then becomes size() + 1 and the loop stops.
    while (pos <= line.size()) {
        std::size_t end = line.find(separator, pos);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (end > pos) {
            fields.push_back(line.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return fields;
}

// Takes an optional '-' and then an optional 0x prefix, in that order, so "-0x1F" gives -31 while
// "0x-1F" fails the digit check. The range test runs on the signed value, so "-5" with min 0 is
// rejected.
std::optional<long> ParseNumber(std::string_view text, long min, long max) {
    int base = 10;
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // The prefix counts only when at least one character follows it. A bare "0x" stays decimal and
    // then fails, because parsing stops at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would accept a second sign; only digits may follow.
    if (text.empty() || HexDigit(text.front()) < 0) {
        return std::nullopt;
    }
    long value = 0;
    // The parse must use up the whole text. A trailing character, or a magnitude too large for
    // long, fails here before the range check.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// Builds the path of one collection from kPathPrefix, the decimal keyboard id, '#', and the tag
// from CollectionTag; id 1 gives "vkbd:1#" followed by the tag.
std::string CollectionPath(int keyboardId, int interfaceNumber, int collection) {
    return std::string(kPathPrefix) + std::to_string(keyboardId) + "#" +
           CollectionTag(interfaceNumber, collection);
}

// Produces the comma-joined ENUM entry that ParseInterfaceEntry reads back. The path comes first,
// then vid, pid, usage page and usage as four lower-case hex digits, and the other four fields in
// decimal, e.g. "vkbd:1#T,1234,abcd,1,0,ff00,0001,65,65".
std::string FormatInterfaceEntry(const HidInterfaceInfo& info) {
    char ids[64];
    std::snprintf(ids, sizeof ids, "%04x,%04x,%d,%d,%04x,%04x,%d,%d", info.vendorId, info.productId,
                  info.interfaceNumber, info.collection, info.usagePage, info.usage,
                  info.inputReportLength, info.featureReportLength);
    return info.path + "," + ids;
}

std::optional<HidInterfaceInfo> ParseInterfaceEntry(std::string_view entry) {
    // Exactly nine non-empty fields are needed. Because SplitFields drops empty fields, an empty
    // path or empty value lowers the count and the entry is rejected.
    std::vector<std::string_view> fields = SplitFields(entry, ',');
    if (fields.size() != 9) {
        return std::nullopt;
    }
    // Hex fields carry no prefix on the wire.
    auto hex16 = [](std::string_view text) -> std::optional<long> {
        // Exactly four digits are required, as FormatInterfaceEntry writes them. Adding "0x" sends
        // them through ParseNumber's hex branch, where a sign after the prefix fails the digit
        // check.
        if (text.size() != 4) {
            return std::nullopt;
        }
        return ParseNumber("0x" + std::string(text), 0, 0xFFFF);
    };
    auto vid = hex16(fields[1]);
    auto pid = hex16(fields[2]);
    // The interface number may be -1, but the collection starts at 0. Both report lengths are
    // capped at kMaxReportBytes.
    auto iface = ParseNumber(fields[3], -1, 255);
    auto col = ParseNumber(fields[4], 0, 255);
    auto usagePage = hex16(fields[5]);
    auto usage = hex16(fields[6]);
    auto inLen = ParseNumber(fields[7], 0, static_cast<long>(kMaxReportBytes));
    auto featLen = ParseNumber(fields[8], 0, static_cast<long>(kMaxReportBytes));
    // One bad field rejects the whole entry, so a partly filled HidInterfaceInfo is never
    // returned.
    if (!vid || !pid || !iface || !col || !usagePage || !usage || !inLen || !featLen) {
        return std::nullopt;
    }
    HidInterfaceInfo info;
    info.path = std::string(fields[0]);
    info.vendorId = static_cast<std::uint16_t>(*vid);
    info.productId = static_cast<std::uint16_t>(*pid);
    info.interfaceNumber = static_cast<int>(*iface);
    info.collection = static_cast<int>(*col);
    info.usagePage = static_cast<std::uint16_t>(*usagePage);
    info.usage = static_cast<std::uint16_t>(*usage);
    info.inputReportLength = static_cast<int>(*inLen);
    info.featureReportLength = static_cast<int>(*featLen);
    return info;
}

// "OK" followed by a space keeps the rest of the line as payload. An ERR line keeps whatever
// follows its first four characters, so "ERR busy" gives "busy". Any other line, including pushed
// ARRIVAL and REMOVAL lines, gives nullopt.
std::optional<Response> ParseResponse(std::string_view line) {
    Response response;
    if (line == "OK") {
        response.kind = Response::OK;
    } else if (line.starts_with("OK ")) {
        response.kind = Response::OK;
        response.payload = std::string(line.substr(3));
    } else if (line == "TIMEOUT") {
        response.kind = Response::TIMEOUT;
    } else if (line.starts_with("ERR")) {
        response.kind = Response::ERR;
        // A line of four characters or fewer, such as "ERR" or "ERR ", gives an empty payload.
        response.payload = std::string(line.size() > 4 ? line.substr(4) : std::string_view());
    } else {
        return std::nullopt;
    }
    return response;
}

// An empty payload gives a bare "OK", which ParseResponse reads back as OK with an empty payload.
std::string OkLine(std::string_view payload) {
    return payload.empty() ? std::string("OK") : "OK " + std::string(payload);
}

std::string ErrLine(std::string_view message) {
    return "ERR " + std::string(message);
}

// Any value other than ARRIVAL is written as REMOVAL.
std::string FormatEvent(WireEvent event, int keyboardId) {
    return (event == WireEvent::ARRIVAL ? "ARRIVAL " : "REMOVAL ") + std::to_string(keyboardId);
}

// Needs exactly two fields, and the id must be decimal or 0x hex within [1, 1 << 20]. So "ARRIVAL
// 0" and "REMOVAL 3 x" are both rejected.
std::optional<EventLine> ParseEvent(std::string_view line) {
    std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() != 2) {
        return std::nullopt;
    }
    EventLine event;
    if (fields[0] == "ARRIVAL") {
        event.event = WireEvent::ARRIVAL;
    } else if (fields[0] == "REMOVAL") {
        event.event = WireEvent::REMOVAL;
    } else {
        return std::nullopt;
    }
    auto id = ParseNumber(fields[1], 1, 1 << 20);
    if (!id) {
        return std::nullopt;
    }
    event.keyboardId = static_cast<int>(*id);
    return event;
}

// sun_path must hold the path plus a terminating zero, which the value-initialised address
// supplies. A path that is empty, or sizeof sun_path bytes or longer, is refused before any socket
// is created.
std::unique_ptr<LineSocket> LineSocket::Connect(const std::string& path, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        if (error) {
            *error = "invalid socket path \"" + path + "\"";
        }
        return nullptr;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) {
            *error = std::string("socket: ") + std::strerror(errno);
        }
        return nullptr;
    }
    int rc;
    // connect is retried while a signal interrupts it. Any other failure closes the descriptor, so
    // only a connected descriptor is handed to the LineSocket, whose destructor then closes it.
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        if (error) {
            *error = "no qv519-vkbd server on " + path + ": " + std::strerror(errno);
        }
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LineSocket>(new LineSocket(fd));
}

LineSocket::~LineSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Loops because send may write only part of the data. MSG_NOSIGNAL turns a closed peer into a
// false return instead of SIGPIPE. A '\n' inside line would reach the receiver as two lines.
bool LineSocket::SendLine(std::string_view line) {
    std::string data(line);
    data.push_back('\n');
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Removes one complete line and its '\n' from the front of buffer_. A partial line stays until
// more bytes arrive.
std::optional<std::string> LineSocket::TakeLine() {
    std::size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

bool LineSocket::HasBufferedLine() const {
    return buffer_.find('\n') != std::string::npos;
}

// Checks the buffer before waiting, so a line left over from an earlier recv comes back without
// touching the socket. The deadline is fixed on entry and each poll waits only for the time left,
// so interrupts and partial reads do not stretch the total; with timeoutMs 500 and 300 ms already
// spent, poll waits 200.
std::optional<std::string> LineSocket::ReadLine(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    char chunk[16384];
    for (;;) {
        if (auto line = TakeLine()) {
            return line;
        }
        // Gives up once more than kMaxResponseLine bytes are buffered without a newline. Those
        // bytes stay in buffer_.
        if (buffer_.size() > kMaxResponseLine) {
            return std::nullopt;
        }
        int waitMs = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd pfd{fd_, POLLIN, 0};
        int rc = ::poll(&pfd, 1, waitMs);
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        // poll returns 0 only when the remaining time has run out. With a negative timeoutMs,
        // waitMs is -1 and this cannot happen.
        if (rc == 0) {
            return std::nullopt;
        }
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte read is end of stream. A partial line still in buffer_ is then not returned
        // by this call.
        if (n <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Relies on the server answering requests in order, so the next line read is taken as this
// request's reply. If ReadLine times out, that reply arrives later and is the next line read. A
// line that is not OK, TIMEOUT or ERR gives nullopt, the same as a failed send.
std::optional<Response> LineSocket::Request(std::string_view line, int timeoutMs) {
    if (!SendLine(line)) {
        return std::nullopt;
    }
    auto reply = ReadLine(timeoutMs);
    if (!reply) {
        return std::nullopt;
    }
    return ParseResponse(*reply);
}

// Drains the socket with MSG_DONTWAIT until it would block, then hands over every complete line,
// including lines buffered by earlier calls. A trailing partial line stays in buffer_. Lines
// received before the peer closed are still returned in the same call that reports false.
bool LineSocket::ReadAvailable(std::vector<std::string>& lines) {
    char chunk[4096];
    bool open = true;
    for (;;) {
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // errno is examined only when n is negative, because end of stream (n == 0) short-circuits
        // the test.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            open = false;
        }
        break;
    }
    while (auto line = TakeLine()) {
        lines.push_back(std::move(*line));
    }
    return open;
}

}  // namespace qv519::vkbd
