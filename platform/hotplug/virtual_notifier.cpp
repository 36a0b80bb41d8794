#include "platform/hotplug/virtual_notifier.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <deque>

#include "tools/virtual_keyboard/wire_protocol.h"

namespace qv519 {

namespace {

constexpr int kAnswerTimeoutMs = 10000;

class VirtualNotifier : public DeviceNotifier {
  public:
    explicit VirtualNotifier(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    bool start(Callback callback) override {
        Stop();
        auto socket = vkbd::LineSocket::Connect(socketPath_, nullptr);
        if (!socket) {
            return false;
        }
        auto response = socket->Request("SUBSCRIBE", kAnswerTimeoutMs);
        if (!response || response->kind != vkbd::Response::OK) {
            return false;
        }
        socket_ = std::move(socket);
        callback_ = std::move(callback);
        notifier_ = std::make_unique<QSocketNotifier>(socket_->fd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { OnReadable(); });
        // Events that came with the subscription's answer are already buffered, and the
        // socket will not signal them again.
        if (socket_->HasBufferedLine()) {
            QTimer::singleShot(0, notifier_.get(), [this] { OnReadable(); });
        }
        return true;
    }

  private:
    void OnReadable() {
        if (!socket_ || closed_) {
            return;
        }
        std::vector<std::string> lines;
        const bool open = socket_->ReadAvailable(lines);
        for (const std::string& line : lines) {
            if (auto event = vkbd::ParseEvent(line)) {
                pending_.push_back(event->event == vkbd::WireEvent::ARRIVAL
                                       ? DeviceEvent::ARRIVAL
                                       : DeviceEvent::REMOVAL_COMPLETE);
            }
        }
        if (!open) {
            // The server has gone. The notifier may be the sender of this very call, so it is
            // only switched off here and freed with the rest.
            notifier_->setEnabled(false);
            closed_ = true;
        }
        Dispatch();
    }

    // A handler may run a nested event loop (a modal box, a wait); events that arrive meanwhile
    // are queued behind the current one instead of re-entering it.
    void Dispatch() {
        if (dispatching_) {
            return;
        }
        dispatching_ = true;
        while (!pending_.empty()) {
            DeviceEvent event = pending_.front();
            pending_.pop_front();
            if (callback_) {
                callback_(event);
            }
        }
        dispatching_ = false;
    }

    void Stop() {
        notifier_.reset();
        socket_.reset();
        pending_.clear();
        closed_ = false;
    }

    std::string socketPath_;
    std::unique_ptr<vkbd::LineSocket> socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Callback callback_;
    std::deque<DeviceEvent> pending_;
    bool dispatching_ = false;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<DeviceNotifier> CreateVirtualNotifier(const std::string& socketPath) {
    return std::make_unique<VirtualNotifier>(socketPath);
}

}  // namespace qv519
