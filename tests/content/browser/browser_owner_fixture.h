// A category owner of the tests' own over the file index, a catcher of the
// query model's answers and a stand-in selection tree, with a fixture that
// files the owner's creator under a command of its own.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <cstddef>
#include <string>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/database/browser_model.h"
#include "displaced_class.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::test {

using qor::kernel::as_method;

// The owner: its statement finds the file names holding the search text; it
// names each row in capitals and drops the row named by skip. With own_rows
// it supplies the rows itself.
struct browser_owner {
    // ob comes first so that an object pointer and a t_owner pointer can be cast into each other.
    // object_alloc runs no constructors, so the strings and vectors live in a separate record made
    // with new; the three plain fields after it are read as attributes by their offset.
    struct t_owner {
        object ob;
        browser_owner *rec;
        symbol *label;
        symbol *results_classname;
        char hasviewcontrol;
    };
    std::vector<std::string> calls;
    // statement and display back the pointers that query and filter hand out, so such a pointer
    // lasts until the next call of the same method.
    std::string statement, display, skip, last_text;
    // -1 here and in filtered_label means that the call came without a label, or not at all.
    long last_extra_label = -1;
    long filtered_label = -1;
    // Once non-empty, query gives a null statement and the rows are read through results and
    // nthresult instead.
    std::vector<std::string> own_rows;
    std::string getname_prefix;  // non-empty: drags carry this before the file name
    std::string command;
    std::function<void()> on_filter;  // run once, from inside the next row's filter
    std::function<void()> on_base;    // run once, from inside the next base row
    std::string fixed_statement;      // non-empty: the query's statement, whatever the text
    std::string metadata_path;        // non-empty: every kept row carries {"path": this}
    std::string base_statement = "SELECT _filename FROM _things ORDER BY _id";
    // Each base row's values joined by "|", a NULL as "<null>".
    std::vector<std::string> base_rows;

    // What every owner saw, in order: "<command> <event>".
    static std::vector<std::string> &log() {
        // A function's static in a header is one object for the whole program, shared by all
        // owners. It survives them, so the order of events among several owners can be read after
        // they are freed; SetUp empties it.
        static std::vector<std::string> events;
        return events;
    }
    // The tabs after the three fixed ones.
    static std::vector<std::string> &tab_names() {
        static std::vector<std::string> names{"Drums", "Keys"};
        return names;
    }

    static int &made() {
        static int n = 0;
        return n;
    }
    static browser_owner *of(object *x) { return reinterpret_cast<t_owner *>(x)->rec; }

    // Phase 0 marks the start of a base scan: the rows of the last scan are dropped, so base_rows
    // holds one scan and not the sum of several. Other phases are only noted in calls.
    static void finalize(t_owner *x, long phase) {
        x->rec->calls.push_back("finalize " + std::to_string(phase));
        if (phase == 0) x->rec->base_rows.clear();
        if (phase == 0) log().push_back(x->rec->command + " basequery");
    }
    static void close(t_owner *x) { log().push_back(x->rec->command + " close"); }
    // A message a link of the details text names.
    static void linkclicked(t_owner *x, symbol *, long argc, atom *argv) {
        std::string line = x->rec->command + " linkclicked";
        for (long i = 0; i < argc; ++i) line += std::string(" ") + (atom_gettype(argv + i) == ATOM_SYM ? atom_getsym(argv + i)->name : std::to_string(atom_getlong(argv + i)));
        log().push_back(line);
    }
    // There is one base statement, for index 0; a higher index gets null.
    static void basequery(t_owner *x, long i, const char **st) {
        x->rec->calls.push_back("basequery " + std::to_string(i));
        *st = i == 0 ? x->rec->base_statement.c_str() : nullptr;
    }
    static void baseresult(t_owner *x, long i, long j, long fields, const char **values) {
        x->rec->calls.push_back("baseresult " + std::to_string(i) + " " + std::to_string(j));
        // The callback is moved out and the member emptied before the call, so a base row that
        // arrives while it runs doesn't start it again. It must leave the owner alive, because the
        // record is used afterwards.
        if (x->rec->on_base) {
            auto once = std::move(x->rec->on_base);
            x->rec->on_base = nullptr;
            once();
        }
        // Values {"a.txt", NULL} are kept as "a.txt|<null>", so a NULL and a missing field can be
        // told apart.
        std::string row;
        for (long c = 0; c < fields; ++c) row += (c ? "|" : "") + std::string(values[c] ? values[c] : "<null>");
        x->rec->base_rows.push_back(row);
    }
    // Notes the search text and label first, then picks one of three answers: null when the owner
    // has rows of its own, the fixed statement when one is set, or a LIKE over the text. The
    // noting comes before the early return, so tests can read last_text in every case.
    static void query(t_owner *x, symbol *text, t_dictionary *extra, const char **st) {
        browser_owner *r = x->rec;
        r->last_text = text ? text->name : "";
        t_atom_long label = -1;
        if (extra) dictionary_getlong(extra, gensym("label"), &label);
        r->last_extra_label = static_cast<long>(label);
        if (!r->own_rows.empty()) {
            *st = nullptr;
            return;
        }
        r->statement = !r->fixed_statement.empty()
                           ? r->fixed_statement
                           : "SELECT _filename, _kind FROM _things WHERE _filename LIKE " +
                                 qor::content::categoryowner_sql_like("%", r->last_text.c_str(), "%") + " ORDER BY _id";
        *st = r->statement.c_str();
    }
    static void results(t_owner *x, long *count, long *fields) {
        *count = static_cast<long>(x->rec->own_rows.size());
        *fields = 1;
    }
    // row must lie within the count given by results. The pointer leads into own_rows, which must
    // not change while a list is being read.
    static void nthresult(t_owner *x, long row, const char **values) {
        values[0] = x->rec->own_rows[static_cast<size_t>(row)].c_str();
    }
    // Runs the one-time callback, notes the tab, then either drops the row or names it. A dropped
    // row leaves display and kind unset but has still updated filtered_label. Values {"kick.wav",
    // "audio"} come out as "KICK.WAV" of kind audio; with a single field the kind is file.
    static void filter(t_owner *x, long, long fields, const char **values, t_dictionary *extra,
                       const char **display, char *skip, t_dictionary **metadata, symbol **kind) {
        browser_owner *r = x->rec;
        if (r->on_filter) {
            auto once = std::move(r->on_filter);
            r->on_filter = nullptr;
            once();
        }
        // Like a real owner, the filter reads the selected tab of the query.
        t_atom_long label = -1;
        if (extra) dictionary_getlong(extra, gensym("label"), &label);
        r->filtered_label = static_cast<long>(label);
        if (values[0] && r->skip == values[0]) {
            *skip = 1;
            return;
        }
        r->display = values[0] ? values[0] : "";
        // toupper takes only values of an unsigned char, so a plain char that is negative, as in
        // UTF-8 names, is cast first.
        for (char &c : r->display) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        *display = r->display.c_str();
        *kind = gensym(fields > 1 && values[1] ? values[1] : "file");
        // Each kept row gets a new dictionary that the owner keeps no pointer to; without a path
        // the caller's metadata is left as it was.
        if (!r->metadata_path.empty()) {
            *metadata = dictionary_new();
            dictionary_appendstring(*metadata, gensym("path"), r->metadata_path.c_str());
        }
    }
    static void ouc_dictionary(t_owner *, long tab, long sub, t_dictionary **out) {
        t_dictionary *d = dictionary_new();
        // Tabs 0 to 2 are the fixed ones. With the names Drums and Keys, tab 3 gives category
        // Drums, tab 4 Keys, and tab 5 is past the end and falls back to a plain label of 5.
        if (tab >= 3 && tab - 3 < static_cast<long>(tab_names().size())) {
            dictionary_appendsym(d, gensym("category"), gensym(tab_names()[static_cast<size_t>(tab - 3)].c_str()));
            dictionary_appendsym(d, gensym("subcategory"), gensym(sub ? "deep" : ""));
        } else {
            dictionary_appendlong(d, gensym("label"), tab);
        }
        *out = d;
    }
    static void filtertab(t_owner *, t_dictionary **out) {
        std::vector<symbol *> names;
        for (const std::string &n : tab_names()) names.push_back(gensym(n.c_str()));
        categoryowner_filtertab_list(nullptr, names, out);
    }
    static void getname(t_owner *x, object *, long, symbol *filename, symbol **out) {
        // With no prefix *out is left alone and the caller's own value stands.
        if (!x->rec->getname_prefix.empty()) *out = gensym((x->rec->getname_prefix + filename->name).c_str());
    }
    // The record was made with new in make(), so it's deleted here when the object goes.
    static void owner_free(t_owner *x) {
        delete x->rec;
        x->rec = nullptr;
    }

    static qorclass *cls() {
        // The lambda runs once, on first use; running it again would file a second class under the
        // same name.
        static qorclass *c = [] {
            qorclass *k = class_new("test148_categoryowner", nullptr, as_method(owner_free), sizeof(t_owner), nullptr,
                                    0, 0);
            class_addmethod(k, as_method(finalize), "finalize", ARG_DIRECT, 0);
            class_addmethod(k, as_method(basequery), "basequery", ARG_DIRECT, 0);
            class_addmethod(k, as_method(baseresult), "baseresult", ARG_DIRECT, 0);
            class_addmethod(k, as_method(query), "query", ARG_DIRECT, 0);
            class_addmethod(k, as_method(results), "results", ARG_DIRECT, 0);
            class_addmethod(k, as_method(nthresult), "nthresult", ARG_DIRECT, 0);
            class_addmethod(k, as_method(filter), "filter", ARG_DIRECT, 0);
            class_addmethod(k, as_method(ouc_dictionary), "ouc_dictionary", ARG_DIRECT, 0);
            class_addmethod(k, as_method(filtertab), "filtertab", ARG_DIRECT, 0);
            class_addmethod(k, as_method(getname), "getname", ARG_DIRECT, 0);
            class_addmethod(k, as_method(close), "close", ARG_DIRECT, 0);
            class_addmethod(k, as_method(linkclicked), "linkclicked", ARG_ATOMS, 0);
            class_addattr(k, attr_offset_new("label", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_owner, label)));
            class_addattr(k, attr_offset_new("results_classname", gensym("symbol"), 0, nullptr, nullptr,
                                             offsetof(t_owner, results_classname)));
            class_addattr(k, attr_offset_new("hasviewcontrol", gensym("char"), 0, nullptr, nullptr,
                                             offsetof(t_owner, hasviewcontrol)));
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
    // The creator that the fixture files under its command. made() counts only owners that could
    // be allocated, and the record must be in place before the object is returned, because query,
    // filter and finalize read it.
    static object *make(symbol *command, symbol *) {
        auto *x = static_cast<t_owner *>(object_alloc(cls()));
        if (!x) return nullptr;
        x->rec = new browser_owner;
        x->rec->command = command->name;
        x->label = gensym("Test Files");
        x->results_classname = gensym("results");
        x->hasviewcontrol = 1;
        ++made();
        return &x->ob;
    }
};

// An owner that answers filter but neither query nor results.
inline object *incomplete_owner_new(symbol *, symbol *) {
    static qorclass *c = [] {
        qorclass *k = class_new("test148_incompleteowner", nullptr, nullptr, sizeof(object), nullptr, 0, 0);
        // Only the presence of filter matters here: the object is a bare header, without the
        // record that filter would read.
        class_addmethod(k, as_method(browser_owner::filter), "filter", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

// Catches "displayresults" as a browser would, keeping the last list.
class results_catcher {
public:
    results_catcher() {
        x_ = static_cast<t_catcher *>(object_alloc(cls()));
        x_->calls = 0;
        x_->list = nullptr;
    }
    // Freeing the object runs catcher_free, which gives back the last list. A copy of the catcher
    // would free the same object twice, so copying is deleted.
    ~results_catcher() { object_free(&x_->ob); }
    results_catcher(const results_catcher &) = delete;
    results_catcher &operator=(const results_catcher &) = delete;
    ::object *get() const { return &x_->ob; }
    int calls() const { return x_->calls; }
    // -1 means that no list has come or that it has no "results"; otherwise the length of that
    // array.
    long rows() const {
        long ac = 0;
        atom *av = nullptr;
        if (!x_->list || dictionary_getatoms(x_->list, gensym("results"), &ac, &av) != 0) return -1;
        return ac;
    }
    // Gives "?" for a missing list, a row past the end or a missing key, so a failed comparison
    // shows text and no null is passed on. row must not be negative.
    std::string field(long row, const char *key) const {
        long ac = 0;
        atom *av = nullptr;
        if (!x_->list || dictionary_getatoms(x_->list, gensym("results"), &ac, &av) != 0 || row >= ac) return "?";
        symbol *s = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + row)), gensym(key), &s);
        return s ? s->name : "?";
    }

private:
    struct t_catcher {
        ::object ob;
        int calls;
        t_dictionary *list;
    };
    // Takes a reference of its own, so the list can be read after the sender lets go of it. A null
    // list counts as a call too and clears the last one.
    static void displayresults(t_catcher *x, t_dictionary *list) {
        ++x->calls;
        if (x->list) object_release(reinterpret_cast<::object *>(x->list));
        x->list = list;
        if (list) object_retain(reinterpret_cast<::object *>(list));
    }
    static void catcher_free(t_catcher *x) {
        if (x->list) object_release(reinterpret_cast<::object *>(x->list));
        x->list = nullptr;
    }
    static qorclass *cls() {
        static qorclass *c = [] {
            qorclass *k = class_new("test148_resultscatcher", nullptr, as_method(catcher_free), sizeof(t_catcher),
                                    nullptr, 0, 0);
            class_addmethod(k, as_method(displayresults), "displayresults", ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
    t_catcher *x_ = nullptr;
};

// The labels of the owner's tabs after a base scan, from the tab first on.
inline std::vector<std::string> scanned_tab_labels(object *owner, long first = 0) {
    // The base scan runs first because an owner may build its tabs from it. With first = 3 the
    // labels start after the three fixed tabs.
    object_method(qor::content::browsermodel_get(), gensym("basequery"), owner);
    t_dictionary *d = nullptr;
    using tabs_fn = void (*)(object *, t_dictionary **);
    if (auto tabs = qor::kernel::fn_cast<tabs_fn>(zgetfn(owner, gensym("filtertab")))) tabs(owner, &d);
    std::vector<std::string> labels;
    long ac = 0;
    atom *av = nullptr;
    if (d && dictionary_getatoms(d, gensym("tabs"), &ac, &av) == 0)
        for (long i = first; i < ac; ++i) {
            const char *l = nullptr;
            dictionary_getstring(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("label"), &l);
            // Copied into a string here, because the dictionary that holds the label is freed
            // below.
            labels.push_back(l ? l : "?");
        }
    if (d) object_free(reinterpret_cast<object *>(d));
    return labels;
}

// A selection tree of one selected item and its parent.
class tree_standin {
public:
    tree_standin() {
        tree_ = static_cast<t_tree *>(object_alloc(tree_cls()));
        tree_->selected = nullptr;
        selected_ = static_cast<t_item *>(object_alloc(item_cls()));
        parent_ = static_cast<t_item *>(object_alloc(item_cls()));
        clear();
    }
    ~tree_standin() {
        object_free(&tree_->ob);
        object_free(&selected_->ob);
        object_free(&parent_->ob);
    }
    tree_standin(const tree_standin &) = delete;
    tree_standin &operator=(const tree_standin &) = delete;
    ::object *get() const { return &tree_->ob; }
    // A top item (it has an associated object) or a child of parent.
    void select(const char *name, const char *parent, bool top) {
        selected_->name = gensym(name);
        selected_->assoc = top ? &tree_->ob : nullptr;
        // The chain is never longer than two: the parent is always a top item and has no parent.
        // Without a parent name the selected item stands alone, while parent_ is still filled.
        selected_->parent = parent ? parent_ : nullptr;
        parent_->name = gensym(parent ? parent : "");
        parent_->assoc = &tree_->ob;
        parent_->parent = nullptr;
        tree_->selected = selected_;
    }
    void clear() { tree_->selected = nullptr; }

private:
    struct t_item {
        ::object ob;
        symbol *name;
        void *assoc;
        t_item *parent;
    };
    struct t_tree {
        ::object ob;
        t_item *selected;
    };
    static t_item *getselected(t_tree *x) { return x->selected; }
    static symbol *getname(t_item *x) { return x->name; }
    static void *getassoc(t_item *x) { return x->assoc; }
    static t_item *getparent(t_item *x) { return x->parent; }
    static qorclass *tree_cls() {
        static qorclass *c = [] {
            qorclass *k = class_new("test148_tree", nullptr, nullptr, sizeof(t_tree), nullptr, 0, 0);
            class_addmethod(k, as_method(getselected), "getselected", ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
    static qorclass *item_cls() {
        static qorclass *c = [] {
            qorclass *k = class_new("test148_treeitem", nullptr, nullptr, sizeof(t_item), nullptr, 0, 0);
            class_addmethod(k, as_method(getname), "getname", ARG_DIRECT, 0);
            class_addmethod(k, as_method(close), "close", ARG_DIRECT, 0);
            class_addmethod(k, as_method(getassoc), "getassoc", ARG_DIRECT, 0);
            class_addmethod(k, as_method(getparent), "getparent", ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }
    t_tree *tree_ = nullptr;
    t_item *selected_ = nullptr;
    t_item *parent_ = nullptr;
};

class browser_owner_test : public ::testing::Test {
protected:
    static symbol *command() { return gensym("browser_test"); }
    void SetUp() override {
        // These are statics and would carry counts, events and tab names from one case into the
        // next.
        browser_owner::made() = 0;
        browser_owner::log().clear();
        browser_owner::tab_names() = {"Drums", "Keys"};
        // The tests' copy of the query model takes the program's class name.
        static const bool displaced = [] {
            for (const char *name : {"browsermodel", "patcherbrowser", "patcherbrowsercontroller", "browserdragger"})
                qor::test::displace_class("nobox", name);
            return true;
        }();
        (void)displaced;
        qor::content::categoryowner_addcreator(command(), browser_owner::make);
        // Each case starts without recent drags and saved tabs.
        if (t_dictionary *prefs = simpleprefs_dictionary()) {
            dictionary_deleteentry(prefs, gensym("recentdrags"));
            dictionary_deleteentry(prefs, gensym("patcherbrowser_selectedtabs"));
        }
        categoryowner_forgetrecentdrags();
    }
    void TearDown() override { qor::content::categoryowner_removecreator(command()); }
};

}  // namespace qor::test
