// Doubles for the data view's tests: a recording view that stands where the
// on-screen view will (it notes each notification, keeps a selection and a
// header of columns, and sorts when told to as a header would), and a
// recording client that answers the cell messages from tables.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "editor/dataview/dataview.h"
#include "editor/dataview/indexmap.h"
#include "qor/qor.h"

namespace qor::test::dv {

// Plays both partners of a data view: the view it notifies and the client it asks for cell
// contents. The view logs each notification, then updates its selection, header or sort state, and
// for sort requests calls back into the data view. The client's functions answer from a
// client_state, whose tables are keyed by column name and row and whose switches bring out unusual
// answers. Rows are plain integers carried as pointers and are not dereferenced here; row 0 is the
// null pointer and so counts as no row.
inline void *row(intptr_t n) { return reinterpret_cast<void *>(n); }
inline intptr_t id(void *r) { return reinterpret_cast<intptr_t>(r); }

struct recording_view : qor::editor::dataview::view_of_dataview {
    object *pv;
    // Guards heard alone, not the selection, header or sort state; it is mutable so that the const
    // count() can take it.
    mutable std::mutex lock;
    std::vector<std::string> heard;
    std::vector<void *> selection;
    std::vector<t_jcolumn *> header;
    std::map<t_jcolumn *, long> widths;  // header widths that differ from the columns'
    std::vector<t_celldesc> scrolled;
    long sortcol = 0;
    long sortfwd = 1;

    // By default the patcher view is the address 1: not null, but no object either, so it can be
    // compared and must not be used.
    explicit recording_view(intptr_t patcherview = 1) : pv(reinterpret_cast<object *>(patcherview)) {}

    void handle(t_jdataview *dv, symbol *what, void *arg) override {
        {
            // Held for the log entry only. A sort started further down may notify this view again,
            // and taking this non-recursive mutex twice on one thread would not work.
            std::lock_guard<std::mutex> g(lock);
            heard.emplace_back(what->name);
        }
        const std::string w = what->name;
        if (w == "selectcell" || w == "appendselectcell") {
            auto *d = static_cast<t_celldesc *>(arg);
            // The descriptor names its row by section and id, while the selection keeps row
            // pointers. For an id without a row, "selectcell" still clears the selection and
            // "appendselectcell" changes nothing.
            void *r = jdataview_id2row(dv, d->section, d->row);
            if (w == "selectcell") selection.clear();
            if (r) selection.push_back(r);
        } else if (w == "columnadded" || w == "columnadded_hidden") {
            header.push_back(static_cast<t_jcolumn *>(arg));
        } else if (w == "columndeleted") {
            std::erase(header, static_cast<t_jcolumn *>(arg));
        } else if (w == "sortcolumn") {
            auto *col = static_cast<t_jcolumn *>(arg);
            // Kept for later "resort" and "init" notifications, which sort by the column and
            // direction chosen last.
            sortcol = jcolumn_getid(col);
            sortfwd = jcolumn_getsortdirection(col);
            jdataview_setactivecomponent(dv, this);
            jdataview_sort(dv, jcolumn_getname(col), sortfwd);
        } else if ((w == "resort" || w == "init") && sortcol) {
            // The name is looked up from the id each time, so no column pointer is kept for
            // sorting; a sortcol of 0 means no column was chosen and nothing is sorted.
            jdataview_sort(dv, jdataview_id2colname(dv, sortcol), sortfwd);
        }
    }
    object *patcherview() const override { return pv; }
    std::vector<void *> selected_rows() const override { return selection; }
    void select_row(void *r, bool deselect_others) override {
        if (deselect_others) selection.clear();
        if (r) selection.push_back(r);
    }
    void select_none() override { selection.clear(); }
    std::vector<void *> display_rows(t_jdv_section *s) const override {
        std::vector<void *> out;
        // There is no count to go by: the walk ends at the first index that gives null, so a
        // row(0) in the section would end the list early.
        for (t_atom_long i = 0;; ++i) {
            void *r = qor::editor::dataview::indexmap_datafromindex(s->rows, i);
            if (!r) break;
            out.push_back(r);
        }
        return out;
    }
    std::vector<t_jcolumn *> header_columns() const override { return header; }
    long header_width(t_jcolumn *col) const override {
        auto it = widths.find(col);
        return it != widths.end() ? it->second : jcolumn_getwidth(col);
    }
    long sort_column_id() const override { return sortcol; }
    void scroll_to_cell(const t_celldesc &d) override { scrolled.push_back(d); }

    long count(const char *what) const {
        std::lock_guard<std::mutex> g(lock);
        // Compares whole names, so count("columnadded") leaves out the "columnadded_hidden"
        // entries.
        return static_cast<long>(std::count(heard.begin(), heard.end(), std::string(what)));
    }
    void forget() {
        std::lock_guard<std::mutex> g(lock);
        heard.clear();
    }
};

// --- The recording client ---------------------------------------------------------------

struct client_state {
    std::map<std::pair<symbol *, void *>, std::string> texts;
    std::map<std::pair<symbol *, void *>, double> values;
    std::vector<std::string> heard;
    long indentlevel = 2;
    long overlong_text = 0;   // >0: write this many bytes (bounded by the size given), unterminated
    long claimed_atoms = 0;   // >0: answer this count whatever the capacity
    const char *clue_head = nullptr;
    const char *clue_text = nullptr;
    char clue_ismessage = 0;
    t_jdataview *dv = nullptr;  // a custom comparison may try to sort again
};

// The C++ members live behind a pointer because object_alloc makes this object; make_client
// creates the state and c_free deletes it with the object.
struct recording_client {
    object ob;
    client_state *s;
    long modal;  // its "modal" attribute
};

namespace detail {

// The comparison receives two rows and no client, so this pointer carries the client's state to
// it. It is set by "sortdata" with a record and cleared by "sortdata" with null.
inline client_state *g_sorting_client = nullptr;

inline void c_getcelltext(recording_client *x, symbol *col, void *r, char *text, long size) {
    x->s->heard.push_back(std::string("getcelltext ") + col->name);
    if (x->s->overlong_text > 0) {
        // Fills at most the size given and adds no closing zero: 1000 asked for with a size of 256
        // writes 256 letters, so the caller has to end the text itself.
        std::memset(text, 'x', static_cast<size_t>(std::min(x->s->overlong_text, size)));
        return;
    }
    auto it = x->s->texts.find({col, r});
    // A longer text is cut to fit and still ended with a zero: "hello" into 4 bytes gives "hel".
    // For a cell missing from the table the buffer stays as the caller left it.
    if (it != x->s->texts.end()) std::snprintf(text, static_cast<size_t>(size), "%s", it->second.c_str());
}
inline void c_getcellvalue(recording_client *x, symbol *col, void *r, long *argc, atom *argv) {
    if (x->s->claimed_atoms > 0) {
        // On entry argc is the capacity, and no more atoms than that are written whatever count is
        // claimed: a capacity of 2 with 5 claimed fills two atoms and answers 5.
        for (long i = 0; i < *argc; ++i) atom_setlong(argv + i, i);
        *argc = x->s->claimed_atoms;
        return;
    }
    auto it = x->s->values.find({col, r});
    if (it == x->s->values.end()) {
        *argc = 0;
        return;
    }
    atom_setfloat(argv, it->second);
    *argc = 1;
}
inline void *c_getcellindentlevel(recording_client *x, symbol *, void *) {
    x->s->heard.push_back("getcellindentlevel");
    // The level itself travels as the pointer's value, so a level of 2 comes back as address 2 and
    // must not be dereferenced.
    return reinterpret_cast<void *>(static_cast<intptr_t>(x->s->indentlevel));
}
inline void c_selected(recording_client *x, symbol *col, void *r) {
    x->s->heard.push_back(std::string("selected ") + col->name + " " + std::to_string(id(r)));
}
inline void c_sortdata(recording_client *x, symbol *col, void *record) {
    x->s->heard.push_back(std::string("sortdata ") + col->name + (record ? " record" : " null"));
    g_sorting_client = record ? x->s : nullptr;
}
// A custom comparison: called with the two rows only.
inline long c_mysort(void *a, void *b) {
    // The attempt to sort again is made only when the test has set dv; otherwise this is a plain
    // comparison.
    if (g_sorting_client && g_sorting_client->dv) {
        g_sorting_client->heard.push_back("compare");
        jdataview_sort(g_sorting_client->dv, gensym("name"), 1);  // must be refused
    }
    // Gives 1 when a belongs after b and 0 otherwise, so equal rows and rows already in order look
    // the same to the caller: 3 against 2 gives 1, while 2 against 2 and 2 against 3 give 0.
    return id(a) > id(b);
}
// The count is taken as a pointer-sized value and logged as a number; the atoms are not read.
inline void c_setvalue(recording_client *x, symbol *col, void *r, void *argc, atom *) {
    x->s->heard.push_back(std::string("setvalue ") + col->name + " " + std::to_string(id(r)) + " " +
                          std::to_string(reinterpret_cast<intptr_t>(argc)));
}
inline void c_clue(recording_client *x, symbol *, void *, const char **head, const char **text, char *ismessage,
                   char *) {
    *head = x->s->clue_head;
    *text = x->s->clue_text;
    *ismessage = x->s->clue_ismessage;
}
// Two font targets in a block the data view frees.
inline void c_getfonttarget(recording_client *x, long *count, atom **targets, object **view) {
    x->s->heard.push_back("getfonttarget");
    *count = 2;
    *targets = reinterpret_cast<atom *>(sysmem_newptr(2 * sizeof(atom)));
    atom_setsym(*targets, gensym("one"));
    atom_setsym(*targets + 1, gensym("two"));
    *view = &x->ob;
}
inline void c_getcelltextlength(recording_client *x, symbol *col, void *r, long *length) {
    // A cell without text answers a negative length, which differs from the 0 of a cell whose text
    // is empty.
    auto it = x->s->texts.find({col, r});
    *length = it != x->s->texts.end() ? static_cast<long>(it->second.size()) : -7;
}
inline void c_getcellunitsyms(recording_client *, symbol *, void *, long *count, atom **atoms) {
    // Unlike the font targets, this array is static and belongs to this function, so the caller
    // must not free what it gets.
    static atom units[2];
    atom_setsym(units, gensym("Hz"));
    atom_setsym(units + 1, gensym("ms"));
    *count = 2;
    *atoms = units;
}
inline void c_getcellicon(recording_client *, symbol *, void *r, void **surface) {
    // The "icon" is the row's own value, good only for a null check or a comparison; for other
    // rows the caller's pointer is left untouched.
    if (id(r) == 1) *surface = r;  // row 1 has an "icon"
}
inline void c_getcelldescription(recording_client *x, symbol *col, void *r, char *buffer) {
    // No size comes with the message, so the buffer must hold at least 64 bytes; longer
    // descriptions are cut to 63 characters and a zero.
    std::snprintf(buffer, 64, "about %s %ld", col->name, static_cast<long>(id(r)));
    x->s->heard.push_back("getcelldescription");
}
inline void c_free(recording_client *x) { delete x->s; }

}  // namespace detail

// A client with every message ("full") or with none ("bare").
inline recording_client *make_client(bool full = true) {
    static qorclass *full_class = nullptr, *bare_class = nullptr;
    auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
    // Both classes are made together on the first call, so testing one pointer covers both, and
    // later clients share them.
    if (!full_class) {
        full_class = class_new("dv.fullclient", nullptr, M(detail::c_free), sizeof(recording_client), nullptr, 0);
        class_addmethod(full_class, M(detail::c_getcelltext), "getcelltext", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getcellvalue), "getcellvalue", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getcellindentlevel), "getcellindentlevel", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_selected), "selected", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_sortdata), "sortdata", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_mysort), "mysort", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_setvalue), "setvalue", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_clue), "clue", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getfonttarget), "getfonttarget", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getcelltextlength), "getcelltextlength", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getcellunitsyms), "getcellunitsyms", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getcellicon), "getcellicon", ARG_DIRECT, 0);
        class_addmethod(full_class, M(detail::c_getcelldescription), "getcelldescription", ARG_DIRECT, 0);
        // The bare class gets no "modal" attribute, though its objects have the field too.
        class_addattr(full_class,
                      attr_offset_new("modal", gensym("long"), 0, nullptr, nullptr, offsetof(recording_client, modal)));
        bare_class = class_new("dv.bareclient", nullptr, M(detail::c_free), sizeof(recording_client), nullptr, 0);
    }
    auto *x = static_cast<recording_client *>(object_alloc(full ? full_class : bare_class));
    x->s = new client_state;
    x->modal = 0;
    return x;
}

}  // namespace qor::test::dv
