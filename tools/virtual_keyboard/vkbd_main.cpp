// qv519-vkbd: serves emulated keyboards on a Unix socket, and sends control commands to a
// running server. Only "ready" (once listening) and command results go to stdout.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/virtual_keyboard/server.h"
#include "tools/virtual_keyboard/wire_protocol.h"

namespace {

using qv519::vkbd::ParseNumber;

// Returned when the stop pipe cannot be made, Listen fails, the connection fails or the server
// answers with an error. Command-line mistakes return EXIT_USAGE instead, so a script can tell a
// bad invocation from a refused one.
constexpr int EXIT_FAILED = 1;  // the server refused, or there is none
constexpr int EXIT_USAGE = 2;

// Printed to stdout with exit 0 as soon as main meets --help or -h, before --socket or a command
// is required.
constexpr const char* kUsage =
    "Usage:\n"
    "  qv519-vkbd serve --socket PATH [--keyboards N] [--vid 0xVVVV] [--pid 0xPPPP]\n"
    "                   [--version MAJOR.MINOR] [--boot-delay MS]\n"
    "  qv519-vkbd --socket PATH COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands to a running server (keyboard ids start at 1):\n"
    "  list                            one line per keyboard: id, plugged, mode, vid:pid\n"
    "  enum                            one line per collection the plugged keyboards show\n"
    "  plug ID | unplug ID | replug ID\n"
    "  press ID ROW COL [ROW COL ...]  one input report with all these positions pressed\n"
    "  dump [ID]                       state and transfer log as JSON (all: an array)\n"
    "  fail ID N                       the Nth transfer from now fails\n"
    "  short ID N LEN                  the Nth transfer from now, a GET, answers LEN bytes\n"
    "  unplug-after ID N               unplug right after the Nth transfer from now\n"
    "  delay ID MS                     every transfer first waits MS (0-5000) milliseconds\n"
    "  version ID MAJOR MINOR          the firmware version the keyboard reports\n"
    "  corrupt ID N                    the next N boot-loader block reads answer wrong data\n"
    "  clear-faults ID                 forget the faults set so far\n"
    "  clear-log ID                    forget the transfers logged so far\n"
    "\n"
    "A keyboard that took the enter-boot command comes back as its boot loader after the\n"
    "boot delay (default 500 ms).\n";

// Returns EXIT_USAGE, so every caller can write "return UsageError(...)" and pass the code
// straight out of main.
int UsageError(const std::string& message) {
    std::cerr << "qv519-vkbd: " << message << "\n(see qv519-vkbd --help)\n";
    return EXIT_USAGE;
}

// Self-pipe: the signal handler writes to end 1, and Server::Run is given end 0. Both stay -1
// until Serve creates the pipe.
int g_stopPipe[2] = {-1, -1};

// Does nothing but one write() on the non-blocking pipe, a call that may be made from a signal
// handler.
void OnStopSignal(int) {
    char byte = 1;
    // Nothing useful can be done if the pipe is full: a stop is already pending.
    [[maybe_unused]] ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
}

int Serve(const std::string& socketPath,
          const std::vector<std::pair<std::string, std::string>>& options) {
    qv519::vkbd::ServerOptions serverOptions;
    serverOptions.socketPath = socketPath;
    // Options are applied in command-line order, so a repeated option overrides the earlier one.
    // Names other than the four handled here never reach this loop, because main only collects
    // those four plus --socket.
    for (const auto& [name, value] : options) {
        if (name == "--keyboards") {
            auto n = ParseNumber(value, 1, qv519::vkbd::kMaxKeyboards);
            if (!n) {
                return UsageError("--keyboards wants 1 to " +
                                  std::to_string(qv519::vkbd::kMaxKeyboards));
            }
            serverOptions.keyboards = static_cast<int>(*n);
        } else if (name == "--vid" || name == "--pid") {
            auto id = ParseNumber(value, 0, 0xFFFF);
            if (!id) {
                return UsageError(name + " wants a number from 0 to 0xFFFF, not \"" + value + "\"");
            }
            (name == "--vid" ? serverOptions.vendorId : serverOptions.productId) =
                static_cast<std::uint16_t>(*id);
        } else if (name == "--boot-delay") {
            auto ms = ParseNumber(value, 0, 60000);
            if (!ms) {
                return UsageError("--boot-delay wants 0 to 60000 milliseconds");
            }
            serverOptions.bootDelayMs = static_cast<int>(*ms);
        } else if (name == "--version") {
            auto parts = qv519::vkbd::SplitFields(value, '.');
            std::optional<long> major, minor;
            // Besides needing exactly two parts, this rejects empty parts such as "1..2", ".5" and
            // "5.". "2.10" gives major 2 and minor 10.
            if (parts.size() == 2 && value.find("..") == std::string::npos &&
                value.front() != '.' && value.back() != '.') {
                major = ParseNumber(parts[0], 0, 255);
                minor = ParseNumber(parts[1], 0, 255);
            }
            if (!major || !minor) {
                return UsageError("--version wants MAJOR.MINOR, each 0 to 255");
            }
            serverOptions.firmwareVersion = {static_cast<std::uint8_t>(*major),
                                             static_cast<std::uint8_t>(*minor)};
        }
    }

    // The pipe is made before the handlers are installed, so a handler never writes to -1.
    // O_NONBLOCK keeps the handler from blocking when the pipe is full.
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("qv519-vkbd: pipe");
        return EXIT_FAILED;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    qv519::vkbd::Server server(serverOptions);
    std::string error;
    if (!server.Listen(&error)) {
        std::cerr << "qv519-vkbd: " << error << "\n";
        return EXIT_FAILED;
    }
    // Written only after Listen succeeds and flushed at once, so a script waiting for "ready" sees
    // it even when stdout is a pipe, and can connect right away.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    server.Run(g_stopPipe[0]);
    return 0;
}

// minArgs and maxArgs count the arguments after the command name.
struct Command {
    std::string_view name;     // on the command line
    std::string_view request;  // on the wire
    std::size_t minArgs;
    std::size_t maxArgs;
};

// The largest press is the keyboard id plus one row and column pair for each of the 192 matrix
// positions: 1 + 2 * 192 = 385 arguments.
constexpr Command kCommands[] = {
    {"list", "LIST", 0, 0},          {"enum", "ENUM", 0, 0},
    {"plug", "PLUG", 1, 1},          {"unplug", "UNPLUG", 1, 1},
    {"replug", "REPLUG", 1, 1},      {"press", "PRESS", 3, 1 + 2 * 192},
    {"dump", "DUMP", 0, 1},          {"fail", "FAIL", 2, 2},
    {"short", "SHORT", 3, 3},        {"unplug-after", "UNPLUGAFTER", 2, 2},
    {"delay", "DELAY", 2, 2},        {"version", "VERSION", 3, 3},
    {"corrupt", "CORRUPT", 2, 2},    {"clear-faults", "CLEARFAULTS", 1, 1},
    {"clear-log", "CLEARLOG", 1, 1},
};

// Prints the payload the way a person or a script wants it.
void PrintResult(const Command& command, const std::string& payload) {
    if (command.request == "LIST") {
        // Each entry's comma-separated fields are printed on one line joined by spaces: "a,b,c"
        // becomes "a b c".
        for (std::string_view entry : qv519::vkbd::SplitFields(payload)) {
            auto fields = qv519::vkbd::SplitFields(entry, ',');
            for (std::size_t i = 0; i < fields.size(); ++i) {
                std::cout << (i == 0 ? "" : " ") << fields[i];
            }
            std::cout << "\n";
        }
    } else if (command.request == "ENUM") {
        for (std::string_view entry : qv519::vkbd::SplitFields(payload)) {
            auto info = qv519::vkbd::ParseInterfaceEntry(entry);
            // An entry that ParseInterfaceEntry rejects is printed unchanged, so nothing the
            // server sent is lost.
            if (!info) {
                std::cout << entry << "\n";
                continue;
            }
            char line[160];
            // The formatted text begins with a space, which separates it from the path printed
            // before it.
            std::snprintf(line, sizeof line,
                          " %04x:%04x interface=%d collection=%d usage=%04x:%04x input=%d "
                          "feature=%d",
                          info->vendorId, info->productId, info->interfaceNumber, info->collection,
                          info->usagePage, info->usage, info->inputReportLength,
                          info->featureReportLength);
            std::cout << info->path << line << "\n";
        }
    } else if (!payload.empty()) {
        std::cout << payload << "\n";
    }
}

int Control(const std::string& socketPath, const std::vector<std::string>& positional) {
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (candidate.name == positional[0]) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        return UsageError("unknown command \"" + positional[0] + "\"");
    }
    // main guarantees positional is non-empty, so this cannot underflow.
    const std::size_t argc = positional.size() - 1;
    if (argc < command->minArgs || argc > command->maxArgs ||
        (command->request == "PRESS" && argc % 2 != 1)) {
        return UsageError("wrong arguments for " + std::string(command->name));
    }
    std::string request(command->request);
    for (std::size_t i = 1; i < positional.size(); ++i) {
        // Every argument is a number; the server checks each against its range.
        if (!ParseNumber(positional[i], LONG_MIN, LONG_MAX)) {
            return UsageError("\"" + positional[i] + "\" is not a number");
        }
        request += " " + positional[i];
    }

    std::string error;
    auto socket = qv519::vkbd::LineSocket::Connect(socketPath, &error);
    if (!socket) {
        std::cerr << "qv519-vkbd: " << error << "\n";
        return EXIT_FAILED;
    }
    auto response = socket->Request(request, -1);
    // An empty result means the server closed the connection before it answered.
    if (!response) {
        std::cerr << "qv519-vkbd: the server on " << socketPath << " closed the connection\n";
        return EXIT_FAILED;
    }
    if (response->kind != qv519::vkbd::Response::OK) {
        std::cerr << "qv519-vkbd: " << response->payload << "\n";
        return EXIT_FAILED;
    }
    PrintResult(*command, response->payload);
    return 0;
}

}  // namespace

// Options may appear anywhere on the command line. --socket and the serve options each take the
// next argument as their value. A word starting with '-' that parses as a number, such as "-1", is
// kept as a positional argument, so it can reach the server.
int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> serveOptions;
    std::optional<std::string> socketPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        const bool serveOption = arg == "--keyboards" || arg == "--vid" || arg == "--pid" ||
                                 arg == "--version" || arg == "--boot-delay";
        if (arg == "--socket" || serveOption) {
            if (i + 1 >= argc) {
                return UsageError(arg + " needs a value");
            }
            std::string value = argv[++i];
            if (arg == "--socket") {
                socketPath = value;
            } else {
                serveOptions.emplace_back(arg, value);
            }
        } else if (arg.size() > 1 && arg[0] == '-' && !ParseNumber(arg, LONG_MIN, LONG_MAX)) {
            return UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) {
        return UsageError("no command given");
    }
    if (!socketPath) {
        return UsageError("--socket PATH is required");
    }
    if (positional[0] == "serve") {
        if (positional.size() != 1) {
            return UsageError("serve takes no arguments besides its options");
        }
        return Serve(*socketPath, serveOptions);
    }
    // Serve options are collected for every command but apply only to serve, so a control command
    // that carries one is rejected here.
    if (!serveOptions.empty()) {
        return UsageError(serveOptions.front().first + " belongs to serve");
    }
    return Control(*socketPath, positional);
}
