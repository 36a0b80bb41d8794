/*
 * Runs the 16 burn slots and their workers. The window's thread calls ScanDevices first, then
 * AttachNewDevices and DetachRemovedDevices to fill and free slots, and StartReadySlots to hand
 * each ready slot's paths to its own worker through that worker's wake event. Each worker takes a
 * snapshot of its job under burnLock_ and runs BurnDevice: checks, erase, send, verify, device
 * info, finish. It then records the result, moves the serial table forward and marks the slot
 * served. quit_ wakes the workers and cuts their sleeps short, so the destructor can join them.
 */
#include "update_app/burn_slots.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace qv519::update {

namespace {

inline constexpr int kEraseWaitMs = 2000;  // the chip erase needs this long
inline constexpr int kJobEndWaitMs = 10;
// Each retry of SendImage or VerifyImage restarts its transfer from the WriteRequest or
// ReadRequest.
inline constexpr int kSendAttempts = 5;
inline constexpr int kVerifyAttempts = 10;

// An empty path gives nullptr without asking the backend. A device whose command collection was
// not found therefore has a null bootCmd, which BurnDevice reports as an erase failure.
std::unique_ptr<HidDevice> OpenPath(HidBackend& backend, const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    HidInterfaceInfo info;
    info.path = path;
    return backend.open(info);
}

}  // namespace

bool IsReservedSerial(std::uint32_t serial) {
    // Only the low 16 bits count, so 0x10000 and 0x11234 are reserved too.
    const std::uint32_t stored = serial & 0xFFFF;
    return stored == 0 || stored == 0x1234 || stored == 0xAA55 || stored == 0xFFFF;
}

void SkipReservedSerial(std::array<std::uint32_t, kSlotCount>& table, int first) {
    if (first < 0 || first >= kSlotCount) {
        return;
    }
    // Example: first holds 0xFFFF, so first becomes 1, first+1 becomes 2, and so on to entry 15.
    std::uint32_t next = 0;
    switch (table[static_cast<std::size_t>(first)] & 0xFFFF) {
        case 0:
        case 0xFFFF:
            next = 1;
            break;
        case 0x1234:
            next = 0x1235;
            break;
        case 0xAA55:
            next = 0xAA56;
            break;
        default:
            return;
    }
    // Every later entry is rewritten, not only the reserved one. This keeps the entries distinct:
    // with 0x1234 at entry 14, entries 14 and 15 become 0x1235 and 0x1236.
    for (int j = first; j < kSlotCount; ++j) {
        table[static_cast<std::size_t>(j)] = next++;
    }
}

BurnSlots::BurnSlots(HidBackend& backend, BurnUi& ui, Options options)
    : backend_(backend), ui_(ui), options_(std::move(options)) {}

// quit_ is set under quitMutex_ so that a Sleep waiting on quitCv_ sees it. Each wakeMutex is then
// taken briefly, so a worker between its predicate check and its wait cannot miss the notify. Only
// after both steps are the threads joined.
BurnSlots::~BurnSlots() {
    {
        std::lock_guard lock(quitMutex_);
        quit_ = true;
    }
    quitCv_.notify_all();
    for (BurnJob& job : jobs_) {
        { std::lock_guard lock(job.wakeMutex); }
        job.wakeCv.notify_all();
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void BurnSlots::StartWorkers() {
    if (!workers_.empty()) {
        return;
    }
    workers_.reserve(kSlotCount);
    for (int w = 0; w < kSlotCount; ++w) {
        // Worker w serves only jobs_[w]. It captures this, which is why the destructor must join
        // every worker.
        workers_.emplace_back([this, w] { WorkerLoop(w); });
    }
}

void BurnSlots::SetLanguage(int languageIndex) {
    std::lock_guard lock(burnLock_);
    languageIndex_ = languageIndex;
}

int BurnSlots::language() const {
    std::lock_guard lock(burnLock_);
    return languageIndex_;
}

void BurnSlots::SetSettings(const BurnSettings& settings) {
    std::lock_guard lock(burnLock_);
    settings_ = settings;
}

BurnSettings BurnSlots::settings() const {
    std::lock_guard lock(burnLock_);
    return settings_;
}

void BurnSlots::FillSerialTable(std::uint32_t serialBase) {
    // Example: base 0x1230 makes entry 4 0x1234, so entries 4 to 15 become 0x1235 to 0x1240. Every
    // k is checked, because an entry still past the renumbered point can land on a reserved value.
    std::lock_guard lock(burnLock_);
    for (int k = 0; k < kSlotCount; ++k) {
        serialTable_[static_cast<std::size_t>(k)] = serialBase + static_cast<std::uint32_t>(k);
    }
    for (int k = 0; k < kSlotCount; ++k) {
        SkipReservedSerial(serialTable_, k);
    }
}

void BurnSlots::ShowNoDevice() {
    std::lock_guard lock(burnLock_);
    for (int k = 0; k < kSlotCount; ++k) {
        SlotStatus status = slots_[static_cast<std::size_t>(k)].status;
        status.statusLine1 = Text(languageIndex_, TEXT_NO_DEVICE);
        SetStatusLocked(k, status);
    }
}

int BurnSlots::ScanDevices() {
    const BurnSettings current = settings();
    // The scan runs without burnLock_, which is taken only to swap in its results.
    ScanResult found = update::ScanDevices(backend_, current.normalVid, current.normalPid);
    std::lock_guard lock(burnLock_);
    bootDataPaths_ = std::move(found.bootDataPaths);
    bootCmdPaths_ = std::move(found.bootCmdPaths);
    // Keeps both lists the same length, so bootCmdPaths_[i] below is always in range.
    bootCmdPaths_.resize(bootDataPaths_.size());
    deviceCount_ = found.deviceCount;
    return deviceCount_;
}

void BurnSlots::AttachNewDevices() {
    std::lock_guard lock(burnLock_);
    for (std::size_t i = 0; i < bootDataPaths_.size() && i < kSlotCount; ++i) {
        const std::string& path = bootDataPaths_[i];
        if (path.empty()) {
            continue;
        }
        // Matched by data path. A served slot keeps its path, so its device is not attached again
        // until a scan misses it and DetachRemovedDevices frees the slot.
        const bool attached = std::any_of(slots_.begin(), slots_.end(),
                                          [&](const BurnSlot& s) { return s.dataPath == path; });
        if (attached) {
            continue;
        }
        const auto free = std::find_if(slots_.begin(), slots_.end(),
                                       [](const BurnSlot& s) { return !s.slotInUse; });
        if (free == slots_.end()) {
            continue;  // all 16 slots hold a device
        }
        const int k = static_cast<int>(free - slots_.begin());
        BurnSlot& slot = *free;
        // If this slot was freed while its burn ran, setting SLOT_READY makes that burn's
        // StopRequested true, and the burn ends as BURN_STOPPED.
        slot.slotInUse = true;
        slot.slotState = SLOT_READY;
        slot.dataPath = path;
        slot.commandPath = bootCmdPaths_[i];

        BurnCounter counter;
        if (std::unique_ptr<HidDevice> bootData = OpenPath(backend_, path)) {
            // Scan only lists data collections whose feature length is 2050. If the open fails,
            // infoValid stays false, no count is shown, and the burn is not refused on times left.
            counter = ReadBurnCounter(*bootData, static_cast<int>(kDataReportSize));
        }
        slot.infoValid = counter.infoValid;
        slot.timesLeft = counter.infoValid ? counter.timesLeft : 0;

        SlotStatus status;
        status.statusLine1 = FormatText(languageIndex_, TEXT_ARRIVAL, k + 1);
        status.statusLine2 =
            slot.infoValid ? FormatText(languageIndex_, TEXT_TIMES_LEFT, slot.timesLeft) : "";
        status.statusColour = COLOUR_YELLOW;
        SetStatusLocked(k, status);
    }
}

void BurnSlots::DetachRemovedDevices() {
    std::lock_guard lock(burnLock_);
    for (int k = 0; k < kSlotCount; ++k) {
        BurnSlot& slot = slots_[static_cast<std::size_t>(k)];
        if (slot.dataPath.empty() || std::find(bootDataPaths_.begin(), bootDataPaths_.end(),
                                               slot.dataPath) != bootDataPaths_.end()) {
            continue;
        }
        // Freed even while SLOT_BURNING. The worker's end-of-job check then leaves the new state
        // alone.
        slot.slotInUse = false;
        slot.slotState = SLOT_EMPTY;
        slot.dataPath.clear();
        slot.commandPath.clear();
        slot.infoValid = false;
        slot.timesLeft = 0;
        SetStatusLocked(
            k, SlotStatus{std::string(Text(languageIndex_, TEXT_NO_DEVICE)), "", COLOUR_WHITE});
    }
}

int BurnSlots::StartReadySlots() {
    // One hold for all slots: a fast first burn must not find the others still ready and
    // report idle while they are about to start.
    std::lock_guard lock(burnLock_);
    int started = 0;
    for (int k = 0; k < kSlotCount; ++k) {
        BurnSlot& slot = slots_[static_cast<std::size_t>(k)];
        if (!slot.slotInUse || slot.slotState != SLOT_READY) {
            continue;
        }
        // The slot is set to SLOT_BURNING under the same lock that the worker later uses to copy
        // the job fields.
        slot.slotState = SLOT_BURNING;
        BurnJob& job = jobs_[static_cast<std::size_t>(k)];
        job.dataPath = slot.dataPath;
        job.commandPath = slot.commandPath;
        job.slotIndex = k;
        {
            std::lock_guard wake(job.wakeMutex);
            // signalled is set under wakeMutex, so WaitForWake cannot miss it. The flag is
            // auto-reset, so one wake gives one job.
            job.signalled = true;
        }
        job.wakeCv.notify_one();
        ++started;
    }
    return started;
}

bool BurnSlots::AnyBurning() const {
    std::lock_guard lock(burnLock_);
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const BurnSlot& s) { return s.slotState == SLOT_BURNING; });
}

BurnSlot BurnSlots::Slot(int index) const {
    std::lock_guard lock(burnLock_);
    return slots_.at(static_cast<std::size_t>(index));
}

std::array<std::uint32_t, kSlotCount> BurnSlots::SerialTable() const {
    std::lock_guard lock(burnLock_);
    return serialTable_;
}

int BurnSlots::successCount() const {
    std::lock_guard lock(burnLock_);
    return successCount_;
}

int BurnSlots::failCount() const {
    std::lock_guard lock(burnLock_);
    return failCount_;
}

int BurnSlots::deviceCount() const {
    std::lock_guard lock(burnLock_);
    return deviceCount_;
}

bool BurnSlots::WaitForWake(BurnJob& job) {
    std::unique_lock lock(job.wakeMutex);
    // Quit wins over a pending signal: the worker exits without running the job.
    job.wakeCv.wait(lock, [&] { return job.signalled || quit_; });
    if (quit_) {
        return false;
    }
    job.signalled = false;  // auto-reset
    return true;
}

void BurnSlots::WorkerLoop(int worker) {
    BurnJob& job = jobs_[static_cast<std::size_t>(worker)];
    while (WaitForWake(job)) {
        JobContext context;
        bool increase = false;
        {
            std::lock_guard lock(burnLock_);
            increase = settings_.serialIncrease;
            context.slot = job.slotIndex;
            // A wake with no job ever handed over (slotIndex -1) is ignored.
            if (context.slot < 0) {
                continue;
            }
            context.dataPath = job.dataPath;
            context.commandPath = job.commandPath;
            // The serial is taken at wake, so a FillSerialTable during the burn does not change
            // this burn's number.
            context.serial = serialTable_[static_cast<std::size_t>(context.slot)];
            context.settings = settings_;
        }

        RunBurnJob(context);

        const auto slotIndex = static_cast<std::size_t>(context.slot);
        if (increase) {
            std::lock_guard lock(burnLock_);
            // Runs whatever the burn's result. Example: with 3 devices and slots 0 to 2 holding
            // 100, 101 and 102, slot 0 moves to 103, so no two slots collide. A reserved result
            // renumbers this entry and the ones after it.
            serialTable_[slotIndex] += static_cast<std::uint32_t>(deviceCount_);
            SkipReservedSerial(serialTable_, context.slot);
        }

        Sleep(kJobEndWaitMs);

        bool burning = false;
        bool ready = false;
        {
            std::lock_guard lock(burnLock_);
            // Only a slot still marked SLOT_BURNING is set to served. A slot that was detached
            // (SLOT_EMPTY) or re-attached (SLOT_READY) keeps its new state.
            if (slots_[slotIndex].slotState == SLOT_BURNING) {
                // Served: the device must be re-plugged before it can be burned again.
                slots_[slotIndex].slotState = SLOT_EMPTY;
            }
            for (const BurnSlot& s : slots_) {
                burning = burning || s.slotState == SLOT_BURNING;
                ready = ready || s.slotState == SLOT_READY;
            }
        }
        // Reported outside burnLock_, as BurnUi requires, from the states read under it.
        if (!burning && !quit_) {
            ui_.BurnsIdle(ready);
        }
    }
}

BurnResult BurnSlots::RunBurnJob(const JobContext& job) {
    // BurnDevice takes burnLock_ step by step itself, so the lock is held here only to record the
    // result.
    const BurnResult result = BurnDevice(job);
    std::lock_guard lock(burnLock_);
    SlotStatus status = slots_[static_cast<std::size_t>(job.slot)].status;
    switch (result) {
        case BURN_OK:
            ++successCount_;
            status.statusLine1 = Text(languageIndex_, TEXT_SUCCESSFUL);
            status.statusLine2 = kReplugText;
            status.statusColour = COLOUR_GREEN;
            break;
        case BURN_STOPPED:
            status.statusLine1 = Text(languageIndex_, TEXT_STOP);
            status.statusColour = COLOUR_YELLOW;
            break;
        case BURN_FAILED:
            ++failCount_;
            status.statusColour = COLOUR_RED;  // the failure text stays
            break;
    }
    SetStatusLocked(job.slot, status);
    ui_.CountersChanged(successCount_, failCount_);
    return result;
}

BurnResult BurnSlots::BurnDevice(const JobContext& job) {
    const int k = job.slot;
    SetLine1(k, TEXT_OPEN_DEVICE);
    if (StopRequested(k)) {
        return BURN_STOPPED;
    }
    const std::unique_ptr<HidDevice> bootData = OpenPath(backend_, job.dataPath);
    // Both paths are opened up front. A null bootCmd is caught only at the erase step.
    const std::unique_ptr<HidDevice> bootCmd = OpenPath(backend_, job.commandPath);
    if (!bootData) {
        SetLine1(k, TEXT_OPEN_DEVICE_FAIL);
        return BURN_FAILED;
    }
    SetLine1(k, TEXT_OPEN_IS_OK);
    {
        std::lock_guard lock(burnLock_);
        const BurnSlot& slot = slots_[static_cast<std::size_t>(k)];
        // A valid counter showing no burns left is refused before the file is read or the chip
        // erased. An invalid counter does not block the burn.
        if (slot.infoValid && slot.timesLeft == 0) {
            SlotStatus status = slot.status;
            status.statusLine1 = Text(languageIndex_, TEXT_LEFT_NUM_0);
            status.statusLine2.clear();
            SetStatusLocked(k, status);
            return BURN_FAILED;
        }
    }
    // The image file is checked before the erase: an erase wipes the firmware and uses up one
    // of the device's burns, which a missing or oversized file would waste.
    std::optional<BurnImage> image;
    switch (BurnImage::Load(BinPathFor(job.settings.firmwarePath), image)) {
        case IMAGE_OK:
            break;
        case IMAGE_TOO_BIG:
            SetLine1(k, TEXT_FILE_TOO_BIG);
            return BURN_FAILED;
        default:  // missing, unreadable or empty
            SetLine1(k, TEXT_OPEN_FILE_FAIL);
            return BURN_FAILED;
    }
    if (StopRequested(k)) {
        return BURN_STOPPED;
    }
    if (!bootCmd || !EraseChip(*bootCmd)) {
        SetLine1(k, TEXT_ERASE_FAIL);
        return BURN_FAILED;
    }
    {
        std::lock_guard lock(burnLock_);
        SlotStatus status = slots_[static_cast<std::size_t>(k)].status;
        status.statusLine1 = Text(languageIndex_, TEXT_ERASING);
        status.statusLine2.clear();
        SetStatusLocked(k, status);
    }
    if (StopRequested(k)) {
        return BURN_STOPPED;
    }
    // Sleep returns early when BurnSlots is destroyed, and the check below then reports the stop.
    Sleep(kEraseWaitMs);
    if (StopRequested(k)) {
        return BURN_STOPPED;
    }

    BurnHooks hooks;
    hooks.stopRequested = [this, k] { return StopRequested(k); };
    hooks.progress = [this, k](ProgressKind kind, float percent) {
        std::lock_guard lock(burnLock_);
        SlotStatus status = slots_[static_cast<std::size_t>(k)].status;
        status.statusLine1 = FormatProgressText(
            Text(languageIndex_, kind == PROGRESS_SEND ? TEXT_SEND_PROGRESS : TEXT_READ_PROGRESS),
            percent);
        SetStatusLocked(k, status);
    };
    hooks.sleep = [this](int ms) { Sleep(ms); };

    bool sent = false;
    // A stop inside SendImage returns true, which ends the loop; the StopRequested check after it
    // reports the stop.
    for (int attempt = 0; attempt < kSendAttempts && !sent; ++attempt) {
        sent = SendImage(*bootData, *bootCmd, *image, hooks);
    }
    if (!sent) {
        SetLine1(k, TEXT_SEND_DATA_FAIL);
        return BURN_FAILED;
    }
    if (StopRequested(k)) {
        return BURN_STOPPED;
    }
    bool verified = false;
    for (int attempt = 0; attempt < kVerifyAttempts && !verified; ++attempt) {
        verified = VerifyImage(*bootData, *bootCmd, *image, hooks);
    }
    if (!verified) {
        SetLine1(k, TEXT_READ_BACK_FAIL);
        return BURN_FAILED;
    }
    if (StopRequested(k)) {
        return BURN_STOPPED;
    }
    // Directions 0 to 3 are written as codes 1 to 4; for example, 180 degrees (2) is written as 3.
    const auto sensorCode = static_cast<std::uint8_t>(job.settings.sensorDirection + 1);
    // Finish is sent only after WriteDeviceInfo succeeds.
    if (!WriteDeviceInfo(*bootCmd, sensorCode, job.serial, hooks) || !Finish(*bootCmd)) {
        SetLine1(k, TEXT_BURN_FAIL);
        return BURN_FAILED;
    }
    return BURN_OK;
}

void BurnSlots::SetLine1(int slot, TextId id) {
    std::lock_guard lock(burnLock_);
    SlotStatus status = slots_[static_cast<std::size_t>(slot)].status;
    status.statusLine1 = Text(languageIndex_, id);
    SetStatusLocked(slot, status);
}

// The caller holds burnLock_. Incrementing the sequence under it makes the numbers follow the
// order of the changes.
void BurnSlots::SetStatusLocked(int slot, const SlotStatus& status) {
    slots_[static_cast<std::size_t>(slot)].status = status;
    ui_.SlotStatusChanged(slot, status, ++statusSequence_);
}

bool BurnSlots::StopRequested(int slot) {
    std::lock_guard lock(burnLock_);
    // A slot taken again by a new device (SLOT_READY) stops its burn. A slot that was only
    // detached (SLOT_EMPTY) does not.
    return quit_ || slots_[static_cast<std::size_t>(slot)].slotState == SLOT_READY;
}

void BurnSlots::Sleep(int ms) {
    if (options_.sleep) {
        // An injected sleep replaces the real wait completely, so quit does not cut it short.
        options_.sleep(ms);
        return;
    }
    std::unique_lock lock(quitMutex_);
    // Returns at once if quit_ is already set, thanks to the predicate.
    quitCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return quit_.load(); });
}

}  // namespace qv519::update
