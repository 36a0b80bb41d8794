// One configuration program per user session. The first start holds a lock file and listens on
// a local socket, both in the user's runtime directory; a later start finds the lock taken,
// sends "show" to the first and exits. A lock or socket left by a crashed run does not count:
// the lock's owner is checked, and the socket is replaced.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qv519 {

inline constexpr const char* kShowMessage = "show";

class SingleInstance {
  public:
    enum Outcome {
        INSTANCE_FIRST,   // this copy runs
        INSTANCE_SECOND,  // another copy runs and was asked to show itself; exit
    };

    // `directory` holds the lock file and the socket; empty = the user's runtime directory
    // ($XDG_RUNTIME_DIR, private to the user).
    explicit SingleInstance(std::string directory = {});
    // Releases the lock and removes the socket.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Call once, on the UI thread, after the application object exists (the lock records the
    // program's name, which the owner check compares) and with its event loop about to run. As the
    // first copy, `onShow` runs on that thread whenever a later start asks. As a second copy,
    // returns once "show" was sent, or at once when the first copy cannot be reached (it may be
    // starting or ending); the caller exits either way. When no lock can be taken at all (a
    // read-only directory), the copy runs unless another one answers on the socket.
    Outcome Claim(std::function<void()> onShow);

    std::string socketPath() const;
    std::string lockPath() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv519
