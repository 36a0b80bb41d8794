/*
 * Lets a worker run a call on the UI thread and wait for it: Run posts a closure sharing a Pending
 * record and the Shared state, then waits on one condition variable until the closure marks the
 * call done or Release sets released; Rearm clears released for later rounds.
 */
#include "config_app/device/ui_call.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace qv519 {

struct UiCall::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};

namespace {

struct Pending {
    bool started = false;
    bool done = false;
    bool dropped = false;
};

}  // namespace

UiCall::UiCall(UiPoster post) : shared_(std::make_shared<Shared>()), post_(std::move(post)) {}

UiCall::~UiCall() {
    Release();
}

bool UiCall::Run(std::function<void()> call) {
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->released || !post_)
            return false;
    }
    // The closure holds its own references to shared and pending, so their flags stay alive
    // however late the UI thread runs it.
    post_([shared = shared_, pending, call = std::move(call)] {
        {
            std::lock_guard lock(shared->mutex);
            if (pending->dropped)
                return;
            pending->started = true;
        }
        call();
        {
            std::lock_guard lock(shared->mutex);
            pending->done = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return pending->done || shared_->released; });
    if (pending->done)
        return true;
    // Not yet started: dropped makes the queued closure return without calling; a started call
    // finishes unwatched.
    if (!pending->started)
        pending->dropped = true;
    return false;
}

void UiCall::Release() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->released = true;
    }
    shared_->changed.notify_all();
}

void UiCall::Rearm() {
    std::lock_guard lock(shared_->mutex);
    shared_->released = false;
}

}  // namespace qv519
