// Tool files written to memory: the bytes are collected in a handle, which
// the caller takes and saves as a whole.
#pragma once

#include "qor/qor_toolfile.h"

namespace qor::files {

// A writing stream over a new empty handle (freed with the stream unless it
// was taken). Null when memory runs out.
t_toolfile *toolfile_newmemory();
// Writes out what is buffered and hands the handle (its size: the bytes
// written) to the caller; null when the stream holds none or the last
// write could not grow it.
t_handle toolfile_takememory(t_toolfile *x);

}  // namespace qor::files
