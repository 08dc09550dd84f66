// Device files becoming patchers: the patcher block is JSON text or a frozen
// collective whose main file is the patcher; the application is asked about
// the patcher's version first; and a frozen device is unfrozen into its
// project.
#include <cstring>
#include <string>

#include "kernel/messaging/symbol_by_text.h"
#include "patcher/documents/device_loader.h"
#include "qor/qor_attr.h"
#include "qor/qor_collectives.h"
#include "qor/qor_console.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_fileusage.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_json.h"
#include "qor/qor_linklist.h"
#include "qor/qor_loader.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysfile.h"

namespace {

// The shifts put 'q' (0x71) in the top byte and 'c' (0x63) in the lowest, so the code is
// 0x71624063 whatever the machine's byte order.
constexpr t_fourcc kCollective = ('q' << 24) | ('b' << 16) | ('@' << 8) | 'c';

long as_long(void *v) { return static_cast<long>(reinterpret_cast<intptr_t>(v)); }

// The parsed text, or null after the parse error was posted.
t_dictionary *parse(const char *name, const char *text, long length) {
    t_jsonreader *reader = jsonreader_new();
    atom parsed;
    // Set to a null object first, so a parse that stores nothing, or a reader that could not be
    // made, reads below as no document.
    atom_setobj(&parsed, nullptr);
    const long err = reader ? jsonreader_parse_len(reader, text, length, &parsed) : -1;
    auto *document = atom_gettype(&parsed) == ATOM_OBJ ? static_cast<object *>(atom_getobj(&parsed)) : nullptr;
    // Text can parse without error and still be no patcher document: a top-level array, for
    // example, is not a dictionary and is turned down here.
    if (err != 0 || !document || !object_classname_compare(document, S("dictionary"))) {
        object_error(nullptr, str_tr("error parsing patcher file %s"), name);
        char why[512] = {0};
        // Only a failed parse has a reason to print; text that parsed into the wrong kind of
        // object gets just the message above.
        if (reader && err != 0) {
            jsonreader_errorstring(reader, text, why);
            object_error(nullptr, "%s", why);
        }
        if (document) object_free(document);
        document = nullptr;
    }
    if (reader) object_free(reinterpret_cast<object *>(reader));
    return reinterpret_cast<t_dictionary *>(document);
}

// Returns fallback when the dictionary is null or the lookup fails, so callers need not test for
// the key first.
t_atom_long number_or(t_dictionary *d, const char *key, t_atom_long fallback) {
    t_atom_long v = fallback;
    return d && dictionary_getlong(d, S(key), &v) == 0 ? v : fallback;
}

// Asks the application whether a patcher of this version may load: 0 yes.
long version_refused(t_dictionary *document) {
    object *patcher = nullptr, *appversion = nullptr;
    if (dictionary_getdictionary(document, S("patcher"), &patcher) != 0 || !patcher) return 0;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(patcher), S("appversion"), &appversion) != 0 ||
        !appversion)
        return 0;
    auto *v = reinterpret_cast<t_dictionary *>(appversion);
    auto *app = static_cast<object *>(S("qor")->binding);
    // With no application bound to the symbol, or one that lacks the method, there is nobody to
    // ask and the load goes on.
    if (!app || !zgetfn(app, S("checkpatcherversion"))) return 0;
    // Parts the file leaves out are filled from 5.1.8: an appversion holding only major 6 is asked
    // about as 6.1.8.
    return as_long(object_method(app, S("checkpatcherversion"), reinterpret_cast<void *>(number_or(v, "major", 5)),
                                 reinterpret_cast<void *>(number_or(v, "minor", 1)),
                                 reinterpret_cast<void *>(number_or(v, "revision", 8))));
}

}  // namespace

namespace qor::patcher {

object *load_device_file(const char *name, t_path path) {
    t_dictionary *info = dictionary_new();
    // The context is given info, so info must outlive it: it is freed only after eventcontext_end.
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_TZDV, 0, info);
    t_handle block = nullptr;
    object *made = nullptr;
    if (loader_loadtzdv_tohandle(name, path, &block) == 0 && block) {
        dictionary_appendsym(info, S("name"), S(name));
        t_hashtab *table = hashtab_new(0);
        hashtab_storelong(table, S("###pluginvol###"), path);
        hashtab_storesym(table, S("###pluginfilename###"), S(name));
        hashtab_storesym(table, S("##attributedefiner##"), S(""));
        // The callee copies the bytes it needs and leaves a table it was handed alone, so both the
        // table and the block are freed here once it returns.
        made = lowload_jpatcher_fromtzdv_data(S(name), *block, sysmem_handlesize(block), table);
        object_free(reinterpret_cast<object *>(table));
        sysmem_freehandle(block);
    }
    eventcontext_end();
    object_free(reinterpret_cast<object *>(info));
    return made;
}

// Each hold needs one matching collective_release on the same object, since both choose between
// the object's own count and a plain retain by the methods it answers to. Null is ignored.
void collective_hold(object *collective) {
    if (method m = collective ? zgetfn(collective, S("fopen")) : nullptr) m(collective);
    else if (collective) object_retain(collective);
}

void collective_release(object *collective) {
    if (method m = collective ? zgetfn(collective, S("fclose")) : nullptr) m(collective);
    else if (collective) object_release(collective);
}

}  // namespace qor::patcher

extern "C" {

object *lowload_jpatcher_fromtzdv_data(symbol *name, const char *data, long length, void *prototype) {
    const char *filename = name ? name->name : "";
    // Null data or a length of zero or less gives empty text, which is never parsed and ends in a
    // null result.
    std::string text(data && length > 0 ? data : "", data && length > 0 ? static_cast<size_t>(length) : 0);
    t_xpcoll *collective = nullptr;
    t_path vol = 0;
    t_fourcc sniffed = 0;
    if (length >= 4 && fileformat_sniffdata(data, length, &sniffed, &kCollective, 1) && sniffed == kCollective) {
        // The file handle gets a copy of its own, because the caller keeps and frees the original
        // block. Until sysfile_openhandle succeeds the copy must be freed by hand.
        t_handle copy = sysmem_newhandle(length);
        if (!copy) return nullptr;
        std::memcpy(*copy, data, static_cast<size_t>(length));
        t_filehandle fh = nullptr;
        if (sysfile_openhandle(copy, SYSFILE_FREE_HANDLE, &fh) != 0 || !fh) {
            sysmem_freehandle(copy);
            return nullptr;
        }
        collective = xpcoll_opensysfile(filename, kCollective, fh, 0, 0, nullptr);
        if (!collective) {
            sysfile_close(fh);
            return nullptr;
        }
        // This function's own reference, given back at the end; no path in between returns early.
        xpcoll_reference(collective);
        vol = xpcoll_getvol(reinterpret_cast<object *>(collective));
        t_filehandle main = nullptr;
        // The collective's raw bytes must not reach the JSON parser: if the main file can't be
        // opened or read in full, text stays empty and the load yields null.
        text.clear();
        if (xpcoll_openfile("", vol, &main, 1) == 0 && main) {
            int64_t size = 0;
            if (sysfile_geteof(main, &size) == 0 && size > 0) {
                text.resize(static_cast<size_t>(size));
                int64_t n = size;
                if (sysfile_read(main, &n, text.data()) != 0 || n != size) text.clear();
            }
            sysfile_close(main);
        }
    }
    object *made = nullptr;
    // This document serves only the version question and is freed straight after;
    // load_frombuffer_named parses the same text again to build the patcher.
    t_dictionary *document = text.empty() ? nullptr : parse(filename, text.data(), static_cast<long>(text.size()));
    const bool refused = !document || version_refused(document) != 0;
    if (document) object_free(reinterpret_cast<object *>(document));
    if (!refused) {
        auto *table = static_cast<t_hashtab *>(prototype);
        // A table passed in stays the caller's; only one made here is freed here.
        const bool own = !table;
        if (own) table = hashtab_new(0);
        if (collective) {
            hashtab_storelong(table, S("vol"), vol);
            hashtab_storeflags(table, S("collective"), reinterpret_cast<object *>(collective), OWNFLAG_KEEP);
            if (t_dictionary *info = fileutils_get_tzdv_info()) {
                dictionary_appendobject_flags(info, S("collective"), reinterpret_cast<object *>(collective),
                                              DICTIONARY_FLAG_REFERENCE);
                dictionary_appendlong(info, S("frozen"), 1);
            }
        }
        void *previous = jpatcher_setnextobexprototype(table);
        // A frozen device's patcher lives in its collective's volume, where
        // its abstractions are found.
        made = qor::patcher::load_frombuffer_named(collective ? filename : nullptr, collective ? vol : 0, text.data(),
                                                   static_cast<long>(text.size()));
        // Put back before the table may be freed, so no later object is made from it and an
        // enclosing load gets its own prototype again.
        jpatcher_setnextobexprototype(previous);
        if (made && collective && zgetfn(made, S("setcoll"))) object_method(made, S("setcoll"), collective);
        if (own) object_free(reinterpret_cast<object *>(table));
    }
    if (collective) xpcoll_dereference(collective);
    return made;
}

void jpatcher_unfreeze(object *patcher) {
    if (!patcher) return;
    object *collective = object_attr_getobj(patcher, S("collective"));
    object *top = jpatcher_gettoppatcher(patcher);
    object *project = top ? object_attr_getobj(top, S("project")) : nullptr;
    // Does nothing unless the patcher has a collective and its top patcher has a project to
    // unfreeze into.
    if (!collective || !project) return;
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, project);
    xpcoll_unfreezedevice(reinterpret_cast<t_xpcoll *>(collective), patcher, project);
    // Asked again because unfreezing may change the attribute: a collective still present supplies
    // the volume, otherwise the patcher's own "vol" is used.
    object *still = object_attr_getobj(patcher, S("collective"));
    const t_path vol = still ? xpcoll_getvol(still) : static_cast<t_path>(object_attr_getlong(patcher, S("vol")));
    object_attr_setlong(patcher, S("vol"), vol);
    // Sent after "vol" is set, so the project sees the patcher's final volume.
    object_method(project, S("parentpatcher_changed"), patcher);
    eventcontext_end();
}

}  // extern "C"
