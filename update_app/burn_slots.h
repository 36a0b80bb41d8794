// The 16 burn slots of the update program, their long-lived workers, the serial numbers they
// hand out and the success and failure counters. Plain C++: the window drives it on its own
// thread (scans, attach, detach, the Update button) and shows what it reports through BurnUi.
//
// One lock, burnLock, guards every slot, the burn jobs, the serial table, the counters and the
// burn settings. A slot's status texts and colour are changed only under it, and every change
// is reported to BurnUi while it is held, so the window receives one slot's changes in the
// order they were made, whichever thread made them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/hid.h"
#include "update_app/burn_protocol.h"
#include "update_app/languages.h"

namespace qv519::update {

inline constexpr int kSlotCount = 16;
static_assert(kSlotCount == kMaxBootDevices);

enum SlotState : std::int32_t {
    SLOT_EMPTY = -1,   // free, or served and waiting to be re-plugged
    SLOT_READY = 0,    // holds an attached device that the next Update burns
    SLOT_BURNING = 1,  // its worker runs a burn
};

enum BurnResult : int {
    BURN_OK = 0,
    BURN_STOPPED = 1,  // the slot was taken by a newly attached device during the burn
    BURN_FAILED = 2,   // the status square holds the failure text
};

// statusColour values; the square paints any other value red.
enum StatusColour : int {
    COLOUR_WHITE = 0,
    COLOUR_YELLOW = 1,
    COLOUR_GREEN = 2,
    COLOUR_RED = 3,
};

// What a slot's status square (CMouseStatic) shows. UTF-8.
struct SlotStatus {
    std::string statusLine1;
    std::string statusLine2;
    int statusColour = COLOUR_WHITE;

    bool operator==(const SlotStatus&) const = default;
};

struct BurnSlot {
    bool slotInUse = false;  // holds an attached device path
    SlotState slotState = SLOT_EMPTY;
    std::string dataPath;     // the boot loader's data collection
    std::string commandPath;  // its command collection
    bool infoValid = false;   // the burn counter read at attach was valid
    int timesLeft = 0;        // burns the device still allows; meaningful when infoValid
    SlotStatus status;
};

// What the window implements. Every call must return at once without calling back into
// BurnSlots: queue the work for the window's thread.
class BurnUi {
  public:
    virtual ~BurnUi() = default;
    // A slot's status square changed. Called with burnLock held, from the window's thread or
    // a worker; `sequence` grows by one with every change of any slot.
    virtual void SlotStatusChanged(int slot, const SlotStatus& status, std::uint64_t sequence) = 0;
    // The counters changed; they are shown as "%d". Called with burnLock held, from a worker.
    virtual void CountersChanged(int successCount, int failCount) = 0;
    // No burn runs any more; `slotReady`: at least one slot waits for Update. From a worker,
    // outside burnLock. The window applies its button rule for idle burns.
    virtual void BurnsIdle(bool slotReady) = 0;
};

// Values the window sets from config.ini or the settings dialog.
struct BurnSettings {
    std::string firmwarePath;  // each burn reads the image file BinPathFor(firmwarePath)
    int sensorDirection = 0;   // 0-3 (0, 90, 180, 270 degrees); the burn writes it plus one
    bool serialIncrease = true;
    std::uint16_t normalVid = kDefaultNormalVid;
    std::uint16_t normalPid = kDefaultNormalPid;
};

// True for the serial numbers a device is never given: 0, 0x1234, 0xAA55 and 0xFFFF, judged on
// the 16 bits the device stores.
bool IsReservedSerial(std::uint32_t serial);

// Renumbers entries first..15 of the table when entry `first` holds a reserved number:
// 0 and 0xFFFF restart at 1, 2, 3, ...; 0x1234 continues at 0x1235, 0x1236, ...; 0xAA55 at
// 0xAA56, .... Other values leave the table as it is.
void SkipReservedSerial(std::array<std::uint32_t, kSlotCount>& table, int first);

class BurnSlots {
  public:
    struct Options {
        // The burn's own pauses (2000 ms after the erase, 10 ms after a job) and the
        // protocol's. Unset: real sleeps, cut short when BurnSlots is destroyed.
        std::function<void(int ms)> sleep;
    };

    // `backend` and `ui` must outlive this object.
    BurnSlots(HidBackend& backend, BurnUi& ui, Options options);
    BurnSlots(HidBackend& backend, BurnUi& ui) : BurnSlots(backend, ui, Options{}) {}
    // Ends the workers: a burn still running stops at its next check. The window keeps the
    // program open while a burn runs, so this happens mid-burn only in tests.
    ~BurnSlots();
    BurnSlots(const BurnSlots&) = delete;
    BurnSlots& operator=(const BurnSlots&) = delete;

    // Starts the 16 workers, one per slot, each waiting on its own wake event. Once only.
    void StartWorkers();

    void SetLanguage(int languageIndex);
    int language() const;
    void SetSettings(const BurnSettings& settings);
    BurnSettings settings() const;
    // Entry k of the serial table = serialBase + k; an entry that lands on a reserved number
    // is renumbered as after a burn.
    void FillSerialTable(std::uint32_t serialBase);
    // Every slot's first status line = the row "No device" (start-up).
    void ShowNoDevice();

    // Window's thread. Sends EnterBoot to keyboards in normal mode and takes the boot-loader
    // lists and deviceCount from what it finds. Returns deviceCount.
    int ScanDevices();
    // Window's thread, after ScanDevices: puts each boot-loader device that no slot holds into
    // the first free slot, reads its burn counter and shows its arrival.
    void AttachNewDevices();
    // Window's thread, after ScanDevices: frees every slot whose device the scan no longer
    // found, even while its burn runs (the worker then finishes on its own).
    void DetachRemovedDevices();
    // The Update button: starts every slot that is in use and ready; returns how many.
    int StartReadySlots();

    bool AnyBurning() const;
    // Snapshots taken under burnLock.
    BurnSlot Slot(int index) const;
    std::array<std::uint32_t, kSlotCount> SerialTable() const;
    int successCount() const;
    int failCount() const;
    int deviceCount() const;

  private:
    // The hand-over block to one slot's worker.
    struct BurnJob {
        std::string dataPath;
        std::string commandPath;
        int slotIndex = -1;  // -1 until the first job
        // The wake event: auto-reset, initially not signalled.
        std::mutex wakeMutex;
        std::condition_variable wakeCv;
        bool signalled = false;
    };

    // What one burn works with, taken under burnLock when the worker wakes.
    struct JobContext {
        int slot = -1;
        std::string dataPath;
        std::string commandPath;
        std::uint32_t serial = 0;
        BurnSettings settings;
    };

    void WorkerLoop(int worker);
    bool WaitForWake(BurnJob& job);
    BurnResult RunBurnJob(const JobContext& job);
    BurnResult BurnDevice(const JobContext& job);

    // Burn steps' status changes, each under burnLock.
    void SetLine1(int slot, TextId id);
    void SetStatusLocked(int slot, const SlotStatus& status);
    bool StopRequested(int slot);
    void Sleep(int ms);

    HidBackend& backend_;
    BurnUi& ui_;
    Options options_;

    mutable std::mutex burnLock_;
    std::array<BurnSlot, kSlotCount> slots_;
    std::array<std::uint32_t, kSlotCount> serialTable_{};
    int successCount_ = 0;
    int failCount_ = 0;
    int deviceCount_ = 0;
    std::vector<std::string> bootDataPaths_;
    std::vector<std::string> bootCmdPaths_;
    BurnSettings settings_;
    int languageIndex_ = 0;
    std::uint64_t statusSequence_ = 0;

    std::array<BurnJob, kSlotCount> jobs_;
    std::vector<std::thread> workers_;
    // Set once by the destructor (under quitMutex_, so no sleep misses it).
    std::mutex quitMutex_;
    std::condition_variable quitCv_;
    std::atomic<bool> quit_ = false;
};

}  // namespace qv519::update
