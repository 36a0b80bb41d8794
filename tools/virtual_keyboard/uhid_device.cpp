/*
 * Connects an emulated keyboard to the Linux uhid interface. For each interface in the current
 * mode's collection table it opens the uhid node and creates a HID device from a generated report
 * descriptor, then routes the kernel's feature GET and SET requests to the matching emulator
 * collection. UhidKeyboard runs one poll thread (Loop) over a wake pipe and every device fd.
 * Press, Replug and Stop take the same mutex and write to the pipe so the loop rebuilds its poll
 * set. When a transfer unplugs the keyboard, its devices are closed; if a boot is pending, boot
 * loader devices are created after bootDelayMs.
 */
#include "tools/virtual_keyboard/uhid_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/virtual_keyboard/report_descriptor_gen.h"

namespace qv519::vkbd {

namespace {

// Linear search for the entry matching both interface and collection; nullptr when there is none.
const CollectionInfo* FindCollection(std::span<const CollectionInfo> table, int interfaceNumber,
                                     int collection) {
    for (const CollectionInfo& c : table) {
        if (c.interfaceNumber == interfaceNumber && c.collection == collection) {
            return &c;
        }
    }
    return nullptr;
}

// Copies at most capacity-1 bytes and leaves the last byte untouched, so a zeroed target stays
// NUL-terminated. For example, capacity 64 and an 80-character text copies 63 bytes.
void CopyName(std::uint8_t* target, std::size_t capacity, const std::string& text) {
    const std::size_t count = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), count);
}

}  // namespace

// Picks the target collection in three steps. First, the first collection on the interface whose
// feature report has this id. Otherwise, when a SET length is given, the first whose feature
// length equals it. Otherwise, the interface's first collection. For example, id 5 declared
// nowhere, with a 33-byte SET matching collection 2's length, gives 2.
int RequestCollection(std::span<const CollectionInfo> table, int interfaceNumber,
                      std::uint8_t reportId, std::optional<std::size_t> setLength) {
    const CollectionInfo* first = nullptr;
    for (const CollectionInfo& c : table) {
        if (c.interfaceNumber != interfaceNumber) {
            continue;
        }
        if (first == nullptr) {
            first = &c;
        }
        if (c.featureReportLength > 0 && c.featureReportId == reportId) {
            return c.collection;
        }
    }
    // The interface has no collections in this table.
    if (first == nullptr) {
        return 0;
    }
    // Only SETs fall back on length, since a GET carries no data.
    if (setLength) {
        for (const CollectionInfo& c : table) {
            if (c.interfaceNumber == interfaceNumber && c.featureReportLength > 0 &&
                static_cast<std::size_t>(c.featureReportLength) == *setLength) {
                return c.collection;
            }
        }
    }
    return first->collection;
}

// The reply starts with err EIO and is cleared only when the emulator succeeds. Event types other
// than GET and SET report produce no reply.
std::optional<uhid_event> AnswerRequest(VirtualKeyboard& kb, int interfaceNumber,
                                        std::uint32_t generation, const uhid_event& request) {
    // A device created for an earlier generation, or one reached while unplugged, is answered with
    // EIO.
    const bool alive = kb.plugged() && kb.generation() == generation;
    const auto table = CollectionTable(kb.mode());
    uhid_event reply{};

    if (request.type == UHID_GET_REPORT) {
        const std::uint8_t reportId = request.u.get_report.rnum;
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = request.u.get_report.id;
        reply.u.get_report_reply.err = EIO;
        // Only feature reports are served; input and output report requests fail.
        if (!alive || request.u.get_report.rtype != UHID_FEATURE_REPORT) {
            return reply;
        }
        const int collection = RequestCollection(table, interfaceNumber, reportId, std::nullopt);
        const CollectionInfo* target = FindCollection(table, interfaceNumber, collection);
        // Only the report id reaches a device with a GET; the reply is as long as the report
        // the collection declares. An id nobody declares is refused by the emulator.
        std::size_t length = 1;
        if (target != nullptr && target->featureReportId == reportId &&
            target->featureReportLength > 0) {
            length = static_cast<std::size_t>(target->featureReportLength);
        }
        // The buffer is capped at UHID_DATA_MAX. Its first byte carries the report id so the
        // emulator knows which report is asked for. An undeclared id gets a one-byte buffer
        // holding only that id.
        std::vector<std::uint8_t> buffer(std::min<std::size_t>(length, UHID_DATA_MAX), 0);
        buffer[0] = reportId;
        // A negative count means the emulator refused, so the reply keeps EIO.
        const int received = kb.GetFeature(interfaceNumber, collection, buffer);
        if (received >= 0) {
            reply.u.get_report_reply.err = 0;
            reply.u.get_report_reply.size = static_cast<std::uint16_t>(received);
            std::memcpy(reply.u.get_report_reply.data, buffer.data(),
                        static_cast<std::size_t>(received));
        }
        return reply;
    }

    if (request.type == UHID_SET_REPORT) {
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = request.u.set_report.id;
        reply.u.set_report_reply.err = EIO;
        // Clamping keeps the span below within the event's data array.
        const std::size_t size = std::min<std::size_t>(request.u.set_report.size, UHID_DATA_MAX);
        // An empty SET has no report id byte to route by.
        if (!alive || request.u.set_report.rtype != UHID_FEATURE_REPORT || size == 0) {
            return reply;
        }
        const int collection =
            RequestCollection(table, interfaceNumber, request.u.set_report.rnum, size);
        const std::span<const std::uint8_t> data(request.u.set_report.data, size);
        if (kb.SetFeature(interfaceNumber, collection, data)) {
            reply.u.set_report_reply.err = 0;
        }
        return reply;
    }
    return std::nullopt;
}

// Builds the descriptor from the mode's table for this interface, truncated to
// HID_MAX_DESCRIPTOR_SIZE. The phys string tells the nodes apart; keyboard 1, interface 2 gives
// "qv519-vkbd-1/input2".
uhid_event CreateRequest(const VirtualKeyboard& kb, int interfaceNumber) {
    uhid_event event{};
    event.type = UHID_CREATE2;
    const std::vector<std::uint8_t> descriptor =
        BuildReportDescriptor(CollectionTable(kb.mode()), interfaceNumber);
    auto& create = event.u.create2;
    CopyName(
        create.name, sizeof create.name,
        kb.mode() == Mode::BOOT ? "QV519 virtual keyboard boot loader" : "QV519 virtual keyboard");
    CopyName(create.phys, sizeof create.phys,
             "qv519-vkbd-" + std::to_string(kb.id()) + "/input" + std::to_string(interfaceNumber));
    const std::size_t size = std::min<std::size_t>(descriptor.size(), HID_MAX_DESCRIPTOR_SIZE);
    std::memcpy(create.rd_data, descriptor.data(), size);
    create.rd_size = static_cast<std::uint16_t>(size);
    create.bus = BUS_USB;
    create.vendor = kb.vendorId();
    create.product = kb.productId();
    create.version = 0x0100;
    create.country = 0;
    return event;
}

// Reports longer than UHID_DATA_MAX are truncated.
uhid_event InputEvent(std::span<const std::uint8_t> report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    const std::size_t size = std::min<std::size_t>(report.size(), UHID_DATA_MAX);
    event.u.input2.size = static_cast<std::uint16_t>(size);
    std::memcpy(event.u.input2.data, report.data(), size);
    return event;
}

// --- The front end ----------------------------------------------------------------------

UhidKeyboard::UhidKeyboard(Options options)
    : options_(std::move(options)), kb_(1, options_.vendorId, options_.productId) {}

// Stop joins the thread and closes the devices and pipe before the members go.
UhidKeyboard::~UhidKeyboard() {
    Stop();
}

// On any failure the pipe and any created devices are undone, leaving the object as before the
// call.
bool UhidKeyboard::Start(std::string& error) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        error = "already started";
        return false;
    }
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    if (!CreateDevicesLocked()) {
        error = error_;
        DestroyDevicesLocked();
        close(wakePipe_[0]);
        close(wakePipe_[1]);
        wakePipe_[0] = wakePipe_[1] = -1;
        return false;
    }
    // Cleared before the thread starts, so an earlier Stop does not end the new loop at once.
    stop_ = false;
    thread_ = std::thread(&UhidKeyboard::Loop, this);
    return true;
}

// stop_ is set under the lock, but the wake and join happen outside it, because the loop needs the
// mutex to see stop_. Devices and the pipe are closed only after the join, so the loop never polls
// a closed descriptor.
void UhidKeyboard::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        stop_ = true;
    }
    Wake();
    thread_.join();
    std::lock_guard lock(mutex_);
    DestroyDevicesLocked();
    close(wakePipe_[0]);
    close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
}

// The emulator's last transfer decides success. The report is written only to the kInputInterface
// device. The result is false when no such device exists, such as while unplugged.
bool UhidKeyboard::Press(std::span<const std::pair<int, int>> positions) {
    std::lock_guard lock(mutex_);
    const auto report = kb_.Press(positions);
    if (!kb_.transfers().back().ok) {
        return false;
    }
    for (const Device& device : devices_) {
        if (device.interfaceNumber == kInputInterface) {
            return WriteLocked(device.fd, InputEvent(report));
        }
    }
    return false;
}

// Old devices are closed and any pending boot is dropped before the emulator replugs. New devices
// are then created for its new generation; a creation failure is only recorded in error_.
void UhidKeyboard::Replug() {
    {
        std::lock_guard lock(mutex_);
        DestroyDevicesLocked();
        bootDue_.reset();
        kb_.Replug();
        CreateDevicesLocked();
    }
    Wake();
}

std::string UhidKeyboard::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// The pipe is non-blocking, so a write that fails on a full pipe is harmless.
void UhidKeyboard::Wake() {
    const char byte = 1;
    // A full pipe already wakes the loop.
    [[maybe_unused]] const ssize_t written = write(wakePipe_[1], &byte, 1);
}

// Keeps only the first error. It reads errno, so it must follow the failing call directly.
void UhidKeyboard::NoteErrorLocked(const std::string& what) {
    if (error_.empty()) {
        error_ = what + ": " + std::strerror(errno);
    }
}

// A short write counts as a failure.
bool UhidKeyboard::WriteLocked(int fd, const uhid_event& event) {
    const ssize_t written = write(fd, &event, sizeof event);
    if (written != static_cast<ssize_t>(sizeof event)) {
        NoteErrorLocked("write to " + options_.uhidPath);
        return false;
    }
    return true;
}

// An unplugged keyboard creates nothing and succeeds. Each device records its generation and a
// serial from nextSerial_, so the loop can still recognise it after devices_ changes. On failure,
// devices already created stay in devices_ for the caller to destroy.
bool UhidKeyboard::CreateDevicesLocked() {
    if (!kb_.plugged()) {
        return true;
    }
    for (int interfaceNumber : TableInterfaces(CollectionTable(kb_.mode()))) {
        const int fd = open(options_.uhidPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            NoteErrorLocked("cannot open " + options_.uhidPath);
            return false;
        }
        if (!WriteLocked(fd, CreateRequest(kb_, interfaceNumber))) {
            close(fd);
            return false;
        }
        devices_.push_back(Device{fd, interfaceNumber, kb_.generation(), nextSerial_++});
    }
    return true;
}

void UhidKeyboard::DestroyDevicesLocked() {
    // Closing removes the device; a request still waiting in the kernel fails at once.
    for (const Device& device : devices_) {
        close(device.fd);
    }
    devices_.clear();
}

// Drains every queued event on the non-blocking fd until EAGAIN or EOF, answering each for the
// device's generation.
void UhidKeyboard::ServeLocked(Device& device) {
    for (;;) {
        uhid_event event{};
        const ssize_t got = read(device.fd, &event, sizeof event);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                NoteErrorLocked("read from " + options_.uhidPath);
            }
            return;
        }
        if (got == 0) {
            return;
        }
        const std::optional<uhid_event> reply =
            AnswerRequest(kb_, device.interfaceNumber, device.generation, event);
        if (!reply) {
            continue;  // start, stop, open, close, output: nothing to answer
        }
        WriteLocked(device.fd, *reply);
        // Checked after the reply is written, so the kernel still gets the answer to the transfer
        // that unplugged it.
        if (!kb_.plugged()) {
            // The keyboard dropped off the bus after this transfer (EnterBoot, or an unplug
            // fault): its devices go, and the boot loader comes up after the delay.
            DestroyDevicesLocked();
            if (kb_.bootPending()) {
                // A negative delay is treated as zero.
                bootDue_ = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::max(options_.bootDelayMs, 0));
            }
            return;  // `device` is gone
        }
    }
}

// Snapshots the poll set under the lock, polls without it so public calls can run, then relocks.
// The timeout is infinite unless a boot is due.
void UhidKeyboard::Loop() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> serials;
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard lock(mutex_);
            if (stop_) {
                return;
            }
            fds.assign(1, pollfd{wakePipe_[0], POLLIN, 0});
            serials.assign(1, 0);
            for (const Device& device : devices_) {
                fds.push_back(pollfd{device.fd, POLLIN, 0});
                serials.push_back(device.serial);
            }
            if (bootDue_) {
                // Rounded up so the loop does not wake early; 499.2 ms left gives 500.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    *bootDue_ - std::chrono::steady_clock::now());
                timeoutMs =
                    static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            }
        }
        const int ready = poll(fds.data(), fds.size(), timeoutMs);
        std::lock_guard lock(mutex_);
        if (stop_) {
            return;
        }
        if (ready < 0) {
            if (errno != EINTR) {
                NoteErrorLocked("poll");
            }
            continue;
        }
        // Draining lets the next poll block again.
        if (fds[0].revents != 0) {
            char drain[64];
            while (read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (bootDue_ && std::chrono::steady_clock::now() >= *bootDue_) {
            bootDue_.reset();
            // CompleteBoot returning false means there are no boot loader devices to create.
            if (kb_.CompleteBoot()) {
                CreateDevicesLocked();
            }
        }
        // Devices are matched by serial rather than index, since Replug or a boot may have rebuilt
        // devices_.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0 || (fds[i].revents & POLLNVAL) != 0) {
                continue;  // POLLNVAL: closed by a re-plug since the poll set was built
            }
            // Devices may have been replaced since the poll set was built.
            auto device = std::find_if(devices_.begin(), devices_.end(),
                                       [&](const Device& d) { return d.serial == serials[i]; });
            if (device != devices_.end()) {
                // ServeLocked may clear devices_. Each later index searches devices_ afresh, so no
                // stale iterator is used.
                ServeLocked(*device);
            }
        }
    }
}

}  // namespace qv519::vkbd
