// A recording stand-in for a project as a project view's model: categories
// of items the test lists (with display names, kinds, flags and the files
// each brings in), the "viewmode", "sortmode" and "name" attributes, and
// every row message recorded as "selector arg arg ...", with the answers the
// test sets for menus, drops and drags. Category references are the
// categories' own records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

// Items are known by their text alone: the maps below are keyed by the same strings that stand in
// items, and an item missing from a map gets a default instead of an error.
struct model_category {
    std::string header;
    std::vector<std::string> items;     // all of them
    std::vector<std::string> explicits; // the ones added by hand (empty: all)
    // Files an item brings in: (category index, item).
    std::map<std::string, std::vector<std::pair<int, std::string>>> implicit;
    // An item without an entry reports 4.
    std::map<std::string, long> flags;
    // An item without an entry shows under its own text.
    std::map<std::string, std::string> names;  // display names ("-": none)
    bool open = true;
};

// What the test sets up and what it reads back, in one place. The model object owns it and deletes
// it when freed, so a test has to read heard and the counters while the model is still alive.
struct model_state {
    // Held by pointer because a record's address is its reference: the vector may grow and move
    // its elements, yet references already handed out stay good.
    std::vector<std::unique_ptr<model_category>> categories;
    std::vector<std::string> heard;
    std::vector<std::string> menu;  // the row menu's items
    long menuchoice = -1;
    // Answers returned as they stand by the drop and drag handlers. A refusal is still recorded in
    // heard, so a test can tell "asked and refused" from "never asked".
    long candrop = 1, dropchanges = 0, acceptsdrag = 1, dragchanges = 0, maydrag = 1;
    // Every implicit-items array handed out (the view frees them).
    long implicit_arrays = 0;
    t_path defaultpath = 0;  // the folder new projects go to
    // The returned record can be kept and filled in after further calls, since later additions do
    // not move it.
    model_category &add(const std::string &header, std::vector<std::string> items) {
        categories.push_back(std::make_unique<model_category>());
        categories.back()->header = header;
        categories.back()->items = std::move(items);
        return *categories.back();
    }
};

// The object header comes first, as the memory from object_alloc is used both as an object and as
// this struct. No C++ constructor runs on that memory, which is why the state is a plain pointer
// made and deleted by hand.
struct t_model_standin {
    object ob;
    model_state *state;
    char viewmode;
    t_atom_long sortmode;
    symbol *name;
};

namespace model_methods {

// Reads the reference without looking it up, so it must be null (written "-") or a category that
// still exists. A symbol argument picks the overload below, an exact match being preferred to the
// conversion to void *.
inline std::string name_of(void *p) {
    return p ? static_cast<model_category *>(p)->header : std::string("-");
}
inline std::string name_of(symbol *s) { return s ? s->name : "-"; }
inline void hear(t_model_standin *x, const std::string &line) { x->state->heard.push_back(line); }

// Compares addresses only and never reads through ref, so an unknown reference gives null.
inline model_category *find(t_model_standin *x, void *ref) {
    for (auto &c : x->state->categories)
        if (c.get() == ref) return c.get();
    return nullptr;
}

inline long numcategories(t_model_standin *x) { return static_cast<long>(x->state->categories.size()); }
// With two categories, 0 and 1 give records, while -1 and 2 give null.
inline void *categoryreference(t_model_standin *x, long i) {
    return i >= 0 && i < numcategories(x) ? x->state->categories[static_cast<size_t>(i)].get() : nullptr;
}

// Shared by the two item lists. An empty list gives -1 and leaves both outputs untouched;
// otherwise each call allocates a new array that nothing here keeps or frees.
inline long symbols(const std::vector<std::string> &names, long *count, atom **atoms) {
    if (names.empty()) return -1;
    *count = static_cast<long>(names.size());
    *atoms = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom) * names.size())));
    for (size_t i = 0; i < names.size(); ++i) atom_setsym(*atoms + i, gensym(names[i].c_str()));
    return 0;
}
inline long items(t_model_standin *x, void *ref, long *count, atom **atoms) {
    model_category *c = find(x, ref);
    return c ? symbols(c->items, count, atoms) : -1;
}
inline long explicititems(t_model_standin *x, void *ref, long *count, atom **atoms) {
    model_category *c = find(x, ref);
    if (!c) return -1;
    // An empty explicits list stands for all items, so a category that has items cannot report
    // that none were added by hand.
    return symbols(c->explicits.empty() ? c->items : c->explicits, count, atoms);
}
// Each atom carries a two-slot record, category reference then item symbol. If "a" brings in {1,
// "b"}, the count is 1 and the record holds the second category's address and the symbol "b".
inline long implicititems(t_model_standin *x, void *ref, symbol *item, long *count, atom **atoms) {
    model_category *c = find(x, ref);
    if (!c || !item) return -1;
    auto it = c->implicit.find(item->name);
    if (it == c->implicit.end() || it->second.empty()) return -1;
    *count = static_cast<long>(it->second.size());
    *atoms = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom) * it->second.size())));
    for (size_t i = 0; i < it->second.size(); ++i) {
        auto *record = reinterpret_cast<void **>(sysmem_newptr(2 * sizeof(void *)));
        record[0] = categoryreference(x, it->second[i].first);
        record[1] = gensym(it->second[i].second.c_str());
        // The record is no real object: it only travels in the atom's object slot, and the
        // receiver has to cast it back to a void * pair before use.
        atom_setobj(*atoms + i, reinterpret_cast<object *>(record));
    }
    // Goes up once per array, however many records it holds, and not at all on the -1 paths.
    ++x->state->implicit_arrays;
    return 0;
}
// For an unknown category, a null item or a display name of "-", no output is written, so the
// caller must set its variables beforehand.
inline void itemincategory(t_model_standin *x, void *ref, symbol *item, const char **name, symbol **kind,
                           long *flags) {
    model_category *c = find(x, ref);
    if (!c || !item) return;
    // One buffer serves all calls: the name handed out holds only until the next item is asked
    // for, and must be copied to be kept.
    static std::string keep;
    auto n = c->names.find(item->name);
    if (n != c->names.end() && n->second == "-") return;
    keep = n != c->names.end() ? n->second : item->name;
    if (name) *name = keep.c_str();
    if (kind) *kind = gensym("patcher");
    auto f = c->flags.find(item->name);
    if (flags) *flags = f != c->flags.end() ? f->second : 4;
}
// Points into the category's own string, so the text lasts until the header changes or the
// category goes.
inline void headername(t_model_standin *x, void *ref, const char **text) {
    if (model_category *c = find(x, ref); c && text) *text = c->header.c_str();
}
inline long categorydisclosed(t_model_standin *x, void *ref) {
    model_category *c = find(x, ref);
    return c && c->open ? 1 : 0;
}
// Items always count as open. Closing one through setitemdisclosed is recorded but does not change
// this answer.
inline long itemdisclosed(t_model_standin *, void *, symbol *) { return 1; }
// Unlike the item's version this changes the state and records nothing; a test checks it through
// open.
inline void setcategorydisclosed(t_model_standin *x, void *ref, long open) {
    if (model_category *c = find(x, ref)) c->open = open != 0;
}
inline void setitemdisclosed(t_model_standin *x, void *ref, symbol *item, long open) {
    hear(x, "setitemdisclosed " + name_of(ref) + " " + name_of(item) + " " + std::to_string(open));
}
inline void cacheselection(t_model_standin *x, void *ref, symbol *item) {
    hear(x, "regenerate_cacheselection " + name_of(ref) + " " + name_of(item));
}
inline void restoreselection(t_model_standin *x) { hear(x, "regenerate_restoreselection"); }
inline void deleteitem(t_model_standin *x, void *ref, symbol *item) {
    hear(x, "deleteitem " + name_of(ref) + " " + name_of(item));
}
inline void headerclicked(t_model_standin *x, void *ref) { hear(x, "headeritemclicked " + name_of(ref)); }
inline void headerselected(t_model_standin *x, void *ref) { hear(x, "headeritemselected " + name_of(ref)); }
// An empty menu sets the count to 0 and leaves items unwritten, so the count has to be looked at
// first.
inline void contextualmenu(t_model_standin *x, void *, symbol *, long *count, symbol ***items) {
    const auto &menu = x->state->menu;
    *count = static_cast<long>(menu.size());
    if (menu.empty()) return;
    *items = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(sizeof(symbol *) * menu.size())));
    for (size_t i = 0; i < menu.size(); ++i) (*items)[i] = gensym(menu[i].c_str());
}
inline void menuresult(t_model_standin *x, void *ref, symbol *item, long chosen) {
    hear(x, "contextualmenuresult " + name_of(ref) + " " + name_of(item) + " " + std::to_string(chosen));
}
// The last argument is left out of the recorded line.
inline void itemclicked(t_model_standin *x, void *ref, symbol *item, long) {
    hear(x, "categoryitemclicked " + name_of(ref) + " " + name_of(item));
}
inline void itemdoubleclicked(t_model_standin *x, void *ref, symbol *item) {
    hear(x, "categoryitemdoubleclicked " + name_of(ref) + " " + name_of(item));
}
inline void itemselected(t_model_standin *x, void *ref, symbol *item) {
    hear(x, "categoryitemselected " + name_of(ref) + " " + name_of(item));
}
// The category plays no part: item "a" gives "/projects/demo/a" everywhere, and a null item gives
// the bare folder. The buffer is separate from the one for display names, so a path and a name can
// be held together.
inline void pathname(t_model_standin *, void *, symbol *item, const char **text) {
    static std::string keep;
    keep = std::string("/projects/demo/") + (item ? item->name : "");
    if (text) *text = keep.c_str();
}
// When maydrag is 0, name and role stay unwritten.
inline long dragdescription(t_model_standin *x, void *ref, symbol *item, symbol **name, symbol **role) {
    hear(x, "getdragdescription " + name_of(ref) + " " + name_of(item));
    if (!x->state->maydrag) return 0;
    *name = item;
    *role = gensym("projectitem");
    return 1;
}
// Every name brings its own leading space, so the result is appended directly: files "a" and "b"
// give " a b", and no files give nothing.
inline std::string files_of(long count, atom *atoms) {
    std::string out;
    for (long i = 0; i < count; ++i) out += std::string(" ") + atom_getsym(atoms + i)->name;
    return out;
}
inline long candropfiles(t_model_standin *x, void *ref, symbol *first, long count, atom *atoms) {
    hear(x, "candropfiles " + name_of(ref) + " " + name_of(first) + files_of(count, atoms));
    return x->state->candrop;
}
// Dropping leaves the categories as they were; a test that wants the new files listed has to add
// them itself.
inline long dropfiles(t_model_standin *x, void *ref, symbol *item, long count, atom *atoms) {
    hear(x, "dropfiles " + name_of(ref) + " " + name_of(item) + files_of(count, atoms));
    return x->state->dropchanges;
}
inline long acceptsdrag(t_model_standin *x, void *ref, symbol *first, t_jdrag *) {
    hear(x, "item_acceptsdrag " + name_of(ref) + " " + name_of(first));
    return x->state->acceptsdrag;
}
inline long dragdrop(t_model_standin *x, void *ref, symbol *item, t_jdrag *) {
    hear(x, "item_dragdrop " + name_of(ref) + " " + name_of(item));
    return x->state->dragchanges;
}
inline t_path defaultpath(t_model_standin *x) { return x->state->defaultpath; }
// The result is an empty linklist rather than another model, so it does not answer the row
// messages.
inline object *clone(t_model_standin *x, symbol *name, t_path folder) {
    hear(x, "clone " + name_of(name) + " " + std::to_string(folder));
    // The caller frees what it gets.
    return reinterpret_cast<object *>(linklist_new());
}
// Takes the categories along, so every reference and header text handed out ends here.
inline void model_free(t_model_standin *x) { delete x->state; }

}  // namespace model_methods

inline qorclass *model_standin_class() {
    using namespace model_methods;
    using qor::kernel::as_method;
    // The static's initialiser runs once, so the class is built on the first call and shared by
    // all models after that.
    static qorclass *c = [] {
        qorclass *k = class_new("test.projectmodel", nullptr, as_method(model_free), sizeof(t_model_standin), nullptr,
                                0, 0);
        // as_method erases the signatures, so the compiler cannot check them: a handler's
        // parameters must match what the senders of its message pass.
        struct entry {
            method m;
            const char *name;
        } entries[] = {
            {as_method(numcategories), "getnumcategories"},
            {as_method(categoryreference), "getcategoryreference"},
            {as_method(items), "getitemsforcategory"},
            {as_method(explicititems), "getexplicititemsforcategory"},
            {as_method(implicititems), "getimplicititemsforcategoryitem"},
            {as_method(itemincategory), "getitemincategory"},
            {as_method(headername), "getcategoryheadername"},
            {as_method(categorydisclosed), "getcategorydisclosed"},
            {as_method(itemdisclosed), "getitemdisclosed"},
            {as_method(setcategorydisclosed), "setcategorydisclosed"},
            {as_method(setitemdisclosed), "setitemdisclosed"},
            {as_method(cacheselection), "regenerate_cacheselection"},
            {as_method(restoreselection), "regenerate_restoreselection"},
            {as_method(deleteitem), "deleteitem"},
            {as_method(headerclicked), "headeritemclicked"},
            {as_method(headerselected), "headeritemselected"},
            {as_method(contextualmenu), "getcontextualmenu"},
            {as_method(menuresult), "contextualmenuresult"},
            {as_method(itemclicked), "categoryitemclicked"},
            {as_method(itemdoubleclicked), "categoryitemdoubleclicked"},
            {as_method(itemselected), "categoryitemselected"},
            {as_method(pathname), "getitempathname"},
            {as_method(dragdescription), "getdragdescription"},
            {as_method(candropfiles), "candropfiles"},
            {as_method(dropfiles), "dropfiles"},
            {as_method(acceptsdrag), "item_acceptsdrag"},
            {as_method(dragdrop), "item_dragdrop"},
            {as_method(defaultpath), "getdefaultpath"},
            {as_method(clone), "clone"},
        };
        for (const entry &e : entries) class_addmethod(k, e.m, e.name, ARG_DIRECT, 0);
        // The three attributes are described by type name and offset, so a field whose type
        // changes needs its type name changed here too.
        class_addattr(k, attr_offset_new("viewmode", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_model_standin, viewmode)));
        class_addattr(k, attr_offset_new("sortmode", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_model_standin, sortmode)));
        class_addattr(k, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_model_standin, name)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Starts with no categories; the test fills them in through state. The state must be in place
// before any message is sent, as most handlers read it unchecked.
inline t_model_standin *model_standin_new() {
    auto *x = static_cast<t_model_standin *>(object_alloc(model_standin_class()));
    x->state = new model_state();
    x->viewmode = 1;
    x->sortmode = 0;
    x->name = gensym("Demo");
    return x;
}

}  // namespace qor::test
