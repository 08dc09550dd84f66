// See postqueue.h. The ring's indices are JUCE's AbstractFifo, the writers'
// lock its CriticalSection. JUCE's lock inherits priority: when it is
// contended, waiting for it and handing it over both go through the kernel,
// which costs far more than the few stores it guards. So writers never wait
// for it: each pushes its row on a lock-free stack of rows left over, then
// tries the lock; whoever holds it moves the whole stack into the ring, and
// after letting go looks again for rows left meanwhile.
#include "app/console/postqueue.h"

#include <juce_core/juce_core.h>

#include <atomic>

#include "app/console/postrow.h"

namespace qor::app {

struct Postqueue::impl {
    impl(int n, refuse_fn f, void *c) : fifo(n), buffer(static_cast<size_t>(n), nullptr), refuse(f), context(c) {}

    // The rows left over, newest first, linked through postrow_next.
    std::atomic<t_postrow *> left{nullptr};
    juce::AbstractFifo fifo;
    juce::CriticalSection lock;
    std::vector<t_postrow *> buffer;
    refuse_fn refuse;
    void *context;

    // Moves the rows left over into the ring, oldest first; those that do
    // not fit come back, oldest first, linked. With the lock held.
    t_postrow *write_left() {
        t_postrow *r = left.exchange(nullptr, std::memory_order_acquire);
        t_postrow *oldest = nullptr;
        int count = 0;
        while (r) {
            t_postrow *next = postrow_next(r);
            postrow_next(r) = oldest;
            oldest = r;
            r = next;
            ++count;
        }
        if (!oldest) return nullptr;
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite(count, start1, size1, start2, size2);
        r = oldest;
        for (int i = 0; i < size1; ++i, r = postrow_next(r)) buffer[static_cast<size_t>(start1 + i)] = r;
        for (int i = 0; i < size2; ++i, r = postrow_next(r)) buffer[static_cast<size_t>(start2 + i)] = r;
        fifo.finishedWrite(size1 + size2);
        return r;
    }

    // Writes the rows left over unless another thread holds the lock; that
    // one writes them, or the next holder, since each looks again after
    // letting go.
    void write_when_free() {
        for (;;) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (!left.load(std::memory_order_relaxed) || !lock.tryEnter()) return;
            t_postrow *refused = write_left();
            lock.exit();
            while (refused) {
                t_postrow *next = postrow_next(refused);
                refuse(context, refused);
                refused = next;
            }
        }
    }

    int read(std::vector<t_postrow *> &out, int limit) {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(limit, start1, size1, start2, size2);
        const auto at = buffer.begin();
        out.insert(out.end(), at + start1, at + start1 + size1);
        out.insert(out.end(), at + start2, at + start2 + size2);
        fifo.finishedRead(size1 + size2);
        return size1 + size2;
    }
};

Postqueue::Postqueue(int capacity, refuse_fn refuse, void *context)
    : d_(std::make_unique<impl>(capacity < 2 ? 2 : capacity, refuse, context)) {}
Postqueue::~Postqueue() = default;

void Postqueue::post(t_postrow *row) {
    if (!row) return;
    t_postrow *head = d_->left.load(std::memory_order_relaxed);
    do {
        postrow_next(row) = head;
    } while (!d_->left.compare_exchange_weak(head, row, std::memory_order_seq_cst, std::memory_order_relaxed));
    d_->write_when_free();
}

int Postqueue::dequeue(std::vector<t_postrow *> &out, int limit) {
    d_->write_when_free();
    return limit <= 0 ? 0 : d_->read(out, limit);
}

int Postqueue::waiting() const {
    d_->write_when_free();
    return d_->fifo.getNumReady();
}

int Postqueue::capacity() const { return d_->fifo.getTotalSize(); }

std::vector<t_postrow *> Postqueue::resize(int capacity) {
    std::vector<t_postrow *> waiting_rows;
    if (capacity < 2) capacity = 2;
    {
        const juce::ScopedLock hold(d_->lock);
        if (capacity == d_->fifo.getTotalSize()) return waiting_rows;
        d_->read(waiting_rows, d_->fifo.getNumReady());
        d_->fifo.setTotalSize(capacity);
        d_->buffer.assign(static_cast<size_t>(capacity), nullptr);
    }
    // Rows left over meanwhile go into the new ring, after those handed back.
    d_->write_when_free();
    return waiting_rows;
}

}  // namespace qor::app
