// Dictionaries as JSON files.
#include <cstdint>
#include <string>

#include "files/paths/file_ops.h"
#include "files/paths/save_queue.h"
#include "formats/compression.h"
#include "qor/qor.h"

namespace qor::files {

namespace {

// The dictionary's JSON text handed to save (a save through the text of a
// handle); errors of the text and of the save are posted with the file name.
template <typename Save>
long write_text(t_dictionary *d, const char *filename, Save save) {
    if (!d || !filename) return -1;
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer) return -1;
    t_handle text = nullptr;
    long result = jsonwriter_writedictionary(writer, d);
    if (result == 0) result = jsonwriter_getoutput(writer, &text);
    if (result == 0 && text) {
        // save gets the handle while the writer still exists. Its failure is posted here; an error
        // in making the text is returned as it is.
        result = save(text);
        if (result) object_error(nullptr, "error %d writing %s", static_cast<int>(result), filename);
    } else if (result == 0) {
        // The writer reported success but gave no text: there is nothing to save, so this counts
        // as a failure.
        result = -1;
    }
    object_free(writer);
    return result;
}

}  // namespace

long dictionary_write_file(t_dictionary *d, const char *filename, t_path path, bool only_when_changed) {
    return write_text(d, filename, [&](t_handle text) {
        return path_savetext(path, filename, text, TEXT_LB_NATIVE, only_when_changed);
    });
}

// The JSON text is made during this call, so changes made to the dictionary afterwards are not in
// it.
long dictionary_write_later(t_dictionary *d, const char *filename, t_path path, int new_mode) {
    return write_text(d, filename, [&](t_handle text) {
        return path_savetext_later(path, filename, text, TEXT_LB_NATIVE, new_mode);
    });
}

}  // namespace qor::files

extern "C" {

long dictionary_write(t_dictionary *d, const char *filename, t_path path) {
    return qor::files::dictionary_write_file(d, filename, path, false);
}

// *d is null after every failure; on success the caller owns the dictionary and frees it. A failed
// open returns the error of path_opensysfile, and JSON that is no dictionary gives -1.
long dictionary_read(const char *filename, t_path path, t_dictionary **d) {
    if (!d) return -1;
    *d = nullptr;
    if (!filename) return -1;
    // A settings file still being written is read as its newest text.
    if (qor::files::saves_pending()) {
        // The wait has to come before the open, or the older contents could be read. A name for
        // which path_savenative fails is not waited for.
        t_path folder = path;
        std::string native;
        if (qor::files::path_savenative(folder, filename, native, nullptr)) qor::files::saves_wait_for(native);
    }
    t_filehandle file = nullptr;
    if (short error = path_opensysfile(filename, path, &file, 1)) return error;
    // Text from outside is bounded as decompressed JSON is.
    int64_t size = 0;
    // The size is checked before the text is read into memory. A file of exactly the limit still
    // passes; a failed size query also gives -1.
    if (sysfile_geteof(file, &size) != 0 || size > qor::formats::kCompressionInflateLimit) {
        if (size > qor::formats::kCompressionInflateLimit)
            object_error(nullptr, "dictionary_read: %s is larger than %ld bytes", filename,
                         qor::formats::kCompressionInflateLimit);
        sysfile_close(file);
        return -1;
    }
    t_handle text = sysmem_newhandle(0);
    long result = text ? sysfile_readtextfile(file, text, 0, TEXT_NULL_TERMINATE) : -1;
    sysfile_close(file);
    if (result != 0) {
        if (text) sysmem_freehandle(text);
        return result;
    }
    t_jsonreader *reader = jsonreader_new();
    atom value{};
    result = reader ? jsonreader_parse_len(reader, *text, sysmem_handlesize(text), &value) : -1;
    if (result != 0 && reader) {
        // The report is made from the text, so the handle is freed only at the end.
        char report[256];
        jsonreader_errorstring(reader, *text, report);
        cpost("dictionary_read error in %s:", filename);
        cpost("%s", report);
        cpost("%s", "\n");
    } else if (result == 0) {
        object *parsed = atom_gettype(&value) == ATOM_OBJ ? atom_getobj(&value) : nullptr;
        if (parsed && object_classname_compare(parsed, gensym("dictionary"))) {
            *d = reinterpret_cast<t_dictionary *>(parsed);
        } else {
            // The JSON was valid but its top value is no dictionary, as with a bare 3. An object
            // of another class is freed here, and the caller gets -1 without a message.
            if (parsed) object_free(parsed);
            result = -1;
        }
    }
    if (reader) object_free(reader);
    sysmem_freehandle(text);
    return result;
}

}  // extern "C"
