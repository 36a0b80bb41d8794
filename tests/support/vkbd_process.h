// Runs the virtual keyboard server as a separate process for tests and benchmarks, and its
// control commands.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace qv519::testing {

class VkbdProcess {
  public:
    // Starts `binary serve --socket <fresh path> --keyboards N [extra...]` and waits for its
    // "ready" line. ok() tells whether that worked.
    VkbdProcess(std::string binary, int keyboards, std::vector<std::string> extra = {});
    ~VkbdProcess();
    VkbdProcess(const VkbdProcess&) = delete;
    VkbdProcess& operator=(const VkbdProcess&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& socketPath() const { return socket_; }
    // QV519_HID value that selects this server.
    std::string hidSelector() const { return "virtual:" + socket_; }

    // Runs `binary --socket PATH args...`; returns its exit code and fills `out` with stdout.
    int Control(const std::vector<std::string>& args, std::string* out = nullptr) const;

  private:
    std::string binary_;
    std::string dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// Runs a program with extra environment entries ("NAME=value"); returns its exit code and
// fills `out` with its stdout.
int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string* out);

}  // namespace qv519::testing
