// The hand-over of console rows from posting threads to the main thread: a
// ring of row pointers with many writers, which share one lock, and one
// reader, the main thread, which needs none.
#pragma once

#include <memory>
#include <vector>

#include "qor/qor_console.h"

namespace qor::app {

class Postqueue {
public:
    explicit Postqueue(int capacity);
    ~Postqueue();
    Postqueue(const Postqueue &) = delete;
    Postqueue &operator=(const Postqueue &) = delete;

    // Queues the rows that fit; true when fewer than count fitted. Any thread.
    bool enqueue(t_postrow *const *rows, int count);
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
