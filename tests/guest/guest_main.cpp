// qv519-guest-test: runs the guest sequence and prints the emulator's transfer log, one
// "QV519-GUEST-LOG <transfer>" line each, then the verdict.
//   --uhid [PATH]  the keyboard on uhid (default /dev/uhid), reached through the production
//                  hidapi backend and the kernel's hidraw: the test virtual machine's run
//   --emulator     the in-process emulator backend: the log the guest's must equal
// Exit status 0 when every check held, 1 when one failed, 2 when the run could not start.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "platform/hid/emulator_backend.h"
#include "platform/hid/hidapi_backend.h"
#include "tests/guest/guest_sequence.h"
#include "tools/virtual_keyboard/uhid_device.h"

namespace {

using qv519::guest::KeyboardSide;

class UhidSide : public KeyboardSide {
  public:
    explicit UhidSide(qv519::vkbd::UhidKeyboard& keyboard) : keyboard_(keyboard) {}
    bool Press(std::span<const std::pair<int, int>> positions) override {
        return keyboard_.Press(positions);
    }
    void Replug() override { keyboard_.Replug(); }
    void Inspect(const std::function<void(const qv519::vkbd::VirtualKeyboard&)>& look) override {
        keyboard_.WithKeyboard([&](qv519::vkbd::VirtualKeyboard& kb) { look(kb); });
    }

  private:
    qv519::vkbd::UhidKeyboard& keyboard_;
};

class EmulatorSide : public KeyboardSide {
  public:
    explicit EmulatorSide(qv519::EmulatorBackend& backend) : backend_(backend) {}
    bool Press(std::span<const std::pair<int, int>> positions) override {
        backend_.Press(1, positions);
        return backend_.Transfers(1).back().ok;
    }
    void Replug() override { backend_.Replug(1); }
    void Inspect(const std::function<void(const qv519::vkbd::VirtualKeyboard&)>& look) override {
        backend_.WithKeyboard(1, [&](qv519::vkbd::VirtualKeyboard& kb) { look(kb); });
    }

  private:
    qv519::EmulatorBackend& backend_;
};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int Report(const qv519::guest::SequenceResult& result, const std::string& extraFailure) {
    for (const auto& record : result.transfers) {
        std::cout << "QV519-GUEST-LOG " << qv519::guest::FormatTransfer(record) << "\n";
    }
    for (const std::string& failure : result.failures) {
        std::cout << "QV519-GUEST-FAIL " << failure << "\n";
    }
    if (!extraFailure.empty()) {
        std::cout << "QV519-GUEST-FAIL " << extraFailure << "\n";
    }
    const bool passed = result.passed() && extraFailure.empty();
    std::cout << "QV519-GUEST-RESULT " << (passed ? "PASS" : "FAIL") << " ("
              << result.transfers.size() << " transfers)" << std::endl;
    return passed ? 0 : 1;
}

int Usage() {
    std::cerr << "usage: qv519-guest-test --uhid [PATH] | --emulator\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--emulator" && argc == 2) {
        qv519::EmulatorBackend backend;
        backend.AddKeyboard();
        EmulatorSide side(backend);
        qv519::guest::SequenceOptions options;  // no pauses: nothing here needs time
        return Report(qv519::guest::RunGuestSequence(backend, side, options), "");
    }
    if (mode == "--uhid" && argc <= 3) {
        qv519::vkbd::UhidKeyboard::Options uhidOptions;
        if (argc == 3) {
            uhidOptions.uhidPath = argv[2];
        }
        qv519::vkbd::UhidKeyboard keyboard(uhidOptions);
        std::string error;
        if (!keyboard.Start(error)) {
            std::cout << "QV519-GUEST-RESULT FAIL (the keyboard on uhid did not start: " << error
                      << ")" << std::endl;
            return 2;
        }
        std::unique_ptr<qv519::HidBackend> backend = qv519::CreateHidapiBackend("/sys");
        UhidSide side(keyboard);
        qv519::guest::SequenceOptions options;
        options.sleep = Sleep;
        options.pollPause = Sleep;
        const qv519::guest::SequenceResult result =
            qv519::guest::RunGuestSequence(*backend, side, options);
        // What the kernel path showed the programs, for whoever reads the console.
        for (const qv519::HidInterfaceInfo& info : backend->enumerate()) {
            std::cout << "QV519-GUEST-INFO " << info.path << " " << std::hex << info.vendorId << ":"
                      << info.productId << std::dec << " usage page " << std::hex << info.usagePage
                      << std::dec << " input " << info.inputReportLength << " feature "
                      << info.featureReportLength << "\n";
        }
        const std::string served = keyboard.error();
        keyboard.Stop();
        return Report(result, served.empty() ? "" : "the uhid front end failed: " + served);
    }
    return Usage();
}
