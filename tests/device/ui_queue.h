// The UI thread of the device tests: workers post calls, and the test thread runs them, as the
// window's event loop would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "config_app/device/ui_call.h"

namespace qv519::test {

class UiQueue {
  public:
    UiPoster poster() {
        return [this](std::function<void()> call) { Post(std::move(call)); };
    }

    void Post(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }

    // Runs posted calls on this thread until `done` holds. False when it still does not after
    // the guard, which only keeps a broken test from hanging.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds guard = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait_until(lock, deadline, [this] { return !calls_.empty(); }))
                    return done();
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
        return true;
    }

    // Waits, without running anything, until a call is queued.
    bool WaitForPosted(std::chrono::milliseconds guard = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, guard, [this] { return !calls_.empty(); });
    }

    // Runs what is queued now.
    std::size_t RunPending() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls)
            call();
        return calls.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace qv519::test
