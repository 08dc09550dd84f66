// The settings writer: see save_queue.h.
#include "files/paths/save_queue.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/file_manager.h"
#include "qor/qor.h"

namespace qor::files {
namespace {

void write_one(const queued_save &save) {
    const char *native = save.native.c_str();
    if (save.only_when_changed && platform::file_holds(native, save.bytes.data(), save.bytes.size())) return;
    if (int error = platform::save_file(native, save.bytes.data(), save.bytes.size(), save.new_mode))
        object_error(nullptr, "error %d writing %s", static_cast<int>(platform::file_error_of(error)), native);
}

class save_queue {
public:
    ~save_queue() { stop(); }

    void add(queued_save save) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = waiting_.find(save.native);
        if (found != waiting_.end()) {
            // Still waiting: the newer text takes its place in the line.
            found->second = std::move(save);
        } else {
            order_.push_back(save.native);
            waiting_.emplace(order_.back(), std::move(save));
            unfinished_.fetch_add(1, std::memory_order_release);
        }
        if (!running_) {
            // A writer that ended on its own has left its loop already.
            if (writer_.joinable()) writer_.join();
            running_ = true;
            writer_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    bool pending() const { return unfinished_.load(std::memory_order_acquire) != 0; }

    void wait() {
        std::unique_lock<std::mutex> hold(lock_);
        if (std::this_thread::get_id() == writer_id_) return;
        ended_.wait(hold, [&] { return order_.empty() && !writing_; });
    }

    void wait_for(const std::string &native) {
        if (!pending()) return;
        std::unique_lock<std::mutex> hold(lock_);
        if (std::this_thread::get_id() == writer_id_) return;
        ended_.wait(hold, [&] { return !waiting_.count(native) && !(writing_ && written_ == native); });
    }

    void stop() {
        std::thread writer;
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
            writer = std::move(writer_);
            wake_.notify_all();
        }
        // The writer leaves once nothing waits; saves handed over meanwhile
        // are still written, by it or by one started for them.
        if (writer.joinable()) writer.join();
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = false;
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "qor-saves");
        std::unique_lock<std::mutex> hold(lock_);
        writer_id_ = std::this_thread::get_id();
        for (;;) {
            wake_.wait(hold, [&] { return !order_.empty() || stopping_; });
            if (order_.empty()) break;
            auto taken = waiting_.extract(order_.front());
            order_.pop_front();
            queued_save save = std::move(taken.mapped());
            written_ = save.native;
            writing_ = true;
            hold.unlock();
            write_one(save);
            hold.lock();
            writing_ = false;
            unfinished_.fetch_sub(1, std::memory_order_release);
            ended_.notify_all();
        }
        writer_id_ = std::thread::id();
        running_ = false;
    }

    std::mutex lock_;
    std::condition_variable wake_;   // the writer: a save waits, or stop
    std::condition_variable ended_;  // the waiters: a save ended
    std::deque<std::string> order_;  // the files waiting, in the order handed over
    std::unordered_map<std::string, queued_save> waiting_;  // the newest text of each
    std::string written_;            // the file being written while writing_
    bool writing_ = false;
    bool running_ = false;
    bool stopping_ = false;
    std::thread writer_;
    std::thread::id writer_id_;
    std::atomic<long> unfinished_{0};  // waiting plus being written
};

save_queue &queue() {
    static save_queue q;
    return q;
}

}  // namespace

void save_later(queued_save save) { queue().add(std::move(save)); }
bool saves_pending() { return queue().pending(); }
void saves_wait() { queue().wait(); }
void saves_wait_for(const std::string &native) { queue().wait_for(native); }
void saves_stop() { queue().stop(); }

}  // namespace qor::files
