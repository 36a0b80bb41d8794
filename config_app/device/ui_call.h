// Calls from the configuration program's worker threads (the start-up reader, the key-event
// listener) into the UI thread. The worker waits until the UI thread has run the call, like a
// synchronous send, but a stop releases the wait: the UI thread can then join the worker
// without waiting on itself.
#pragma once

#include <functional>
#include <memory>

namespace qv519 {

// Queues `call` to run on the UI thread and returns at once. The window posts with itself as
// the context object, so calls still queued when it is destroyed are dropped.
using UiPoster = std::function<void(std::function<void()> call)>;

class UiCall {
  public:
    explicit UiCall(UiPoster post);
    ~UiCall();
    UiCall(const UiCall&) = delete;
    UiCall& operator=(const UiCall&) = delete;

    // Worker side: posts `call` and waits until it has run (true). Returns false at once when
    // released, before or during the wait; a released call that has not started never runs.
    // `call` must own what it uses: it may run after the worker stopped waiting.
    bool Run(std::function<void()> call);

    // Releases the current wait and every later Run until Rearm.
    void Release();
    void Rearm();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    UiPoster post_;
};

}  // namespace qv519
