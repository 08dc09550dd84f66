// The banks window of a hub, "param_banks_window": a tab selector (Encoders,
// Buttons) over the table box "param_banks_windata", one row per bank and
// one column per slot. Edits go back to the hub as "bankschanged".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/dataview/dataview_box.h"
#include "editor/parameters/hub/param_banks.h"
#include "editor/parameters/window/param_window.h"
#include "editor/parameters/window/table_window.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_boxcreation.h"
#include "qor/qor_colors.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jpatcher.h"
#include "qor/qor_jpatcher_tree.h"

using qor::kernel::as_method;

namespace {

symbol *B(const char *s) { return gensym(s); }

qorclass *g_banks_window_class = nullptr;
qorclass *g_banks_table_class = nullptr;
double g_banks_rect[4] = {50, 100, 1050, 330};
long g_banks_tab = 0;

t_param_bank *bank_of(void *row) { return static_cast<t_param_bank *>(row); }

// The slot of a column named "param<n>", 1 to 8; 0 for any other column.
int slot_of(symbol *col) {
    if (!col || std::strncmp(col->name, "param", 5) != 0) return 0;
    const int n = std::atoi(col->name + 5);
    return n >= 1 && n <= 8 ? n : 0;
}

bool unassigned(symbol *s) { return !s || !s->name[0] || std::strcmp(s->name, "-") == 0; }

symbol *slot_value(t_param_banks_windata *x, t_param_bank *b, int slot) {
    symbol *s = x->mode ? b->buttons[slot - 1] : b->parameters[slot - 1];
    return unassigned(s) ? B("-") : s;
}

void copy_text(const char *s, char *text, long size) {
    if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", s);
}

void banks_getcelltext(t_param_banks_windata *x, symbol *col, void *row, char *text, long size) {
    t_param_bank *b = bank_of(row);
    if (!b) return;
    if (col == B("bankname")) {
        if (b->name && b->name->name[0]) {
            copy_text(b->name->name, text, size);
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, str_tr("Bank %ld"), static_cast<long>(b->index + 1));
            copy_text(buf, text, size);
        }
    } else if (const int slot = slot_of(col)) {
        copy_text(slot_value(x, b, slot)->name, text, size);
    } else {
        copy_text("INVALID", text, size);
    }
}

void banks_getcellvalue(t_param_banks_windata *x, symbol *col, void *row, long *argc, atom *argv) {
    if (!argc || !argv || *argc < 1) return;
    t_param_bank *b = bank_of(row);
    *argc = 1;
    if (b && col == B("bankname")) {
        if (b->name) {
            atom_setsym(argv, b->name);
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(b->index));
            atom_setsym(argv, B(buf));
        }
    } else if (const int slot = b ? slot_of(col) : 0) {
        atom_setsym(argv, slot_value(x, b, slot));
    } else {
        atom_setsym(argv, B("empty"));
    }
}

long banks_getcelleditable(t_param_banks_windata *, symbol *, void *) { return 1; }

void banks_getcelltextcolor(t_param_banks_windata *, symbol *, void *row, t_jrgba *color) {
    t_param_bank *b = bank_of(row);
    if (b && color && b->placeholder) jcolor_getcolor(B("inspector_disabled_text"), color, nullptr);
}

t_param_banks_window *window_of(t_param_banks_windata *x) {
    return x->owner ? reinterpret_cast<t_param_banks_window *>(x->owner) : nullptr;
}

void banks_getcellmenu(t_param_banks_windata *x, symbol *col, void *, long *count, atom *items, char **enabled,
                       long *) {
    if (!count || !items) return;
    const long room = std::min(*count, 512L);
    *count = 0;
    t_param_banks_window *w = window_of(x);
    t_param_hub *hub = w ? w->hub : nullptr;
    if (!slot_of(col) || !hub || room < 1) return;
    if (!hub->current || hub->current->count < 0) return;  // never gathered
    long n = 0;
    atom_setsym(items + n++, B("--"));
    for (t_param_object *p : hub->current->index) {
        if (n >= room) break;
        atom_setsym(items + n++, p && p->longname ? p->longname : B("--"));
    }
    *count = n;
    if (enabled) {
        *enabled = static_cast<char *>(sysmem_newptr(n));
        if (*enabled) std::memset(*enabled, 1, static_cast<size_t>(n));
    }
}

void banks_rowcomponent(t_param_banks_windata *, symbol *col, void *, long *kind, long *options, symbol **) {
    if (kind) *kind = col == B("bankname") ? 2 : 5;
    if (options) *options = 0;
}

void banks_setvalue(t_param_banks_windata *x, symbol *col, void *row, long argc, atom *argv) {
    t_param_bank *b = bank_of(row);
    if (!b || x->innotify) return;
    t_param_bank copy = *b;
    symbol *given = argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    if (col == B("bankname")) {
        copy.name = given ? given : B("");
    } else if (const int slot = slot_of(col)) {
        symbol *v = unassigned(given) || std::strcmp(given->name, "--") == 0 ? B("-") : given;
        (x->mode ? copy.buttons : copy.parameters)[slot - 1] = v;
    } else {
        return;
    }
    x->innotify = 1;
    object_notify(x, B("bankschanged"), &copy);
    x->innotify = 0;
}

void *banks_getrowobject(t_param_banks_windata *, void *row) { return row; }

void banks_selection_changed(t_param_banks_windata *x) {
    t_param_banks_window *w = window_of(x);
    if (w && w->view) object_method(w->view, B("invalidatetoolbar"));
}
void banks_selectedrow(t_param_banks_windata *x, void *) { banks_selection_changed(x); }
void banks_unselected(t_param_banks_windata *x) { banks_selection_changed(x); }

void label_columns(t_param_banks_windata *x) {
    if (!x->dv) return;
    for (int i = 1; i <= 8; ++i) {
        char name[16], label[16];
        std::snprintf(name, sizeof name, "param%d", i);
        std::snprintf(label, sizeof label, "%c%d", x->mode ? 'B' : 'E', i);
        if (t_jcolumn *c = jdataview_getnamedcolumn(x->dv, B(name))) jcolumn_setlabel(c, B(label));
    }
}

void *banks_table_new(symbol *, long argc, atom *argv) {
    auto *x = qor::parameters::table_box_alloc<t_param_banks_windata>(g_banks_table_class, argc, argv);
    if (!x) return nullptr;
    x->innotify = 0;
    x->mode = 0;
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    if (t_jdataview *dv = qor::parameters::table_dataview_new(&x->box.b_ob, &x->selectcolor, x->rowheight)) {
        x->dv = dv;
        for (int i = 0; i <= 8; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "param%d", i);
            t_jcolumn *c = jdataview_addcolumn(dv, i == 0 ? B("bankname") : B(name), nullptr);
            if (!c) continue;
            jcolumn_setlabel(c, B(i == 0 ? str_tr("Name") : name));
            jcolumn_setrowcomponentmsg(c, B("banks_rowcomponent"));
            jcolumn_setvaluemsg(c, B("banks_setvalue"), nullptr, nullptr);
            jcolumn_setcelltextcolormsg(c, B("getcelltextcolor"));
            jcolumn_setwidth(c, 100);
            jcolumn_setsortable(c, 1);
            jcolumn_setdraggable(c, 0);
        }
        label_columns(x);
    }
    jbox_ready(&x->box);
    return x;
}

void banks_table_free(t_param_banks_windata *x) {
    if (x->dv) object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->box);
}

t_qor_err banks_mode_set(t_param_banks_windata *x, void *, long ac, atom *av) {
    x->mode = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    label_columns(x);
    if (x->dv) jdataview_redrawcolumn(x->dv, nullptr);
    return 0;
}

// --- The window --------------------------------------------------------------------------------

std::string banks_title(t_param_hub *hub) {
    symbol *name = hub && hub->owner ? jpatcher_get_name(hub->owner) : nullptr;
    if ((!name || !name->name[0]) && hub && hub->plugdevice) name = object_attr_getsym(hub->plugdevice, B("name"));
    char title[1024];
    std::snprintf(title, sizeof title, str_tr("Parameter Banks in %s"),
                  name && name->name[0] ? name->name : "[unknown]");
    return title;
}

void set_mode(t_param_banks_window *x, long mode) {
    x->mode = mode;
    if (x->table) object_attr_setlong(&x->table->box.b_ob, B("mode"), mode);
}

void select_tab(t_param_banks_window *x, long index) {
    if (index == 2) return;
    if (x->tab) {
        atom a;
        atom_setsym(&a, B(index == 0 ? "Encoders" : "Buttons"));
        typedmess(x->tab, B("symbol"), 1, &a);
    }
    set_mode(x, index != 0 && x->hub && tarv_has_buttonsupport(x->hub) ? 1 : 0);
}

void clear_rows(t_param_banks_window *x) {
    if (x->table && x->table->dv) jdataview_clear(x->table->dv);
}

void w_addsomerows(t_param_banks_window *x, t_linklist *banks) {
    clear_rows(x);
    if (!banks || !x->table || !x->table->dv) return;
    for (long i = 0, n = static_cast<long>(linklist_getsize(banks)); i < n; ++i)
        if (void *b = linklist_getindex(banks, i)) jdataview_addrow(x->table->dv, b);
}

void w_clear(t_param_banks_window *x) { clear_rows(x); }

void w_newbank(t_param_banks_window *x, long index, t_param_bank *b) {
    if (x->table && x->table->dv && b) jdataview_insertrow(x->table->dv, index, b);
}

void delete_at(t_param_banks_window *x, long index) {
    t_jdataview *dv = x->table ? x->table->dv : nullptr;
    if (!dv) return;
    const t_atom_long rows = jdataview_getnumrows(dv);
    if (index < 0 || index >= rows) return;
    if (rows == 1) {
        jdataview_clear(dv);
        return;
    }
    t_jdv_section *s = jdataview_getnthsection(dv, 0);
    if (void *row = s ? jdataview_id2row(dv, s, index) : nullptr) jdataview_deleterow(dv, row);
}

void w_deletebank(t_param_banks_window *x, long index) { delete_at(x, index); }

void w_editbank(t_param_banks_window *x, long index, t_param_bank *b) {
    delete_at(x, index);
    w_newbank(x, index, b);
}

void *w_getviewer(t_param_banks_window *x) { return x->table; }
void *w_getpatcherview(t_param_banks_window *x) { return x->view; }

long w_updatecommand(t_param_banks_window *x, symbol *command, long *answered) {
    if (answered) *answered = 1;
    return object_commandenabled(&x->ob, command);
}

std::vector<t_param_bank *> selected_banks(t_param_banks_window *x) {
    std::vector<t_param_bank *> out;
    if (!x->table || !x->table->dv || !x->view) return out;
    const t_atom_long n = jdataview_selectedrowcountforview(x->table->dv, x->view);
    void **rows = n > 0 ? jdataview_getselectedrowsforview(x->table->dv, x->view) : nullptr;
    for (t_atom_long i = 0; rows && i < n; ++i) out.push_back(bank_of(rows[i]));
    if (rows) sysmem_freeptr(rows);
    return out;
}

long cmd_addbank(t_param_banks_window *x, symbol *, long, atom *, atom *) {
    if (!x->hub) return 0;
    const std::vector<t_param_bank *> sel = selected_banks(x);
    const long index = !sel.empty() && sel.front()->index >= 0 ? static_cast<long>(sel.front()->index) + 1 : -1;
    object_method(&x->hub->ob, B("newbank"), nullptr, reinterpret_cast<void *>(index), B(""),
                  reinterpret_cast<void *>(0), nullptr);
    return 0;
}

long cmd_removebank(t_param_banks_window *x, symbol *, long, atom *, atom *) {
    if (!x->hub) return 0;
    std::vector<long> indexes;
    for (t_param_bank *b : selected_banks(x)) indexes.push_back(static_cast<long>(b->index));
    // From the last, so that the earlier indexes stay right.
    std::sort(indexes.rbegin(), indexes.rend());
    for (long i : indexes) object_method(&x->hub->ob, B("deletebank"), nullptr, reinterpret_cast<void *>(i));
    return 0;
}

object *owner_view(t_param_banks_window *x) {
    object *owner = x->hub ? x->hub->owner : nullptr;
    return owner && object_classname(owner) == B("jpatcher") ? jpatcher_get_firstview(owner) : nullptr;
}

long cmd_undoredo(t_param_banks_window *x, symbol *s, long ac, atom *av, atom *) {
    if (object *v = owner_view(x)) typedmess(v, s, ac, av);
    return 0;
}

long en_banks_always(t_param_banks_window *, symbol *) { return 1; }
long en_selection(t_param_banks_window *x, symbol *) { return selected_banks(x).empty() ? 0 : 1; }
long en_undoredo(t_param_banks_window *x, symbol *s) {
    object *v = owner_view(x);
    return v ? object_commandenabled(v, s) : 0;
}

long remembered_tab(t_param_banks_window *x) {
    if (!x->hub || !tarv_has_buttonsupport(x->hub) || !x->tab) return 0;
    const long active = static_cast<long>(object_attr_getlong(x->tab, B("activetab")));
    return active == 0 ? 0 : active == 1 ? 1 : 2;
}

void remember_place(t_param_banks_window *x) {
    t_rect r{};
    if (x->patcher && jpatcher_get_defrect(x->patcher, &r) == 0 && r.width > 0 && r.height > 0) {
        const double rect[4] = {r.x, r.y, r.width, r.height};
        std::copy(rect, rect + 4, g_banks_rect);
    }
    g_banks_tab = remembered_tab(x);
}

void w_free(t_param_banks_window *x) {
    if (x->tab) object_detach_byptr(x, x->tab);
    if (x->hub) {
        object_detach_byptr(x, x->hub);
        if (x->hub->banks_window == &x->ob) x->hub->banks_window = nullptr;
    }
    if (x->table) object_detach_byptr(x, x->table);
    qor::parameters::table_window_release_view(&x->ob, x->view);
    x->tab = nullptr;
    x->hub = nullptr;
    x->table = nullptr;
    x->view = nullptr;
    if (object *p = x->patcher) {
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
}

t_qor_err w_notify(t_param_banks_window *x, symbol *, symbol *msg, void *sender, void *data) {
    if (msg == B("bankschanged") && x->table && sender == x->table) {
        if (x->hub && data) param_banks_editbank_direct(x->hub, nullptr, static_cast<t_param_bank *>(data));
        return 0;
    }
    if (msg == B("attr_modified") && x->tab && sender == x->tab && data) {
        if (static_cast<symbol *>(object_method(data, B("getname"))) == B("activetab"))
            set_mode(x, object_attr_getlong(x->tab, B("activetab")) != 0 ? 1 : 0);
        return 0;
    }
    if (msg != B("free") || !sender) return 0;
    if (sender == x->patcher) {
        remember_place(x);
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        x->tab = nullptr;
        x->table = nullptr;
        // The view is freed after this window: it must not tell it.
        qor::parameters::table_window_release_view(&x->ob, x->view);
        x->view = nullptr;
        object_free(x);
    } else if (x->hub && sender == &x->hub->ob) {
        object_detach_byptr(x, x->hub);
        x->hub = nullptr;
        object_free(x);
    } else if (sender == x->view) {
        x->view = nullptr;
    } else if (x->table && sender == x->table) {
        x->table = nullptr;
    } else if (sender == x->tab) {
        x->tab = nullptr;
    }
    return 0;
}

t_param_banks_window *banks_window_new(t_param_hub *hub) {
    auto *x = static_cast<t_param_banks_window *>(object_alloc(g_banks_window_class));
    if (!x) return nullptr;
    x->patcher = x->view = x->tab = nullptr;
    x->table = nullptr;
    x->hub = hub;
    x->mode = 0;
    t_jrgba bg{1, 1, 1, 1};
    jcolor_getcolor(B("inspector_background"), &bg, nullptr);
    x->patcher = qor::parameters::table_window_patcher(g_banks_rect, bg, "parameterbankswindow", banks_title(hub));
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    object_attach_byptr_register(x, x->patcher, B("nobox"));
    const bool buttons = hub && tarv_has_buttonsupport(hub);
    // Without the tab class the window shows encoders.
    x->tab = qor::parameters::table_window_tabs(
        x->patcher, g_banks_rect[2], buttons ? "Encoders Buttons" : "Encoders", str_tr("View Selector"),
        buttons ? str_tr("Switch the view between Encoders and Buttons") : "");
    if (x->tab) object_attach_byptr(x, x->tab);
    object *box = newobject_sprintf(x->patcher,
                                    "@qorclass param_banks_windata @patching_rect 0. 30. %.6f %.6f @fontname Arial "
                                    "@fontsize 12. @rowheight 18. @selectcolor 0.57 0.54 0.31 1.",
                                    g_banks_rect[2], g_banks_rect[3] - 30);
    object *o = box ? jbox_get_object(box) : nullptr;
    x->table = o && object_classname(o) == B("param_banks_windata") ? reinterpret_cast<t_param_banks_windata *>(o)
                                                                     : nullptr;
    if (!x->table) {
        object_error(nullptr, "could not make the banks window's table");
        object_free(x);
        return nullptr;
    }
    select_tab(x, g_banks_tab);
    object_method(x->patcher, B("vis"));
    x->view = jpatcher_get_firstview(x->patcher);
    x->table->owner = &x->ob;
    if (x->view) {
        object_attr_setobj(x->view, B("owner"), &x->ob);
        object_attach_byptr_register(x, x->view, B("nobox"));
    }
    object_attach_byptr(x, x->table);
    if (hub) object_attach_byptr(x, hub);
    return x;
}

long hub_showbankswindow(t_param_hub *hub) { return param_banks_show_window(hub); }

// The hub's way to open the window, in place of the one that does nothing.
void hub_register_bankswindow(qorclass *hub) {
    class_replacemethod(hub, as_method(hub_showbankswindow), "showbankswindow", ARG_DIRECT, 0);
}

}  // namespace

extern "C" long param_banks_show_window(t_param_hub *hub) {
    t_linklist *banks = hub ? param_banks_getbanks(hub) : nullptr;
    if (!banks) return 0;
    param_banks_window_initclass();
    if (object *w = hub->banks_window) {
        auto *x = reinterpret_cast<t_param_banks_window *>(w);
        if (x->patcher) object_method(x->patcher, B("vis"));
        return 0;
    }
    t_param_banks_window *x = banks_window_new(hub);
    if (!x) return -1;
    hub->banks_window = &x->ob;
    object_attach_byptr_register(hub, x, B("nobox"));
    w_addsomerows(x, banks);
    return 0;
}

extern "C" {

void param_banks_window_initclass(void) {
    if (g_banks_window_class) return;
    // Classes of these names already made serve (one set-up per program).
    g_banks_table_class = class_getifloaded(B("box"), B("param_banks_windata"), nullptr);
    g_banks_window_class = class_getifloaded(B("nobox"), B("param_banks_window"), nullptr);
    if (g_banks_window_class && g_banks_table_class) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    qorclass *t = qor::parameters::table_box_class<t_param_banks_windata>(
        "param_banks_windata", as_method(banks_table_new), as_method(banks_table_free),
        {{as_method(banks_getcelltext), "getcelltext"},
         {as_method(banks_getcellmenu), "getcellmenu"},
         {as_method(banks_getcellvalue), "getcellvalue"},
         {as_method(banks_getcelleditable), "getcelleditable"},
         {as_method(banks_getcelltextcolor), "getcelltextcolor"},
         {as_method(banks_getrowobject), "getrowobject"},
         {as_method(banks_rowcomponent), "banks_rowcomponent"},
         {as_method(banks_setvalue), "banks_setvalue"},
         {as_method(banks_selectedrow), "selectedrow"},
         {as_method(banks_unselected), "unselected"}});
    class_addattr(t, attr_offset_new("mode", B("char"), 0, nullptr, as_method(banks_mode_set),
                                     offsetof(t_param_banks_windata, mode)));
#pragma GCC diagnostic pop
    class_register(B("box"), t);
    g_banks_table_class = t;

    qorclass *c = class_new("param_banks_window", nullptr, as_method(w_free), sizeof(t_param_banks_window), nullptr, 0);
    struct entry {
        method fn;
        const char *name;
    };
    const entry window[] = {{as_method(w_notify), "notify"},
                            {as_method(w_getviewer), "getviewer"},
                            {as_method(w_getpatcherview), "getpatcherview"},
                            {as_method(w_updatecommand), "updatecommand"},
                            {as_method(w_addsomerows), "addsomerows"},
                            {as_method(w_clear), "clear"},
                            {as_method(w_newbank), "newbank"},
                            {as_method(w_deletebank), "deletebank"},
                            {as_method(w_editbank), "editbank"}};
    for (const entry &e : window) class_addmethod(c, e.fn, e.name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(select_tab), "selecttab", ARG_LONG, 0);
    class_addcommand(c, as_method(cmd_addbank), as_method(en_banks_always), nullptr, "addbank");
    class_addcommand(c, as_method(cmd_removebank), as_method(en_selection), nullptr, "removebank");
    class_addcommand(c, as_method(cmd_undoredo), as_method(en_undoredo), nullptr, "undo");
    class_addcommand(c, as_method(cmd_undoredo), as_method(en_undoredo), nullptr, "redo");
    class_register(B("nobox"), c);
    g_banks_window_class = c;
    // A hub class made before this one gets its way to open the window here;
    // one made later, through its registration hook (below).
    if (qorclass *hub = class_findbyname(B("nobox"), B("param_hub"), nullptr)) hub_register_bankswindow(hub);
}

void param_banks_window_remembered(double rect[4], long *tab) {
    if (rect) std::copy(g_banks_rect, g_banks_rect + 4, rect);
    if (tab) *tab = g_banks_tab;
}

}  // extern "C"

namespace {
const bool g_banks_step_filed = [] {
    gensym("##param_banks_window_initclass##")->binding = reinterpret_cast<void *>(&param_banks_window_initclass);
    register_class_registration_hook("param_hub", hub_register_bankswindow);
    return true;
}();
}  // namespace
