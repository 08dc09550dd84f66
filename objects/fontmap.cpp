// Two registries that start-up scripts fill through the application's
// receiver: the font-name map, which puts other fonts in place of the fonts
// opened patchers name, and the shortcut list, kept as text.
#include <mutex>
#include <vector>

#include "qor/qor.h"

namespace {

struct font_entry {
    symbol *name;
    symbol *mapped;
    t_atom_long generic;
};

struct shortcut_entry {
    atom key;
    symbol *text;
};

struct registries {
    std::mutex lock;
    std::vector<font_entry> lookup;  // one entry per name
    std::vector<font_entry> save;    // every entry given
    std::vector<shortcut_entry> shortcuts;
};

registries &reg() {
    static registries r;
    return r;
}

void map_font(symbol *name, symbol *mapped, t_atom_long generic) {
    if (!name || !mapped) return;
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    // Names are compared as symbols: they differ in case.
    for (font_entry &e : r.lookup) {
        if (e.name == name) {
            e.mapped = mapped;
            return;
        }
    }
    r.lookup.push_back({name, mapped, generic});
}

void save_font(symbol *name, symbol *mapped, t_atom_long generic) {
    if (!name || !mapped) return;
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.save.push_back({name, mapped, generic});
}

}  // namespace

extern "C" {

void fontmap_init(void) {
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.lookup.clear();
    r.save.clear();
}

void fontmap_add(symbol *name, symbol *mapped) { map_font(name, mapped, 0); }
void fontmap_addgeneric(symbol *name, symbol *mapped) { map_font(name, mapped, 1); }
void fontmap_addsave(symbol *name, symbol *mapped) { save_font(name, mapped, 0); }
void fontmap_addsavegeneric(symbol *name, symbol *mapped) { save_font(name, mapped, 1); }

symbol *fontmap_getmapping(symbol *name, long *mapped) {
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    for (const font_entry &e : r.lookup) {
        if (e.name == name) {
            if (mapped) *mapped = 1;
            return e.mapped;
        }
    }
    if (mapped) *mapped = 0;
    return name;
}

long fontmap_savecount(void) {
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    return static_cast<long>(r.save.size());
}

void shortcut_addentry(atom *key, long argc, atom *argv) {
    if (!key || argc < 1 || !argv) return;
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(argc, argv, &size, &text, 0) != 0 || !text) return;
    symbol *s = gensym(text);
    sysmem_freeptr(text);
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    r.shortcuts.push_back({*key, s});
}

long shortcut_count(void) {
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    return static_cast<long>(r.shortcuts.size());
}

symbol *shortcut_get(long index, atom *key) {
    registries &r = reg();
    std::lock_guard<std::mutex> g(r.lock);
    if (index < 0 || index >= static_cast<long>(r.shortcuts.size())) return nullptr;
    if (key) *key = r.shortcuts[static_cast<size_t>(index)].key;
    return r.shortcuts[static_cast<size_t>(index)].text;
}

}  // extern "C"
