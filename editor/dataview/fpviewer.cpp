// The File Preferences window's viewer box ("fpviewer"): a data view with a
// row per search-path slot (the row is the slot number), its cells read from
// and written to the controller's client or, without one, the search-path
// preferences. The controller makes it in its window patcher, sets its
// "owner" and asks it for its data view ("makedataview"); the row requests
// it then sends ("addrow", "deleterow", ...) go to the data view.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_box.h"
#include "editor/dataview/fpviewer.h"
#include "files/preferences/filepreferences.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_clue.h"
#include "qor/qor_dataview.h"

namespace qor::editor::dataview {

namespace {

using qor::kernel::as_method;
using namespace qor::files;

// Ties one box to its data view and its controller. The object is allocated with default colours,
// is given its owner through an attribute, and gets its view and columns only when "makedataview"
// arrives. From then on the view asks for cells by sending messages that name a column and a row;
// each handler turns the row into a slot number and reads the preferences again, so no cell
// contents are kept here. Edits take the reverse path, through editable(), to a pathslot setter
// and then a refresh.
struct t_fpviewer {
    t_jbox box;
    // Null until fp_makedataview has run, so each handler that uses the view tests it first. Its
    // place in the struct is fixed by the static_assert in fpviewer_initclass.
    t_jdataview *dv;
    // Borrowed: it is set from outside through the "owner" attribute and never freed here. It may
    // be null, for instance between fp_new and the controller setting it.
    object *owner;  // the filepreferences controller
    double rowheight;
    // The four colours start from the values in fp_new, may be replaced from the box's dictionary,
    // and are replaced again in fp_makedataview where a matching named colour is found.
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba frgba2;
    t_jrgba textcolor;
};

// Null until fpviewer_initclass has finished. fp_new allocates from it, and a non-null value makes
// a second initialisation return at once.
qorclass *g_class = nullptr;

struct names {
    symbol *slot, *name, *path, *recursive, *includeincollective, *none, *refreshcommands;
};

// Made at the first call instead of at load time, so gensym is not needed before the program has
// started. A name gives the same symbol each time, which is why the cell methods can tell columns
// apart by comparing pointers.
const names &N() {
    static const names n{gensym("slot"), gensym("name"), gensym("path"), gensym("recursive"),
                         gensym("includeincollective"), gensym("<none>"), gensym("refreshcommands")};
    return n;
}

// The row pointer is the number itself and points at nothing, so it must never be dereferenced.
// Row (void *)3 is slot 3, and a null row is slot 0, which editable() refuses.
long slot_of(void *row) { return static_cast<long>(reinterpret_cast<intptr_t>(row)); }

// Looked up at each use and not kept, so a change of owner takes effect at the next cell. The
// result may be null, and it is passed on as it is to the slot functions, which then work on the
// preferences.
object *client_of(t_fpviewer *x) { return filepreferences_client(x->owner); }

// Cuts text that does not fit and still ends it with a zero: "Path" with a size of 4 becomes
// "Pat". A null string gives an empty one.
void copy_out(const char *s, char *text, long size) {
    if (!text || size <= 0) return;
    std::snprintf(text, static_cast<size_t>(size), "%s", s ? s : "");
}

// After an edit through a client, the rows are asked again (the client may
// have changed more than the cell).
void refresh_after_edit(t_fpviewer *x) {
    // A client is only found on a controller.
    if (client_of(x)) filepreferences_updatepaths(reinterpret_cast<t_filepreferences *>(x->owner));
}

// --- Cells ---------------------------------------------------------------------------------------

void fp_getcelltext(t_fpviewer *x, symbol *col, void *row, char *text, long size) {
    if (!text || size <= 0) return;
    // Emptied first, so a column without text of its own, such as a check box column, answers an
    // empty string and not what the buffer held before.
    text[0] = 0;
    const long slot = slot_of(row);
    const names &n = N();
    if (col == n.slot) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%ld", slot);
        copy_out(buf, text, size);
    } else if (col == n.name || col == n.path) {
        object *client = client_of(x);
        symbol *s = col == n.name ? filepreferences_slotname(client, slot) : filepreferences_slotpath(client, slot);
        copy_out(s ? s->name : "", text, size);
    }
}

void fp_getcellvalue(t_fpviewer *x, symbol *col, void *row, long *argc, atom *argv) {
    // On entry *argc is the room in argv, and at least one atom is needed; on return it is the
    // number of atoms written. Zero tells the caller that the column has no value here, as for
    // name and path.
    if (!argc || !argv || *argc < 1) return;
    const long slot = slot_of(row);
    const names &n = N();
    long flags = 0;
    if (col == n.slot) {
        atom_setlong(argv, slot);
    } else if (col == n.recursive) {
        // A slot whose flags cannot be read shows as searched with its subfolders. Otherwise the
        // masked bit itself is returned, so a checked box is any nonzero number and not
        // necessarily 1.
        const bool read = filepreferences_slotflags(client_of(x), slot, &flags);
        atom_setlong(argv, read ? (flags & kFlagRecursive) : 1);
    } else if (col == n.includeincollective) {
        // The fallback is the opposite of the one for subfolders: flags that cannot be read leave
        // this box unchecked.
        const bool read = filepreferences_slotflags(client_of(x), slot, &flags);
        atom_setlong(argv, read && (flags & kFlagInCollective) ? 1 : 0);
    } else {
        *argc = 0;
        return;
    }
    *argc = 1;
}

void fp_getcelltextcolor(t_fpviewer *x, symbol *col, void *row, t_jrgba *color) {
    // For a valid path, or another column, the caller's colour is left as it came, so the normal
    // text colour stays in force.
    if (color && col == N().path && !filepreferences_slotvalid(client_of(x), slot_of(row)))
        *color = t_jrgba{0.8, 0., 0., 1.};
}

// The path's button chooses a folder.
void fp_getcellfiletypes(t_fpviewer *, symbol *col, void *, long *count, t_atom_long **types, char *flag) {
    // Cleared before anything can return, so a caller never sees a stale count or pointer when the
    // column has no file types or the allocation fails.
    if (count) *count = 0;
    if (types) *types = nullptr;
    if (flag) *flag = 0;
    if (col != N().path || !count || !types || !flag) return;
    // The array goes to the caller through types and is not freed here. It comes from
    // sysmem_newptr, so it has to be released with sysmem_freeptr.
    auto *t = reinterpret_cast<t_atom_long *>(sysmem_newptr(sizeof(t_atom_long)));
    if (!t) return;
    t[0] = static_cast<t_atom_long>(qor::kernel::fourcc("fold"));
    *types = t;
    *count = 1;
    *flag = 1;
}

// The header clue and the cell clue share this, so a column explains itself the same way in both
// places. The strings handed out are a literal or a symbol's own name, and the caller must not
// free them.
void answer_clue(symbol *name, const char **headline, const char **text, char *ismessage) {
    if (headline) *headline = "filepreferenceswindow";
    if (text) *text = name ? name->name : "";
    if (ismessage) *ismessage = 1;
}

void fp_columnclue(t_fpviewer *, t_jcolumn *col, void *, const char **headline, const char **text, char *ismessage) {
    answer_clue(col ? jcolumn_getname(col) : nullptr, headline, text, ismessage);
}

void fp_cellclue(t_fpviewer *, symbol *col, void *, const char **headline, const char **text, char *ismessage,
                 char *) {
    answer_clue(col, headline, text, ismessage);
}

void fp_textcolor(t_fpviewer *x, t_jrgba *color) {
    if (color) *color = x->textcolor;
}

// Read-only slots show their name and path as plain text; the flags are
// always check boxes.
void fp_text_rowcomponent(t_fpviewer *x, symbol *col, void *row, long *kind, long *options, symbol **) {
    // Asked for each row, since one column can hold both read-only and editable slots. The same
    // method answers for the name and the path column; only the options differ.
    const bool readonly = filepreferences_slotreadonly(client_of(x), slot_of(row));
    if (kind) *kind = readonly ? 0 : 2;
    if (options) *options = readonly ? 0 : (col == N().path ? 25 : 1);
}

void fp_flag_rowcomponent(t_fpviewer *, symbol *, void *, long *kind, long *options, symbol **) {
    // A read-only slot gets a check box too; what keeps its flags from changing is the editable()
    // test in set_flag.
    if (kind) *kind = 1;
    if (options) *options = 0;
}

// The one gate for all cell edits: both set_text and set_flag pass through it before storing.
// Slots count from 1, so a null row is refused without asking the preferences.
bool editable(t_fpviewer *x, void *row) {
    const long slot = slot_of(row);
    return slot >= 1 && !filepreferences_slotreadonly(client_of(x), slot);
}

symbol *symbol_value(long argc, atom *argv) {
    if (argc < 1 || !argv) return nullptr;
    // A symbol is taken as it is, and further atoms are ignored. Anything else is turned into text
    // first, so a folder named 12 that arrives as a number becomes the symbol "12".
    if (atom_gettype(argv) == ATOM_SYM) return atom_getsym(argv);
    char *text = nullptr;
    long size = 0;
    if (atom_gettext(argc, argv, &size, &text, ATOMTEXT_NOQUOTES) != 0 || !text) return nullptr;
    symbol *s = gensym(text);
    // atom_gettext allocated the text because it was given a null pointer and a size of 0. It can
    // go once gensym has made the symbol.
    sysmem_freeptr(text);
    return s;
}

// A name or a path typed into its cell, stored by the setter.
void set_text(t_fpviewer *x, void *row, long argc, atom *argv, long (*store)(object *, long, symbol *)) {
    symbol *s = symbol_value(argc, argv);
    // Input that gives no symbol leaves the slot as it was, without a refresh.
    if (!s || !editable(x, row)) return;
    store(client_of(x), slot_of(row), s);
    refresh_after_edit(x);
}

void fp_name_setvalue(t_fpviewer *x, symbol *, void *row, long argc, atom *argv) {
    set_text(x, row, argc, argv, pathslot_setname);
}

void fp_path_setvalue(t_fpviewer *x, symbol *, void *row, long argc, atom *argv) {
    set_text(x, row, argc, argv, pathslot_setpath);
}

// A check box's flag replaced in the slot's flags; the flags stored, or -1
// when the slot is not edited.
long set_flag(t_fpviewer *x, void *row, long argc, atom *argv, long bit) {
    // Negative results mean "not edited" to both callers, which relies on stored flags never being
    // negative.
    if (argc < 1 || !argv || !editable(x, row)) return -1;
    object *client = client_of(x);
    const long slot = slot_of(row);
    long flags = 0;
    filepreferences_slotflags(client, slot, &flags);
    // Only the given bit changes, so the slot's other flags survive an edit. With flags 5 and bit
    // 2, a checked box stores 7 and an unchecked one stores 5. If the flags could not be read,
    // they count as 0.
    flags = (flags & ~bit) | (atom_getlong(argv) ? bit : 0);
    pathslot_setflags(client, slot, flags);
    return flags;
}

void fp_recursive_setvalue(t_fpviewer *x, symbol *, void *row, long argc, atom *argv) {
    if (set_flag(x, row, argc, argv, kFlagRecursive) >= 0) refresh_after_edit(x);
}

void fp_includeincollective_setvalue(t_fpviewer *x, symbol *, void *row, long argc, atom *argv) {
    const long flags = set_flag(x, row, argc, argv, kFlagInCollective);
    if (flags < 0) return;
    // An embedded slot has its subfolders box disabled, and clearing the flag enables it again.
    // The stored subfolders flag itself is not touched.
    if (x->dv) jdataview_enablecell(x->dv, N().recursive, row, (flags & kFlagInCollective) ? 0 : 1);
    refresh_after_edit(x);
}

void fp_doubleclick(t_fpviewer *, symbol *, void *, t_rect *, double, double) {}

void tell_controller(t_fpviewer *x) {
    // The owner is asked whether it knows the message before it is sent, so an owner without
    // "refreshcommands" is left alone.
    if (x->owner && zgetfn(x->owner, N().refreshcommands)) object_method(x->owner, N().refreshcommands);
}

// Selecting and unselecting send the same message without the row, so the controller has to ask
// for the present selection, for example with "getselectedrows".
void fp_selected(t_fpviewer *x, symbol *, void *) { tell_controller(x); }
void fp_unselected(t_fpviewer *x) { tell_controller(x); }

// --- The controller's row requests, passed to the data view ---------------------------------------

void fp_addrow(t_fpviewer *x, void *row) {
    // Before "makedataview" there is no view and the request is dropped, not kept for later, so
    // rows must be added after it. The requests below behave the same way.
    if (x->dv) jdataview_addrow(x->dv, row);
}
void fp_deleterow(t_fpviewer *x, void *row) {
    if (x->dv) jdataview_deleterow(x->dv, row);
}
void fp_redrawrow(t_fpviewer *x, void *row) {
    if (x->dv) jdataview_redrawrow(x->dv, row);
}
void fp_enablerow(t_fpviewer *x, void *row, long on) {
    if (x->dv) jdataview_enablerow(x->dv, row, on ? 1 : 0);
}
void fp_enablecell(t_fpviewer *x, symbol *col, void *row, long on) {
    if (x->dv && col) jdataview_enablecell(x->dv, col, row, on ? 1 : 0);
}
void fp_showrow(t_fpviewer *x, void *row) {
    if (x->dv) jdataview_showrow(x->dv, row);
}
// Without a view the counts are 0 and the selection is null, so a caller should check the count
// before reading the array.
long fp_getnumrows(t_fpviewer *x) { return x->dv ? static_cast<long>(jdataview_getnumrows(x->dv)) : 0; }
long fp_selectedrowcount(t_fpviewer *x) { return x->dv ? static_cast<long>(jdataview_selectedrowcount(x->dv)) : 0; }
void **fp_getselectedrows(t_fpviewer *x) { return x->dv ? jdataview_getselectedrows(x->dv) : nullptr; }

// --- The data view -------------------------------------------------------------------------------

struct column_spec {
    // The name becomes the column's symbol and must be spelled as in N(), or the cell methods will
    // not recognise the column.
    const char *name, *label;
    long width, min, max;
    bool numeric, hideable;
    const char *stem;  // of the row-component and value messages; null for none
    bool textcolor;
};

// Columns are added in this order. A stem needs two methods registered in fpviewer_initclass:
// "name" leads to "name_rowcomponent" and "name_setvalue". The slot column has none, so it is only
// displayed.
const column_spec kColumns[] = {
    {"slot", "#", 35, 20, 100, true, false, nullptr, false},
    {"name", "Name", 120, 35, 250, false, true, "name", false},
    {"path", "Path", 350, 35, 1000, false, false, "path", true},
    {"recursive", "Subfolders", 60, 20, 100, true, false, "recursive", false},
    {"includeincollective", "Embedded", 60, 20, 100, true, false, "includeincollective", false},
};

void fp_makedataview(t_fpviewer *x) {
    // A repeated request keeps the existing view with its rows and columns.
    if (x->dv) return;
    static const char *const kOwnColours[][2] = {{"inspector_background", "brgba"},
                                                 {"refbar_stripe2", "frgba"},
                                                 {"inspector_selectedrow", "frgba2"},
                                                 {"qorwindow_posttext", "textcolor"}};
    for (const auto &c : kOwnColours) {
        t_jrgba colour{};
        // Zero means the named colour was found. If not, the box keeps the colour it already has.
        // The four numbers are read from red onwards, which relies on the colour's parts lying
        // together as doubles.
        if (jcolor_getcolor(gensym(c[0]), &colour, nullptr) == 0)
            object_attr_setdouble_array(&x->box.b_ob, gensym(c[1]), 4, &colour.red);
    }
    t_jdataview *dv = dataview_box_makedataview(x);
    if (!dv) return;
    // The view is given the address of the box's own field, which the loop above has already
    // filled.
    jdataview_setselectcolor(dv, &x->frgba2);
    jdataview_setdragenabled(dv, 0);
    jdataview_setcanselectmultiple(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, gensym("columnclue"));
    // Read once, while the columns are made, so the owner must be set before "makedataview";
    // setting it later neither adds nor removes the "Embedded" column.
    const bool embedded = filepreferences_showsembedded(x->owner);
    for (const column_spec &c : kColumns) {
        if (!std::strcmp(c.name, "includeincollective") && !embedded) continue;
        t_jcolumn *col = jdataview_addcolumn(dv, gensym(c.name), nullptr);
        if (!col) continue;
        // "#" is a sign and not a word, so it is not looked up for translation.
        jcolumn_setlabel(col, std::strcmp(c.label, "#") ? gensym_tr(c.label) : gensym(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.min);
        jcolumn_setmaxwidth(col, c.max);
        if (c.numeric) jcolumn_setnumeric(col, 1);
        if (c.hideable) jcolumn_sethideable(col, 1);
        jcolumn_setcellcluemsg(col, gensym("cellclue"));
        if (c.stem) {
            jcolumn_setrowcomponentmsg(col, gensym((std::string(c.stem) + "_rowcomponent").c_str()));
            jcolumn_setvaluemsg(col, gensym((std::string(c.stem) + "_setvalue").c_str()), nullptr, nullptr);
        }
        if (c.textcolor) jcolumn_setcelltextcolormsg(col, gensym("getcelltextcolor"));
    }
    dataview_box_linkcolours(dv);
    jdataview_setautosizerightcolumn(dv, 1);
}

// --- The box -------------------------------------------------------------------------------------

void *fp_new(symbol *, long argc, atom *argv) {
    auto *x = dataview_box_alloc<t_fpviewer>(g_class, argc, argv);
    if (!x) return nullptr;
    x->owner = nullptr;
    x->rowheight = 14;
    x->brgba = t_jrgba{1, 1, 1, 1};
    x->frgba = t_jrgba{0.96, 0.96, 0.96, 1};
    x->frgba2 = t_jrgba{0.65, 0.67, 0.75, 1};
    x->textcolor = t_jrgba{0, 0, 0, 1};
    // Runs after the defaults, so that values in the dictionary win over them; the other way
    // round, the defaults would overwrite what was given.
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    jbox_ready(&x->box);
    return x;
}

void fp_free(t_fpviewer *x) {
    // Cleared before the view is torn down, so a selection message sent meanwhile finds no
    // controller to tell.
    x->owner = nullptr;
    dataview_box_free(x);
}

}  // namespace

void fpviewer_initclass() {
    if (g_class) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The shared data view box code works on this struct as a t_dataview_box. Moving dv, or
    // putting a field before it, stops the build here instead of letting that code use the wrong
    // field.
    static_assert(offsetof(t_fpviewer, dv) == offsetof(t_dataview_box, dv));
    // The view finds the cell methods by these names, so they must match the strings built or set
    // in fp_makedataview. One function may serve several names, as the text and flag row
    // components do.
    qorclass *c = dataview_box_class(
        "fpviewer", as_method(fp_new), as_method(fp_free), sizeof(t_fpviewer),
        {{as_method(fp_getcelltext), "getcelltext"},
         {as_method(fp_getcellvalue), "getcellvalue"},
         {as_method(fp_getcelltextcolor), "getcelltextcolor"},
         {as_method(fp_getcellfiletypes), "getcellfiletypes"},
         {as_method(fp_columnclue), "columnclue"},
         {as_method(fp_cellclue), "cellclue"},
         {as_method(fp_textcolor), "textcolor"},
         {as_method(fp_text_rowcomponent), "name_rowcomponent"},
         {as_method(fp_text_rowcomponent), "path_rowcomponent"},
         {as_method(fp_flag_rowcomponent), "recursive_rowcomponent"},
         {as_method(fp_flag_rowcomponent), "includeincollective_rowcomponent"},
         {as_method(fp_name_setvalue), "name_setvalue"},
         {as_method(fp_path_setvalue), "path_setvalue"},
         {as_method(fp_recursive_setvalue), "recursive_setvalue"},
         {as_method(fp_includeincollective_setvalue), "includeincollective_setvalue"},
         {as_method(fp_doubleclick), "doubleclick"},
         {as_method(fp_selected), "selected"},
         {as_method(fp_unselected), "unselected"},
         {as_method(fp_makedataview), "makedataview"},
         {as_method(fp_addrow), "addrow"},
         {as_method(fp_deleterow), "deleterow"},
         {as_method(fp_redrawrow), "redrawrow"},
         {as_method(fp_enablerow), "enablerow"},
         {as_method(fp_enablecell), "enablecell"},
         {as_method(fp_showrow), "showrow"},
         {as_method(fp_getnumrows), "getnumrows"},
         {as_method(fp_selectedrowcount), "selectedrowcount"},
         {as_method(fp_getselectedrows), "getselectedrows"}},
        0x42000);
    symbol *object_type = gensym("object");
    class_addattr(c, attr_offset_new("dv", object_type, ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(t_fpviewer, dv)));
    dataview_box_addcolour(c, "brgba", offsetof(t_fpviewer, brgba), nullptr, true);
    dataview_box_addcolour(c, "frgba", offsetof(t_fpviewer, frgba), nullptr, true);
    dataview_box_addcolour(c, "frgba2", offsetof(t_fpviewer, frgba2), nullptr, true);
    dataview_box_addcolour(c, "textcolor", offsetof(t_fpviewer, textcolor), nullptr, true);
    // The same default as the rowheight set in fp_new; change both together.
    dataview_box_addrowheight(c, offsetof(t_fpviewer, rowheight), "14");
    // Has no setter of its own, so assigning an owner only stores the pointer and does not make or
    // refresh the view.
    class_addattr(c, attr_offset_new("owner", object_type, 0, nullptr, nullptr, offsetof(t_fpviewer, owner)));
#pragma GCC diagnostic pop
    class_register(gensym("box"), c);
    // Set last, once the class has its attributes and is registered.
    g_class = c;
}

}  // namespace qor::editor::dataview
