// The pool of unique names (made by symbol_unique) whose registration ended:
// the registry puts names back, symbol_unique takes the oldest again once
// enough of them wait. The pool has its own lock; the registry takes it while
// holding the registered-object mutex, never the other way round.
#pragma once

#include <cstddef>

#include "qor/qor_types.h"

namespace qor::kernel {

// Adds a released name at the end of the pool, made on the first release.
// False when the name was already waiting.
bool unique_pool_release(symbol *name);

// Takes the oldest waiting name out when more than `threshold` wait; null
// otherwise, or while no name was ever released.
symbol *unique_pool_take_over(size_t threshold);

// The number of names waiting.
size_t unique_pool_size();

}  // namespace qor::kernel
