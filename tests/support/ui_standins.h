// Recording stand-ins for the user-interface services the built-in boxes
// reach by class name: a data view ("jdataview") that keeps its rows,
// selections and settings, the object database's search
// ("unibrowser_search") that answers a given "sqlresult" and records its
// query, a player ("sfplay~") answering
// "__controller__", "getplaystate" and "toggleplay", and a view that hands
// out a drawing context ("get_jgraphics") and records "insertobj".
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "displaced_class.h"
#include "qor/qor.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jgraphics.h"

namespace qor::test::ui {

// Registers recording classes under the names that built-in boxes look up, so a test can drive a
// box and then read what it asked for. A box's messages land in the functions in detail, which
// write to per-instance state or to the one search record. A test reaches that state through
// dataviews(), players() and searches(), which live as long as the program. install_ui_standins()
// has to run before the first instance is made, because the makers find their class by name once
// and keep the answer. Whole numbers travel in pointer-sized arguments, packed by arg and unpacked
// by num.
inline void *arg(t_atom_long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }
inline t_atom_long num(void *p) { return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(p)); }

// --- The data view ------------------------------------------------------------

struct dataview_state {
    // Held by the methods that change or read the rows, selection, settings, height and rebuild
    // count. It is not recursive, so a test holding it while it reads must let go before it sends
    // the view one of those messages on the same thread.
    std::mutex lock;
    object *client = nullptr;
    std::vector<t_atom_long> rows;
    std::vector<t_atom_long> selected;
    std::map<std::string, std::string> settings;  // "flag name" or "column setting" -> value
    double height = 0;
    // Goes up by one with each "clear", so a test can tell a list filled afresh from one that was
    // only added to.
    long rebuilds = 0;
};

struct standin_dataview {
    // Stays first, so that a pointer to the object is also a pointer to the whole struct, which
    // the casts here rely on.
    object ob;
    // Held by pointer because object_alloc runs no C++ constructors; dv_new makes it and dv_free
    // deletes it.
    dataview_state *state;
};

// Every data view made, latest last.
inline std::vector<standin_dataview *> &dataviews() {
    static std::vector<standin_dataview *> v;
    return v;
}

inline dataview_state &state_of(object *dv) { return *reinterpret_cast<standin_dataview *>(dv)->state; }

namespace detail {

inline void *dv_new() {
    static qorclass *c = class_findbyname(gensym("nobox"), gensym("jdataview"), nullptr);
    auto *v = static_cast<standin_dataview *>(object_alloc(c));
    v->state = new dataview_state;
    dataviews().push_back(v);
    return v;
}
inline void dv_free(standin_dataview *v) {
    // Taken off the list first, so that dataviews() holds no view whose state is gone.
    std::erase(dataviews(), v);
    delete v->state;
}
inline void dv_setclient(standin_dataview *v, object *c) { v->state->client = c; }
inline void dv_nothing(standin_dataview *) {}
inline void dv_setflag(standin_dataview *v, symbol *name, void *value) {
    std::lock_guard<std::mutex> g(v->state->lock);
    v->state->settings[name->name] = std::to_string(num(value));
}
inline void dv_column_set(standin_dataview *v, symbol *column, symbol *setting, void *value) {
    std::lock_guard<std::mutex> g(v->state->lock);
    // Only the two widths arrive as numbers; any other setting's value is read as a symbol
    // pointer. Symbols are unique per name, so comparing pointers is enough. Column "name",
    // setting "width" and value 120 are kept as "name width" -> "120".
    const bool is_sym = setting != gensym("width") && setting != gensym("maxwidth");
    v->state->settings[std::string(column->name) + " " + setting->name] =
        is_sym ? static_cast<symbol *>(value)->name : std::to_string(num(value));
}
inline void dv_setheight(standin_dataview *v, double *h) {
    std::lock_guard<std::mutex> g(v->state->lock);
    v->state->height = *h;
}
// Drops the selection along with the rows, while settings, height and client stay.
inline void dv_clear(standin_dataview *v) {
    std::lock_guard<std::mutex> g(v->state->lock);
    v->state->rows.clear();
    v->state->selected.clear();
    ++v->state->rebuilds;
}
inline void dv_addrows(standin_dataview *v, void *count, t_atom_long *ids) {
    std::lock_guard<std::mutex> g(v->state->lock);
    // The ids are copied behind the rows already there: rows 1, 2 given the ids 5, 6 become 1, 2,
    // 5, 6.
    v->state->rows.insert(v->state->rows.end(), ids, ids + num(count));
}
inline void dv_selectnone(standin_dataview *v) {
    std::lock_guard<std::mutex> g(v->state->lock);
    v->state->selected.clear();
}
inline void dv_selectcell(standin_dataview *v, symbol *, void *row) {
    std::lock_guard<std::mutex> g(v->state->lock);
    // Replaces the whole selection with the one row; the column is not recorded.
    v->state->selected = {num(row)};
}
inline void dv_selectmulti(standin_dataview *v, void *count, t_atom_long *rows) {
    std::lock_guard<std::mutex> g(v->state->lock);
    v->state->selected.assign(rows, rows + num(count));
}
// Answers null for an empty selection, otherwise a fresh sysmem copy that the caller has to free.
// A zero follows the last row: rows 3 and 7 come back as 3, 7, 0.
inline t_atom_long *dv_getselectedrows(standin_dataview *v) {
    std::lock_guard<std::mutex> g(v->state->lock);
    if (v->state->selected.empty()) return nullptr;
    auto *out = reinterpret_cast<t_atom_long *>(
        sysmem_newptr(static_cast<long>((v->state->selected.size() + 1) * sizeof(t_atom_long))));
    for (size_t i = 0; i < v->state->selected.size(); ++i) out[i] = v->state->selected[i];
    out[v->state->selected.size()] = 0;
    return out;
}

}  // namespace detail

// --- The object database's search ---------------------------------------------------

struct search_record {
    std::vector<std::string> queries;
    std::string sqlresult_json = "[]";  // the "sqlresult" array the next search answers
};
// One record for the whole program: queries from an earlier test stay, and the same answer is
// given again, until a test resets them.
inline search_record &searches() {
    static search_record r;
    return r;
}

namespace detail {
inline void *search_new() {
    static qorclass *c = class_findbyname(gensym("nobox"), gensym("unibrowser_search"), nullptr);
    return object_alloc(c);
}
inline void search_dosearch(object *, const char *query, t_dictionary *result) {
    searches().queries.emplace_back(query);
    // The answer is spliced in as it stands, so it must be valid JSON text; the default gives
    // {"sqlresult": []}. When it does not parse, the query is still recorded and the result is
    // left untouched.
    const std::string json = "{\"sqlresult\": " + searches().sqlresult_json + "}";
    if (t_dictionary *d = dictionary_fromjson(json.c_str())) {
        symbol *keys[] = {gensym("sqlresult"), nullptr};
        // Only the entry named in the null-terminated key list goes to the caller's dictionary;
        // the parsed one is freed here.
        dictionary_copyentries(d, result, keys);
        object_free(d);
    }
}
}  // namespace detail

// --- The player -------------------------------------------------------------------

struct standin_player {
    object ob;
    void *inlet_proxy;
    std::vector<std::string> *heard;
    t_atom_long state;
    // Nothing here moves it after player_new sets it to 0; a test writes the position it wants
    // reported.
    double position;
};

inline std::vector<standin_player *> &players() {
    static std::vector<standin_player *> v;
    return v;
}

namespace detail {
inline void *player_new(symbol *, long, atom *) {
    static qorclass *c = class_findbyname(gensym("box"), gensym("sfplay~"), nullptr);
    auto *p = static_cast<standin_player *>(object_alloc(c));
    p->heard = new std::vector<std::string>;
    p->state = 0;
    p->position = 0;
    players().push_back(p);
    return p;
}
inline void player_free(standin_player *p) {
    std::erase(players(), p);
    // Sent while the record still exists, so a listener that messages the player in answer can
    // still be recorded.
    object_notify(p, gensym("free"), nullptr);
    delete p->heard;
}
inline void player_controller(standin_player *p) {
    // Finds the controller through the object bound to the symbol "__controller__", so it must be
    // bound before this message comes. With nothing bound the message is only recorded.
    p->heard->push_back("__controller__");
    if (auto *c = static_cast<object *>(gensym("__controller__")->binding))
        object_method(c, gensym("link"), p);
}
inline void player_getplaystate(standin_player *p, t_atom_long *state, double *position) {
    *state = p->state;
    *position = p->position;
}
inline void player_toggleplay(standin_player *p) {
    p->heard->push_back("toggleplay");
    // 0 becomes 1 and any other state becomes 0. The change comes before the notification, so a
    // listener that asks for the play state on "update" gets the new one.
    p->state = !p->state;
    object_notify(p, gensym("update"), nullptr);
}
// Takes the messages that have no method of their own and keeps each as one line: "open" with the
// symbol a and the number 3 becomes "open a 3". Numbers are read as whole ones, so no fraction
// shows in the line.
inline void player_anything(standin_player *p, symbol *s, long argc, atom *argv) {
    std::string line = s->name;
    for (long i = 0; i < argc; ++i) {
        line += " ";
        if (argv[i].type == ATOM_SYM)
            line += argv[i].value.w_sym->name;
        else
            line += std::to_string(atom_getlong(argv + i));
    }
    p->heard->push_back(line);
}
}  // namespace detail

// --- A view with a drawing context ---------------------------------------------------

struct standin_paintview {
    object ob;
    t_jgraphics *g;
    std::vector<std::string> *inserted;  // "x y: atoms"
};

namespace detail {
inline t_jgraphics *paintview_get(standin_paintview *v) { return v->g; }
}  // namespace detail

// The class has no maker and no free method, so whoever allocates a view fills in its context and
// looks after it.
inline qorclass *paintview_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ui.paintview", nullptr, nullptr, sizeof(standin_paintview), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(detail::paintview_get), "get_jgraphics", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Registers the stand-in classes once.
inline void install_ui_standins() {
    // The static's initialiser does the work, so later calls register nothing again.
    static bool done = [] {
        using namespace detail;
        auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
        qor::test::displace_class("nobox", "jdataview");
        qorclass *dv = class_new("jdataview", M(dv_new), M(dv_free), sizeof(standin_dataview), nullptr, 0);
        class_addmethod(dv, M(dv_setclient), "setclient", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_setflag), "setflag", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_column_set), "column_set", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_setheight), "setheight", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_clear), "clear", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_addrows), "addrows", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_selectnone), "selectnone", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_selectcell), "selectcell", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_selectmulti), "selectmulti", ARG_DIRECT, 0);
        class_addmethod(dv, M(dv_getselectedrows), "getselectedrows", ARG_DIRECT, 0);
        // Accepted so that a box may send them, but they leave nothing in the state for a test to
        // see.
        for (const char *quiet : {"addcolumn", "redrawcolumn", "setsearchcolumn", "setreturnkeycolumn",
                                  "setreturnkeymessage", "setcolumnheaderheight", "patchervis", "patcherinvis"})
            class_addmethod(dv, M(dv_nothing), quiet, ARG_DIRECT, 0);
        class_register(gensym("nobox"), dv);

        qorclass *search = class_new("unibrowser_search", M(search_new), nullptr, sizeof(object), nullptr, 0);
        class_addmethod(search, M(search_dosearch), "dosearch", ARG_DIRECT, 0);
        class_register(gensym("nobox"), search);

        qorclass *player = class_new("sfplay~", M(player_new), M(player_free), sizeof(standin_player), nullptr,
                                     ARG_ATOMS, 0);
        class_addmethod(player, M(player_controller), "__controller__", 0);
        class_addmethod(player, M(player_getplaystate), "getplaystate", ARG_DIRECT, 0);
        class_addmethod(player, M(player_toggleplay), "toggleplay", 0);
        class_addmethod(player, M(player_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("box"), player);
        paintview_class();
        return true;
    }();
    (void)done;
}

}  // namespace qor::test::ui
