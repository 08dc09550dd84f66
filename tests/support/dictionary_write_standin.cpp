// The library's dictionary writer for copies of sources that save a settings
// file: the exported writer, which always writes (whether a file holding the
// same text is left alone is the library's, tested through the program).
#include "files/paths/file_ops.h"
#include "qor/qor.h"

namespace qor::files {
long dictionary_write_file(t_dictionary *d, const char *filename, t_path path, bool) {
    return dictionary_write(d, filename, path);
}
}  // namespace qor::files
