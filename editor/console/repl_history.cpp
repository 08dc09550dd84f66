// The command lines' shared history: see repl_history.h.
#include "editor/console/repl_history.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

namespace qor::editor::console {

namespace {

// The newest entry is at the front. Each command line's histpos indexes this deque, so index 0 is
// the last line entered.
std::deque<std::string> g_history;
// True while the entries differ from what was last read or written. repler_free asks it before
// storing the history.
bool g_changed = false;

symbol *key() { return S("repl_history"); }

}  // namespace

const std::deque<std::string> &repl_history() { return g_history; }

bool repl_history_changed() { return g_changed; }

// When the text is too long, line[end] is the first byte dropped. If that is a UTF-8 continuation
// byte, the cut moves back so the split character goes whole: a three-byte character at bytes 2047
// to 2049 gives a result of 2047 bytes.
std::string repl_history_clipped(const std::string &line) {
    if (line.size() <= kMostHistoryBytes) return line;
    std::size_t end = kMostHistoryBytes;
    // Back to the first byte of a character.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return line.substr(0, end);
}

bool repl_history_add(const std::string &line) {
    // Clipped before the comparison, so an overlong line entered twice equals its stored,
    // shortened form and is not added again.
    const std::string entry = repl_history_clipped(line);
    if (!g_history.empty() && g_history.front() == entry) return false;
    g_history.push_front(entry);
    while (g_history.size() > kMostHistoryEntries) g_history.pop_back();
    g_changed = true;
    return true;
}

void repl_history_clear() {
    g_history.clear();
    g_changed = false;
}

void repl_history_read(t_dictionary *d) {
    // Emptied before the checks, so a null dictionary or a missing key leaves an empty, unchanged
    // history.
    g_history.clear();
    g_changed = false;
    long ac = 0;
    atom *av = nullptr;
    if (!d || dictionary_getatoms(d, key(), &ac, &av) != 0 || !av) return;
    for (long i = 0; i < ac && g_history.size() < kMostHistoryEntries; ++i) {
        char number[64];
        const atom &a = av[i];
        switch (atom_gettype(&a)) {
            case ATOM_OBJ: {
                object *o = atom_getobj(&a);
                if (qor::kernel::could_be_object(o) && object_classname(o) == S("string")) {
                    const char *text = string_getptr(reinterpret_cast<t_string *>(o));
                    g_history.push_back(repl_history_clipped(text ? text : ""));
                }
                break;
            }
            case ATOM_SYM: g_history.push_back(repl_history_clipped(atom_getsym(&a)->name)); break;
            // Numbers become text again: 0.5 comes back as "0.5000". Atoms of other types are
            // skipped and take no place.
            case ATOM_FLOAT:
                std::snprintf(number, sizeof number, "%.4f", atom_getfloat(&a));
                g_history.push_back(number);
                break;
            case ATOM_LONG:
                std::snprintf(number, sizeof number, "%lld", static_cast<long long>(atom_getlong(&a)));
                g_history.push_back(number);
                break;
            default: break;
        }
    }
}

void repl_history_write(t_dictionary *d) {
    if (!d) return;
    std::vector<atom> atoms(g_history.size());
    for (std::size_t i = 0; i < g_history.size(); ++i) atom_setsym(&atoms[i], gensym(g_history[i].c_str()));
    dictionary_deleteentry(d, key());
    dictionary_appendatoms(d, key(), static_cast<long>(atoms.size()), atoms.data());
    g_changed = false;
}

}  // namespace qor::editor::console
