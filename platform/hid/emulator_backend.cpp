/*
 * Implements the emulated HID backend. One State, shared through shared_ptr by the backend and
 * every EmulatorDevice, holds the keyboards, the open devices, the boot timers, and one mutex with
 * a condition variable; every public call takes that mutex. enumerate() lists the collections of
 * plugged keyboards, open() parses an emulator path back to a keyboard and collection, and Press()
 * pushes input reports into matching device queues. A device remembers its keyboard's generation
 * at open, so an unplug ends it for good, and waiting readers are woken through the condition
 * variable after changes.
 */
#include "platform/hid/emulator_backend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <stdexcept>

namespace qv519 {

namespace {

class EmulatorDevice;

// Input reports queued per reader before the oldest are dropped; far more than any test
// presses without reading.
constexpr std::size_t kMaxQueuedReports = 256;

}  // namespace

// State outlives the backend while devices still hold it, so a device destroyed after the backend
// still finds a valid mutex and device list.
struct EmulatorBackend::State {
    std::mutex mutex;
    std::condition_variable changed;
    // Keyboards are only ever added, so an id stays the index plus one for the whole run and Find
    // can index directly.
    std::vector<std::unique_ptr<vkbd::VirtualKeyboard>> keyboards;  // id = index + 1
    std::vector<EmulatorDevice*> devices;                           // open devices
    bool closed = false;                                            // the backend is gone
    std::chrono::milliseconds bootDelay{0};
    // When each keyboard with a pending boot was first seen so; by id.
    std::map<int, std::chrono::steady_clock::time_point> bootSince;

    // Notes new pending boots and completes those that are due (all of them when `now`).
    void CompleteBootsLocked(bool now) {
        // One clock read serves every keyboard in a pass. With a 500 ms delay, a pass that first
        // sees a pending boot at t=0 records t=0 and leaves it; a pass at t=600 completes it. With
        // the default delay of 0, the first pass completes it at once.
        const auto time = std::chrono::steady_clock::now();
        for (const auto& kb : keyboards) {
            // A keyboard no longer pending drops its timer, so a later boot starts afresh.
            if (!kb->bootPending()) {
                bootSince.erase(kb->id());
                continue;
            }
            const auto since = bootSince.try_emplace(kb->id(), time).first->second;
            if (now || time - since >= bootDelay) {
                kb->CompleteBoot();
                bootSince.erase(kb->id());
            }
        }
    }

    vkbd::VirtualKeyboard* Find(int id) {
        if (id < 1 || static_cast<std::size_t>(id) > keyboards.size()) {
            return nullptr;
        }
        return keyboards[static_cast<std::size_t>(id) - 1].get();
    }
};

namespace {

using State = EmulatorBackend::State;

// A handle on one collection of one keyboard in one generation. Every call fails once the
// keyboard has been unplugged, as a hidraw file does after its device went away.
class EmulatorDevice : public HidDevice {
  public:
    EmulatorDevice(std::shared_ptr<State> state, int id, std::uint32_t generation,
                   int interfaceNumber, int collection)
        : state_(std::move(state)),
          id_(id),
          generation_(generation),
          interfaceNumber_(interfaceNumber),
          collection_(collection) {
        // The caller holds the lock.
        state_->devices.push_back(this);
    }

    // The destructor takes the lock itself, so a device must not be destroyed by code already
    // holding it.
    ~EmulatorDevice() override {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->devices, this);
    }

    bool setFeature(std::span<const std::uint8_t> report) override {
        std::lock_guard lock(state_->mutex);
        vkbd::VirtualKeyboard* kb = AliveLocked();
        if (kb == nullptr) {
            return false;
        }
        const bool ok = kb->SetFeature(interfaceNumber_, collection_, report);
        if (kb->bootPending()) {
            // It was plugged a moment ago, so it has just left: the delay starts now.
            state_->bootSince.insert_or_assign(id_, std::chrono::steady_clock::now());
        }
        state_->changed.notify_all();  // the transfer may have unplugged the keyboard
        return ok;
    }

    int getFeature(std::span<std::uint8_t> report) override {
        std::lock_guard lock(state_->mutex);
        vkbd::VirtualKeyboard* kb = AliveLocked();
        if (kb == nullptr) {
            return -1;
        }
        const int length = kb->GetFeature(interfaceNumber_, collection_, report);
        state_->changed.notify_all();
        return length;
    }

    int readInput(std::span<std::uint8_t> report, int timeoutMs) override {
        if (report.empty()) {
            return -1;
        }
        std::unique_lock lock(state_->mutex);
        // The predicate also wakes on loss of the keyboard, so an unplug, a replug or the
        // backend's end releases a reader waiting without a timeout.
        const auto ready = [this] { return !queue_.empty() || AliveLocked() == nullptr; };
        if (timeoutMs < 0) {
            state_->changed.wait(lock, ready);
        } else {
            state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        // Loss of the keyboard is checked before the queue, so reports still queued are dropped
        // and the reader gets -1.
        if (AliveLocked() == nullptr) {
            return -1;
        }
        if (queue_.empty()) {
            return 0;
        }
        const std::vector<std::uint8_t> next = std::move(queue_.front());
        queue_.pop_front();
        // Like a hidraw read: a short buffer gets the report's first bytes.
        const std::size_t length = std::min(next.size(), report.size());
        std::copy_n(next.begin(), length, report.begin());
        return static_cast<int>(length);
    }

    // Called with the lock held.
    void QueueLocked(int id, std::uint32_t generation, std::span<const std::uint8_t> report) {
        // Every open device is offered every press. A device keeps it only when it is on the
        // key-event collection of the same keyboard and generation, so a device opened before a
        // replug never sees later presses.
        if (id != id_ || generation != generation_ || interfaceNumber_ != vkbd::kInputInterface ||
            collection_ != vkbd::kInputCollection) {
            return;
        }
        // A full queue drops its oldest report, so a reader that never reads holds at most
        // kMaxQueuedReports reports.
        if (queue_.size() >= kMaxQueuedReports) {
            queue_.pop_front();
        }
        queue_.emplace_back(report.begin(), report.end());
    }

    int id() const { return id_; }

  private:
    // Null when the backend is closed, when the id is unknown, when the keyboard is unplugged, or
    // when it has been plugged again since this device was opened (its generation differs).
    vkbd::VirtualKeyboard* AliveLocked() const {
        if (state_->closed) {
            return nullptr;
        }
        vkbd::VirtualKeyboard* kb = state_->Find(id_);
        if (kb == nullptr || !kb->plugged() || kb->generation() != generation_) {
            return nullptr;
        }
        return kb;
    }

    std::shared_ptr<State> state_;
    const int id_;
    const std::uint32_t generation_;
    const int interfaceNumber_;
    const int collection_;
    std::deque<std::vector<std::uint8_t>> queue_;  // guarded by the state's mutex
};

std::string UpperCase(std::string text) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

// lock_ is constructed locked, so the holder owns the mutex from here until the destructor.
EmulatorBackend::Locked::Locked(const EmulatorBackend& backend)
    : state_(*backend.state_), lock_(backend.state_->mutex) {}

EmulatorBackend::Locked::~Locked() {
    // Members are destroyed after this body, so the notify runs while the lock is still held, and
    // woken readers proceed once lock_ releases it. This also runs when the holder's work throws.
    state_.changed.notify_all();
}

EmulatorBackend::EmulatorBackend() : state_(std::make_shared<State>()) {}

EmulatorBackend::~EmulatorBackend() {
    std::lock_guard lock(state_->mutex);
    // Open devices keep State alive through their shared_ptr; the flag makes their AliveLocked
    // fail, and the notify wakes their blocked readers, which then return -1.
    state_->closed = true;
    state_->changed.notify_all();
}

vkbd::VirtualKeyboard& EmulatorBackend::AddKeyboard(std::uint16_t vendorId,
                                                    std::uint16_t productId) {
    std::lock_guard lock(state_->mutex);
    const int id = static_cast<int>(state_->keyboards.size()) + 1;
    state_->keyboards.push_back(std::make_unique<vkbd::VirtualKeyboard>(id, vendorId, productId));
    return *state_->keyboards.back();
}

int EmulatorBackend::KeyboardCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->keyboards.size());
}

// The caller must hold the lock; an unknown id throws rather than returning null.
vkbd::VirtualKeyboard& EmulatorBackend::KeyboardLocked(int id) const {
    vkbd::VirtualKeyboard* kb = state_->Find(id);
    if (kb == nullptr) {
        throw std::out_of_range("no emulated keyboard with id " + std::to_string(id));
    }
    return *kb;
}

std::array<std::uint8_t, vkbd::kInputReportSize> EmulatorBackend::Press(
    int id, std::span<const std::pair<int, int>> positions) {
    Locked locked(*this);
    vkbd::VirtualKeyboard& kb = KeyboardLocked(id);
    const auto report = kb.Press(positions);
    // Queues only when the keyboard's last transfer record is ok after the press; each device then
    // filters the report in QueueLocked.
    if (kb.transfers().back().ok) {
        for (EmulatorDevice* device : state_->devices) {
            device->QueueLocked(id, kb.generation(), report);
        }
    }
    return report;
}

std::array<std::uint8_t, vkbd::kInputReportSize> EmulatorBackend::Press(
    int id, std::initializer_list<std::pair<int, int>> positions) {
    return Press(id, std::span<const std::pair<int, int>>(positions.begin(), positions.size()));
}

void EmulatorBackend::Plug(int id) {
    // Going through WithKeyboard wakes waiting readers after the change, so readers of an
    // unplugged keyboard return -1.
    WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.Plug(); });
}

void EmulatorBackend::Unplug(int id) {
    WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.Unplug(); });
}

void EmulatorBackend::Replug(int id) {
    WithKeyboard(id, [](vkbd::VirtualKeyboard& kb) { kb.Replug(); });
}

std::vector<vkbd::TransferRecord> EmulatorBackend::Transfers(int id) const {
    std::lock_guard lock(state_->mutex);
    return KeyboardLocked(id).transfers();
}

std::string EmulatorBackend::DumpJson(int id) const {
    std::lock_guard lock(state_->mutex);
    return KeyboardLocked(id).DumpJson();
}

int EmulatorBackend::OpenDeviceCount(int id) const {
    std::lock_guard lock(state_->mutex);
    // Devices that no longer work still count until destroyed, since the list changes only in the
    // device constructor and destructor.
    return static_cast<int>(std::count_if(state_->devices.begin(), state_->devices.end(),
                                          [id](EmulatorDevice* d) { return d->id() == id; }));
}

void EmulatorBackend::SetBootDelayMs(int ms) {
    std::lock_guard lock(state_->mutex);
    state_->bootDelay = std::chrono::milliseconds(std::max(ms, 0));
}

void EmulatorBackend::CompletePendingBoots() {
    Locked locked(*this);
    // Locked rather than a plain lock_guard, so waiting readers are woken after the boots
    // complete.
    state_->CompleteBootsLocked(true);
}

std::string EmulatorBackend::PathOf(int id, int interfaceNumber, int collection) {
    // For example, id 2, interface 1 and collection 7 give "emu:2#MI_01&COL07".
    return "emu:" + std::to_string(id) + "#" + CollectionTag(interfaceNumber, collection);
}

std::vector<HidInterfaceInfo> EmulatorBackend::enumerate() {
    std::lock_guard lock(state_->mutex);
    // Due boots complete first, so a keyboard whose delay has passed appears in this very listing.
    state_->CompleteBootsLocked(false);
    std::vector<HidInterfaceInfo> infos;
    for (const auto& kb : state_->keyboards) {
        for (const vkbd::CollectionInfo& c : kb->Collections()) {
            HidInterfaceInfo info;
            info.path = PathOf(kb->id(), c.interfaceNumber, c.collection);
            info.vendorId = kb->vendorId();
            info.productId = kb->productId();
            info.interfaceNumber = c.interfaceNumber;
            info.collection = c.collection;
            info.usagePage = c.usagePage;
            info.usage = c.usage;
            info.inputReportLength = c.inputReportLength;
            info.featureReportLength = c.featureReportLength;
            infos.push_back(std::move(info));
        }
    }
    return infos;
}

std::unique_ptr<HidDevice> EmulatorBackend::open(const HidInterfaceInfo& info) {
    // Only the path counts, as with a real device node.
    const std::string path = UpperCase(info.path);
    // CollectionTag already yields upper case, so upper-casing the path lets "emu:2#mi_01&col07"
    // match as "EMU:2#MI_01&COL07".
    constexpr std::string_view kPrefix = "EMU:";
    if (!path.starts_with(kPrefix)) {
        return nullptr;
    }
    const char* first = path.data() + kPrefix.size();
    const char* last = path.data() + path.size();
    int id = 0;
    // from_chars reads the decimal id and leaves rest at the first character after it, here '#';
    // an empty or out-of-range number gives null.
    const auto [rest, error] = std::from_chars(first, last, id);
    if (error != std::errc() || rest == first) {
        return nullptr;
    }
    const std::string_view tag(rest, static_cast<std::size_t>(last - rest));

    std::lock_guard lock(state_->mutex);
    vkbd::VirtualKeyboard* kb = state_->Find(id);
    if (kb == nullptr || state_->closed) {
        return nullptr;
    }
    for (const vkbd::CollectionInfo& c : kb->Collections()) {  // empty while unplugged
        // The whole rest must equal '#' plus the tag; extra characters after it match nothing.
        if (tag == "#" + CollectionTag(c.interfaceNumber, c.collection)) {
            return std::make_unique<EmulatorDevice>(state_, id, kb->generation(), c.interfaceNumber,
                                                    c.collection);
        }
    }
    return nullptr;
}

}  // namespace qv519
