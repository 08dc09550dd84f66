// The pool of released unique names, oldest first.
//
// The names wait in release order in a deque, with a set beside it to answer
// "already waiting" without a walk. (When the dictionary type exists the pool
// can become a dictionary of 1,381 slots keyed by the names in release order;
// callers see only the three functions of unique_pool.h.)
#include "kernel/unique_pool.h"

#include <deque>
#include <mutex>
#include <unordered_set>

namespace {

struct unique_pool {
    std::deque<symbol *> order;
    std::unordered_set<symbol *> waiting;
};

std::mutex g_pool_mutex;
unique_pool *g_pool = nullptr;  // made on the first release; guarded by g_pool_mutex

}  // namespace

namespace qor::kernel {

bool unique_pool_release(symbol *name) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (!g_pool) g_pool = new unique_pool;
    if (!g_pool->waiting.insert(name).second) return false;
    g_pool->order.push_back(name);
    return true;
}

symbol *unique_pool_take_over(size_t threshold) {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (!g_pool || g_pool->order.size() <= threshold) return nullptr;
    symbol *oldest = g_pool->order.front();
    g_pool->order.pop_front();
    g_pool->waiting.erase(oldest);
    return oldest;
}

size_t unique_pool_size() {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    return g_pool ? g_pool->order.size() : 0;
}

}  // namespace qor::kernel
