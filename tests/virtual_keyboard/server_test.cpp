// The real qv519-vkbd binary on a temporary socket, driven through the virtual HID backend, the
// control commands and the raw protocol.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hid/virtual_backend.h"
#include "tools/virtual_keyboard/virtual_keyboard.h"
#include "tools/virtual_keyboard/wire_protocol.h"

// The environment pointer POSIX provides to the process; passing it to posix_spawn lets each child
// inherit the test's environment.
extern char** environ;

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Long enough never to expire in a passing test: a reader that returns 0 instead of -1 or a
// report has waited it out, which is the failure being checked.
constexpr int kLongWaitMs = 20000;

// Slurps the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// child that never wrote its output file shows up as empty output.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the null-terminated argument vector posix_spawn expects. The pointers point into the
// strings of `args`, so `args` must stay alive and unchanged until the spawn call has returned.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// A fresh directory per test from the mkdtemp pattern, removed recursively on destruction with
// everything the test made in it; operator/ joins a file name onto it.
class TempDir {
  public:
    TempDir() {
        // Must be a writable array, because mkdtemp rewrites the six X's in place; path_ copies
        // the result before the array goes out of scope.
        char pattern[] = "/tmp/vkbd-test-XXXXXX";
        char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "/tmp";
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct CliResult {
    // Stays -1 when the spawn itself failed, which no exit status or signal can produce.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs qv519-vkbd to completion with stdout and stderr captured.
CliResult RunVkbd(const TempDir& dir, std::vector<std::string> args) {
    // The binary path becomes argv[0], and posix_spawn also uses it as the program to run.
    args.insert(args.begin(), QV519_VKBD);
    const std::string outPath = dir / "cli.out";
    const std::string errPath = dir / "cli.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's fds 1 and 2 go to files in the temporary directory. O_TRUNC means each run
    // overwrites the previous run's output, so the read-back sees only this run.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    CliResult result;
    // posix_spawn returns 0 on success. On failure nothing is waited for, exitCode stays -1, and
    // out and err are read from whatever the files hold.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Folds a signal death into the shell convention: exit(2) gives 2, while a child killed by
        // SIGKILL (9) gives 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// A `qv519-vkbd serve` child, running from Start() until Stop() or destruction.
class ServerProcess {
  public:
    // Kills and reaps a server that is still running, so no child outlives its test and keeps the
    // socket busy.
    ~ServerProcess() {
        if (pid_ > 0) {
            Stop(SIGKILL);
        }
    }

    // True once the server printed "ready"; false when it exited instead (see `errors`).
    bool Start(const TempDir& dir, const std::string& socketPath,
               std::vector<std::string> options = {}) {
        // Extra options follow the socket, so a caller can replace the keyboard count, ids,
        // version or boot delay.
        std::vector<std::string> args = {QV519_VKBD, "serve", "--socket", socketPath};
        args.insert(args.end(), options.begin(), options.end());
        // Each start gets its own stderr file, numbered by this object's start count (serve1.err,
        // serve2.err, ...), so errors() reads the latest attempt.
        errPath_ = dir / ("serve" + std::to_string(++starts_) + ".err");
        int out[2];
        // Both pipe ends are close-on-exec. The dup2 copy on fd 1 clears that flag, so the child
        // keeps only its stdout, and neither original descriptor leaks into it.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv = Argv(args);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            pid_ = -1;
            return false;
        }
        // Everything it prints before exiting or getting ready; a guard, not a timing check.
        std::string printed;
        char chunk[256];
        pollfd pfd{out[0], POLLIN, 0};
        // Reads until a newline arrives, poll times out, or the pipe ends; poll also reports
        // readiness on hang-up, which the read then turns into 0.
        while (printed.find('\n') == std::string::npos && ::poll(&pfd, 1, kLongWaitMs) > 0) {
            ssize_t n = ::read(out[0], chunk, sizeof chunk);
            // Zero means the child closed stdout, usually by exiting before it printed a whole
            // line.
            if (n <= 0) {
                break;
            }
            printed.append(chunk, static_cast<std::size_t>(n));
        }
        // Kept open in both outcomes so that Stop can drain and close it.
        stdoutFd_ = out[0];
        // Only an exact "ready\n" counts. A different line, extra text read along with it,
        // end-of-file or a timeout all lead to the kill below.
        if (printed == "ready\n") {
            return true;
        }
        // If the child has already exited, the kill has no effect on the unreaped process and
        // waitpid returns its real status; that is how the refusal tests see exit code 1 rather
        // than 137.
        exitCode_ = Stop(SIGKILL);
        return false;
    }

    // The exit status (128 + signal when killed).
    int Stop(int signal = SIGTERM) {
        // Covers a server that was never started, has already been stopped, or failed to spawn.
        if (pid_ <= 0) {
            return exitCode_;
        }
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        char chunk[256];
        ssize_t n;
        // The child is already reaped, so the pipe reaches end-of-file and the loop ends with
        // everything printed after the ready line.
        while ((n = ::read(stdoutFd_, chunk, sizeof chunk)) > 0) {
            laterStdout_.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(stdoutFd_);
        stdoutFd_ = -1;
        // For example, a clean SIGTERM shutdown gives 0, and SIGKILL gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }

    // Whatever the server printed to stdout after "ready" until it stopped (it should print
    // nothing more).
    const std::string& laterStdout() const { return laterStdout_; }

    int exitCode() const { return exitCode_; }
    std::string errors() const { return ReadFile(errPath_); }

  private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    int exitCode_ = -1;
    int starts_ = 0;
    std::string errPath_;
    std::string laterStdout_;
};

// Member order matters. dir_ precedes socket_, whose initializer uses it. Destruction runs in
// reverse: the backend goes first, then the server is killed, then the directory is removed.
class VkbdServerTest : public ::testing::Test {
  protected:
    // Passing options replaces the default two-keyboard setup rather than adding to it; a single
    // ASSERT failure aborts only this helper, and the test then sees a null backend.
    void StartServer(std::vector<std::string> options = {"--keyboards", "2"}) {
        ASSERT_TRUE(server_.Start(dir_, socket_, std::move(options))) << server_.errors();
        // The backend is made only after the ready line, so its first connection finds a listening
        // socket.
        backend_ = CreateVirtualBackend(socket_);
    }

    CliResult Vkbd(std::vector<std::string> command) {
        // Every control command is aimed at this test's server; the socket option comes before the
        // command word.
        command.insert(command.begin(), {"--socket", socket_});
        return RunVkbd(dir_, std::move(command));
    }

    void ExpectVkbdOk(std::vector<std::string> command) {
        CliResult result = Vkbd(command);
        // The command word labels the failure together with the child's stderr.
        EXPECT_EQ(result.exitCode, 0) << command[0] << ": " << result.err;
    }

    // Only the path is filled in, so opening depends on the path alone; a refusal comes back as
    // null.
    std::unique_ptr<HidDevice> Open(const std::string& path) {
        HidInterfaceInfo info;
        info.path = path;
        return backend_->open(info);
    }

    TempDir dir_;
    std::string socket_ = dir_ / "vkbd.sock";
    ServerProcess server_;
    std::unique_ptr<HidBackend> backend_;
};

// An 8-byte buffer with leading byte 3, the length of the status collection checked in the
// enumeration test.
Bytes StatusRequest() {
    return Bytes{3, 0, 0, 0, 0, 0, 0, 0};
}

// Fills bytes 1 to the end with i*7+3, wrapped to 8 bits. For example, byte 1 is 10, byte 2 is 17
// and byte 37 is 262-256=6, so any shift or truncation in a round trip changes the comparison.
Bytes KeyTablePattern() {
    Bytes report(vkbd::kKeyTableReportSize);
    report[0] = 6;
    for (std::size_t i = 1; i < report.size(); ++i) {
        report[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return report;
}

// A zeroed input report with leading byte 7 and the given offsets set. Going by the press
// expectations below, column c sets byte c+1 and row r sets bit 1<<r: "press 1 5 20" sets byte 21
// to 0x20.
Bytes InputReport(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes report(vkbd::kInputReportSize, 0);
    report[0] = 7;
    for (const auto& [at, value] : bytes) {
        report[at] = value;
    }
    return report;
}

// --- The wire format ---------------------------------------------------------------------

TEST(WireProtocolTest, HexRoundTripsAndRejectsMalformedText) {
    // Output is lowercase, either case is accepted, and empty text gives an empty vector. Odd
    // lengths ("0", "abc"), non-hex digits and embedded spaces are rejected.
    const Bytes bytes = {0x00, 0x07, 0xA5, 0xFF};
    EXPECT_EQ(vkbd::ToHex(bytes), "0007a5ff");
    EXPECT_EQ(vkbd::FromHex("0007A5ff"), bytes);
    EXPECT_EQ(vkbd::FromHex(""), Bytes{});
    for (const char* bad : {"0", "0g", "12 4", "x1", "abc"}) {
        EXPECT_FALSE(vkbd::FromHex(bad).has_value()) << bad;
    }
}

TEST(WireProtocolTest, InterfaceEntryHasAFixedTextForm) {
    HidInterfaceInfo info;
    // The expected entry is the path followed by comma fields: vendor and product as four
    // lowercase hex digits, interface and collection in decimal, usage page and usage as four hex
    // digits, then both lengths in decimal.
    info.path = "vkbd:12#MI_01&COL06";
    info.vendorId = 0x1B80;
    info.productId = 0xB51D;
    info.interfaceNumber = 1;
    info.collection = 6;
    info.usagePage = 0xFF00;
    info.usage = 3;
    info.inputReportLength = 0;
    info.featureReportLength = 1025;
    const std::string entry = vkbd::FormatInterfaceEntry(info);
    EXPECT_EQ(entry, "vkbd:12#MI_01&COL06,1b80,b51d,1,6,ff00,0003,0,1025");

    auto parsed = vkbd::ParseInterfaceEntry(entry);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->path, info.path);
    EXPECT_EQ(parsed->vendorId, info.vendorId);
    EXPECT_EQ(parsed->productId, info.productId);
    EXPECT_EQ(parsed->interfaceNumber, 1);
    EXPECT_EQ(parsed->collection, 6);
    EXPECT_EQ(parsed->usagePage, 0xFF00);
    EXPECT_EQ(parsed->usage, 3);
    EXPECT_EQ(parsed->inputReportLength, 0);
    EXPECT_EQ(parsed->featureReportLength, 1025);

    // Rejected, in order: a missing last field, a three-digit vendor id, a non-numeric interface
    // number, and a feature length out of range.
    for (const char* bad : {"vkbd:1#MI_01&COL06,1b80,b51d,1,6,ff00,0003,0",
                            "vkbd:1#MI_01&COL06,1b8,b51d,1,6,ff00,0003,0,1025",
                            "vkbd:1#MI_01&COL06,1b80,b51d,x,6,ff00,0003,0,1025",
                            "vkbd:1#MI_01&COL06,1b80,b51d,1,6,ff00,0003,0,99999"}) {
        EXPECT_FALSE(vkbd::ParseInterfaceEntry(bad).has_value()) << bad;
    }
}

TEST(WireProtocolTest, ResponsesAndEventsParse) {
    struct Case {
        const char* line;
        bool valid;
        vkbd::Response::Kind kind;
        const char* payload;
    };
    // A valid line is a known kind word, optionally followed by one space and a payload. "OKAY" is
    // not read as OK, and an empty line is invalid; the kind column of the invalid rows is never
    // checked.
    const Case cases[] = {
        {"OK", true, vkbd::Response::OK, ""},
        {"OK 0102", true, vkbd::Response::OK, "0102"},
        {"TIMEOUT", true, vkbd::Response::TIMEOUT, ""},
        {"ERR device is gone", true, vkbd::Response::ERR, "device is gone"},
        {"OKAY", false, vkbd::Response::ERR, ""},
        {"", false, vkbd::Response::ERR, ""},
    };
    for (const Case& c : cases) {
        auto response = vkbd::ParseResponse(c.line);
        ASSERT_EQ(response.has_value(), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(response->kind, c.kind) << c.line;
            EXPECT_EQ(response->payload, c.payload) << c.line;
        }
    }

    // Events are the word and a decimal keyboard id. An id of 0, a missing or non-numeric id, an
    // unknown word and an extra field are all rejected.
    EXPECT_EQ(vkbd::FormatEvent(vkbd::WireEvent::ARRIVAL, 3), "ARRIVAL 3");
    EXPECT_EQ(vkbd::FormatEvent(vkbd::WireEvent::REMOVAL, 12), "REMOVAL 12");
    auto removal = vkbd::ParseEvent("REMOVAL 12");
    ASSERT_TRUE(removal.has_value());
    EXPECT_EQ(removal->event, vkbd::WireEvent::REMOVAL);
    EXPECT_EQ(removal->keyboardId, 12);
    for (const char* bad : {"ARRIVAL", "ARRIVAL 0", "ARRIVAL x", "LEFT 1", "REMOVAL 1 2"}) {
        EXPECT_FALSE(vkbd::ParseEvent(bad).has_value()) << bad;
    }
}

TEST(WireProtocolTest, NumbersAreWholeAndInRange) {
    struct Case {
        const char* text;
        long min, max;
        std::optional<long> want;
    };
    // Decimal or 0x-prefixed hex with an optional minus sign, and the whole text must be the
    // number within [min, max]. A plus sign, leading space, bare "0x", a double minus or an
    // overflowing value each gives no value.
    const Case cases[] = {
        {"12", 0, 100, 12},
        {"0x1B80", 0, 0xFFFF, 0x1B80},
        {"-1", -1, 10, -1},
        {"101", 0, 100, {}},
        {"1x", 0, 100, {}},
        {"", 0, 100, {}},
        {"+5", 0, 100, {}},
        {"--5", -10, 100, {}},
        {"0x", 0, 100, {}},
        {" 5", 0, 100, {}},
        {"99999999999999999999", 0, 100, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vkbd::ParseNumber(c.text, c.min, c.max), c.want) << c.text;
    }
}

// --- Enumeration and feature reports ----------------------------------------------------

TEST_F(VkbdServerTest, EnumerateShowsEveryCollectionOfEveryKeyboard) {
    StartServer({"--keyboards", "2"});
    const std::vector<HidInterfaceInfo> infos = backend_->enumerate();
    // The normal-mode table has 8 collections, and enumerate lists keyboard 1's eight and then
    // keyboard 2's in table order. Index 11, for example, is keyboard 2 with table entry 3.
    const auto table = vkbd::CollectionTable(vkbd::Mode::NORMAL);
    ASSERT_EQ(table.size(), 8u);
    ASSERT_EQ(infos.size(), 2 * table.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const vkbd::CollectionInfo& want = table[i % table.size()];
        const HidInterfaceInfo& got = infos[i];
        const int id = static_cast<int>(i / table.size()) + 1;
        // Ids are zero-padded to two digits: keyboard 1, interface 1, collection 3 gives
        // "vkbd:1#MI_01&COL03".
        char path[64];
        std::snprintf(path, sizeof path, "vkbd:%d#MI_%02d&COL%02d", id, want.interfaceNumber,
                      want.collection);
        EXPECT_EQ(got.path, path);
        // Without --vid and --pid the keyboards report 1c4f:5cc4, as the list output also shows.
        EXPECT_EQ(got.vendorId, 0x1C4F) << path;
        EXPECT_EQ(got.productId, 0x5CC4) << path;
        EXPECT_EQ(got.interfaceNumber, want.interfaceNumber) << path;
        EXPECT_EQ(got.collection, want.collection) << path;
        EXPECT_EQ(got.usagePage, want.usagePage) << path;
        EXPECT_EQ(got.usage, want.usage) << path;
        EXPECT_EQ(got.inputReportLength, want.inputReportLength) << path;
        EXPECT_EQ(got.featureReportLength, want.featureReportLength) << path;
    }
    // The collections the programs use, as the real keyboard has them.
    EXPECT_EQ(infos[3].featureReportLength, 8);
    EXPECT_EQ(infos[4].featureReportLength, 513);
    EXPECT_EQ(infos[6].featureReportLength, 1025);
    EXPECT_EQ(infos[7].inputReportLength, 29);
    EXPECT_EQ(infos[7].usagePage, 0xFF00);
}

TEST_F(VkbdServerTest, ServeOptionsSetIdsAndFirmwareVersion) {
    // This option list drops --keyboards, so only one keyboard exists and enumeration gives 8
    // entries.
    StartServer({"--vid", "0x1B80", "--pid", "0xB51D", "--version", "3.17"});
    const std::vector<HidInterfaceInfo> infos = backend_->enumerate();
    ASSERT_EQ(infos.size(), 8u);
    EXPECT_EQ(infos[3].vendorId, 0x1B80);
    EXPECT_EQ(infos[3].productId, 0xB51D);

    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(command, nullptr);
    Bytes status = StatusRequest();
    // getFeature returns the count of bytes filled, the full 8 here; "3.17" appears as bytes 4 and
    // 5.
    ASSERT_EQ(command->getFeature(status), 8);
    EXPECT_EQ(status[4], 3);
    EXPECT_EQ(status[5], 17);

    // version ID MAJOR MINOR changes the status bytes of a running keyboard, and an already open
    // handle sees the new values.
    ExpectVkbdOk({"version", "1", "2", "7"});
    status = StatusRequest();
    ASSERT_EQ(command->getFeature(status), 8);
    EXPECT_EQ(status[4], 2);
    EXPECT_EQ(status[5], 7);

    CliResult list = Vkbd({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // Each list line gives the id, plugged or unplugged, the mode, and vendor:product in lowercase
    // hex.
    EXPECT_EQ(list.out, "1 plugged normal 1b80:b51d\n");
    // SIGTERM must end the server with status 0 and nothing printed after the ready line.
    EXPECT_EQ(server_.Stop(), 0);
    EXPECT_EQ(server_.laterStdout(), "");
}

TEST_F(VkbdServerTest, FeatureRoundTripIsByteExactAndShowsInDump) {
    StartServer();
    auto keyTable = Open("vkbd:1#MI_01&COL06");
    ASSERT_NE(keyTable, nullptr);
    const Bytes written = KeyTablePattern();
    ASSERT_TRUE(keyTable->setFeature(written));

    // The read buffer needs the leading byte 6 and the full collection length; getFeature then
    // fills all 1025 bytes.
    Bytes read(vkbd::kKeyTableReportSize, 0);
    read[0] = 6;
    ASSERT_EQ(keyTable->getFeature(read), 1025);
    EXPECT_EQ(read, written);

    // dump ID prints one JSON object on a single line, and the key table appears as the hex of the
    // last bytes written.
    CliResult dump = Vkbd({"dump", "1"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_NE(dump.out.find("\"keyTable\":\"" + vkbd::ToHex(written) + "\""), std::string::npos);
    EXPECT_EQ(dump.out.back(), '\n');
    EXPECT_EQ(dump.out.find('\n'), dump.out.size() - 1);

    // Keyboard 2 kept its own table, and the whole dump is an array of both.
    CliResult all = Vkbd({"dump"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out.front(), '[');
    EXPECT_EQ(all.out.substr(all.out.size() - 2), "]\n");
    const std::string hex = "\"keyTable\":\"" + vkbd::ToHex(written) + "\"";
    const std::size_t first = all.out.find(hex);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(all.out.find(hex, first + 1), std::string::npos);
    EXPECT_NE(all.out.find("\"id\":2"), std::string::npos);

    // clear-log empties the transfer list but leaves the stored key table as it was.
    ExpectVkbdOk({"clear-log", "1"});
    dump = Vkbd({"dump", "1"});
    EXPECT_NE(dump.out.find("\"transfers\":[]"), std::string::npos) << dump.out.substr(0, 80);
    EXPECT_NE(dump.out.find("\"keyTable\":\"" + vkbd::ToHex(written) + "\""), std::string::npos);
}

TEST_F(VkbdServerTest, OpenAcceptsAnyCaseAndRefusesUnknownPaths) {
    StartServer();
    // Path matching ignores case. An unknown keyboard, unknown collection, missing collection
    // part, empty path, trailing text and non-vkbd path are all refused.
    EXPECT_NE(Open("VKBD:1#MI_01&COL03"), nullptr);
    EXPECT_NE(Open("vkbd:2#mi_01&col04"), nullptr);
    for (const char* bad : {"vkbd:3#MI_01&COL03", "vkbd:1#MI_01&COL09", "vkbd:1", "",
                            "vkbd:1#MI_01&COL03 extra", "/dev/hidraw0"}) {
        EXPECT_EQ(Open(bad), nullptr) << bad;
    }
}

TEST_F(VkbdServerTest, FailedGetLeavesTheBufferUntouched) {
    StartServer();
    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(command, nullptr);
    const Bytes before = {3, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11};

    // Arms a failure on keyboard 1; the failing getFeature must leave the caller's buffer byte for
    // byte as it was.
    ExpectVkbdOk({"fail", "1", "1"});
    Bytes buffer = before;
    EXPECT_EQ(command->getFeature(buffer), -1);
    EXPECT_EQ(buffer, before);

    // A length the collection does not carry is refused the same way.
    Bytes wrongLength(before.begin(), before.begin() + 7);
    EXPECT_EQ(command->getFeature(wrongLength), -1);
    EXPECT_EQ(wrongLength, Bytes(before.begin(), before.begin() + 7));

    // The fault was one transfer only.
    buffer = before;
    EXPECT_EQ(command->getFeature(buffer), 8);
    EXPECT_EQ(buffer[0], 3);
    // An empty buffer has no leading byte, and setFeature refuses it.
    EXPECT_FALSE(command->setFeature(Bytes{}));
}

TEST_F(VkbdServerTest, ShortAnswerFillsOnlyTheFrontOfTheBuffer) {
    StartServer();
    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(command, nullptr);
    // Makes one transfer on keyboard 1 answer with just 3 bytes. The second, full read shows what
    // those first 3 bytes should be, while the tail keeps its 0xAA filler.
    ExpectVkbdOk({"short", "1", "1", "3"});
    Bytes buffer = {3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    ASSERT_EQ(command->getFeature(buffer), 3);
    Bytes full = StatusRequest();
    ASSERT_EQ(command->getFeature(full), 8);
    EXPECT_EQ(buffer, (Bytes{full[0], full[1], full[2], 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
}

// --- Input reports ----------------------------------------------------------------------

TEST_F(VkbdServerTest, PressDeliversOneReportToEveryKeyEventReaderOfThatKeyboard) {
    StartServer();
    // Two handles on the same collection must each get the report; keyboard 2's reader and
    // keyboard 1's status handle must get nothing.
    auto reader = Open("vkbd:1#MI_01&COL07");
    auto secondReader = Open("vkbd:1#MI_01&COL07");
    auto otherKeyboard = Open("vkbd:2#MI_01&COL07");
    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_TRUE(reader && secondReader && otherKeyboard && command);

    // Keys are given as row/column pairs: (0,0) sets byte 1 to 0x01, (1,2) sets byte 3 to 0x02,
    // and (5,20) sets byte 21 to 0x20; press also prints the report it sent as hex.
    CliResult press = Vkbd({"press", "1", "0", "0", "1", "2", "5", "20"});
    ASSERT_EQ(press.exitCode, 0) << press.err;
    const Bytes want = InputReport({{1, 0x01}, {3, 0x02}, {21, 0x20}});
    EXPECT_EQ(press.out, vkbd::ToHex(want) + "\n");

    Bytes report(vkbd::kInputReportSize, 0);
    ASSERT_EQ(reader->readInput(report, kLongWaitMs), 29);
    EXPECT_EQ(report, want);
    Bytes second(vkbd::kInputReportSize, 0);
    ASSERT_EQ(secondReader->readInput(second, kLongWaitMs), 29);
    EXPECT_EQ(second, want);

    // Delivered once, and only to the key-event collection of keyboard 1.
    EXPECT_EQ(reader->readInput(report, 0), 0);
    EXPECT_EQ(otherKeyboard->readInput(report, 0), 0);
    EXPECT_EQ(command->readInput(report, 0), 0);
}

TEST_F(VkbdServerTest, PendingReadIsAnsweredByAPress) {
    StartServer();
    auto reader = Open("vkbd:1#MI_01&COL07");
    ASSERT_NE(reader, nullptr);
    // The read runs on its own thread so press can happen while it waits. Reports queue for open
    // readers, as the previous test shows, so the result does not depend on which thread runs
    // first.
    auto read = std::async(std::launch::async, [&] {
        Bytes report(vkbd::kInputReportSize, 0);
        int n = reader->readInput(report, kLongWaitMs);
        return std::make_pair(n, report);
    });
    // Row 3, column 4 gives bit 0x08 in byte 5.
    ExpectVkbdOk({"press", "1", "3", "4"});
    auto [n, report] = read.get();
    EXPECT_EQ(n, 29);
    EXPECT_EQ(report, InputReport({{5, 0x08}}));
}

TEST_F(VkbdServerTest, ReadIntoAShortBufferKeepsWhatFits) {
    StartServer();
    auto reader = Open("vkbd:1#MI_01&COL07");
    ASSERT_NE(reader, nullptr);
    // Row 0, column 1 sets byte 2; the 4-byte buffer receives the first 4 bytes of the report, and
    // the call returns 4.
    ExpectVkbdOk({"press", "1", "0", "1"});
    Bytes report(4, 0xEE);
    EXPECT_EQ(reader->readInput(report, kLongWaitMs), 4);
    EXPECT_EQ(report, (Bytes{7, 0, 1, 0}));
}

TEST_F(VkbdServerTest, ReadTimesOutWithZero) {
    StartServer();
    auto reader = Open("vkbd:1#MI_01&COL07");
    ASSERT_NE(reader, nullptr);
    Bytes report(vkbd::kInputReportSize, 0xEE);
    // A 20 ms wait with nothing pressed returns 0 and leaves the buffer untouched.
    EXPECT_EQ(reader->readInput(report, 20), 0);
    EXPECT_EQ(report, Bytes(vkbd::kInputReportSize, 0xEE));
}

// --- Plugging ---------------------------------------------------------------------------

TEST_F(VkbdServerTest, UnplugKillsOpenDevicesUntilReopenedAfterReplug) {
    StartServer();
    auto command = Open("vkbd:1#MI_01&COL03");
    auto reader = Open("vkbd:1#MI_01&COL07");
    auto otherKeyboard = Open("vkbd:2#MI_01&COL03");
    ASSERT_TRUE(command && reader && otherKeyboard);
    // The read must end with -1 on unplug instead of waiting out kLongWaitMs and returning 0.
    auto read = std::async(std::launch::async, [&] {
        Bytes report(vkbd::kInputReportSize, 0);
        return reader->readInput(report, kLongWaitMs);
    });

    ExpectVkbdOk({"unplug", "1"});
    EXPECT_EQ(read.get(), -1);
    Bytes status = StatusRequest();
    EXPECT_FALSE(command->setFeature(status));
    EXPECT_EQ(command->getFeature(status), -1);
    // Keyboard 1 cannot be opened while unplugged, but keyboard 2 keeps working through its own
    // handle.
    EXPECT_EQ(Open("vkbd:1#MI_01&COL03"), nullptr);
    EXPECT_EQ(backend_->enumerate().size(), 8u);  // keyboard 2 only
    EXPECT_EQ(otherKeyboard->getFeature(status), 8);

    CliResult list = Vkbd({"list"});
    EXPECT_EQ(list.out, "1 unplugged normal 1c4f:5cc4\n2 plugged normal 1c4f:5cc4\n");
    // Pressing keys on an unplugged keyboard makes the command exit non-zero.
    EXPECT_NE(Vkbd({"press", "1", "0", "0"}).exitCode, 0);

    ExpectVkbdOk({"replug", "1"});
    EXPECT_EQ(command->getFeature(status), -1);  // handles of the old plug stay dead
    Bytes report(vkbd::kInputReportSize, 0);
    // Returns -1 at once, not a timeout, because this handle belongs to the earlier plug.
    EXPECT_EQ(reader->readInput(report, kLongWaitMs), -1);

    auto reopened = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(reopened, nullptr);
    status = StatusRequest();
    EXPECT_EQ(reopened->getFeature(status), 8);
    // 16 is two keyboards times 8 collections.
    EXPECT_EQ(backend_->enumerate().size(), 16u);
}

TEST_F(VkbdServerTest, SubscribersHearArrivalAndRemovalIncludingFaultUnplugs) {
    StartServer();
    std::string error;
    // A raw line-protocol client on the server's socket. After SUBSCRIBE answers OK, this
    // connection receives event lines.
    auto events = vkbd::LineSocket::Connect(socket_, &error);
    ASSERT_NE(events, nullptr) << error;
    auto subscribed = events->Request("SUBSCRIBE", kLongWaitMs);
    ASSERT_TRUE(subscribed.has_value());
    EXPECT_EQ(subscribed->kind, vkbd::Response::OK);

    ExpectVkbdOk({"unplug", "2"});
    ExpectVkbdOk({"unplug", "2"});  // already out: no second event
    ExpectVkbdOk({"plug", "2"});
    ExpectVkbdOk({"replug", "1"});

    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(command, nullptr);
    // Lets two more transfers on keyboard 1 succeed and then unplugs it, which produces the last
    // REMOVAL 1.
    ExpectVkbdOk({"unplug-after", "1", "2"});
    Bytes status = StatusRequest();
    EXPECT_EQ(command->getFeature(status), 8);
    EXPECT_EQ(command->getFeature(status), 8);  // the keyboard goes right after this one
    EXPECT_EQ(command->getFeature(status), -1);

    const std::vector<std::string> want = {"REMOVAL 2", "ARRIVAL 2", "REMOVAL 1", "ARRIVAL 1",
                                           "REMOVAL 1"};
    std::vector<std::string> got;
    for (std::size_t i = 0; i < want.size(); ++i) {
        auto line = events->ReadLine(kLongWaitMs);
        ASSERT_TRUE(line.has_value()) << "after " << got.size() << " events";
        got.push_back(*line);
    }
    EXPECT_EQ(got, want);
    std::vector<std::string> more;
    // Succeeds and collects nothing, so no event arrived beyond the five expected ones, for
    // example a second REMOVAL 2.
    EXPECT_TRUE(events->ReadAvailable(more));
    EXPECT_TRUE(more.empty());
}

TEST_F(VkbdServerTest, EnterBootBringsTheBootLoaderBackAfterTheDelay) {
    // A short boot delay, so the boot loader comes back within the test.
    StartServer({"--keyboards", "2", "--boot-delay", "50"});
    auto events = vkbd::LineSocket::Connect(socket_, nullptr);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->Request("SUBSCRIBE", kLongWaitMs)->kind, vkbd::Response::OK);

    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(command, nullptr);
    // As the events and failing handle below show, this report makes keyboard 1 leave and return
    // as the boot loader after the delay.
    EXPECT_TRUE(command->setFeature(Bytes{5, 0x75, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(events->ReadLine(kLongWaitMs), "REMOVAL 1");
    EXPECT_EQ(events->ReadLine(kLongWaitMs), "ARRIVAL 1");
    Bytes status = StatusRequest();
    EXPECT_EQ(command->getFeature(status), -1);

    const std::vector<HidInterfaceInfo> infos = backend_->enumerate();
    // Boot mode lists 2 collections, which come before keyboard 2's 8 normal ones.
    ASSERT_EQ(infos.size(), 2u + 8u);
    EXPECT_EQ(infos[0].path, "vkbd:1#MI_00&COL01");
    EXPECT_EQ(infos[0].featureReportLength, 2050);
    EXPECT_EQ(infos[1].path, "vkbd:1#MI_00&COL02");
    EXPECT_EQ(infos[1].featureReportLength, 6);
    for (const HidInterfaceInfo& info : {infos[0], infos[1]}) {
        EXPECT_EQ(info.vendorId, 0x0603);
        EXPECT_EQ(info.productId, 0x1020);
        EXPECT_EQ(info.usagePage, 0xFF00);
    }
    EXPECT_EQ(Vkbd({"list"}).out, "1 plugged boot 0603:1020\n2 plugged normal 1c4f:5cc4\n");

    // The boot loader answers through the same socket: read the burn counter's marker.
    auto bootCommand = Open("vkbd:1#MI_00&COL02");
    ASSERT_NE(bootCommand, nullptr);
    // A 6-byte request followed by a 6-byte reply on the same collection; only reply byte 2 is
    // checked, against a fixed value.
    EXPECT_TRUE(bootCommand->setFeature(Bytes{5, 0x52, 0xF0, 0xFC, 4, 0}));
    Bytes reply = {5, 0x72, 0, 0, 0, 0};
    ASSERT_EQ(bootCommand->getFeature(reply), 6);
    EXPECT_EQ(reply[2], 0x61);

    // replug brings keyboard 1 back in normal mode (16 entries again), and the boot-loader handle
    // is dead.
    ExpectVkbdOk({"replug", "1"});
    EXPECT_EQ(events->ReadLine(kLongWaitMs), "REMOVAL 1");
    EXPECT_EQ(events->ReadLine(kLongWaitMs), "ARRIVAL 1");
    EXPECT_EQ(backend_->enumerate().size(), 16u);
    EXPECT_FALSE(bootCommand->setFeature(Bytes{5, 0x52, 0xF0, 0xFC, 4, 0}));
}

TEST_F(VkbdServerTest, UnplugDuringTheBootDelayBringsTheKeyboardBackInNormalMode) {
    // The delay is long enough that the boot loader never appears. With the default single
    // keyboard in flight, enumeration is empty, and unplug then plug cancels the pending boot.
    StartServer({"--boot-delay", "60000"});
    auto command = Open("vkbd:1#MI_01&COL03");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->setFeature(Bytes{5, 0x75, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(backend_->enumerate().empty());
    ExpectVkbdOk({"unplug", "1"});
    ExpectVkbdOk({"plug", "1"});
    EXPECT_EQ(Vkbd({"list"}).out, "1 plugged normal 1c4f:5cc4\n");
    EXPECT_EQ(backend_->enumerate().size(), 8u);
}

// --- Several clients --------------------------------------------------------------------

TEST_F(VkbdServerTest, TwoClientsTransferWhileAReadIsPending) {
    StartServer();
    // A second backend acts as a second client of the same server.
    auto otherBackend = CreateVirtualBackend(socket_);
    auto reader = Open("vkbd:1#MI_01&COL07");
    ASSERT_NE(reader, nullptr);
    auto read = std::async(std::launch::async, [&] {
        Bytes report(vkbd::kInputReportSize, 0);
        // A timeout of -1 waits with no limit, so only the later press can end this read.
        return reader->readInput(report, -1);
    });

    // Each client keeps writing and reading back its own keyboard's key table.
    auto client = [](HidBackend& backend, const std::string& path, std::uint8_t seed) {
        HidInterfaceInfo info;
        info.path = path;
        auto device = backend.open(info);
        if (!device) {
            return false;
        }
        for (int round = 0; round < 25; ++round) {
            Bytes table(vkbd::kKeyTableReportSize);
            table[0] = 6;
            for (std::size_t i = 1; i < table.size(); ++i) {
                table[i] = static_cast<std::uint8_t>(seed + round + i);
            }
            Bytes back(vkbd::kKeyTableReportSize, 0);
            back[0] = 6;
            if (!device->setFeature(table) || device->getFeature(back) != 1025 || back != table) {
                return false;
            }
        }
        return true;
    };
    // std::ref hands the thread the backend itself, because std::async would otherwise copy its
    // arguments.
    auto first = std::async(std::launch::async, client, std::ref(*backend_), "vkbd:1#MI_01&COL06",
                            std::uint8_t{1});
    auto second = std::async(std::launch::async, client, std::ref(*otherBackend),
                             "vkbd:2#MI_01&COL06", std::uint8_t{100});
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());

    ExpectVkbdOk({"press", "1", "0", "0"});
    // The read stayed pending through all 50 rounds of both clients and still receives this
    // report.
    EXPECT_EQ(read.get(), 29);
}

// --- A server that is not there, or goes ------------------------------------------------

TEST_F(VkbdServerTest, WithoutAServerNothingEnumeratesOrOpens) {
    // Nothing listens at this path: enumerate is empty and open returns null.
    auto backend = CreateVirtualBackend(dir_ / "nobody.sock");
    EXPECT_TRUE(backend->enumerate().empty());
    HidInterfaceInfo info;
    info.path = "vkbd:1#MI_01&COL03";
    EXPECT_EQ(backend->open(info), nullptr);
}

TEST_F(VkbdServerTest, DevicesFailCleanlyWhenTheServerDies) {
    StartServer();
    auto command = Open("vkbd:1#MI_01&COL03");
    auto reader = Open("vkbd:1#MI_01&COL07");
    ASSERT_TRUE(command && reader);
    auto read = std::async(std::launch::async, [&] {
        Bytes report(vkbd::kInputReportSize, 0);
        return reader->readInput(report, -1);
    });
    // SIGKILL gives the server no chance to close connections cleanly. The unlimited read must
    // still return -1, and failed transfers must leave the buffer unchanged.
    server_.Stop(SIGKILL);
    EXPECT_EQ(read.get(), -1);
    Bytes status = StatusRequest();
    const Bytes before = status;
    EXPECT_FALSE(command->setFeature(status));
    EXPECT_EQ(command->getFeature(status), -1);
    EXPECT_EQ(status, before);
    EXPECT_TRUE(backend_->enumerate().empty());
}

// --- The server process -----------------------------------------------------------------

TEST_F(VkbdServerTest, StopRemovesTheSocketFile) {
    StartServer();
    EXPECT_TRUE(std::filesystem::exists(socket_));
    // A SIGTERM shutdown exits with 0 and removes its socket file.
    EXPECT_EQ(server_.Stop(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(VkbdServerTest, RefusesASocketThatAnotherServerServes) {
    StartServer();
    ServerProcess second;
    // A second server on a live socket must exit with code 1 and an "already serving" message,
    // leaving the first server running.
    EXPECT_FALSE(second.Start(dir_, socket_));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_NE(second.errors().find("already serving"), std::string::npos) << second.errors();
    // The first one still serves.
    EXPECT_EQ(backend_->enumerate().size(), 16u);
}

TEST_F(VkbdServerTest, ReplacesAStaleSocketButNeverAnotherFile) {
    // A socket file nobody listens on, as a killed server leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-initialized and copying stops one byte short, so the path stays
    // NUL-terminated.
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file, and closing without listen leaves it with no listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    StartServer();
    EXPECT_EQ(backend_->enumerate().size(), 16u);

    const std::string plainFile = dir_ / "notes.txt";
    std::ofstream(plainFile) << "keep me";
    ServerProcess refused;
    // A regular file at the socket path is refused with "not a socket", and its contents are left
    // intact.
    EXPECT_FALSE(refused.Start(dir_, plainFile));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_NE(refused.errors().find("not a socket"), std::string::npos) << refused.errors();
    EXPECT_EQ(ReadFile(plainFile), "keep me");
}

// --- The control commands ---------------------------------------------------------------

TEST_F(VkbdServerTest, ControlCommandErrorsExitNonZeroWithAMessage) {
    StartServer();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const std::string nobody = dir_ / "nobody.sock";
    // Runtime failures (no server, unknown keyboard, out-of-range row, column or version) exit
    // with 1; usage errors exit with 2. Either way stdout stays empty.
    const std::vector<Case> cases = {
        {{"--socket", nobody, "list"}, 1, "no qv519-vkbd server"},
        {{"--socket", socket_, "plug", "9"}, 1, "no keyboard 9"},
        {{"--socket", socket_, "press", "1", "8", "0"}, 1, "bad row"},
        {{"--socket", socket_, "press", "1", "0", "21"}, 1, "bad column"},
        {{"--socket", socket_, "version", "1", "256", "0"}, 1, "bad major version"},
        {{"--socket", socket_, "press", "1", "0"}, 2, "wrong arguments for press"},
        {{"--socket", socket_, "fail", "1", "x"}, 2, "is not a number"},
        {{"--socket", socket_, "dump", "1", "2"}, 2, "wrong arguments for dump"},
        {{"--socket", socket_, "frobnicate"}, 2, "unknown command"},
        {{"--socket", socket_}, 2, "no command given"},
        {{"list"}, 2, "--socket PATH is required"},
        {{"--socket", socket_, "--keyboards", "2", "list"}, 2, "belongs to serve"},
        {{"serve", "--socket", nobody, "--keyboards", "0"}, 2, "--keyboards"},
        {{"serve", "--socket", nobody, "--version", "1.2.3"}, 2, "--version"},
        {{"serve", "--socket", nobody, "--vid", "0x10000"}, 2, "--vid"},
        {{"serve", "--socket", nobody, "--boot-delay", "-1"}, 2, "--boot-delay"},
    };
    for (const Case& c : cases) {
        CliResult result = RunVkbd(dir_, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.message;
    }
    // Every serve attempt on this path was refused for its options before any socket file was
    // created.
    EXPECT_FALSE(std::filesystem::exists(nobody));
}

TEST(VkbdCliTest, HelpPrintsUsage) {
    TempDir dir;
    // --help exits with 0 and prints usage to stdout.
    CliResult result = RunVkbd(dir, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("qv519-vkbd serve --socket PATH"), std::string::npos);
    EXPECT_NE(result.out.find("press ID ROW COL"), std::string::npos);
}

}  // namespace
}  // namespace qv519
