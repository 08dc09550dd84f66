// Kernel-side reading of a JSON writer that is not part of the exported interface.
#pragma once

#include <cstddef>

#include "qor/qor_json.h"

namespace qor::formats {

// The length of the text written so far (what jsonwriter_getoutput holds
// before its terminating zero); 0 for a null writer.
std::size_t jsonwriter_length(const t_jsonwriter *x);

}  // namespace qor::formats
