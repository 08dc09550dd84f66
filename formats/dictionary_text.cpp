// Dictionaries as text in memory: JSON texts and handles, the compressed
// one-line form, attribute-style text ("@key values ..."), the readable
// listing, posting and dumping to the console, the clipboard, and YAML files
// through the outside "yaml" class.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "formats/dictionary.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_compression.h"
#include "qor/qor_json.h"

using qor::kernel::as_method;

namespace {

symbol *nobox() {
    // The symbol is looked up on the first call only; later calls reuse the pointer.
    static symbol *const s = gensym("nobox");
    return s;
}

// A new object of the class in "nobox", made with no arguments; null when the
// class cannot be had.
object *new_nobox_object(const char *classname) {
    return static_cast<object *>(object_new_imp(nobox(), gensym(classname), nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr));
}

bool is_of_class(const atom &a, const char *name) {
    // Symbols are unique per name, so comparing pointers compares names. Only the exact class name
    // matches, and an atom holding a null object gives false.
    return a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == gensym(name);
}

// A text in a new block (sysmem_newptr), or null.
char *new_block(const char *text, size_t n) {
    // The extra byte is for the terminator. With n 0 the block holds just that terminator, so an
    // empty text still differs from null, which means the allocation failed.
    char *block = sysmem_newptr(static_cast<long>(n + 1));
    if (!block) return nullptr;
    if (n) std::memcpy(block, text, n);
    block[n] = 0;
    return block;
}

// The dictionary's JSON text in a handle that the caller owns; oneline sets
// the writer's "format" to 0. The writer's result.
long json_handle(t_dictionary *d, bool oneline, t_handle *out) {
    *out = nullptr;
    t_jsonwriter *w = jsonwriter_new();
    if (!w) return -1;
    if (oneline) object_attr_setlong(w, gensym("format"), 0);
    long r = jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    if (r == 0) r = jsonwriter_getoutput(w, &h);
    if (r == 0 && h) {
        // The output is detached before the writer is freed below, so that the handle outlives the
        // writer and passes to the caller.
        jsonwriter_detachoutput(w, 1);
        *out = h;
    } else if (r == 0) {
        // A writer that reports success but gives no handle counts as failed, so a result of 0
        // promises a handle in out.
        r = -1;
    }
    object_free(w);
    return r;
}

// --- The readable listing ------------------------------------------------------------------

constexpr char kListEnd = '\r';  // line ends while listing, turned into line feeds at the end

// What list_entry gets through the walk's untyped argument: the one text that all levels append
// to, and the depth of the dictionary being walked.
struct listing {
    std::string *out;
    int level;
};

void list_dictionary(std::string &out, t_dictionary *d, int level);

// Appends one entry as indent, key, ": " and its values separated by spaces. A nested dictionary
// goes on lines of its own, one level deeper. At level 0, a key k holding 1, a dictionary with x:
// 2, and 3 becomes "k: 1", then "   x: 2", then "3".
void list_entry(t_dictionary_entry *e, void *arg) {
    const auto &l = *static_cast<listing *>(arg);
    std::string &out = *l.out;
    const std::string indent(static_cast<size_t>(l.level) * 3, ' ');
    symbol *key = dictionary_entry_getkey(e);
    out.append(indent).append(key ? key->name : "").append(": ");
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_entry_getflags(e) & DICTIONARY_FLAG_MEMORY) {
        out.append("<memory>");  // a raw block has no text of its own
    } else {
        // Not called for a raw block, so ac stays 0 there and the loop below is skipped.
        dictionary_entry_getvalues_ext(e, 0, &ac, &av);
    }
    bool after_dictionary = false;
    for (long i = 0; i < ac; ++i) {
        if (is_of_class(av[i], "dictionary")) {
            // Ends the line of the key or of the earlier values, since the nested listing starts
            // with its own indent.
            out.push_back(kListEnd);
            list_dictionary(out, reinterpret_cast<t_dictionary *>(av[i].value.w_obj), l.level + 1);
            after_dictionary = true;
            continue;
        }
        // The nested listing has already ended its last line, so a value after it begins a new
        // line and needs the indent instead of a space.
        if (after_dictionary)
            out.append(indent);
        else if (i)
            out.push_back(' ');
        after_dictionary = false;
        long size = 0;
        char *text = nullptr;
        // Size 0 and a null text on entry make the call allocate the text, which is why it is
        // freed here once appended.
        atom_gettext(1, av + i, &size, &text, 0);
        if (text) {
            out.append(text);
            sysmem_freeptr(text);
        }
    }
    // An entry that ends in a nested dictionary already has its line end; a second one would leave
    // a blank line.
    if (!after_dictionary) out.push_back(kListEnd);
}

// Recurses through list_entry, so the lock of an outer dictionary is still held while a nested one
// is locked and walked.
void list_dictionary(std::string &out, t_dictionary *d, int level) {
    listing l{&out, level};
    dictionary_transaction_lock(d);
    dictionary_walk(d, list_entry, &l);
    dictionary_transaction_unlock(d);
}

// --- The dump ---------------------------------------------------------------------------------

struct dump_options {
    long recurse;
    long tolog;
};

// cpost gets its own line feed, object_post does not. The line is passed as an argument to "%s",
// so a percent sign in a key or value is not read as a format.
void dump_line(const dump_options &o, const std::string &line) {
    if (o.tolog)
        cpost("%s\n", line.c_str());
    else
        object_post(nullptr, "%s", line.c_str());
}

void dump_dictionary(t_dictionary *d, const dump_options &o);

// "{", the nested dictionary's dump and "}", when the value is a dictionary.
void dump_nested(const atom &a, const dump_options &o) {
    if (!is_of_class(a, "dictionary")) return;
    dump_line(o, "{");
    dump_dictionary(reinterpret_cast<t_dictionary *>(a.value.w_obj), o);
    dump_line(o, "}");
}

std::string short_text(const atom &a) { return std::string(atom_string(&a)).substr(0, 2047); }

// Writes one line for the entry's value and, with recurse set, further lines for a nested
// dictionary or for the items of an array. Unlike the listing, nothing is indented; braces mark
// the nesting.
void dump_entry(t_dictionary_entry *e, void *arg) {
    const auto &o = *static_cast<const dump_options *>(arg);
    symbol *key = dictionary_entry_getkey(e);
    std::string line = key ? key->name : "";
    line.append(": ");
    if (dictionary_entry_getflags(e) & DICTIONARY_FLAG_MEMORY) {
        dump_line(o, line + "<memory>");
        return;
    }
    atom value{};
    dictionary_entry_getvalue(e, &value);
    line.append(short_text(value));
    if (is_of_class(value, "string")) {
        // The copy belongs to this function: its text is appended to the line first, then freed.
        char *text = string_copycstr(reinterpret_cast<t_string *>(value.value.w_obj));
        line.append(": ").append(text && *text ? text : "(empty)");
        if (text) sysmem_freeptr(text);
    }
    dump_line(o, line);
    if (!o.recurse) return;
    dump_nested(value, o);
    // For an array of 5 and 7 this gives "-> atomarray (2 items)", "0: 5" and "1: 7". Only
    // dictionaries among the items are followed further; an array inside the array gets just its
    // one line.
    if (t_atomarray *arr = dictionary_entry_getatomarray(e)) {
        long ac = 0;
        atom *av = nullptr;
        atomarray_getatoms(arr, &ac, &av);
        char head[64];
        snprintf_zero(head, sizeof head, "-> atomarray (%ld items)", ac);
        dump_line(o, head);
        for (long i = 0; i < ac; ++i) {
            dump_line(o, std::to_string(i) + ": " + short_text(av[i]));
            dump_nested(av[i], o);
        }
    }
}

void dump_dictionary(t_dictionary *d, const dump_options &o) {
    // The walk takes a plain void pointer, hence the cast; dump_entry turns it back into a const
    // reference and changes nothing.
    dictionary_walk(d, dump_entry, const_cast<dump_options *>(&o));
}

// --- YAML through the outside class ------------------------------------------------------------

using yaml_read_fn = long (*)(object *, const char *, t_path, t_dictionary **);
using yaml_write_fn = long (*)(object *, t_dictionary *, const char *, t_path);

struct yaml_access {
    object *obj = nullptr;
    method read = nullptr;
    method write = nullptr;
};

// The yaml object and its two methods, made on first use and kept for the
// rest of the run. While the class cannot be had, every call tries again.
yaml_access yaml() {
    static std::mutex lock;
    static yaml_access access;
    // Held only for the lookup. Callers get a copy of the three pointers and call the methods
    // without the lock.
    std::lock_guard<std::mutex> g(lock);
    // Once the object exists the lookup is not repeated, so a method that was not found then stays
    // null, and callers have to test the methods, not just the object.
    if (!access.obj) {
        access.obj = new_nobox_object("yaml");
        if (access.obj) {
            access.read = zgetfn(access.obj, gensym("dictionary_yamlread"));
            access.write = zgetfn(access.obj, gensym("dictionary_yamlwrite"));
        }
    }
    return access;
}

void report_no_yaml(const char *caller, const char *filename) {
    object_error(nullptr, "%s: cannot handle %s: YAML needs the \"yaml\" class with \"dictionary_yamlread\" and "
                          "\"dictionary_yamlwrite\", which is not loaded",
                 caller, filename ? filename : "(no file name)");
}

}  // namespace

extern "C" {

// --- Parsing ------------------------------------------------------------------------------------

long dictionary_parsejson(const char *text, const char *caller, atom *result) {
    *result = atom{};
    if (!text) return -1;
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return -1;
    const long r = jsonreader_parse(reader, text, result);
    if (r != 0) {
        char report[256];
        // The error text is asked of the reader, so this must come before the reader is freed.
        jsonreader_errorstring(reader, text, report);
        object_error(nullptr, "%s: the JSON text does not parse: %s", caller, report);
        *result = atom{};
    }
    object_free(reader);
    return r;
}

// Gives a dictionary only when the top level of the text is one. Any other result gives null, and
// if it is an object it is freed here, since nobody else would get hold of it.
t_dictionary *dictionary_fromjson(const char *text) {
    atom result;
    if (dictionary_parsejson(text, "dictionary_fromjson", &result) != 0) return nullptr;
    if (is_of_class(result, "dictionary")) return reinterpret_cast<t_dictionary *>(result.value.w_obj);
    if (result.type == ATOM_OBJ && result.value.w_obj) object_free(result.value.w_obj);
    return nullptr;
}

// A text that yields no atoms gives an empty dictionary, not null; null means that no dictionary
// could be made.
t_dictionary *dictionary_fromtext(const char *text) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    long ac = 0;
    atom *av = nullptr;
    atom_setparse_flags(&ac, &av, text, 0);
    // The count is passed as a short, so it is capped first: of 40000 atoms the first 32767 are
    // used, where a bare cast would give a negative count.
    if (ac > 0 && av) attr_args_dictionary(d, static_cast<short>(std::min<long>(ac, SHRT_MAX)), av);
    if (av) sysmem_freeptr(av);
    return d;
}

t_dictionary *dictionary_vsprintf(const char *fmt, va_list args) {
    char text[4096];
    text[0] = 0;
    // The formatted text is cut to fit the buffer, terminator included, so at most 4095 bytes
    // reach the parser.
    vsnprintf_zero(text, sizeof text, fmt, args);
    return dictionary_fromtext(text);
}

t_dictionary *dictionary_sprintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    t_dictionary *d = dictionary_vsprintf(fmt, args);
    va_end(args);
    return d;
}

// --- JSON text out ----------------------------------------------------------------------------

long dictionary_serializeblob(t_dictionary *d, char ***blob) {
    if (!d || !blob) return -1;
    t_handle h = nullptr;
    const long r = json_handle(d, false, &h);
    // On failure the caller's variable keeps its old value. On success the caller owns the handle.
    if (h) *blob = h;
    return r;
}

char *dictionary_object_stringify(t_dictionary *d, long flags) {
    if (!d) return nullptr;
    t_handle json = nullptr;
    // Either flag asks for the one-line form, because compression starts from it. With both flags
    // set, the compressed text is returned.
    if (json_handle(d, flags & (DICTIONARY_STRINGIFY_ONELINE | DICTIONARY_STRINGIFY_COMPRESSED), &json) != 0 ||
        !json)
        return nullptr;
    char *out = nullptr;
    if (flags & DICTIONARY_STRINGIFY_COMPRESSED) {
        t_handle packed = sysmem_newhandle(0);
        if (packed &&
            compression_compressjson_headless(*json, static_cast<long>(std::strlen(*json)), packed) == 0 && *packed)
            out = new_block(*packed, std::strlen(*packed));
        // Freed whether or not compression worked, as out holds its own copy. If it failed, out is
        // still null and so is the result.
        if (packed) sysmem_freehandle(packed);
    } else {
        out = new_block(*json, std::strlen(*json));
    }
    sysmem_freehandle(json);
    return out;
}

// The caller owns the text and frees it with sysmem_freeptr. The length leaves out the terminator,
// and both outputs are written only on success.
long dictionary_getvaluetext(t_dictionary *d, long *len, char **text) {
    if (!d || !len || !text) return -1;
    char *json = dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE);
    if (!json) return -1;
    *text = json;
    *len = static_cast<long>(std::strlen(json));
    return 0;
}

long dictionary_stringify(t_dictionary *d, char **text) {
    if (!d || !text) return -1;
    // Building the text can throw when memory runs out; the exception is turned into -1 here so
    // that it does not leave through the C interface.
    try {
        std::string out;
        list_dictionary(out, d, 0);
        // Runs over the whole listing, so a carriage return inside a value becomes a line feed
        // too.
        std::replace(out.begin(), out.end(), kListEnd, '\n');
        while (!out.empty() && out.back() == '\n') out.pop_back();
        char *block = new_block(out.data(), out.size());
        if (!block) return -1;
        *text = block;
        return 0;
    } catch (...) {
        return -1;
    }
}

void postdictionary(t_dictionary *d) {
    if (!d) return;
    t_handle json = nullptr;
    // The JSON is passed as an argument, never as the format, since its strings may contain
    // percent signs.
    if (json_handle(d, false, &json) == 0 && json) object_post(nullptr, "%s", *json);
    if (json) sysmem_freehandle(json);
}

void dictionary_dump(t_dictionary *d, long recurse, long tolog) {
    if (!d) return;
    try {
        // The temporary options live until this call returns, so the pointer handed down through
        // the nested walks stays valid.
        dump_dictionary(d, dump_options{recurse, tolog});
    } catch (...) {
        // out of memory for a line: the dump stops there
    }
}

void dictionary_copytoclipboard(t_dictionary *d) {
    if (!d) return;
    // A helper object made for this one message and freed after it; without the class, nothing is
    // copied and nothing is reported.
    object *clipboard = new_nobox_object("clipboard");
    if (!clipboard) return;
    object_method(clipboard, gensym("fromdictionary"), d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    object_free(clipboard);
}

// --- YAML files ---------------------------------------------------------------------------------

long dictionary_read_yaml(const char *filename, t_path path, t_dictionary **d) {
    if (!d) return -1;
    *d = nullptr;
    const yaml_access y = yaml();
    // Both methods are required even though only one is called, which matches the wording of the
    // report.
    if (!y.read || !y.write) {
        report_no_yaml("dictionary_read_yaml", filename);
        return -1;
    }
    // The stored pointer has a generic method type; it is cast to the real signature so that the
    // path and the output pointer are passed with their own types. The method's result is returned
    // unchanged.
    return qor::kernel::fn_cast<yaml_read_fn>(y.read)(y.obj, filename, path, d);
}

long dictionary_write_yaml(t_dictionary *d, const char *filename, t_path path) {
    const yaml_access y = yaml();
    if (!y.read || !y.write) {
        report_no_yaml("dictionary_write_yaml", filename);
        return -1;
    }
    return qor::kernel::fn_cast<yaml_write_fn>(y.write)(y.obj, d, filename, path);
}

// --- Methods of the dictionary class ----------------------------------------------------------

void dictionary_text_addmethods(qorclass *c) {
    // Registered under these names, the functions can also be reached by message, with the
    // dictionary as their first argument.
    class_addmethod(c, as_method(dictionary_getvaluetext), "getvaluetext", ARG_DIRECT, 0);
    class_addmethod(c, as_method(dictionary_copytoclipboard), "copytoclipboard", ARG_DIRECT, 0);
}

}  // extern "C"
