/*
 * Serves a line-based protocol over a Unix stream socket for a set of VirtualKeyboard instances,
 * one Slot each, numbered from 1. Run polls the listening socket, a stop descriptor and every
 * connection; received bytes are split into newline-ended requests, and a connection's first
 * request decides whether it opens one HID collection (DEVICE), subscribes to plug events (EVENTS)
 * or sends control commands (CONTROL). Replies are added to each connection's output and flushed
 * without blocking. After each request, AnnounceChanges compares each keyboard with the state
 * cached in its Slot, fails reads on connections whose plug is gone and sends removal and arrival
 * events. Pending reads and scheduled boots set poll's time-out, and connections marked closed are
 * closed and erased at the end of each pass.
 */
#include "tools/virtual_keyboard/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>

#include "tools/virtual_keyboard/wire_protocol.h"

namespace qv519::vkbd {

namespace {

using Clock = std::chrono::steady_clock;

// A client that stops reading (a subscriber that hangs) is dropped rather than let the server's
// memory grow without end.
constexpr std::size_t kMaxPendingOutput = 64 * 1024 * 1024;

// Clients give up on an answer after 10 s; a slow transfer must stay well inside that.
constexpr long kMaxTransferDelayMs = 5000;

constexpr int kMatrixRows = 8;  // bits of one column byte
constexpr int kMatrixColumns = 21;

// Converts through unsigned char because std::toupper is undefined for negative char values.
std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& ch : result) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return result;
}

const char* ModeName(Mode mode) {
    return mode == Mode::BOOT ? "boot" : "normal";
}

// JSON allows a line break only as white space, so flattening keeps the document intact.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// The path must be non-empty and strictly shorter than sun_path, so the zeroed address keeps a
// terminating null (at most 107 bytes where sun_path is 108).
bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

// `in` holds bytes not yet split into requests and `out` holds replies not yet sent; `closed`
// marks the connection for closing and erasing at the end of Run's pass.
struct Server::Connection {
    enum Kind { FRESH, CONTROL, DEVICE, EVENTS };

    int fd = -1;
    Kind kind = FRESH;
    bool closed = false;
    std::string in;
    std::string out;

    // DEVICE: the collection and the plug it was opened in.
    int keyboardId = 0;
    // Captured at OPEN. IsLive compares them with the keyboard, so a connection opened before a
    // replug or a mode change counts as gone even once the keyboard is plugged in again.
    std::uint32_t generation = 0;
    Mode mode = Mode::NORMAL;
    int interfaceNumber = 0;
    int collection = 0;
    // Input reports wait here while no READ is pending. While readPending is set, ProcessRequests
    // handles no further requests on this connection, until a report, a time-out or an unplug
    // answers the read.
    std::deque<std::vector<std::uint8_t>> inputQueue;
    bool readPending = false;
    bool readForever = false;
    Clock::time_point readDeadline;
};

// Keyboards get ids 1 to options_.keyboards. Each slot caches its keyboard's starting plug state,
// generation and mode, so the first AnnounceChanges has nothing to report.
Server::Server(ServerOptions options) : options_(std::move(options)) {
    for (int id = 1; id <= options_.keyboards; ++id) {
        Slot slot;
        slot.keyboard =
            std::make_unique<VirtualKeyboard>(id, options_.vendorId, options_.productId);
        if (options_.firmwareVersion) {
            slot.keyboard->SetFirmwareVersion(options_.firmwareVersion->first,
                                              options_.firmwareVersion->second);
        }
        slot.plugged = slot.keyboard->plugged();
        slot.generation = slot.keyboard->generation();
        slot.mode = slot.keyboard->mode();
        slots_.push_back(std::move(slot));
    }
}

Server::~Server() {
    for (auto& c : connections_) {
        ::close(c->fd);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    // Removes the path only if it still names the socket this server bound (same device and
    // inode), so a socket that another server later created at the path stays.
    struct stat st {};
    if (bound_ && ::lstat(options_.socketPath.c_str(), &st) == 0 && st.st_dev == socketDevice_ &&
        st.st_ino == socketInode_) {
        ::unlink(options_.socketPath.c_str());
    }
}

bool Server::Listen(std::string* error) {
    const std::string& path = options_.socketPath;
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        *error = "invalid socket path \"" + path + "\" (at most " +
                 std::to_string(sizeof address.sun_path - 1) + " bytes)";
        return false;
    }
    struct stat st {};
    // An existing path is refused unless it is a socket; a socket that accepts a connection
    // belongs to a running server, and any other socket is removed as stale.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket";
            return false;
        }
        std::string ignored;
        if (LineSocket::Connect(path, &ignored)) {
            *error = "another qv519-vkbd is already serving " + path;
            return false;
        }
        // Nobody accepts on it: a server that died without cleaning up.
        if (::unlink(path.c_str()) != 0) {
            *error = "cannot remove stale socket " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot bind " + path + ": " + std::strerror(errno);
        return false;
    }
    // The device and inode are recorded right after bind for the destructor's check; if lstat
    // fails, bound_ stays false and the destructor removes nothing.
    bound_ = ::lstat(path.c_str(), &st) == 0;
    socketDevice_ = st.st_dev;
    socketInode_ = st.st_ino;
    if (::listen(listenFd_, 64) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Server::Run(int stopFd) {
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        // Index 0 is the listener and 1 the stop descriptor; connection i is at i + 2. `polled` is
        // taken from this list, so connections accepted later in the pass are not indexed.
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({stopFd, POLLIN, 0});
        for (auto& c : connections_) {
            short events = POLLIN;
            if (!c->out.empty()) {
                // POLLOUT is asked for only while output waits; otherwise poll would report the
                // socket writable again and again.
                events |= POLLOUT;
            }
            fds.push_back({c->fd, events, 0});
        }
        int rc = ::poll(fds.data(), fds.size(), NextTimeoutMs());
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "qv519-vkbd: poll: %s\n", std::strerror(errno));
            return;
        }
        // Any event on stopFd, whether readable, hang-up or error, ends Run; the remaining
        // connections are closed by the destructor.
        if (fds[1].revents != 0) {
            return;
        }
        const std::size_t polled = fds.size() - 2;
        for (std::size_t i = 0; i < polled; ++i) {
            Connection& c = *connections_[i];
            short revents = fds[i + 2].revents;
            if (!c.closed && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                Receive(c);
            }
            if (!c.closed && (revents & POLLOUT) != 0) {
                Flush(c);
            }
        }
        // A request may have answered another connection's read and so unblocked its next
        // request; every connection gets its turn.
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            ProcessRequests(*connections_[i]);
        }
        // Order after input: expire reads, complete due boots (which announces their changes),
        // accept new clients, then close and erase every connection marked closed.
        ExpireReads();
        CompleteDueBoots();
        if ((fds[0].revents & POLLIN) != 0) {
            Accept();
        }
        std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) {
            if (c->closed) {
                ::close(c->fd);
            }
            return c->closed;
        });
    }
}

void Server::Accept() {
    for (;;) {
        // Accepts until none are left; each new connection starts FRESH with empty buffers.
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // EAGAIN, or a client that gave up before we got to it
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        connections_.push_back(std::move(c));
    }
}

void Server::Receive(Connection& c) {
    char chunk[16384];
    for (;;) {
        // Reads until the socket has nothing left, then handles the complete lines it gathered.
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c.in.append(chunk, static_cast<std::size_t>(n));
            // Room for a few whole requests; a client that keeps sending without waiting for
            // its answers is dropped.
            if (c.in.size() > 4 * kMaxRequestLine) {
                c.closed = true;
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // n == 0 means the peer closed; an error other than EAGAIN or EWOULDBLOCK also closes the
        // connection.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            c.closed = true;
            return;
        }
        break;
    }
    ProcessRequests(c);
}

bool Server::HasRequest(const Connection& c) const {
    return c.in.find('\n') != std::string::npos;
}

void Server::ProcessRequests(Connection& c) {
    // Stops while a READ is pending, so later requests wait their turn; Run's loop over all
    // connections resumes them once the read is answered.
    while (!c.closed && !c.readPending) {
        std::size_t end = c.in.find('\n');
        if (end == std::string::npos) {
            break;
        }
        std::string line = c.in.substr(0, end);
        c.in.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The limit applies after the trailing CR is removed. Send flushes at once, so the error
        // reply may still reach the client before the connection is marked closed.
        if (line.size() > kMaxRequestLine) {
            Send(c, ErrLine("request too long"));
            c.closed = true;
            break;
        }
        Handle(c, line);
        // Announcing after every request lets a plug change made by one request reach subscribers
        // and device connections before the next request runs.
        AnnounceChanges();
    }
    // An incomplete line already longer than the limit can never become a valid request, so the
    // connection is dropped.
    if (!c.closed && !HasRequest(c) && c.in.size() > kMaxRequestLine) {
        c.closed = true;
    }
}

void Server::Handle(Connection& c, const std::string& line) {
    std::vector<std::string_view> fields = SplitFields(line);
    // Subscribers' lines, even empty ones, are read and ignored.
    if (c.kind == Connection::EVENTS) {
        return;  // subscribers only listen
    }
    if (fields.empty()) {
        Send(c, ErrLine("empty request"));
        return;
    }
    if (c.kind == Connection::DEVICE) {
        HandleDevice(c, fields);
        return;
    }
    // OPEN and SUBSCRIBE are accepted only as the first request. Any other first request, even an
    // unknown one, turns the connection into CONTROL, so a later OPEN is refused.
    if (fields[0] == "OPEN" || fields[0] == "SUBSCRIBE") {
        if (c.kind != Connection::FRESH) {
            Send(c, ErrLine(std::string(fields[0]) + " must be a connection's first request"));
        } else if (fields[0] == "OPEN") {
            HandleOpen(c, fields);
        } else {
            c.kind = Connection::EVENTS;
            Send(c, OkLine());
        }
        return;
    }
    c.kind = Connection::CONTROL;
    HandleControl(c, fields);
}

void Server::HandleOpen(Connection& c, const std::vector<std::string_view>& fields) {
    if (fields.size() != 2) {
        Send(c, ErrLine("usage: OPEN <path>"));
        return;
    }
    // Paths are compared without regard to letter case by upper-casing both sides; only plugged
    // keyboards are searched.
    const std::string wanted = Upper(fields[1]);
    for (const Slot& slot : slots_) {
        const VirtualKeyboard& kb = *slot.keyboard;
        if (!kb.plugged()) {
            continue;
        }
        for (const CollectionInfo& info : kb.Collections()) {
            if (Upper(CollectionPath(kb.id(), info.interfaceNumber, info.collection)) != wanted) {
                continue;
            }
            c.kind = Connection::DEVICE;
            c.keyboardId = kb.id();
            c.generation = kb.generation();
            c.mode = kb.mode();
            c.interfaceNumber = info.interfaceNumber;
            c.collection = info.collection;
            Send(c, OkLine());
            return;
        }
    }
    Send(c, ErrLine("no such device: " + std::string(fields[1])));
}

bool Server::IsLive(const Connection& c) const {
    // keyboardId was taken from kb.id() at OPEN, so keyboardId - 1 is a valid slot index.
    const VirtualKeyboard& kb = *slots_[static_cast<std::size_t>(c.keyboardId - 1)].keyboard;
    return kb.plugged() && kb.generation() == c.generation && kb.mode() == c.mode;
}

void Server::HandleDevice(Connection& c, const std::vector<std::string_view>& fields) {
    const std::string_view request = fields[0];
    if (request != "SET" && request != "GET" && request != "READ") {
        Send(c, ErrLine("unknown device request " + std::string(request)));
        return;
    }
    if (fields.size() != 2) {
        Send(c, ErrLine("usage: " + std::string(request) + " <argument>"));
        return;
    }
    if (!IsLive(c)) {
        Send(c, ErrLine("device is gone"));
        return;
    }
    if (request == "READ") {
        // A queued report answers first, whatever the time-out. Otherwise a time-out of 0 answers
        // TIMEOUT at once, a negative one waits with no deadline, and a positive one waits until
        // the deadline.
        auto timeout = ParseNumber(fields[1], INT_MIN, INT_MAX);
        if (!timeout) {
            Send(c, ErrLine("bad time-out"));
            return;
        }
        if (!c.inputQueue.empty()) {
            Send(c, OkLine(ToHex(c.inputQueue.front())));
            c.inputQueue.pop_front();
        } else if (*timeout == 0) {
            Send(c, "TIMEOUT");
        } else {
            c.readPending = true;
            c.readForever = *timeout < 0;
            c.readDeadline = Clock::now() + std::chrono::milliseconds(*timeout);
        }
        return;
    }
    // SET and GET take 1 to kMaxReportBytes bytes in hex. GET passes the buffer to GetFeature and
    // replies with min(n, buffer size) bytes: a 65-byte request answered with 9 bytes replies with
    // those 9.
    auto bytes = FromHex(fields[1]);
    if (!bytes || bytes->empty() || bytes->size() > kMaxReportBytes) {
        Send(c, ErrLine("bad report bytes"));
        return;
    }
    VirtualKeyboard& kb = *slots_[static_cast<std::size_t>(c.keyboardId - 1)].keyboard;
    if (request == "SET") {
        bool ok = kb.SetFeature(c.interfaceNumber, c.collection, *bytes);
        Send(c, ok ? OkLine() : ErrLine("transfer failed"));
        return;
    }
    int n = kb.GetFeature(c.interfaceNumber, c.collection, *bytes);
    if (n < 0) {
        Send(c, ErrLine("transfer failed"));
        return;
    }
    std::size_t length = std::min(static_cast<std::size_t>(n), bytes->size());
    Send(c, OkLine(ToHex(std::span<const std::uint8_t>(bytes->data(), length))));
}

Server::Slot* Server::FindSlot(std::string_view id, std::string* error) {
    // Ids must lie in 1 to the slot count.
    auto number = ParseNumber(id, 1, static_cast<long>(slots_.size()));
    if (!number) {
        *error =
            "no keyboard " + std::string(id) + " (ids 1-" + std::to_string(slots_.size()) + ")";
        return nullptr;
    }
    return &slots_[static_cast<std::size_t>(*number - 1)];
}

void Server::HandleControl(Connection& c, const std::vector<std::string_view>& fields) {
    const std::string_view request = fields[0];
    const std::size_t argc = fields.size() - 1;

    // LIST gives one space-separated "id,plugged|unplugged,boot|normal,vid:pid" entry per
    // keyboard, with ids in four hex digits. ENUM gives one interface entry per collection of each
    // plugged keyboard.
    if (request == "ENUM" || request == "LIST") {
        if (argc != 0) {
            Send(c, ErrLine(std::string(request) + " takes no arguments"));
            return;
        }
        std::string payload;
        for (const Slot& slot : slots_) {
            const VirtualKeyboard& kb = *slot.keyboard;
            if (request == "LIST") {
                char entry[64];
                std::snprintf(entry, sizeof entry, "%d,%s,%s,%04x:%04x", kb.id(),
                              kb.plugged() ? "plugged" : "unplugged", ModeName(kb.mode()),
                              kb.vendorId(), kb.productId());
                payload += (payload.empty() ? "" : " ") + std::string(entry);
                continue;
            }
            if (!kb.plugged()) {
                continue;
            }
            for (const CollectionInfo& col : kb.Collections()) {
                HidInterfaceInfo info;
                info.path = CollectionPath(kb.id(), col.interfaceNumber, col.collection);
                info.vendorId = kb.vendorId();
                info.productId = kb.productId();
                info.interfaceNumber = col.interfaceNumber;
                info.collection = col.collection;
                info.usagePage = col.usagePage;
                info.usage = col.usage;
                info.inputReportLength = col.inputReportLength;
                info.featureReportLength = col.featureReportLength;
                payload += (payload.empty() ? "" : " ") + FormatInterfaceEntry(info);
            }
        }
        Send(c, OkLine(payload));
        return;
    }

    // DUMP without an id lists every keyboard as a JSON array; DUMP with an id goes through the
    // command table below.
    if (request == "DUMP" && argc == 0) {
        std::string payload = "[";
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            payload += (i == 0 ? "" : ",") + OneLine(slots_[i].keyboard->DumpJson());
        }
        Send(c, OkLine(payload + "]"));
        return;
    }

    struct Command {
        std::string_view name;
        std::size_t minArgs;  // keyboard id included
        std::size_t maxArgs;
    };
    // The argument counts cover every field after the request name, the keyboard id included.
    // PRESS takes the id plus 1 to 192 row and column pairs (3 to 385 arguments).
    static constexpr Command kCommands[] = {
        {"PLUG", 1, 1},     {"UNPLUG", 1, 1},  {"REPLUG", 1, 1},      {"PRESS", 3, 1 + 2 * 192},
        {"DUMP", 1, 1},     {"FAIL", 2, 2},    {"SHORT", 3, 3},       {"UNPLUGAFTER", 2, 2},
        {"DELAY", 2, 2},    {"VERSION", 3, 3}, {"CLEARFAULTS", 1, 1}, {"CORRUPT", 2, 2},
        {"CLEARLOG", 1, 1},
    };
    const Command* command = nullptr;
    // The search has no break, but the names are unique, so the last match is the only one.
    for (const Command& candidate : kCommands) {
        if (candidate.name == request) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        Send(c, ErrLine("unknown request " + std::string(request)));
        return;
    }
    if (argc < command->minArgs || argc > command->maxArgs) {
        Send(c, ErrLine("wrong number of arguments for " + std::string(request)));
        return;
    }
    std::string error;
    Slot* slot = FindSlot(fields[1], &error);
    if (slot == nullptr) {
        Send(c, ErrLine(error));
        return;
    }
    VirtualKeyboard& kb = *slot->keyboard;
    // Arguments after the id, each checked against its range.
    std::vector<long> values;
    // Each accepted value is appended to `values` in call order, so values[0] is the first
    // argument checked after the id.
    auto argument = [&](std::size_t index, long min, long max, const char* what) {
        auto value = ParseNumber(fields[index], min, max);
        if (!value) {
            error = "bad " + std::string(what) + " " + std::string(fields[index]) + " (" +
                    std::to_string(min) + "-" + std::to_string(max) + ")";
            return false;
        }
        values.push_back(*value);
        return true;
    };

    if (request == "PLUG") {
        if (!kb.plugged()) {
            kb.Plug();
        }
    } else if (request == "UNPLUG") {
        kb.Unplug();  // also cancels a boot on its way
    } else if (request == "REPLUG") {
        kb.Replug();
    } else if (request == "DUMP") {
        Send(c, OkLine(OneLine(kb.DumpJson())));
        return;
    } else if (request == "PRESS") {
        // An odd count means the id plus whole pairs: 5 arguments are the id and two pairs.
        if (argc % 2 != 1) {
            Send(c, ErrLine("PRESS needs row and column pairs"));
            return;
        }
        std::vector<std::pair<int, int>> positions;
        for (std::size_t i = 2; i + 1 < fields.size(); i += 2) {
            if (!argument(i, 0, kMatrixRows - 1, "row") ||
                !argument(i + 1, 0, kMatrixColumns - 1, "column")) {
                Send(c, ErrLine(error));
                return;
            }
            positions.emplace_back(static_cast<int>(values[values.size() - 2]),
                                   static_cast<int>(values.back()));
        }
        // Rows and columns are range-checked before the plug and mode checks.
        if (!kb.plugged()) {
            Send(c, ErrLine("keyboard " + std::to_string(kb.id()) + " is unplugged"));
            return;
        }
        if (kb.mode() != Mode::NORMAL) {
            Send(c, ErrLine("keyboard " + std::to_string(kb.id()) + " is in its boot loader"));
            return;
        }
        auto report = kb.Press(positions);
        // The report goes to this keyboard's live DEVICE connections opened on interface 1,
        // collection 7: a waiting READ is answered at once, otherwise the report is queued, and
        // once kMaxQueuedInputReports are queued further reports are dropped. The caller also gets
        // the report.
        for (auto& target : connections_) {
            Connection& t = *target;
            if (t.closed || t.kind != Connection::DEVICE || t.keyboardId != kb.id() ||
                t.interfaceNumber != 1 || t.collection != 7 || !IsLive(t)) {
                continue;
            }
            if (t.readPending) {
                t.readPending = false;
                Send(t, OkLine(ToHex(report)));
            } else if (t.inputQueue.size() < kMaxQueuedInputReports) {
                t.inputQueue.emplace_back(report.begin(), report.end());
            }
        }
        Send(c, OkLine(ToHex(report)));
        return;
    } else if (request == "FAIL" || request == "UNPLUGAFTER" || request == "CORRUPT") {
        // The count must be at least 1.
        if (!argument(2, 1, INT_MAX, request == "CORRUPT" ? "count" : "transfer number")) {
            Send(c, ErrLine(error));
            return;
        }
        const int n = static_cast<int>(values[0]);
        if (request == "FAIL") {
            kb.FailTransfer(n);
        } else if (request == "UNPLUGAFTER") {
            kb.UnplugAfterTransfers(n);
        } else {
            kb.CorruptBlockReads(n);
        }
    } else if (request == "SHORT") {
        if (!argument(2, 1, INT_MAX, "transfer number") ||
            !argument(3, 0, static_cast<long>(kMaxReportBytes), "length")) {
            Send(c, ErrLine(error));
            return;
        }
        kb.AnswerShort(static_cast<int>(values[0]), static_cast<std::size_t>(values[1]));
    } else if (request == "DELAY") {
        // Delays are limited to 0 to kMaxTransferDelayMs (5000 ms).
        if (!argument(2, 0, kMaxTransferDelayMs, "delay")) {
            Send(c, ErrLine(error));
            return;
        }
        kb.SetTransferDelayMs(static_cast<int>(values[0]));
    } else if (request == "VERSION") {
        if (!argument(2, 0, 255, "major version") || !argument(3, 0, 255, "minor version")) {
            Send(c, ErrLine(error));
            return;
        }
        kb.SetFirmwareVersion(static_cast<std::uint8_t>(values[0]),
                              static_cast<std::uint8_t>(values[1]));
    } else if (request == "CLEARFAULTS") {
        kb.ClearFaults();
    } else if (request == "CLEARLOG") {
        kb.ClearTransfers();
    }
    Send(c, OkLine());
}

void Server::AnnounceChanges() {
    for (Slot& slot : slots_) {
        const VirtualKeyboard& kb = *slot.keyboard;
        // Whenever bootPending flips, the cached flag follows it and bootAt is reset to now +
        // bootDelayMs; CompleteDueBoots acts only while the flag is set.
        if (kb.bootPending() != slot.bootScheduled) {
            slot.bootScheduled = kb.bootPending();
            slot.bootAt = Clock::now() + std::chrono::milliseconds(options_.bootDelayMs);
        }
        // A keyboard unplugged both before and after counts as unchanged; a plugged one must also
        // keep its generation and mode.
        const bool same =
            kb.plugged() == slot.plugged &&
            (!kb.plugged() || (kb.generation() == slot.generation && kb.mode() == slot.mode));
        if (same) {
            continue;
        }
        // If the keyboard was plugged before, its device connections that are no longer live lose
        // their queued reports, and a pending read is answered with an error.
        if (slot.plugged) {
            for (auto& target : connections_) {
                Connection& t = *target;
                if (t.closed || t.kind != Connection::DEVICE || t.keyboardId != kb.id() ||
                    IsLive(t)) {
                    continue;
                }
                t.inputQueue.clear();
                if (t.readPending) {
                    t.readPending = false;
                    Send(t, ErrLine("device is gone"));
                }
            }
        }
        for (auto& target : connections_) {
            Connection& t = *target;
            if (t.closed || t.kind != Connection::EVENTS) {
                continue;
            }
            // Subscribers get REMOVAL for the old plug and then ARRIVAL for the new one, so a
            // replug or a mode change while plugged sends both, in that order.
            if (slot.plugged) {
                Send(t, FormatEvent(WireEvent::REMOVAL, kb.id()));
            }
            if (kb.plugged()) {
                Send(t, FormatEvent(WireEvent::ARRIVAL, kb.id()));
            }
        }
        // The cache now matches the keyboard, so the same change is not announced twice.
        slot.plugged = kb.plugged();
        slot.generation = kb.generation();
        slot.mode = kb.mode();
    }
}

void Server::CompleteDueBoots() {
    const auto now = Clock::now();
    for (Slot& slot : slots_) {
        // A due boot is completed once; AnnounceChanges then reports the resulting change.
        if (slot.bootScheduled && now >= slot.bootAt) {
            slot.bootScheduled = false;
            slot.keyboard->CompleteBoot();
        }
    }
    AnnounceChanges();
}

void Server::ExpireReads() {
    const auto now = Clock::now();
    for (auto& target : connections_) {
        Connection& t = *target;
        if (!t.closed && t.readPending && !t.readForever && now >= t.readDeadline) {
            t.readPending = false;
            Send(t, "TIMEOUT");
        }
    }
}

// Returns the time to the earliest boot or finite read deadline, -1 when there is none so poll
// waits without limit, and 0 when a connection holds a complete request that no pending read
// blocks.
int Server::NextTimeoutMs() const {
    bool any = false;
    Clock::time_point next;
    for (const Slot& slot : slots_) {
        if (slot.bootScheduled && (!any || slot.bootAt < next)) {
            next = slot.bootAt;
            any = true;
        }
    }
    for (const auto& target : connections_) {
        const Connection& t = *target;
        if (t.closed) {
            continue;
        }
        if (!t.readPending && HasRequest(t)) {
            return 0;  // a request waits behind a read that has been answered
        }
        if (t.readPending && !t.readForever && (!any || t.readDeadline < next)) {
            next = t.readDeadline;
            any = true;
        }
    }
    if (!any) {
        return -1;
    }
    // Rounds up so poll does not wake just before the deadline and spin: 2.3 ms left gives 3.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

void Server::Send(Connection& c, const std::string& line) {
    if (c.closed) {
        return;
    }
    // Appends the line with its newline and tries to send it at once; a client whose unsent output
    // grows past kMaxPendingOutput (64 MiB) is dropped.
    c.out += line;
    c.out.push_back('\n');
    Flush(c);
    if (c.out.size() > kMaxPendingOutput) {
        c.closed = true;
    }
}

void Server::Flush(Connection& c) {
    while (!c.out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. Sent bytes
        // are erased; on EAGAIN the rest waits for POLLOUT, and any other failure closes the
        // connection.
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        c.closed = true;
        return;
    }
}

}  // namespace qv519::vkbd
