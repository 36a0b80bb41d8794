// qv519-vkbd-uhid: the virtual keyboard as real kernel HID devices through /dev/uhid (root, or
// write access to /dev/uhid), so that hidraw, hidapi and the real programs see it as they
// would see the keyboard. Commands on standard input, one a line; each answers one line:
//   press R,C [R,C ...]   input report 7 with these matrix positions pressed
//   replug                unplug, then plug in normal mode
//   dump                  the state and transfer log as JSON
//   quit                  (or end of input) remove the devices and end
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/virtual_keyboard/uhid_device.h"

namespace {

// Accepts decimal, or hexadecimal after a 0x or 0X prefix, and only when the whole text parses:
// "12a" and an empty string fail, and a bare "0x" is read as decimal and fails. A leading minus
// passes in decimal, so callers check ranges themselves.
bool ParseNumber(const std::string& text, int& value) {
    const bool hex = text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0);
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    return first != last && error == std::errc() && end == last;
}

// Splits at the first comma and parses each side whole, so "3,4,5" fails because "4,5" is not one
// number. A word without a comma fails at once. The row and column are not range-checked here.
bool ParsePosition(const std::string& word, std::pair<int, int>& position) {
    const std::size_t comma = word.find(',');
    return comma != std::string::npos && ParseNumber(word.substr(0, comma), position.first) &&
           ParseNumber(word.substr(comma + 1), position.second);
}

// Exit status 2 marks a bad command line, apart from 1 for a keyboard that cannot start.
int Usage() {
    std::cerr << "usage: qv519-vkbd-uhid [--uhid PATH] [--vid V --pid P] [--boot-delay-ms N]\n"
                 "commands on standard input: press R,C [R,C ...] | replug | dump | quit\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qv519::vkbd::UhidKeyboard::Options options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Each option consumes the following argument through ++i. An unknown option, a missing value
    // or a value out of range ends the program through Usage, before any device exists.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        int value = 0;
        if (args[i] == "--uhid" && hasValue) {
            options.uhidPath = args[++i];
        } else if (args[i] == "--vid" && hasValue && ParseNumber(args[++i], value) && value >= 0 &&
                   value <= 0xFFFF) {
            options.vendorId = static_cast<std::uint16_t>(value);
        } else if (args[i] == "--pid" && hasValue && ParseNumber(args[++i], value) && value >= 0 &&
                   value <= 0xFFFF) {
            options.productId = static_cast<std::uint16_t>(value);
        } else if (args[i] == "--boot-delay-ms" && hasValue && ParseNumber(args[++i], value) &&
                   value >= 0) {
            // Zero is allowed here, and negative values are refused.
            options.bootDelayMs = value;
        } else {
            return Usage();
        }
    }

    qv519::vkbd::UhidKeyboard keyboard(options);
    std::string error;
    // Nothing is served and no command is read when the devices cannot be created.
    if (!keyboard.Start(error)) {
        std::cerr << "qv519-vkbd-uhid: " << error << "\n";
        return 1;
    }
    // "ready" is flushed before the first command is read, so a driving process can wait for it.
    // Every answer below is flushed by endl in the same way.
    std::cout << "ready" << std::endl;

    std::string line;
    bool reported = false;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        // Blank lines get no answer at all, unlike unknown commands, which get an error line.
        if (command.empty()) {
            continue;
        }
        if (command == "quit") {
            break;
        }
        if (command == "press") {
            std::vector<std::pair<int, int>> positions;
            std::string word;
            bool valid = true;
            // Every word is parsed even after a bad one, and one bad word refuses the whole line,
            // so no partial press is sent.
            while (words >> word) {
                std::pair<int, int> position;
                valid = valid && ParsePosition(word, position);
                positions.push_back(position);
            }
            if (!valid || positions.empty()) {
                std::cout << "error: press wants R,C pairs" << std::endl;
            } else if (keyboard.Press(positions)) {
                std::cout << "ok" << std::endl;
            } else {
                std::cout << "error: the keyboard cannot send key events now" << std::endl;
            }
        } else if (command == "replug") {
            keyboard.Replug();
            std::cout << "ok" << std::endl;
        } else if (command == "dump") {
            std::cout << keyboard.WithKeyboard([](qv519::vkbd::VirtualKeyboard& kb) {
                return kb.DumpJson();
            }) << std::endl;
        } else {
            std::cout << "error: unknown command " << command << std::endl;
        }
        // Checked after each command, so the serving thread's first error reaches standard error
        // once, and at the earliest after the next command.
        if (const std::string served = keyboard.error(); !served.empty() && !reported) {
            std::cerr << "qv519-vkbd-uhid: " << served << "\n";
            reported = true;
        }
    }
    // Reached on quit and on end of input alike.
    keyboard.Stop();
    return 0;
}
