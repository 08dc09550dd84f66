// What the object lookup and the loadbang objects need of the file loader.
#pragma once

#include "qor/qor.h"

extern "C" {

// Makes an object of a file: a patcher for a patcher document; null when
// nothing could be made. The arguments are those of argpad.
object *lowload_type(const char *filename, t_path path, t_fourcc type, short argc, atom *argv, short openineditor);
// Opens a document as the user does; null when nothing was made.
object *fileload(const char *filename, t_path path);

}  // extern "C"
