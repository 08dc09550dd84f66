#include "platform/folder_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::platform {

struct folder_subscription {
    int wd;
    folder_change_fn fn;
    void *context;
};

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// One inotify instance and one thread reading it for the whole process. It
// lives until the process ends: the thread may be reading while static
// destructors run, so nothing here is ever destroyed.
class watcher {
public:
    static watcher &get() {
        static watcher *w = new watcher;
        return *w;
    }

    folder_subscription *subscribe(const char *native, folder_change_fn fn, void *context, int *error) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (fd_ < 0) {
            *error = start_error_;
            return nullptr;
        }
        int wd = ::inotify_add_watch(fd_, native, kEvents | IN_ONLYDIR);
        if (wd < 0) {
            *error = errno;
            return nullptr;
        }
        auto *s = new folder_subscription{wd, fn, context};
        by_wd_[wd].push_back(s);
        return s;
    }

    void cancel(folder_subscription *s) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (std::erase(orphans_, s)) {
            delete s;
            return;
        }
        auto it = by_wd_.find(s->wd);
        if (it != by_wd_.end()) {
            std::erase(it->second, s);
            if (it->second.empty()) {
                ::inotify_rm_watch(fd_, s->wd);
                by_wd_.erase(it);
            }
        }
        delete s;
    }

    void remove_all() {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto &[wd, subscriptions] : by_wd_) {
            ::inotify_rm_watch(fd_, wd);
            orphans_.insert(orphans_.end(), subscriptions.begin(), subscriptions.end());
        }
        by_wd_.clear();
    }

private:
    watcher() {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            start_error_ = errno;
            return;
        }
        std::thread([this] { run(); }).detach();
    }

    void run() {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
            ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) continue;
            // Each folder hears once per batch, however many of its entries changed.
            std::vector<int> changed;
            for (char *at = buffer; at < buffer + got;) {
                auto *event = reinterpret_cast<inotify_event *>(at);
                if (!(event->mask & IN_IGNORED) && std::find(changed.begin(), changed.end(), event->wd) == changed.end())
                    changed.push_back(event->wd);
                at += sizeof(inotify_event) + event->len;
            }
            // Callbacks run under the lock, so a cancelled subscription is
            // never called once cancel has returned.
            std::lock_guard<std::mutex> hold(mutex_);
            for (int wd : changed) {
                auto it = by_wd_.find(wd);
                if (it == by_wd_.end()) continue;
                for (folder_subscription *s : it->second) s->fn(s->context);
            }
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    int start_error_ = 0;
    std::map<int, std::vector<folder_subscription *>> by_wd_;
    // Subscriptions whose watch the shut-down removed: still their owners'
    // to cancel, and never matched to a watch made since under the same number.
    std::vector<folder_subscription *> orphans_;
};

}  // namespace

folder_subscription *folder_watch_subscribe(const char *native, folder_change_fn fn, void *context, int *error) {
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (!native || !fn) {
        *error = EINVAL;
        return nullptr;
    }
    return watcher::get().subscribe(native, fn, context, error);
}

void folder_watch_cancel(folder_subscription *subscription) {
    if (subscription) watcher::get().cancel(subscription);
}

void folder_watch_shutdown() { watcher::get().remove_all(); }

}  // namespace qor::platform
