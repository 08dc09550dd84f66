// Device files opened by the loader, and the buffer load they end in.
#pragma once

#include "qor/qor_types.h"

namespace qor::patcher {

// The loader's step for a ".tzdv" file: inside a device-load context whose
// dictionary tells "name" and "tzdvtype", the "ptch" block becomes a patcher.
object *load_device_file(const char *name, t_path path);

// A buffer load as the outermost load (loadbang at its end) that tells the
// patcher its file name and path id.
object *load_frombuffer_named(const char *name, t_path path, const char *text, long len);

}  // namespace qor::patcher

namespace qor::patcher {

// A patcher's counted reference to its collective: a collective counts its
// holders itself ("fopen" and "fclose"); any other object is retained.
void collective_hold(object *collective);
void collective_release(object *collective);

}  // namespace qor::patcher
