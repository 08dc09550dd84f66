// The Parameters window's table box "param_hub_windata": its columns, the
// texts, values, menus and enabling of its cells, and the edits, made as
// undoable changes through the edit controller of the parameter's patcher.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/dataview/dataview_box.h"
#include "editor/parameters/setup/class_setup.h"
#include "editor/parameters/window/param_window.h"
#include "editor/parameters/window/table_window.h"
#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_colors.h"
#include "qor/qor_controller.h"
#include "qor/qor_jfont.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_jpaths.h"
#include "qor/qor_jpatcher_tree.h"
#include "qor/qor_parameters.h"

using namespace qor::parameters;
using qor::kernel::as_method;

namespace {

// Column names, messages and cell texts all become symbols through this. The symbol table holds
// one symbol per name, so the rest of the code compares names by pointer and needs no string
// comparison.
symbol *S(const char *s) { return gensym(s); }

// The tool column's name, which each cell's question is compared with (the
// parameters' names are in the parameter symbols' table).
symbol *tool_column() {
    static symbol *const tool = gensym("tool");
    return tool;
}

// Null until param_hub_windata_initclass has run. That function tests it to do its work once, and
// table_new hands it to the allocator, so the class has to be set up before a table is made.
qorclass *g_table_class = nullptr;

// --- Columns -------------------------------------------------------------------------------

enum col_flags : unsigned {
    // Concerns the column, not the parameter: is_numeric asks about a parameter's type, while this
    // flag makes the data view treat the column as numbers and makes an empty cell answer 0 where
    // another column answers a text.
    numeric = 1,
    hidden = 2,
    unsortable = 4,
    no_textcolor = 8,
    no_autosize = 16,
    undraggable = 32,
    unhideable = 64,
    fixed = 128,  // minimum and maximum are the width
};

// One column as add_columns makes it. The name is also the parameter attribute that the cells read
// and write. The stem prefixes the column's two messages: "order" gives "order_rowcomponent" and
// "order_setvalue".
struct column_spec {
    const char *name, *label, *stem;
    long width;  // 0: the data view's default
    long minwidth;
    unsigned flags;
};

// The order here is the order in which the columns are added. The names must also stand in
// param_window_column_names: the layout reader passes over a column it does not find there, so a
// column added only here would lose its stored place and width.
const column_spec kColumns[] = {
    {"tool", "", "tool", 21, 0, unsortable | no_textcolor | no_autosize | undraggable | unhideable | fixed},
    {"parameter_order", "#", "order", 30, 0, numeric},
    {"parameter_linknames", "L", "linknames", 20, 0, numeric | unsortable | hidden | no_autosize | no_textcolor | fixed},
    {"parameter_longname", "Name", "longname", 100, 0, 0},
    {"parameter_scriptname", "Scripting Name", "scriptname", 100, 0, hidden},
    {"parameter_shortname", "Short Name", "shortname", 80, 0, 0},
    {"parameter_type", "Type", "type", 50, 0, 0},
    {"parameter_range", "Range", "range", 60, 0, 0},
    {"parameter_modmode", "Mod Mode", "modmode", 80, 0, hidden},
    {"parameter_modrange", "Mod Range", "modrange", 80, 0, hidden},
    {"parameter_invisible", "Visibility", "invisible", 70, 0, 0},
    {"parameter_unitstyle", "Unit Style", "unitstyle", 70, 0, 0},
    {"parameter_units", "Custom Units", "units", 70, 0, hidden},
    {"parameter_exponent", "Exponent", "exponent", 60, 0, hidden},
    {"parameter_steps", "Steps", "steps", 0, 0, numeric | hidden},
    {"parameter_speedlim", "Speedlim", "speedlim", 0, 0, numeric | hidden},
    {"parameter_defer", "D", "defer", 20, 0, numeric | unsortable | hidden | no_textcolor | fixed},
    {"parameter_annotation_name", "Info Title", "annotation_name", 100, 20, hidden},
    {"parameter_info", "Info", "info", 100, 20, hidden},
    {"parameter_initial_enable", "I", "initial_enable", 20, 0, numeric | unsortable | no_autosize | no_textcolor | fixed},
    {"parameter_initial", "Initial Value", "initial", 80, 0, numeric},
    {"parameter_tarvval", "Lin Value", "tarvval", 70, 0, numeric | hidden},
    {"parameter_qorval", "Value", "qorval", 100, 0, numeric | undraggable},
};

// The attribute cells whose enabling follows the parameter, in this order.
const char *const kEnabledCells[] = {"parameter_type",     "parameter_initial_enable", "parameter_initial",
                                     "parameter_range",    "parameter_unitstyle",      "parameter_units",
                                     "parameter_exponent", "parameter_steps",          "parameter_modmode",
                                     "parameter_modrange", "parameter_tarvval",        "parameter_speedlim",
                                     "parameter_defer",    "parameter_linknames",      "parameter_invisible",
                                     "parameter_qorval",   "parameter_annotation_name", "parameter_info"};

// A column's description by its name, compared with the columns' symbols made once.
const column_spec *spec_of(symbol *col) {
    // The symbol array is filled at the first call and then kept, at the same indexes as kColumns,
    // so a match at i in one is the entry i of the other. Null is returned for an unknown name,
    // and callers test for it.
    static symbol *const *const names = [] {
        static symbol *all[std::size(kColumns)];
        for (size_t i = 0; i < std::size(kColumns); ++i) all[i] = S(kColumns[i].name);
        return all;
    }();
    if (!col) return nullptr;
    for (size_t i = 0; i < std::size(kColumns); ++i)
        if (col == names[i]) return &kColumns[i];
    return nullptr;
}

bool is_numeric_column(symbol *col) {
    const column_spec *c = spec_of(col);
    return c && (c->flags & numeric);
}

// --- Menu texts ----------------------------------------------------------------------------

const std::vector<const char *> &menu_texts(symbol *col) {
    // In these lists the position is the stored code: "Enum" is type 2 and "Time (ms)" is unit
    // style 2. menu_text indexes them by the parameter's value and menu_code turns a chosen text
    // back into its position, so inserting or reordering an entry changes what existing values
    // mean.
    static const std::vector<const char *> type = {"Float", "Int", "Enum", "Blob", "File"};
    static const std::vector<const char *> unitstyle = {"Int",           "Float",     "Time (ms)", "Frequency (Hz)",
                                                        "Loudness (dB)", "Percent (%)", "Pan",     "Semitone",
                                                        "Midi Note",     "Custom",    "Native (Type)"};
    static const std::vector<const char *> modmode = {"None", "Unipolar", "Bipolar", "Additive", "Absolute"};
    static const std::vector<const char *> invisible = {"Automated and Stored", "Stored Only", "Hidden"};
    static const std::vector<const char *> none;
    if (col == psym().parameter_type) return type;
    if (col == psym().parameter_unitstyle) return unitstyle;
    if (col == psym().parameter_modmode) return modmode;
    if (col == psym().parameter_invisible) return invisible;
    return none;
}

bool is_menu_column(symbol *col) { return !menu_texts(col).empty(); }

// The code of a chosen menu text, -1 when it is none of them.
long menu_code(symbol *col, symbol *text) {
    // Both the translated text and the English one are accepted, since the menu is filled with
    // translated texts while other callers may pass the plain one. A null text skips the loop and
    // gives -1.
    const auto &texts = menu_texts(col);
    for (size_t i = 0; text && i < texts.size(); ++i)
        if (std::strcmp(str_tr(texts[i]), text->name) == 0 || std::strcmp(texts[i], text->name) == 0)
            return static_cast<long>(i);
    return -1;
}

// The mod mode the parameter's type lets it have: the one kept from a float
// type stays aside while the type is another.
long modmode_of(t_param_object *p) { return static_cast<long>(object_attr_getlong(&p->ob, psym().parameter_modmode)); }

// Meant for menu columns only: a column that is none of the first three is answered with the
// visibility code, so callers check is_menu_column or name the column first.
long menu_value(t_param_object *p, symbol *col) {
    if (col == psym().parameter_type) return p->type;
    if (col == psym().parameter_unitstyle) return p->unitstyle;
    if (col == psym().parameter_modmode) return modmode_of(p);
    return p->invisible;
}

const char *menu_text(t_param_object *p, symbol *col) {
    const auto &texts = menu_texts(col);
    const long v = menu_value(p, col);
    // A code outside the list gives an empty text, so a value the menu does not know shows a blank
    // cell and never reads past the list.
    return v >= 0 && v < static_cast<long>(texts.size()) ? str_tr(texts[static_cast<size_t>(v)]) : "";
}

// --- Texts ---------------------------------------------------------------------------------

// A float with 6 or 2 decimals, trailing zeros removed (a whole number keeps its point).
std::string float_text(double v, bool precise) {
    // With 2 decimals 0.5 prints as "0.50" and becomes "0.5", while 3 prints as "3.00" and becomes
    // "3.", since only zeros are removed and the point stops the loop. A text without a point,
    // such as "inf", is left alone.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", precise ? 6 : 2, v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
    }
    // A small negative number rounds to a signed zero: -0.001 prints as "-0.00", is cut to "-0."
    // and is shown as "0.".
    if (s == "-0.") s = "0.";
    return s;
}

bool is_dictionary(object *o) { return o && object_classname(o) == S("dictionary"); }

// The entries of a stored dictionary as the user counts them: a
// "pattrstorage" owner counts its stored slots.
t_atom_long entry_count(t_param_object *p, t_dictionary *d) {
    // The slots lie two levels down, under "pattrstorage" and then "slots". If either level is
    // absent or is not a dictionary the count is 0, not the count of the outer dictionary's own
    // keys.
    if (p->owner && object_classname(p->owner) == S("pattrstorage")) {
        object *storage = nullptr, *slots = nullptr;
        if (dictionary_getdictionary(d, S("pattrstorage"), &storage) != 0 || !is_dictionary(storage)) return 0;
        if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(storage), S("slots"), &slots) != 0 ||
            !is_dictionary(slots))
            return 0;
        return dictionary_getentrycount(reinterpret_cast<t_dictionary *>(slots));
    }
    return dictionary_getentrycount(d);
}

// Joins the atoms with single spaces, so a range of the floats 0 and 127 reads "0. 127.". Floats
// follow the table's floatprecision; a dictionary is given as its number of entries and another
// object as its class name. An atom of an unlisted type adds nothing but its space.
std::string atoms_text(t_param_hub_windata *x, t_param_object *p, long ac, atom *av) {
    std::string out;
    for (long i = 0; i < ac; ++i) {
        if (i) out += ' ';
        const atom &a = av[i];
        switch (a.type) {
            case ATOM_LONG: out += std::to_string(static_cast<long long>(atom_getlong(&a))); break;
            case ATOM_FLOAT: out += float_text(atom_getfloat(&a), x->floatprecision != 0); break;
            case ATOM_SYM: out += atom_getsym(&a) ? atom_getsym(&a)->name : ""; break;
            case ATOM_OBJ: {
                object *o = atom_getobj(&a);
                if (!o) {
                    out += str_tr("empty");
                } else if (is_dictionary(o)) {
                    const t_atom_long n = entry_count(p, reinterpret_cast<t_dictionary *>(o));
                    char buf[64];
                    if (n == 1)
                        std::snprintf(buf, sizeof buf, "%s", str_tr("1 entry"));
                    else
                        std::snprintf(buf, sizeof buf, str_tr("%ld entries"), static_cast<long>(n));
                    out += buf;
                } else {
                    out += object_classname(o) ? object_classname(o)->name : "";
                }
                break;
            }
            default: break;
        }
    }
    return out;
}

// Which cells a blob or file parameter shows at all.
bool shown_for_type(t_param_object *p, symbol *col) {
    // A numeric parameter shows every cell. A blob or file shows the six listed here, and a blob
    // its short name and visibility as well. The type cell is not among them: the callers answer
    // it before they ask.
    if (is_numeric(p->type)) return true;
    static const char *const file_cells[] = {"parameter_longname", "parameter_order", "parameter_linknames",
                                             "parameter_qorval", "parameter_initial_enable", "parameter_initial"};
    for (const char *n : file_cells)
        if (col == S(n)) return true;
    if (p->type == type_blob)
        return col == psym().parameter_shortname || col == psym().parameter_invisible;
    return false;
}

// Owns the atoms that read_attr fetched and frees them at the end of the scope, which covers the
// early returns. Pass it by reference: a copy would hold the same pointer and free it a second
// time.
struct attr_atoms {
    long ac = 0;
    atom *av = nullptr;
    ~attr_atoms() {
        if (av) sysmem_freeptr(av);
    }
};

// True only when there is at least one atom to read, so callers may use the first one without a
// further check. An attribute that exists but is empty counts as a failure.
bool read_attr(t_param_object *p, symbol *col, attr_atoms &out) {
    return object_attr_getvalueof(p, col, &out.ac, &out.av) == 0 && out.ac > 0 && out.av;
}

void copy_text(const std::string &s, char *text, long size) {
    if (!text || size <= 0) return;
    // Cuts the text to leave room for the closing zero: with a size of 5, "Float" is stored as
    // "Floa". The result is terminated even when nothing fits, as with a size of 1.
    const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

// The data view hands rows back as bare pointers, and each callback passes them through here
// before reading a parameter. A null row or an object of another class gives null. The class is
// read from the row itself, so the pointer must belong to an object that still exists.
t_param_object *param_of(void *row) {
    auto *p = static_cast<t_param_object *>(row);
    return p && object_classname(&p->ob) == psym().param_object ? p : nullptr;
}

// --- Enabling ------------------------------------------------------------------------------

bool cell_enabled(t_param_hub_windata *x, t_param_object *p, symbol *col) {
    // The uncached answer: the table's own switch comes first, then the tool column, which stays
    // enabled for each parameter, and the rest is left to the parameter. Painting goes through
    // kept_enabled instead, because this asks for the parameter's attributes each time.
    if (x->disabled || !p) return false;
    if (col == tool_column()) return true;
    return param_object_display_enabled(p, col) != 0;
}

void enable_row(t_param_hub_windata *x, t_param_object *p) {
    // The row follows the table's switch and the parameter's bogus state only. What each cell
    // allows is a separate question, settled by param_hub_windata_enable_cells.
    if (x->dv && p) jdataview_enablerow(x->dv, p, !x->disabled && p->bogus == 0);
}

// --- Client messages -----------------------------------------------------------------------

void table_getcelltext(t_param_hub_windata *x, symbol *col, void *row, char *text, long size) {
    if (!text || size <= 0) return;
    // Cleared before anything is looked up, so each early return below leaves an empty cell and
    // not the caller's old bytes.
    text[0] = 0;
    t_param_object *p = param_of(row);
    if (!p || !col || col == tool_column()) return;
    if (is_numeric(p->type)) {
        if (is_menu_column(col)) {
            copy_text(menu_text(p, col), text, size);
            return;
        }
    } else {
        // The type is answered before the owner is needed and without the menu list, as a blob or
        // file has just these two names here. The other cells of such a parameter need an owner
        // and a column that shown_for_type lets through.
        if (col == psym().parameter_type) {
            copy_text(str_tr(p->type == type_blob ? "Blob" : "File"), text, size);
            return;
        }
        if (!p->owner || !shown_for_type(p, col)) return;
        if (col == psym().parameter_invisible) {
            copy_text(menu_text(p, col), text, size);
            return;
        }
    }
    attr_atoms v;
    if (read_attr(p, col, v)) copy_text(atoms_text(x, p, v.ac, v.av), text, size);
}

// Gives a cell's content as atoms. On entry argc holds the room in argv and on return the number
// written, which is at least 1 once the first check has passed. A column with a menu gives the
// text of its choice, not its code.
void table_getcellvalue(t_param_hub_windata *x, symbol *col, void *row, long *argc, atom *argv) {
    if (!argc || !argv || *argc < 1) return;
    const long room = *argc;
    t_param_object *p = param_of(row);
    long n = 0;
    if (p && col && col != tool_column()) {
        const bool shown = is_numeric(p->type) || (col == psym().parameter_type) || (p->owner && shown_for_type(p, col));
        if (shown && is_menu_column(col)) {
            atom_setsym(argv, S(col == psym().parameter_type && !is_numeric(p->type)
                                    ? str_tr(p->type == type_blob ? "Blob" : "File")
                                    : menu_text(p, col)));
            n = 1;
        } else if (shown) {
            attr_atoms v;
            if (read_attr(p, col, v)) {
                // Bounded by the room as well as by the attribute's length; atoms that do not fit
                // are dropped.
                for (long i = 0; i < v.ac && n < room; ++i) {
                    const atom &a = v.av[i];
                    if (a.type == ATOM_OBJ && is_dictionary(atom_getobj(&a))) {
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "%lld entries",
                                      static_cast<long long>(entry_count(p, reinterpret_cast<t_dictionary *>(atom_getobj(&a)))));
                        atom_setsym(argv + n++, S(buf));
                    } else if (a.type == ATOM_OBJ) {
                        atom_setsym(argv + n++, S(str_tr("empty")));
                    } else if (a.type == ATOM_FLOAT && !x->floatprecision) {
                        // Without extra precision the number goes through its shown text, so the
                        // value equals what the cell displays: 0.126 becomes "0.13" and then 0.13.
                        // With floatprecision on, the atom is copied unrounded.
                        atom_setfloat(argv + n++, std::stod(float_text(atom_getfloat(&a), false)));
                    } else {
                        argv[n++] = a;
                    }
                }
            }
        }
    }
    // Reached for the tool column, a cell not shown for its type, a row that is no parameter and
    // an attribute without atoms. The placeholder matches the column's kind, so a numeric column
    // gets a number and not a text.
    if (n == 0) {
        if (is_numeric_column(col))
            atom_setlong(argv, 0);
        else
            atom_setsym(argv, S(str_tr("empty")));
        n = 1;
    }
    *argc = n;
}

long table_getcelleditable(t_param_hub_windata *x, symbol *col, void *row) {
    return cell_enabled(x, param_of(row), col) ? 1 : 0;
}

// Declared ahead because its body needs param_cell_answers, which is defined further down, outside
// the unnamed namespace.
bool kept_enabled(t_param_hub_windata *x, t_param_object *p, symbol *col);

// Asked for every cell on screen at each paint.
void table_getcelltextcolor(t_param_hub_windata *x, symbol *col, void *row, t_jrgba *color) {
    static symbol *const disabled = S("inspector_disabled_text");
    t_param_object *p = param_of(row);
    // The colour is written only for a cell that cannot be edited. Otherwise it stays as the data
    // view passed it in, which keeps the view's normal text colour.
    if (color && !(p && kept_enabled(x, p, col))) jcolor_getcolor(disabled, color, nullptr);
}

// The enum-enable list that the owner's "valueof" attribute carries for an attribute.
bool enum_enabled_list(t_param_object *p, symbol *col, std::vector<char> &out) {
    // False means that the owner states no preference, and the caller then applies its own
    // defaults. A list that was found replaces the contents of out and may be shorter than the
    // menu; the caller leaves the items beyond its end off.
    object *v = param_object_get_valueof(p);
    if (!v || !object_attr_get(v, col)) return false;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getenumenabled(v, col, &ac, &av) != 0 || !av) return false;
    out.clear();
    for (long i = 0; i < ac; ++i) out.push_back(atom_getlong(av + i) != 0);
    sysmem_freeptr(av);
    return true;
}

void table_getcellmenu(t_param_hub_windata *x, symbol *col, void *row, long *count, atom *items, char **enabled,
                       long *ticked) {
    (void)x;
    if (!count || !items) return;
    // As with the cell values, count comes in as room and goes out as the number written. It is
    // set to 0 before any check, so a return without a menu leaves none to show.
    const long room = *count;
    *count = 0;
    t_param_object *p = param_of(row);
    if (!p || !col) return;
    std::vector<const char *> texts;
    std::vector<char> on;
    // Stays -1 for the tool's menu, whose entries are actions and have no current choice.
    long tick = -1;
    if (col == tool_column()) {
        // The positions are the item numbers that tool_action tests: 0, 2 and 3, with the
        // separator holding 1. Moving an entry here means changing the numbers there.
        texts = {"Reveal in Patcher", "-", "Set to Initial Value", "Update Initial Value"};
        attr_atoms init;
        // "Set to Initial Value" is offered only while the initial value is switched on and can be
        // read, the same test that tool_action makes before it sets anything.
        on = {1, 0, static_cast<char>(p->initial_enable && read_attr(p, psym().parameter_initial, init)), 1};
    } else if (col == psym().parameter_type) {
        // A type_enabled of 0 gives no menu at all. A value of 3 offers Blob alone, 2 offers
        // Float, Int, Enum and Blob, and another non-zero value the first three. File is listed
        // but is off in each case.
        if (!p->type_enabled) return;
        texts = menu_texts(col);
        const bool three = p->type_enabled == 3;
        on = {!three, !three, !three, static_cast<char>(p->type_enabled == 2 || three), 0};
        tick = p->type;
    } else if (col == psym().parameter_unitstyle) {
        texts = menu_texts(col);
        std::vector<char> list;
        if (enum_enabled_list(p, col, list)) {
            // All entries start off and the owner's list switches some on. Sizing the vector by
            // the menu keeps it as long as texts, which the copy at the end relies on.
            on.assign(texts.size(), 0);
            for (size_t i = 0; i < texts.size() && i < list.size(); ++i) on[i] = list[i];
        } else {
            on.assign(texts.size(), 1);
        }
        tick = p->unitstyle;
    } else if (col == psym().parameter_modmode) {
        texts = menu_texts(col);
        std::vector<char> list;
        if (enum_enabled_list(p, col, list)) {
            on.assign(texts.size(), 0);
            for (size_t i = 0; i < texts.size() && i < list.size(); ++i) on[i] = list[i];
        } else if (p->type == type_float) {
            on.assign(texts.size(), 1);
        } else if (p->type == type_int) {
            // Without a list from the owner, an int may have only "None" and "Absolute", the first
            // and last entries. A float gets all five and the remaining types none.
            on = {1, 0, 0, 0, 1};
        } else {
            on.assign(texts.size(), 0);
        }
        tick = modmode_of(p);
    } else if (col == psym().parameter_invisible) {
        texts = menu_texts(col);
        // "Automated and Stored" is open to numeric types only; a blob or file can be stored or
        // hidden but not automated.
        on = {static_cast<char>(is_numeric(p->type)), 1, 1};
        tick = p->invisible;
    } else {
        return;
    }
    // The visible count is cut to the caller's room. The on vector has an entry for each text in
    // every branch above, so indexing it up to n stays inside it.
    const long n = std::min(room, static_cast<long>(texts.size()));
    for (long i = 0; i < n; ++i) atom_setsym(items + i, S(str_tr(texts[static_cast<size_t>(i)])));
    *count = n;
    if (enabled) {
        *enabled = static_cast<char *>(sysmem_newptrclear(std::max(n, 1L)));
        if (*enabled)
            for (long i = 0; i < n; ++i) (*enabled)[i] = on[static_cast<size_t>(i)];
    }
    if (ticked) *ticked = tick;
}

// Declared here for cell_shows_enabled; the body stands lower down, beside the symbols of the cell
// list it searches.
bool follows_parameter(symbol *col);

}  // namespace

// Whether a cell can be edited, as decided since the hub last told of a
// change that may alter it: the cells of the rows in sight are asked for at
// each update of the list and their text colours at each paint, and deciding
// asks the parameter's attributes. The answers are read and kept on the main
// thread; the hub tells of changes on any thread (a value set by the
// scheduler), so a change only marks them stale, and the main thread drops
// them at its next question.
struct param_cell_answers {
    using key = std::pair<void *, symbol *>;
    // Mixes both halves of the key, so the cells of one row, which share the parameter's address,
    // do not all get the same hash.
    struct key_hash {
        size_t operator()(const key &k) const {
            return std::hash<void *>()(k.first) * 31 + std::hash<void *>()(k.second);
        }
    };
    // Touched by the main thread only and not locked, so code that may run on another thread must
    // go through the stale flag and leave the map alone. The keys are addresses, and holding one
    // does not keep its parameter alive.
    std::unordered_map<key, bool, key_hash> enabled;
    std::atomic<bool> stale{false};
    // Some answer is of a blob or file parameter, whose value decides
    // whether its value cells can be edited.
    std::atomic<bool> valued{false};
};

namespace {

void forget_answers(t_param_hub_windata *x) {
    // Safe to call from the thread that reports a change because it only raises a flag: the map is
    // not touched here. With no answers kept there is nothing to mark, as happens once table_free
    // has deleted them.
    if (x->answers) x->answers->stale.store(true, std::memory_order_release);
}

bool kept_enabled(t_param_hub_windata *x, t_param_object *p, symbol *col) {
    if (!x->answers) return cell_enabled(x, p, col);
    param_cell_answers &a = *x->answers;
    // The flag is lowered before any answer is worked out. A change that arrives while
    // cell_enabled runs raises it again, so the next question drops the answer that may be out of
    // date. Lowering it afterwards would lose that change.
    if (a.stale.exchange(false, std::memory_order_acq_rel)) {
        a.enabled.clear();
        a.valued.store(false, std::memory_order_relaxed);
    }
    const auto key = std::make_pair(static_cast<void *>(p), col);
    auto it = a.enabled.find(key);
    if (it == a.enabled.end()) {
        it = a.enabled.emplace(key, cell_enabled(x, p, col)).first;
        // Records that a value change now matters. table_notify skips the reset for value changes
        // while this is false, so a table of numeric parameters keeps its answers while their
        // values move.
        if (!is_numeric(p->type)) a.valued.store(true, std::memory_order_relaxed);
    }
    return it->second;
}

bool cell_shows_enabled(t_param_hub_windata *x, t_param_object *p, symbol *col) {
    if (x->disabled || p->bogus) return false;
    // Columns outside kEnabledCells, such as the order and the names, are shown enabled whatever
    // their parameter answers. Only the others cost a question, and that goes through the kept
    // answers.
    return !follows_parameter(col) || kept_enabled(x, p, col);
}

// Every column answers its row component through one method. A cell that
// cannot be edited is made disabled: enabling reaches only the cells on
// screen, and this one may come into sight later.
void table_rowcomponent(t_param_hub_windata *x, symbol *col, void *row, long *kind, long *options, symbol **) {
    long k = 2, o = 0;
    // The parameter is looked up only when the caller wants options, since the enabled state
    // travels there, in the bit 0x1000. A row that is no parameter leaves the bit clear.
    if (t_param_object *p = options ? param_of(row) : nullptr)
        if (!cell_shows_enabled(x, p, col)) o |= 0x1000;
    if (col == tool_column()) {
        k = 5;
        o |= 13;
    } else if (is_menu_column(col)) {
        k = 5;
    } else if (col == psym().parameter_linknames || col == psym().parameter_initial_enable || col == psym().parameter_defer) {
        k = 1;
    }
    if (kind) *kind = k;
    if (options) *options = o;
}

object *owner_patcher(t_param_object *p) { return p && p->owner ? param_owner_patcher(p->owner) : nullptr; }

object *owner_box(t_param_object *p) {
    object *box = nullptr;
    if (p && p->owner && object_obex_lookup(p->owner, S("#B"), &box) == 0) return box;
    return nullptr;
}

// Shows the parameter's box in its patcher. Selecting a row passes true and does nothing when the
// patcher has no view open, so moving through the table opens no windows. The tool's menu passes
// false.
void reveal(t_param_object *p, bool only_visible) {
    object *patcher = owner_patcher(p);
    object *box = owner_box(p);
    if (!patcher || !box) return;
    object *view = jpatcher_get_firstview(patcher);
    if (!view) {
        if (only_visible) return;
        object_method(patcher, S("vis"));
        // The first view is asked for again because "vis" may have created one. If there is still
        // none, nothing is marked.
        view = jpatcher_get_firstview(patcher);
    }
    if (view) object_method(view, S("tinge"), box);
}

// The item is a position in the tool menu built by table_getcellmenu. The separator's 1, and the
// -1 sent when no argument came, match no branch and do nothing.
void tool_action(t_param_object *p, long item) {
    if (item == 0) {
        reveal(p, false);
    } else if (item == 2) {
        attr_atoms init;
        if (p->initial_enable && read_attr(p, psym().parameter_initial, init) && p->owner)
            object_attr_setvalueof(p->owner, psym().valueof, init.ac, init.av);
    } else if (item == 3) {
        // With the initial value on, the current value is stored as the initial one. While it is
        // off, choosing the entry only switches it on, through the patcher's controller as the
        // other edits are.
        if (p->initial_enable) {
            if (p->owner) object_parameter_current_to_initial(p->owner);
        } else {
            atom one;
            atom_setlong(&one, 1);
            if (object *patcher = owner_patcher(p))
                jpatchercontroller_setparameterattr(jpatcher_get_controller(patcher), p->longname,
                                                    psym().parameter_initial_enable, 1, &one);
        }
    }
}

// Every column takes its new value through one method.
void table_setvalue(t_param_hub_windata *x, symbol *col, void *row, long argc, atom *argv) {
    t_param_object *p = param_of(row);
    if (!p || !col || !p->owner) return;
    // A tool choice is an action and not an attribute edit, so it leaves here before a controller
    // is asked for.
    if (col == tool_column()) {
        tool_action(p, argc > 0 && argv ? static_cast<long>(atom_getlong(argv)) : -1);
        return;
    }
    object *patcher = owner_patcher(p);
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    // Asks cell_enabled directly and not the kept answers, so an edit is decided by the
    // parameter's present state even if the cell was drawn earlier.
    if (!controller || !cell_enabled(x, p, col)) return;
    atom one;
    long n = 1;
    // Points to the single atom by default; the branches that pass the input through unchanged
    // replace both this and the count.
    atom *values = &one;
    const bool has = argc > 0 && argv;
    // A number that is none ("nan", "1e309") goes as it was typed, for the
    // edit to refuse it, not turned into an integer it does not have.
    double typed = 0;
    const bool none = has && qor::kernel::atom_number_of(argv, &typed) && !std::isfinite(typed);
    if (none) {
        n = argc;
        values = argv;
    } else if (col == psym().parameter_order || col == psym().parameter_linknames || col == psym().parameter_initial_enable ||
        col == psym().parameter_defer || col == psym().parameter_steps) {
        // These columns hold whole numbers, so a typed 2.7 is passed on as 2. An edit without
        // atoms becomes 0.
        atom_setlong(&one, has ? atom_getlong(argv) : 0);
    } else if (col == psym().parameter_tarvval || col == psym().parameter_exponent || col == psym().parameter_speedlim) {
        atom_setfloat(&one, has ? atom_getfloat(argv) : 0.);
    } else if (col == psym().parameter_units) {
        atom_setsym(&one, has && argv->type == ATOM_SYM ? atom_getsym(argv) : S(""));
    } else if (is_menu_column(col)) {
        const long code = menu_code(col, has && argv->type == ATOM_SYM ? atom_getsym(argv) : nullptr);
        // A text that is no menu entry falls back to a default: unit_native for the unit style and
        // code 0 for the others, which is "Float", "None" or "Automated and Stored". An atom that
        // is not a symbol is treated in the same way.
        atom_setlong(&one, code >= 0 ? code : (col == psym().parameter_unitstyle ? static_cast<long>(unit_native) : 0L));
    } else {
        // The names, ranges, initial value and value take all the atoms as they came, because they
        // may hold several. An edit without atoms passes a count of 0.
        n = has ? argc : 0;
        values = argv;
    }
    // The controller finds the parameter by its long name. When the long name itself is being
    // edited, this is still the old one.
    jpatchercontroller_setparameterattr(controller, p->longname, col, n, values);
}

void *table_getrowobject(t_param_hub_windata *, void *row) { return row; }

void table_selectedrow(t_param_hub_windata *, void *row) {
    if (t_param_object *p = param_of(row)) reveal(p, true);
}

// The sort information of the running sort, kept for "order_sort".
t_dv_sortrecord *g_sort = nullptr;

// The data view announces its sort with this message, and order_sort reads the direction from the
// record. It is needed because order_sort receives two rows and no table to ask.
void table_sortdata(t_param_hub_windata *, symbol *, void *record) { g_sort = static_cast<t_dv_sortrecord *>(record); }

long order_sort(void *a, void *b) {
    auto *pa = static_cast<t_param_object *>(a);
    auto *pb = static_cast<t_param_object *>(b);
    long r = 0;
    // Sorts by order number first and by long name for equal numbers, with a missing name compared
    // as an empty one. Orders 3 and 5 give -1, which becomes 1 when the sort runs backwards. The
    // name therefore turns round together with the number.
    if (pa->order != pb->order) {
        r = pa->order < pb->order ? -1 : 1;
    } else {
        const int c = std::strcmp(pa->longname ? pa->longname->name : "", pb->longname ? pb->longname->name : "");
        r = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return g_sort && !g_sort->fwd ? -r : r;
}

// The clue source and key of a column; the data view looks the text up.
void answer_clue(symbol *name, const char **headline, const char **text, char *ismessage) {
    if (headline) *headline = "paramswindow";
    if (text) *text = name ? name->name : "";
    if (ismessage) *ismessage = 1;
}

void table_columnclue(t_param_hub_windata *, t_jcolumn *col, void *, const char **headline, const char **text,
                      char *ismessage) {
    answer_clue(col ? jcolumn_getname(col) : nullptr, headline, text, ismessage);
}

void table_cellclue(t_param_hub_windata *, symbol *col, void *, const char **headline, const char **text,
                    char *ismessage, char *) {
    answer_clue(col, headline, text, ismessage);
}

void table_tool_paint(t_param_hub_windata *x, object *pv, symbol *, void *row, long, long, long width, long height) {
    t_param_object *p = param_of(row);
    t_jgraphics *g = pv ? patcherview_get_jgraphics(pv) : nullptr;
    if (!p || !g) return;
    const double s = static_cast<double>(std::min(width, height));
    t_jrgba c = p->bogus ? t_jrgba{0.5, 0.5, 0.5, 1} : t_jrgba{61 / 255., 164 / 255., 181 / 255., 1};
    jgraphics_set_source_rgba(g, c.red, c.green, c.blue, c.alpha);
    // A circle 13 wide, centred in a square of the cell's shorter side: at a side of 18 it starts
    // at 9 - 8 + 1.5 = 2.5 and ends at 15.5, leaving 2.5 on each side.
    jgraphics_ellipse(g, s / 2 - 8 + 1.5, s / 2 - 8 + 1.5, 13, 13);
    jgraphics_fill(g);
    // The text layout is made at the first paint and shared by all rows of the table. table_free
    // destroys it.
    if (!x->toolmark) {
        x->toolmark = jtextlayout_create();
        t_jfont *font = jfont_create("Arial", 1, 1, 10);
        if (x->toolmark && font) jtextlayout_set(x->toolmark, "p", font, s / 2 - 5, s / 2 - 10, 20, 20, 9, 1);
        if (font) jfont_destroy(font);
    }
    if (x->toolmark) {
        const t_jrgba white{1, 1, 1, 1};
        jtextlayout_settextcolor(x->toolmark, &white);
        jtextlayout_draw(x->toolmark, g);
    }
}

// --- Hub notifications --------------------------------------------------------------------

void resort(t_param_hub_windata *x) {
    if (x->dv) jdataview_resort(x->dv);
}

bool is_sort_column(t_param_hub_windata *x, symbol *col) {
    // An id of 0 or less means that the table is not sorted by a column, so no change calls for a
    // new sort.
    const long id = x->dv ? jdataview_getsortcolumn(x->dv) : 0;
    return id > 0 && jdataview_id2colname(x->dv, id) == col;
}

// Receives messages from three sides: the hub about its parameters, the data view about which rows
// are in sight, and everything else, which goes on to the box. The kept answers are marked stale
// before the message is acted on, so the redraws below ask anew.
t_qor_err table_notify(t_param_hub_windata *x, symbol *s, symbol *msg, void *sender, void *data) {
    static symbol *const s_free = gensym("free"), *const s_visibilitychanged = gensym("visibilitychanged");
    const bool from_hub = sender && object_classname(static_cast<object *>(sender)) == psym().param_hub;
    // What can be edited follows the parameters' attributes and their coming
    // and going (a new one may have a freed one's address); a value decides
    // it only for the value cells of a blob or a file.
    if (from_hub && (msg != psym().param_valuechanged ||
                     (x->answers && x->answers->valued.load(std::memory_order_relaxed))))
        forget_answers(x);
    if (from_hub && x->dv) {
        if (msg == psym().param_add) {
            auto *p = param_of(data);
            if (!p) return 0;
            jdataview_addrow(x->dv, p);
            enable_row(x, p);
            param_hub_windata_enable_cells(x, p);
            resort(x);
        } else if (msg == psym().param_remove) {
            // The pointer serves only to name the row, so it is not passed through param_of, which
            // would read from a parameter that is going away.
            if (data) jdataview_deleterow(x->dv, data);
        } else if (msg == psym().param_modify) {
            // A modification comes as two pointers: the parameter, then the symbol of the
            // attribute that changed.
            void **record = static_cast<void **>(data);
            t_param_object *p = record ? param_of(record[0]) : nullptr;
            symbol *attr = record ? static_cast<symbol *>(record[1]) : nullptr;
            if (!p || !attr) return 0;
            if (attr == psym().parameter_bogus) {
                enable_row(x, p);
            } else if (attr == psym().parameter_linknames) {
                // The link state is redrawn in the long name's cell, so that cell is the one to
                // refresh and not the attribute's own.
                jdataview_redrawcell(x->dv, psym().parameter_longname, p);
            } else if (attr == psym().parameter_type || attr == psym().parameter_modmode ||
                       attr == psym().parameter_initial_enable || attr == psym().parameter_unitstyle ||
                       attr == psym().parameter_invisible) {
                // These attributes decide whether other cells can be edited, so the whole set is
                // enabled afresh and not one cell redrawn. Changing the type from float to int,
                // for instance, also changes which mod modes are offered.
                param_hub_windata_enable_cells(x, p);
            } else if (spec_of(attr)) {
                jdataview_redrawcell(x->dv, attr, p);
            }
            // Any attribute can be the one sorted by, so this comes after the chain and applies to
            // all its branches. Without it the row would stay where its old value had put it.
            if (is_sort_column(x, attr)) resort(x);
        } else if (msg == psym().param_valuechanged) {
            jdataview_redrawcolumn(x->dv, psym().parameter_tarvval);
            jdataview_redrawcolumn(x->dv, psym().parameter_qorval);
        } else if (msg == s_free) {
            object_detach_byptr(x, sender);
        }
        return 0;
    }
    if (msg == s_visibilitychanged && sender == x->dv) {
        // While make_dataview builds the view, such messages are ignored, as the columns are not
        // complete yet. Afterwards the rows that came into sight are enabled and the message is
        // passed on to whoever listens to this table.
        if (!x->setting_up) {
            param_hub_windata_enable_rows(x);
            object_notify(x, msg, data);
        }
        return 0;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// --- Life ----------------------------------------------------------------------------------

void add_columns(t_param_hub_windata *x) {
    for (const column_spec &c : kColumns) {
        symbol *stem_component = nullptr, *stem_value = nullptr;
        char buf[96];
        // The two message names are built from the stem with the same formats in
        // param_hub_windata_initclass, where the methods are registered. A change to one format
        // must be made in both places.
        std::snprintf(buf, sizeof buf, "%s_rowcomponent", c.stem);
        stem_component = S(buf);
        std::snprintf(buf, sizeof buf, "%s_setvalue", c.stem);
        stem_value = S(buf);
        t_jcolumn *col = (c.flags & hidden) ? jdataview_addcolumn_hidden(x->dv, S(c.name), nullptr)
                                            : jdataview_addcolumn(x->dv, S(c.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, S(str_tr(c.label)));
        jcolumn_setrowcomponentmsg(col, stem_component);
        jcolumn_setvaluemsg(col, stem_value, nullptr, nullptr);
        if (!(c.flags & no_textcolor)) jcolumn_setcelltextcolormsg(col, S("getcelltextcolor"));
        jcolumn_setcellcluemsg(col, S("cellclue"));
        jcolumn_setautosize(col, (c.flags & no_autosize) ? 0 : 1);
        // The wide limit comes first so that a fixed column can replace it below: the tool column
        // ends with minimum, maximum and width all at 21. In the other order, fixed columns could
        // be stretched.
        jcolumn_setmaxwidth(col, 9999);
        if (c.width > 0) jcolumn_setwidth(col, c.width);
        if (c.flags & fixed) {
            jcolumn_setminwidth(col, c.width);
            jcolumn_setmaxwidth(col, c.width);
        }
        if (c.minwidth > 0) jcolumn_setminwidth(col, c.minwidth);
        jcolumn_setsortable(col, (c.flags & unsortable) ? 0 : 1);
        jcolumn_sethideable(col, (c.flags & unhideable) ? 0 : 1);
        if (c.flags & undraggable) jcolumn_setdraggable(col, 0);
        if (c.flags & numeric) jcolumn_setnumeric(col, 1);
        if (c.flags & hidden) jcolumn_setvisible(col, 0);
        if (std::strcmp(c.name, "tool") == 0) jcolumn_setcustompaint(col, S("tool_paint"));
        if (std::strcmp(c.name, "parameter_order") == 0) jcolumn_setcustomsort(col, S("order_sort"));
    }
}

void make_dataview(t_param_hub_windata *x) {
    // Raised for the whole set-up so that table_notify ignores the visibility messages it causes,
    // and lowered on both ways out. Left raised, it would stop rows from being enabled as they
    // scroll into sight.
    x->setting_up = 1;
    t_jdataview *dv = jdataview_new();
    if (!dv) {
        x->setting_up = 0;
        return;
    }
    // Stored before add_columns, which reaches the view through x. If no view could be made the
    // table lives on without one, which is why the functions here test dv before using it.
    x->dv = dv;
    jdataview_setclient(dv, &x->box.b_ob);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    jdataview_setheight(dv, static_cast<long>(x->rowheight));
    jdataview_setcolumnheadercluemsg(dv, S("columnclue"));
    jdataview_setshowcolumnheadercaptions(dv, 1);
    if (symbol *font = jbox_get_fontname(&x->box)) jdataview_setfontname(dv, font);
    if (jbox_get_fontsize(&x->box) > 0) jdataview_setfontsize(dv, jbox_get_fontsize(&x->box));
    qor::editor::dataview::dataview_box_linkcolours(dv);
    add_columns(x);
    jdataview_setautosizerightcolumn(dv, 1);
    object_attach_byptr_register(x, dv, S("nobox"));
    x->setting_up = 0;
}

void *table_new(symbol *, long argc, atom *argv) {
    auto *x = qor::editor::dataview::dataview_box_alloc<t_param_hub_windata>(g_table_class, argc, argv, 71);
    if (!x) return nullptr;
    // The defaults and the answers are in place before the attributes are read, because reading
    // them may overwrite the defaults and run disabled_set. The data view comes after, so a row
    // height given in the dictionary is the one it is built with.
    x->rowheight = 18;
    x->toolmark = nullptr;
    x->answers = new param_cell_answers;
    x->disabled = 0;
    x->setting_up = 0;
    x->floatprecision = 0;
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    make_dataview(x);
    jbox_ready(&x->box);
    return x;
}

void table_free(t_param_hub_windata *x) {
    if (x->dv) {
        // Detached before it is freed, so that the table is no longer listening while its view
        // goes. The pointers are cleared as each thing is released, since a late notification
        // tests them, and the box itself goes last.
        object_detach_byptr(x, x->dv);
        object_free(x->dv);
    }
    x->dv = nullptr;
    if (x->toolmark) jtextlayout_destroy(x->toolmark);
    x->toolmark = nullptr;
    delete x->answers;
    x->answers = nullptr;
    jbox_free(&x->box);
}

t_qor_err disabled_set(t_param_hub_windata *x, void *, long ac, atom *av) {
    // The new state is stored before the answers are dropped and the rows enabled, as both steps
    // read it through cell_enabled. An empty argument list means not disabled.
    x->disabled = ac > 0 && av && atom_getlong(av) != 0;
    forget_answers(x);
    if (x->dv) {
        param_hub_windata_enable_rows(x);
        jdataview_redrawcolumn(x->dv, nullptr);
    }
    return 0;
}

// The symbols of kEnabledCells, made once at the first call and in the same order.
symbol *const *enabled_cell_names() {
    static symbol *const *const names = [] {
        static symbol *all[std::size(kEnabledCells)];
        for (size_t i = 0; i < std::size(kEnabledCells); ++i) all[i] = S(kEnabledCells[i]);
        return all;
    }();
    return names;
}

bool follows_parameter(symbol *col) {
    symbol *const *names = enabled_cell_names();
    return std::find(names, names + std::size(kEnabledCells), col) != names + std::size(kEnabledCells);
}

}  // namespace

extern "C" {

void param_hub_windata_enable_cells(t_param_hub_windata *x, t_param_object *p) {
    if (!x || !x->dv || !p) return;
    // Comes before the check for rows on screen: a row out of sight gets no enabling now, but its
    // kept answers must still be dropped, or it would scroll into view with old ones.
    forget_answers(x);
    // Enabling reaches only the components of rows on screen: the others
    // are made as their cells are when they come into sight.
    if (!jdataview_rowshown(x->dv, p)) return;
    symbol *const *names = enabled_cell_names();
    for (size_t i = 0; i < std::size(kEnabledCells); ++i)
        jdataview_enablecell(x->dv, names[i], p, cell_enabled(x, p, names[i]));
}

void param_hub_windata_enable_rows(t_param_hub_windata *x) {
    if (!x || !x->dv) return;
    // Needed even though param_hub_windata_enable_cells does the same for each row: with no row in
    // sight the loop does not run, and the answers would stay.
    forget_answers(x);
    // Only the rows on screen have components to enable: the others are
    // made from the answers when they come into sight.
    for (void *row : jdataview_shownrows(x->dv)) {
        if (t_param_object *p = param_of(row)) {
            enable_row(x, p);
            param_hub_windata_enable_cells(x, p);
        }
    }
}

void param_hub_windata_initclass(void) {
    if (g_table_class) return;
    // A class of the name already made serves (one set-up per program).
    if ((g_table_class = class_getifloaded(S("box"), S("param_hub_windata"), nullptr))) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The shared data view box code reaches the view through its own struct, so the member must
    // lie at the same offset in both. A field added ahead of it in only one of them stops the
    // build here.
    static_assert(offsetof(t_param_hub_windata, dv) == offsetof(qor::editor::dataview::t_dataview_box, dv));
#pragma GCC diagnostic pop
    qorclass *c = qor::editor::dataview::dataview_box_class(
        "param_hub_windata", as_method(table_new), as_method(table_free), sizeof(t_param_hub_windata),
        {{as_method(table_notify), "notify"},
         {as_method(table_getcelltext), "getcelltext"},
         {as_method(table_getcellvalue), "getcellvalue"},
         {as_method(table_getcelleditable), "getcelleditable"},
         {as_method(table_getcelltextcolor), "getcelltextcolor"},
         {as_method(table_getcellmenu), "getcellmenu"},
         {as_method(table_getrowobject), "getrowobject"},
         {as_method(table_selectedrow), "selectedrow"},
         {as_method(table_sortdata), "sortdata"},
         {as_method(order_sort), "order_sort"},
         {as_method(table_columnclue), "columnclue"},
         {as_method(table_cellclue), "cellclue"},
         {as_method(table_tool_paint), "tool_paint"}},
        8192);
    // Each column gets its own two message names but shares two methods, which tell the columns
    // apart by the symbol they are passed. A new entry in kColumns is registered here without
    // further work.
    for (const column_spec &col : kColumns) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s_rowcomponent", col.stem);
        class_addmethod(c, as_method(table_rowcomponent), buf, ARG_DIRECT, 0);
        std::snprintf(buf, sizeof buf, "%s_setvalue", col.stem);
        class_addmethod(c, as_method(table_setvalue), buf, ARG_DIRECT, 0);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    object *dv = attr_offset_new("dv", S("object"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                 offsetof(t_param_hub_windata, dv));
    class_addattr(c, dv);
    qor::editor::dataview::dataview_box_addrowheight(c, offsetof(t_param_hub_windata, rowheight), "18");
    // Goes through disabled_set, because a change has to drop the kept answers and enable the rows
    // again. floatprecision below has no setter: it is only stored, and is read when a cell's text
    // or value is next asked for.
    class_addattr(c, attr_offset_new("disabled", S("char"), 0, nullptr, as_method(disabled_set),
                                     offsetof(t_param_hub_windata, disabled)));
    class_addattr(c, attr_offset_new("floatprecision", S("char"), 0, nullptr, nullptr,
                                     offsetof(t_param_hub_windata, floatprecision)));
#pragma GCC diagnostic pop
    class_register(S("box"), c);
    g_table_class = c;
}

}  // extern "C"
