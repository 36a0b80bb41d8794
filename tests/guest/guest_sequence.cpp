/*
 * Runs the configuration program's device path and then the update program's burn path against one
 * keyboard, through whatever HidBackend it is given, and returns every failed check with the
 * emulator's transfer log. Checks records failure messages and passes each condition through, so
 * steps chain with && and an early failure ends the run only where later steps depend on it.
 * CallQueue stands in for the UI thread that KeyListener posts to, and WaitUntil polls the backend
 * for devices that are still coming up. The log is copied out of the emulator through
 * KeyboardSide::Inspect on every return path, including the early ones.
 */
#include "tests/guest/guest_sequence.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "config_app/device/device_link.h"
#include "config_app/device/key_listener.h"
#include "config_app/image/config_image.h"
#include "update_app/burn_protocol.h"

namespace qv519::guest {

namespace {

using Clock = std::chrono::steady_clock;

// 0x1801 is 6145 bytes, one more than three 2048-byte blocks (6144), so a single byte spills into
// a fourth block and the burn sends four blocks.
constexpr std::size_t kGuestImageSize = 0x1801;
// Compared with the keyboard's mode flags after WriteAll and with byte 7 of the status reply after
// the re-plug.
constexpr std::uint8_t kChangedModeFlags = 0x03;  // Win Lock on, Game Mode off
constexpr std::size_t kMacroSlot = 7;             // travels in page 1, bytes 257-512
// Three positions, yet the listener is expected to report only two codes; see the key-event step.
const std::vector<std::pair<int, int>> kPressed = {{0, 0}, {1, 0}, {2, 3}};

class Checks {
  public:
    explicit Checks(std::vector<std::string>& failures) : failures_(failures) {}
    // Returns `ok` unchanged, so it can guard an if or a && chain; a failure only records `what`
    // and never stops the run by itself.
    bool operator()(bool ok, const std::string& what) {
        if (!ok) {
            failures_.push_back(what);
        }
        return ok;
    }

  private:
    // Refers to the result's failure list, so a Checks must not outlive the SequenceResult it
    // fills.
    std::vector<std::string>& failures_;
};

// The window's message loop, reduced to what the listener needs: calls posted by a worker run
// on the sequence's thread.
class CallQueue {
  public:
    UiPoster poster() {
        // Captures `this`: the queue must outlive every worker that posts. In the sequence the
        // listener is joined before the queue leaves scope.
        return [this](std::function<void()> call) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            // Notified after the lock is released, so the woken thread does not block at once on
            // the mutex.
            changed_.notify_all();
        };
    }
    // Runs posted calls until `done` holds or the limit passes.
    bool RunUntil(const std::function<bool()>& done, int limitMs) {
        // The deadline is fixed once, so `limitMs` bounds the whole loop, not each wait. With 0 an
        // empty queue makes the first wait time out at once.
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                // On timeout the loop reports whatever `done` says then, so a condition met by the
                // last call still counts as success.
                if (!changed_.wait_until(lock, deadline, [this] { return !calls_.empty(); })) {
                    return done();
                }
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            // Runs outside the lock, so a call may post further calls without deadlocking.
            call();
        }
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> calls_;
};

// `ready` is checked before the deadline, so a device already present passes even with a zero
// limit. Without a pollPause the loop re-checks with no pause until the deadline.
bool WaitUntil(const std::function<bool()>& ready, const SequenceOptions& options) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.waitLimitMs);
    for (;;) {
        if (ready()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        if (options.pollPause) {
            options.pollPause(20);
        }
    }
}

std::string UpperCase(std::string text) {
    // ASCII letters only; bytes go through unsigned char, so bytes outside a-z pass unchanged.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

// Re-enumerates on every call and returns the first interface whose path matches without regard to
// letter case.
std::optional<HidInterfaceInfo> InfoWithPath(HidBackend& backend, const std::string& path) {
    for (const HidInterfaceInfo& info : backend.enumerate()) {
        if (UpperCase(info.path) == UpperCase(path)) {
            return info;
        }
    }
    return std::nullopt;
}

// Reads b.size() bytes from `a`, which must hold at least that many.
bool SameBytes(const std::uint8_t* a, std::span<const std::uint8_t> b) {
    return std::equal(b.begin(), b.end(), a);
}

// Both a data-sized and a command-sized feature collection must be present on the boot loader's
// vendor page; either one alone counts as no boot loader.
bool BootLoaderPresent(HidBackend& backend) {
    bool data = false;
    bool command = false;
    for (const HidInterfaceInfo& info : backend.enumerate()) {
        if (info.vendorId != update::kBootVendorId || info.productId != update::kBootProductId ||
            info.usagePage != update::kVendorUsagePage) {
            continue;
        }
        data = data || info.featureReportLength == static_cast<int>(update::kDataReportSize);
        command =
            command || info.featureReportLength == static_cast<int>(update::kCommandReportSize);
    }
    return data && command;
}

// The four collections of the configuration program, as the production search picks them.
bool CheckCollections(HidBackend& backend, DeviceLink& link, Checks& check) {
    struct Expected {
        std::string_view suffix;
        int featureLength;
        int inputLength;
    };
    // The three feature collections expect no input report and the key-event collection no feature
    // report.
    const Expected expected[] = {
        {kCommandSuffix, static_cast<int>(kCommandReportSize), 0},
        {kPageSuffix, static_cast<int>(kPageReportSize), 0},
        {kKeyTableSuffix, static_cast<int>(kKeyTableReportSize), 0},
        {kInputSuffix, 0, static_cast<int>(kInputReportSize)},
    };
    bool all = true;
    for (const Expected& e : expected) {
        const std::string name(e.suffix);
        // FindDevicePath leaves its match in link.devicePath(), which the next step looks up. When
        // nothing is found there is no path to check, so the entry is skipped.
        if (!check(link.FindDevicePath(e.suffix), "no collection found for " + name)) {
            all = false;
            continue;
        }
        const std::optional<HidInterfaceInfo> info = InfoWithPath(backend, link.devicePath());
        // `check(...) && all` keeps check on the left, so every mismatch is recorded even after an
        // earlier one.
        all = check(info && info->usagePage == update::kVendorUsagePage &&
                        info->featureReportLength == e.featureLength &&
                        info->inputReportLength == e.inputLength,
                    name + " found at " + link.devicePath() +
                        ", which is not the vendor collection of its report") &&
              all;
    }
    return all;
}

void ChangeImage(ConfigImage& image) {
    // These two mode settings must produce kChangedModeFlags, which the WriteAll and post-re-plug
    // checks expect.
    image.gameMode() = 0;
    image.winLock() = 1;
    image.effect() = kEffectStatic;
    image.colour() = 3;
    image.brightness() = 2;
    image.speed() = 1;
    std::uint8_t* slot = image.macroSlot(kMacroSlot);
    // The whole slot is cleared first, so bytes read from the keyboard cannot trail the new macro.
    std::fill_n(slot, kMacroSlotSize, 0);
    // Header, then one event: flags, code 0x04, delay 8 ms (big-endian).
    const std::uint8_t macro[] = {0x01, 0x01, 0x01, 0x04, 0x00, 0x08};
    std::copy(std::begin(macro), std::end(macro), slot);
    std::uint8_t* diy = image.diyPageReport();
    // Byte 0 keeps the value read from the keyboard. For example, i = 1 gives 18 (0x12), and i =
    // 20 gives 265, which wraps to 9.
    for (std::size_t i = 1; i < kPageReportSize; ++i) {
        diy[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
}

}  // namespace

std::vector<std::uint8_t> GuestImageBytes() {
    std::vector<std::uint8_t> bytes(kGuestImageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each block starts with another byte: A5, A8, AB, AE.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11) * 3 + 0xA5);
    }
    return bytes;
}

std::string FormatTransfer(const vkbd::TransferRecord& record) {
    static const char* const kDirections[] = {"SET", "GET", "INPUT"};
    static const char kHex[] = "0123456789abcdef";
    // record.dir indexes the table directly, so its values must be 0, 1 and 2 in the order SET,
    // GET, INPUT.
    std::string line = kDirections[record.dir];
    line += ' ';
    // Two lower-case hex digits, high nibble first: report 0x06 gives "06".
    line += kHex[record.report >> 4];
    line += kHex[record.report & 0x0F];
    line += record.ok ? " ok " : " fail ";
    for (std::uint8_t byte : record.bytes) {
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    return line;
}

SequenceResult RunGuestSequence(HidBackend& backend, KeyboardSide& keyboard,
                                const SequenceOptions& options) {
    SequenceResult result;
    Checks check(result.failures);
    // Without options.sleep the protocol's pauses become no-ops, as in the emulator run.
    const auto sleep = [&options](int ms) {
        if (options.sleep) {
            options.sleep(ms);
        }
    };
    auto collectLog = [&] {
        keyboard.Inspect(
            [&](const vkbd::VirtualKeyboard& kb) { result.transfers = kb.transfers(); });
    };

    // --- The configuration program's path ------------------------------------------------
    auto state = std::make_unique<ConfigState>();  // large: not on the stack
    DeviceLink link(backend, sleep);
    // Short-circuits: the collections are checked only once the keyboard appears, and opened only
    // if every check held. Any failure ends the run, since every later step needs the open
    // collections.
    if (!check(WaitUntil([&] { return link.FindDevicePath(kCommandSuffix); }, options),
               "the keyboard did not appear") ||
        !CheckCollections(backend, link, check) ||
        !check(link.OpenFeatureCollections(), "the feature collections did not open")) {
        collectLog();
        return result;
    }

    bool settingsRead = false;
    link.ReadDeviceSettings(*state, [&] { settingsRead = true; });
    // Checked right after the call returns, so the completion callback must have run by then.
    check(settingsRead, "ReadDeviceSettings did not finish");
    keyboard.Inspect([&](const vkbd::VirtualKeyboard& kb) {
        const auto [major, minor] = kb.firmwareVersion();
        // The keyboard's major and minor version are expected in the first two bytes, with the
        // last two zero.
        const std::array<std::uint8_t, 4> version = {major, minor, 0, 0};
        check(state->firmwareVersion == version, "ReadDeviceSettings: firmware version");
        check(SameBytes(state->image.keyTableReport(), kb.keyTable()),
              "ReadDeviceSettings: key table differs from the keyboard's");
        for (int page = 0; page < static_cast<int>(kMacroPageCount); ++page) {
            check(SameBytes(state->image.macroPageReport(static_cast<std::size_t>(page)),
                            kb.page(page)),
                  "ReadDeviceSettings: macro page " + std::to_string(page) + " differs");
        }
        check(SameBytes(state->image.diyPageReport(), kb.page(kDiyPage)),
              "ReadDeviceSettings: DIY page differs");
        check(state->image.gameMode() == 1, "ReadDeviceSettings: Game Mode not forced on");
    });

    ChangeImage(state->image);
    check(link.WriteAll(state->image), "WriteAll reported a failed transfer");
    keyboard.Inspect([&](const vkbd::VirtualKeyboard& kb) {
        check(kb.modeFlags() == kChangedModeFlags, "WriteAll: mode flags");
        check(SameBytes(state->image.keyTableReport(), kb.keyTable()), "WriteAll: key table");
        for (int page = 0; page < static_cast<int>(kMacroPageCount); ++page) {
            check(SameBytes(state->image.macroPageReport(static_cast<std::size_t>(page)),
                            kb.page(page)),
                  "WriteAll: macro page " + std::to_string(page));
        }
        // Slot 7's 8-ms delay in the keyboard's 8-ms steps, rounded up: 2.
        const auto& page1 = kb.page(1);
        // Slot 7 starts at byte 257 of page 1. Offsets 4 and 5 of the slot hold the event's
        // big-endian delay, written by ChangeImage as 0x0008.
        check(page1[257 + 4] == 0x00 && page1[257 + 5] == 0x02, "WriteAll: macro delay scaling");
        check(SameBytes(state->image.diyPageReport(), kb.page(kDiyPage)), "WriteAll: DIY page");
    });

    // One key event through the listener's read loop.
    if (check(link.OpenInput(), "the key-event collection did not open")) {
        // Declared before the listener, so the listener is destroyed first and no post can reach a
        // dead queue.
        CallQueue queue;
        std::vector<std::uint8_t> codes;
        KeyListener listener(link, queue.poster(),
                             [&codes](std::uint8_t code) { codes.push_back(code); });
        listener.Start();
        // Rows 0 and 1 of column 0, row 2 of column 3: only a column's lowest bit counts.
        const std::vector<std::uint8_t> expected = {FactoryKeyCode(0 * 32 + 0),
                                                    FactoryKeyCode(2 * 32 + 3)};
        const bool pressed = check(keyboard.Press(kPressed), "the key press was not sent");
        // When the press failed, a zero limit makes RunUntil return at once instead of waiting for
        // codes that cannot come.
        queue.RunUntil([&] { return codes.size() >= expected.size(); },
                       pressed ? options.waitLimitMs : 0);
        // A stop releases a pending call, so the listener ends without this thread's help.
        listener.RequestStop();
        // Joined before `codes` is compared, so no call from the listener can still be changing
        // it.
        listener.Join();
        check(codes == expected, "the listener did not report the pressed keys");
    }
    // Closed before the update path, which sends EnterBoot and makes the keyboard leave normal
    // mode.
    link.CloseAll();

    // --- The update program's path -------------------------------------------------------
    const update::ScanResult first =
        update::ScanDevices(backend, update::kDefaultNormalVid, update::kDefaultNormalPid);
    // The keyboard is still in normal mode: the first scan is expected to send EnterBoot and to
    // count no boot loader.
    check(first.enterBootSent >= 1 && first.deviceCount == 0, "ScanDevices sent no EnterBoot");
    if (!check(WaitUntil([&] { return BootLoaderPresent(backend); }, options),
               "the boot loader did not appear after EnterBoot")) {
        collectLog();
        return result;
    }
    const update::ScanResult scan =
        update::ScanDevices(backend, update::kDefaultNormalVid, update::kDefaultNormalPid);
    // The second scan must find exactly one boot loader and must not send EnterBoot again.
    if (!check(scan.deviceCount == 1 && scan.bootCmdPaths.size() == 1 &&
                   !scan.bootCmdPaths[0].empty() && scan.enterBootSent == 0,
               "ScanDevices did not find one boot loader with its two collections")) {
        collectLog();
        return result;
    }
    // The scan's paths are matched back to enumerated entries, whose info open() and the report
    // lengths need.
    const std::optional<HidInterfaceInfo> dataInfo = InfoWithPath(backend, scan.bootDataPaths[0]);
    const std::optional<HidInterfaceInfo> cmdInfo = InfoWithPath(backend, scan.bootCmdPaths[0]);
    std::unique_ptr<HidDevice> bootData = dataInfo ? backend.open(*dataInfo) : nullptr;
    std::unique_ptr<HidDevice> bootCmd = cmdInfo ? backend.open(*cmdInfo) : nullptr;
    if (!check(bootData && bootCmd, "the boot loader's collections did not open")) {
        collectLog();
        return result;
    }

    std::uint8_t maskBefore = 0;
    keyboard.Inspect([&](const vkbd::VirtualKeyboard& kb) { maskBefore = kb.burnMask(); });
    const update::BurnCounter counter =
        update::ReadBurnCounter(*bootData, dataInfo->featureReportLength);
    // The expected count of burns left comes from the emulator's burn mask, read before the erase.
    check(counter.infoValid && counter.timesLeft == update::DecodeTimesLeft(maskBefore),
          "ReadBurnCounter");

    const std::optional<update::BurnImage> image = update::BurnImage::FromBytes(GuestImageBytes());
    std::vector<float> sendProgress;
    std::vector<float> readProgress;
    update::BurnHooks hooks;
    hooks.sleep = sleep;
    hooks.progress = [&](update::ProgressKind kind, float percent) {
        (kind == update::PROGRESS_SEND ? sendProgress : readProgress).push_back(percent);
    };
    // Each step runs only if the one before held, so only the first failing step is named.
    const bool burned =
        check(update::EraseChip(*bootCmd), "EraseChip") &&
        check(update::SendImage(*bootData, *bootCmd, *image, hooks), "SendImage") &&
        check(update::VerifyImage(*bootData, *bootCmd, *image, hooks), "VerifyImage") &&
        check(update::WriteDeviceInfo(*bootCmd, kGuestSensorCode, kGuestSerial, hooks),
              "WriteDeviceInfo") &&
        check(update::Finish(*bootCmd), "Finish");
    if (burned) {
        // Four blocks, so each side's progress advances in quarters.
        const std::vector<float> quarters = {25.0f, 50.0f, 75.0f, 100.0f};
        check(sendProgress == quarters && readProgress == quarters, "burn progress");
        keyboard.Inspect([&](const vkbd::VirtualKeyboard& kb) {
            bool flashMatches = true;
            for (std::size_t block = 0; block < image->blockCount(); ++block) {
                const auto expected = image->Block(block);
                flashMatches = flashMatches &&
                               std::equal(expected.begin(), expected.end(),
                                          kb.flash().begin() + block * update::BURN_BLOCK_SIZE);
            }
            check(flashMatches, "the flash does not hold the image");
            const auto info = kb.flash().begin() + vkbd::kDeviceInfoAddress;
            // The factory bytes, the sensor code, then kGuestSerial 0x1235 in three big-endian
            // bytes: 00 12 35.
            const std::array<std::uint8_t, vkbd::kDeviceInfoSize> expectedInfo = {
                vkbd::kFactoryDeviceInfo[0],
                vkbd::kFactoryDeviceInfo[1],
                vkbd::kFactoryDeviceInfo[2],
                vkbd::kFactoryDeviceInfo[3],
                kGuestSensorCode,
                0x00,
                0x12,
                0x35};
            check(std::equal(expectedInfo.begin(), expectedInfo.end(), info),
                  "the device information block");
            check(kb.finished(), "the boot loader did not see Finish");
            // The erase shifts the mask left and sets its low bit: for example, 0x01 becomes 0x03.
            check(kb.burnMask() == static_cast<std::uint8_t>(maskBefore << 1 | 1),
                  "the burn counter did not count the erase");
        });
    }
    // The boot loader's handles are released before the re-plug.
    bootData.reset();
    bootCmd.reset();

    // Back in normal mode after a re-plug, with the settings written before the burn.
    keyboard.Replug();
    if (check(WaitUntil([&] { return link.FindDevicePath(kCommandSuffix); }, options),
              "the keyboard did not come back after the re-plug") &&
        check(link.OpenFeatureCollections(), "the command collection did not open again")) {
        // Byte 7 of the status reply must still hold the flags WriteAll sent, so the settings
        // outlived the burn.
        check(link.ReadStatus(*state) && state->lastStatusReply[7] == kChangedModeFlags,
              "the status after the re-plug");
    }
    link.CloseAll();
    // Collected last, so the log ends with the status read after the re-plug.
    collectLog();
    return result;
}

}  // namespace qv519::guest
