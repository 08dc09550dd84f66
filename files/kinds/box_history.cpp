// What the user typed into boxes, per box class, most recent first, so that
// autocompletion can rank its suggestions by recency. Read from
// "userhistory.qorpref" on first use, written back at shut-down.
#include <cstring>
#include <initializer_list>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "files/paths/standard_folders.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

constexpr const char *kHistoryFile = "userhistory.qorpref";
// Each class keeps its most recent entries only, so that neither the memory
// nor the file grows without bound.
constexpr size_t kMaxEntries = 1000;

struct history {
    std::deque<t_userhistory_entry> entries;  // most recent first
    t_atom_long counter = 0;
};

std::recursive_mutex g_lock;
bool g_restored = false;
// Class keys in the order they were first seen (the file keeps it).
std::vector<symbol *> g_order;
std::map<symbol *, history> g_classes;

history &history_of(symbol *key) {
    auto it = g_classes.find(key);
    if (it == g_classes.end()) {
        g_order.push_back(key);
        it = g_classes.emplace(key, history{}).first;
    }
    return it->second;
}

symbol *sym_or_empty(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : gensym("");
}

void userhistory_restore() {
    t_path settings = 0;
    if (preferences_path(nullptr, 0, &settings) != 0 || !settings) return;
    t_dictionary *d = nullptr;
    if (dictionary_read(kHistoryFile, settings, &d) != 0 || !d) return;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long k = 0; k < n; ++k) {
        long count = 0;
        atom *elements = nullptr;
        if (dictionary_getatoms(d, keys[k], &count, &elements) != 0 || count < 1) continue;
        if (g_classes.count(keys[k])) continue;  // a list made before keeps its entries
        history &h = history_of(keys[k]);
        const long kept = count < static_cast<long>(kMaxEntries) ? count : static_cast<long>(kMaxEntries);
        for (long j = 0; j < kept; ++j) {
            if (atom_gettype(&elements[j]) != ATOM_OBJ) continue;
            auto *e = reinterpret_cast<t_dictionary *>(atom_getobj(&elements[j]));
            if (object_classname(e) != gensym("dictionary")) continue;
            // The first element is the most recent: it gets the largest date.
            h.entries.push_back({sym_or_empty(e, "text"), sym_or_empty(e, "kind"), sym_or_empty(e, "othertext"),
                                 kept - j});
        }
        h.counter = kept;
    }
    if (keys) dictionary_freekeys(d, n, keys);
    object_free(d);
}

void userhistory_init() {
    if (g_restored) return;
    g_restored = true;
    userhistory_restore();
}

}  // namespace

extern "C" {

void userhistory_add(symbol *classkey, symbol *text, symbol *kind, symbol *othertext) {
    if (!classkey || !text) return;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    userhistory_init();
    history &h = history_of(classkey);
    for (auto it = h.entries.begin(); it != h.entries.end(); ++it)
        if (it->text == text) {
            h.entries.erase(it);
            break;
        }
    h.entries.push_front({text, kind ? kind : gensym(""), othertext ? othertext : gensym(""), ++h.counter});
    if (h.entries.size() > kMaxEntries) h.entries.resize(kMaxEntries);
}

void userhistory_search(symbol *classkey, const char *text, long *count, t_userhistory_entry **entries) {
    if (!classkey || !text || !count || !entries) return;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    userhistory_init();
    auto it = g_classes.find(classkey);
    if (it == g_classes.end()) return;
    std::vector<t_userhistory_entry> found;
    for (const t_userhistory_entry &e : it->second.entries)
        if (std::strstr(e.text->name, text)) found.push_back(e);
    *count = static_cast<long>(found.size());
    *entries = nullptr;
    if (found.empty()) return;
    *entries = static_cast<t_userhistory_entry *>(
        static_cast<void *>(sysmem_newptr(static_cast<long>(found.size() * sizeof(t_userhistory_entry)))));
    if (!*entries) {
        *count = 0;
        return;
    }
    std::memcpy(*entries, found.data(), found.size() * sizeof(t_userhistory_entry));
}

long userhistory_save(void) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_order.empty()) return 0;
    t_dictionary *d = dictionary_new();
    for (symbol *key : g_order) {
        const history &h = g_classes[key];
        std::vector<atom> elements(h.entries.size());
        for (size_t i = 0; i < h.entries.size(); ++i) {
            const t_userhistory_entry &e = h.entries[i];
            t_dictionary *ed = dictionary_new();
            dictionary_appendsym(ed, gensym("kind"), e.kind);
            if (e.othertext && e.othertext->name[0]) dictionary_appendsym(ed, gensym("othertext"), e.othertext);
            dictionary_appendlong(ed, gensym("date"), e.date);
            dictionary_appendsym(ed, gensym("text"), e.text);
            atom_setobj(&elements[i], ed);
        }
        t_atomarray *a = atomarray_new(static_cast<long>(elements.size()), elements.data());
        atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
        dictionary_appendatomarray(d, key, reinterpret_cast<object *>(a));
    }
    long error = -1;
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) == 0 && settings) error = dictionary_write(d, kHistoryFile, settings);
    object_free(d);
    return error;
}

}  // extern "C"
