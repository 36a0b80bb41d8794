// The qv519-vkbd socket server: owns the emulated keyboards and serves any number of clients at
// once (wire_protocol.h) from one thread, so the emulators need no locks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/virtual_keyboard/virtual_keyboard.h"

namespace qv519::vkbd {

inline constexpr int kMaxKeyboards = 64;

struct ServerOptions {
    std::string socketPath;
    int keyboards = 1;  // ids 1..keyboards
    std::uint16_t vendorId = kDefaultVendorId;
    std::uint16_t productId = kDefaultProductId;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> firmwareVersion;
    // How long a keyboard that took the enter-boot command stays away before its boot loader
    // arrives, as the real one drops off the bus and re-enumerates.
    int bootDelayMs = 500;
};

class Server {
  public:
    explicit Server(ServerOptions options);
    // Closes every connection and removes the socket file, if it is still the one we bound.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens. A stale socket file (nobody accepts on it) is replaced; a live server
    // on the path, or a file there that is not a socket, is an error.
    bool Listen(std::string* error);
    // Serves until `stopFd` becomes readable (the signal handler's pipe).
    void Run(int stopFd);

  private:
    struct Connection;
    struct Slot {
        std::unique_ptr<VirtualKeyboard> keyboard;
        // What the clients were last told.
        bool plugged = false;
        std::uint32_t generation = 0;
        Mode mode = Mode::NORMAL;
        // The boot loader arrives at bootAt.
        bool bootScheduled = false;
        std::chrono::steady_clock::time_point bootAt;
    };

    void Accept();
    void Receive(Connection& c);
    void ProcessRequests(Connection& c);
    bool HasRequest(const Connection& c) const;
    void Handle(Connection& c, const std::string& line);
    void HandleOpen(Connection& c, const std::vector<std::string_view>& fields);
    void HandleDevice(Connection& c, const std::vector<std::string_view>& fields);
    void HandleControl(Connection& c, const std::vector<std::string_view>& fields);
    void Send(Connection& c, const std::string& line);
    void Flush(Connection& c);
    bool IsLive(const Connection& c) const;
    Slot* FindSlot(std::string_view id, std::string* error);
    // Tells subscribers about every keyboard that appeared or went since the last call, and
    // fails the pending reads of handles that died with it.
    void AnnounceChanges();
    void CompleteDueBoots();
    void ExpireReads();
    int NextTimeoutMs() const;

    ServerOptions options_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<Connection>> connections_;
    int listenFd_ = -1;
    bool bound_ = false;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
};

}  // namespace qv519::vkbd
