// The line protocol between qv519-vkbd and its clients, over an AF_UNIX stream socket.
//
// Every request and every response is one line of printable ASCII ended by '\n'. Fields are
// separated by single spaces. Report bytes travel as hex without separators (the server writes
// lower case and accepts either), report id included. A response is one of
//   "OK", "OK <payload>", "TIMEOUT" (reads only) or "ERR <message>".
// The server answers the requests of a connection in order, one response line per request, and
// reads a connection's next request only after it has answered the previous one.
//
// The first request fixes what a connection is:
//
//   control  ENUM or any control request; as many as the client likes, on the same connection.
//   device   OPEN <path>: from then on the connection is one opened collection, as a file
//            handle is. A listener's blocking read and another thread's feature transfers use
//            different connections, so they never interleave. The connection belongs to the
//            keyboard's plug generation: once that keyboard is unplugged every request on it
//            fails, even after a re-plug. Paths match case-insensitively.
//   events   SUBSCRIBE: answered "OK", then the server pushes "ARRIVAL <id>" and "REMOVAL <id>"
//            lines, one per keyboard that appears or goes; the client sends nothing more.
//
// Control requests (ids are 1-based keyboard numbers):
//   ENUM                  OK <entry> ...  one entry per top-level collection of every plugged
//                         keyboard: path,vid,pid,interface,collection,usagePage,usage,inputLen,
//                         featureLen with vid, pid, usagePage and usage as 4 hex digits and the
//                         rest decimal; "OK" alone when none is plugged
//   LIST                  OK <id>,<plugged|unplugged>,<normal|boot>,<vid>:<pid> ...
//   PLUG <id>, UNPLUG <id>, REPLUG <id>                              OK
//                         A keyboard that took the enter-boot command is removed at once and
//                         arrives as its boot loader a moment later; UNPLUG cancels that.
//   PRESS <id> <row> <column> [<row> <column> ...]                   OK <input report hex>
//   DUMP [<id>]           OK <json>: one keyboard's state, or an array of all keyboards
//   FAIL <id> <n>, SHORT <id> <n> <length>, UNPLUGAFTER <id> <n>, DELAY <id> <ms>,
//   VERSION <id> <major> <minor>, CORRUPT <id> <n>, CLEARFAULTS <id>, CLEARLOG <id>
//                                                                    OK
//
// Device requests:
//   SET <hex>             OK, or ERR when the transfer failed
//   GET <hex>             the caller's whole buffer, report id first; OK <reply hex>, where the
//                         reply may be shorter than the buffer, or ERR
//   READ <timeoutMs>      OK <report hex>; TIMEOUT after timeoutMs (a negative value waits
//                         until a report comes or the device goes); ERR when the device is gone
//
// Paths look like "vkbd:1#MI_01&COL07". Nothing in a path, entry or message contains a space,
// a comma inside a field or a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/hid.h"

namespace qv519::vkbd {

// A request line longer than this is refused and its connection closed.
inline constexpr std::size_t kMaxRequestLine = 64 * 1024;
// Reports are at most this long (the boot loader's 2050 bytes fit comfortably).
inline constexpr std::size_t kMaxReportBytes = 8192;
// Input reports queued per open collection that nobody reads yet; newer ones are dropped, as
// the kernel's hidraw buffer does.
inline constexpr std::size_t kMaxQueuedInputReports = 64;

inline constexpr std::string_view kPathPrefix = "vkbd:";

std::string ToHex(std::span<const std::uint8_t> bytes);
// nullopt unless the text is an even number of hex digits (either case).
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text);

// Splits on spaces, dropping empty fields.
std::vector<std::string_view> SplitFields(std::string_view line, char separator = ' ');

// A whole-text integer: decimal, or hex with a 0x prefix; nullopt when out of [min, max].
std::optional<long> ParseNumber(std::string_view text, long min, long max);

// "vkbd:<id>#MI_<ii>&COL<cc>"
std::string CollectionPath(int keyboardId, int interfaceNumber, int collection);

std::string FormatInterfaceEntry(const HidInterfaceInfo& info);
std::optional<HidInterfaceInfo> ParseInterfaceEntry(std::string_view entry);

struct Response {
    enum Kind { OK, TIMEOUT, ERR };
    Kind kind = ERR;
    std::string payload;  // after "OK " or "ERR "; empty otherwise
};
std::optional<Response> ParseResponse(std::string_view line);
std::string OkLine(std::string_view payload = {});
std::string ErrLine(std::string_view message);

enum class WireEvent { ARRIVAL, REMOVAL };
struct EventLine {
    WireEvent event = WireEvent::ARRIVAL;
    int keyboardId = 0;
};
std::string FormatEvent(WireEvent event, int keyboardId);
std::optional<EventLine> ParseEvent(std::string_view line);

// A client's end of a connection: blocking socket, whole lines. Never raises SIGPIPE.
class LineSocket {
  public:
    // nullptr with `error` set when nobody serves `path`.
    static std::unique_ptr<LineSocket> Connect(const std::string& path, std::string* error);
    ~LineSocket();
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    int fd() const { return fd_; }
    // Appends '\n'. False when the server has gone.
    bool SendLine(std::string_view line);
    // The next line without its '\n'; nullopt on end of stream, error, or when timeoutMs
    // (negative: no limit) passes first.
    std::optional<std::string> ReadLine(int timeoutMs);
    // Sends a request and reads its response line.
    std::optional<Response> Request(std::string_view line, int timeoutMs);
    // Takes in whatever has arrived without waiting and returns the complete lines among it.
    // False once the server has closed the connection or it failed.
    bool ReadAvailable(std::vector<std::string>& lines);
    // Complete lines already received but not yet returned.
    bool HasBufferedLine() const;

  private:
    explicit LineSocket(int fd) : fd_(fd) {}
    std::optional<std::string> TakeLine();

    int fd_ = -1;
    std::string buffer_;
};

}  // namespace qv519::vkbd
