// The hand-over of console rows from posting threads to the main thread: a
// ring of row pointers with many writers, which share one lock, and one
// reader, the main thread, which needs none. A writer that finds the lock
// taken does not wait for it: it leaves its row to the writer holding it,
// which writes every row left so far before it lets go. Each thread's rows
// keep their order.
#pragma once

#include <memory>
#include <vector>

#include "qor/qor_console.h"

namespace qor::app {

class Postqueue {
public:
    // Called with each row the full ring refuses, on the thread that found
    // it full, outside the lock; the row is the callee's.
    using refuse_fn = void (*)(void *context, t_postrow *row);

    Postqueue(int capacity, refuse_fn refuse, void *context);
    ~Postqueue();
    Postqueue(const Postqueue &) = delete;
    Postqueue &operator=(const Postqueue &) = delete;

    // Queues the row, or hands it to refuse when the ring is full. Any thread.
    void post(t_postrow *row);
    // Takes at most limit rows, oldest first, into out; the number taken.
    // The reader only.
    int dequeue(std::vector<t_postrow *> &out, int limit);
    // Rows waiting; the reader only (a writer may add more meanwhile).
    int waiting() const;
    // A ring of capacity N holds N - 1 rows.
    int capacity() const;
    // Changes the capacity (when it differs) with the writers held off; the
    // rows that were waiting are handed back, oldest first. The reader only.
    std::vector<t_postrow *> resize(int capacity);

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

}  // namespace qor::app
