// The pool of released unique names, oldest first.
//
// The names wait in release order; a set beside the queue answers "already
// waiting". The unique-name mutex makes "count, then take the first" one
// step. The pool lives as long as the process: names may still be released
// while static objects are destroyed at exit.
#include "kernel/model/unique_pool.h"

#include <deque>
#include <mutex>
#include <unordered_set>

namespace {

struct pool {
    std::mutex mutex;
    std::deque<symbol *> waiting;  // in release order
    std::unordered_set<symbol *> members;
};

pool &the_pool() {
    static pool *p = new pool;
    return *p;
}

}  // namespace

namespace qor::kernel {

bool unique_pool_release(symbol *name) {
    if (!name) return false;
    pool &p = the_pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.members.insert(name).second) return false;
    p.waiting.push_back(name);
    return true;
}

symbol *unique_pool_take_over(size_t threshold) {
    pool &p = the_pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.waiting.size() <= threshold) return nullptr;
    symbol *oldest = p.waiting.front();
    p.waiting.pop_front();
    p.members.erase(oldest);
    return oldest;
}

size_t unique_pool_size() {
    pool &p = the_pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.waiting.size();
}

}  // namespace qor::kernel
