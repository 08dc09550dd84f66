// See postqueue.h. The ring's indices are JUCE's AbstractFifo, the writers'
// lock its CriticalSection.
#include "app/console/postqueue.h"

#include <juce_core/juce_core.h>

namespace qor::app {

struct Postqueue::impl {
    explicit impl(int n) : fifo(n), buffer(static_cast<size_t>(n), nullptr) {}
    juce::AbstractFifo fifo;
    juce::CriticalSection lock;
    std::vector<t_postrow *> buffer;
};

Postqueue::Postqueue(int capacity) : d_(std::make_unique<impl>(capacity < 2 ? 2 : capacity)) {}
Postqueue::~Postqueue() = default;

bool Postqueue::enqueue(t_postrow *const *rows, int count) {
    if (count <= 0) return false;
    const juce::ScopedLock hold(d_->lock);
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    d_->fifo.prepareToWrite(count, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i) d_->buffer[static_cast<size_t>(start1 + i)] = rows[i];
    for (int i = 0; i < size2; ++i) d_->buffer[static_cast<size_t>(start2 + i)] = rows[size1 + i];
    d_->fifo.finishedWrite(size1 + size2);
    return size1 + size2 < count;
}

int Postqueue::dequeue(std::vector<t_postrow *> &out, int limit) {
    if (limit <= 0) return 0;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    d_->fifo.prepareToRead(limit, start1, size1, start2, size2);
    const auto at = d_->buffer.begin();
    out.insert(out.end(), at + start1, at + start1 + size1);
    out.insert(out.end(), at + start2, at + start2 + size2);
    d_->fifo.finishedRead(size1 + size2);
    return size1 + size2;
}

int Postqueue::waiting() const { return d_->fifo.getNumReady(); }

int Postqueue::capacity() const { return d_->fifo.getTotalSize(); }

std::vector<t_postrow *> Postqueue::resize(int capacity) {
    std::vector<t_postrow *> left;
    if (capacity < 2) capacity = 2;
    const juce::ScopedLock hold(d_->lock);
    if (capacity == d_->fifo.getTotalSize()) return left;
    dequeue(left, d_->fifo.getNumReady());
    d_->fifo.setTotalSize(capacity);
    d_->buffer.assign(static_cast<size_t>(capacity), nullptr);
    return left;
}

}  // namespace qor::app
