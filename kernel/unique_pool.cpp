// The pool of released unique names, oldest first.
//
// The pool is a dictionary of 1,381 slots, made on the first release, whose
// keys are the waiting names in release order: the table answers "already
// waiting" and the entry order gives the oldest. The unique-name mutex makes
// "count, then take the first" one step; the dictionary keeps its own lock.
#include "kernel/unique_pool.h"

#include <mutex>

#include "formats/dictionary.h"

namespace {

constexpr long kPoolSlots = 1381;

std::mutex g_pool_mutex;
t_dictionary *g_pool = nullptr;  // made on the first release; guarded by g_pool_mutex

}  // namespace

namespace qor::kernel {

bool unique_pool_release(symbol *name) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (!g_pool && !(g_pool = dictionary_new_hashsize(kPoolSlots))) return false;
    if (dictionary_hasentry(g_pool, name)) return false;
    return dictionary_appendsym(g_pool, name, name) == 0;
}

symbol *unique_pool_take_over(size_t threshold) {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (!g_pool || static_cast<size_t>(dictionary_getentrycount(g_pool)) <= threshold) return nullptr;
    symbol *oldest = dictionary_getfirstkey(g_pool);
    if (oldest) dictionary_chuckentry(g_pool, oldest);  // the value is a symbol: nothing to free
    return oldest;
}

size_t unique_pool_size() {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    return g_pool ? static_cast<size_t>(dictionary_getentrycount(g_pool)) : 0;
}

}  // namespace qor::kernel
