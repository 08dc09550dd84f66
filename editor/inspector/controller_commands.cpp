// The inspector controller's menu and toolbar commands with their enable
// rules: attributes added and removed, revealing the inspected boxes,
// freezing, reverting, defaults, the attribute clipboard, the reference,
// and the look of the list (attribute names, header).
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/dataview/dataview.h"
#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_menus.h"
#include "qor/qor_preferences.h"
#include "kernel/model/attributes.h"

namespace qor::editor::inspector {

using qor::kernel::as_method;

namespace {

t_inspectorcontroller *of(object *o) { return reinterpret_cast<t_inspectorcontroller *>(o); }

// The stored inspector pointer is weak, so it is tested with inspector_alive on every use and a
// dead one reads as null. Handlers treat null as nothing to do.
t_jinspector *insp_of(object *o) {
    auto *i = reinterpret_cast<t_jinspector *>(of(o)->inspector);
    return i && inspector_alive(i) ? i : nullptr;
}

// The selected row's editor, its first object and attribute name.
struct row {
    t_attreditor *e = nullptr;
    object *f = nullptr;
    symbol *n = nullptr;
    // A row counts only when all three parts are set, so a handler tests it once and then uses e,
    // f and n without further checks.
    explicit operator bool() const { return e && f && n; }
};

// Comes back empty without a live inspector, without a selected row, or without an editor for it.
// first_of may still yield null, and then the row tests false through its bool conversion.
row selected(object *o) {
    row r;
    t_jinspector *i = insp_of(o);
    if (!i || inspector_selected_row(i, &r.e) != 0 || !r.e) return {};
    r.f = first_of(r.e);
    r.n = r.e->name;
    return r;
}

// One frozen object is enough: with three boxes selected and one of them frozen this is true, so
// Freeze shows its check mark and Unfreeze is enabled. A missing editor or list counts as zero
// objects and gives false.
bool any_frozen(t_attreditor *e) {
    for (long i = 0, n = e && e->list ? objectlist_count(e->list) : 0; i < n; ++i)
        if (object_attr_frozen(e->list->members[i], e->name)) return true;
    return false;
}

// Asks the first object alone; its answer stands for the whole selection in the enable rules.
bool user_can_set(const row &r) { return object_attr_usercanset(r.f, r.n) != 0; }

// Sets the check mark and returns 1 whatever the mark is, so an enable rule that ends here leaves
// the command enabled in both states.
long checked(symbol *s, long on) {
    jmenu_command_setstate(s, on ? 1 : 0);
    return 1;
}

// The text is built from the label in the command's registration, or from the command's name if it
// has none: a label "Copy" becomes "Copy Attribute".
void relabel_attribute(symbol *command) {
    t_jcommand *c = jcommand_lookup(command);
    const char *label = c && c->label ? c->label->name : command->name;
    char text[256];
    sprintf_tr(text, sizeof text, "%s Attribute", label);
    jmenu_command_settext(command, text);
}

// Makes a new object on each call, which the caller has to free, as clipboard_has does.
object *clipboard() { return static_cast<object *>(object_new_typed(S("nobox"), S("clipboard"), 0, nullptr)); }

bool clipboard_has(long type) {
    object *c = clipboard();
    if (!c) return false;
    // object_method passes untyped arguments, so the type is widened to pointer size first. The
    // returned pointer is only a yes or no, not an object to keep or free.
    const bool has = object_method(c, S("hasdatatype"), reinterpret_cast<void *>(static_cast<intptr_t>(type))) != nullptr;
    object_free(c);
    return has;
}

// Stands in as the action of commands that exist for their enable rule, such as titleenabler,
// where the state of the item is all that matters.
long noop(object *, symbol *, long, atom *, atom *) { return 0; }

// --- Actions -----------------------------------------------------------------------------------------

long cmd_addattr(object *o, symbol *, long, atom *, atom *) {
    t_jinspector *i = insp_of(o);
    if (!i || !i->inspectees) return 0;
    char name[64];
    // The counter belongs to the inspector and moves on with each call: at 3 the name is
    // untitled_attr_3 and the next one untitled_attr_4. The 14 fixed characters and the longest
    // 64-bit number fit easily into 64 bytes.
    std::snprintf(name, sizeof name, "untitled_attr_%lld", static_cast<long long>(i->untitled++));
    objectlist_addattr(i->inspectees, S(name), S("atom"), 0, 0, nullptr);
    // Adding the attribute to the objects may already have given the list an editor for it. The
    // inspector is told only if there is none yet, so that the name does not get a second row.
    if (!inspector_editor(i, S(name))) inspector_attr_added(i, S(name));
    return 0;
}

// An attribute of the object itself, not of its class.
bool instance_only(object *o, symbol *n) {
    // Both tests are needed: the object must carry the attribute itself, and its class must not
    // declare one of the same name. A null object gives false.
    return o && object_attr_instanceattr(o, n) && !qor::kernel::class_attr_find(object_class(o), n);
}

long cmd_removeattr(object *o, symbol *, long, atom *, atom *) {
    row r = selected(o);
    t_jinspector *i = insp_of(o);
    if (!r || !i || !i->inspectees) return 0;
    object *first = objectlist_getfirst(i->inspectees);
    // The editor's first object and the first inspected object are asked separately, and both must
    // own the attribute before it is deleted from the whole list.
    if (!instance_only(r.f, r.n) || !instance_only(first, r.n)) return 0;
    symbol *name = r.n;
    objectlist_deleteattr(i->inspectees, name);
    // The counterpart of adding: the inspector is told only while an editor for the name is still
    // there after the deletion.
    if (inspector_editor(i, name)) inspector_attr_deleted(i, name);
    return 0;
}

long cmd_reveal(object *o, symbol *, long, atom *, atom *) {
    t_jinspector *i = insp_of(o);
    if (!i || !i->inspectees) return 0;
    using show_fn = void (*)(t_objectlist *);
    // The function is looked up by name at run time, so null here means that nothing is bound to
    // it and the tinge below takes over.
    if (auto show = qor::kernel::bound_function<show_fn>("objectlist_show")) {
        show(i->inspectees);
        return 0;
    }
    // Until the object browser reveals objects, the inspected view tinges them.
    long ac = 0;
    atom *av = nullptr;
    if (objectlist_toatoms(i->inspectees, &ac, &av) == 0 && of(o)->inspectedview)
        for (long k = 0; k < ac; ++k) object_method(of(o)->inspectedview, S("tingeobject"), atom_getobj(av + k));
    // Freed outside the condition above, because the array can exist even when there is no
    // inspected view to send it to.
    if (av) sysmem_freeptr(av);
    return 0;
}

long cmd_freeze(object *o, symbol *, long, atom *, atom *) {
    // A non-empty row implies a live inspector, since selected() returns an empty one otherwise.
    // That is why insp_of is passed on untested here and in the similar commands below.
    if (row r = selected(o)) inspector_freeze(insp_of(o), r.e, 1);
    return 0;
}
long cmd_unfreeze(object *o, symbol *, long, atom *, atom *) {
    if (row r = selected(o)) inspector_freeze(insp_of(o), r.e, 0);
    return 0;
}

long cmd_showattrs(object *o, symbol *, long, atom *, atom *) {
    t_jinspector *i = insp_of(o);
    if (!i || !i->dv) return 0;
    // The new state is the opposite of what the column shows now, not of the stored flag. The flag
    // and the preference are then written from it, so both follow the column.
    const long on = jdataview_colname_getvisible(i->dv, S("attrname")) ? 0 : 1;
    if (t_jcolumn *c = jdataview_getnamedcolumn(i->dv, S("attrname"))) jcolumn_setvisible(c, on);
    i->attrvisible = static_cast<char>(on);
    preferences_setlong("inspector_showattrs", on);
    return 0;
}

long cmd_showheader(object *o, symbol *, long, atom *, atom *) {
    t_jinspector *i = insp_of(o);
    if (!i || !i->dv) return 0;
    // The header has no flag of its own; its height is the state. A height of 24 gives on = 0 and
    // sets 0, and a height of 0 gives on = 1 and sets 24.
    const long on = jdataview_getcolumnheaderheight(i->dv) > 0 ? 0 : 1;
    jdataview_setcolumnheaderheight(i->dv, on ? 24 : 0);
    preferences_setlong("inspector_showcolumnheader", on);
    return 0;
}

long cmd_forward(object *o, symbol *s, long argc, atom *argv, atom *rv) {
    object *view = of(o)->inspectedview;
    // The command's own symbol is sent on, which lets undo and redo share this handler. The
    // pointer is checked with is_object first, because the view can have gone away since it was
    // stored.
    if (view && qor::kernel::is_object(view)) object_method_typed(view, s, argc, argv, rv);
    return 0;
}

long cmd_cut(object *o, symbol *, long, atom *, atom *) {
    // Cut works on the text in a cell, not on the attribute, which is why en_cut asks for selected
    // cell text.
    if (t_jinspector *i = insp_of(o); i && i->dv) jdataview_cellcut(i->dv);
    return 0;
}
// Serves both copy and copyattribute. The two differ in their enable rules: en_copy may relabel
// the menu item, en_row does not.
long cmd_copy(object *o, symbol *, long, atom *, atom *) {
    if (t_jinspector *i = insp_of(o)) inspector_copyattr(i);
    return 0;
}
long cmd_paste(object *o, symbol *, long, atom *, atom *) {
    if (t_jinspector *i = insp_of(o)) inspector_pasteattr(i);
    return 0;
}

long cmd_attr_ref(object *o, symbol *, long, atom *, atom *) {
    row r = selected(o);
    if (!r) return 0;
    std::string page = "patcher";
    if (!of(o)->inspectedpatcher) {
        char name[512] = {0};
        // For a box the page belongs to the object inside it; a box without one is documented as
        // itself.
        object *obj = jbox_get_object(r.f) ? jbox_get_object(r.f) : r.f;
        using refpage_fn = void (*)(object *, long, char *);
        if (auto f = qor::kernel::bound_function<refpage_fn>("object_getrefpagefilename_ext")) f(obj, 0, name);
        // The buffer starts zeroed, so an unbound function and an empty answer look the same here,
        // and the class name is used. A class named "foo" leads to "foo.qorref.xml".
        page = name[0] ? name : object_classname(obj)->name;
    }
    char file[600];
    std::snprintf(file, sizeof file, "%s.qorref.xml", page.c_str());
    atom a[3];
    atom_setsym(a, S(file));
    atom_setsym(a + 1, S("reference"));
    atom_setsym(a + 2, r.n);
    if (object *app = static_cast<object *>(S("qor")->binding)) object_method_typed(app, S("showdoc"), 3, a, nullptr);
    return 0;
}

long cmd_makeselectedattr(object *o, symbol *, long, atom *, atom *) {
    row r = selected(o);
    object *view = of(o)->inspectedview;
    // Refused while a patcher is inspected, because the row's object is treated as a box below.
    if (!r || !view || of(o)->inspectedpatcher) return 0;
    jbox_quickref_makeobject(reinterpret_cast<t_jbox *>(r.f), view, 0, r.n);
    atom a;
    atom_setobj(&a, r.f);
    // The value is a single atom, so the selection handed to the view is the inspected box alone.
    object_attr_setvalueof(view, S("selectedboxes"), 1, &a);
    return 0;
}

long cmd_sidebarpatcherinspector(object *o, symbol *, long, atom *, atom *) {
    // The flag is flipped before checkselection is sent, so that the handler already finds the new
    // value.
    of(o)->showpatcher = of(o)->showpatcher ? 0 : 1;
    atom a;
    atom_setlong(&a, 0);
    object_method_typed(o, S("checkselection"), 1, &a, nullptr);
    return 0;
}

long cmd_revert(object *o, symbol *, long, atom *, atom *) {
    if (row r = selected(o)) inspector_revert(insp_of(o), r.e);
    return 0;
}
long cmd_setdefault(object *o, symbol *, long, atom *, atom *) {
    if (row r = selected(o)) inspector_setdefault(insp_of(o), r.e);
    return 0;
}
long cmd_setnameddefault(object *o, symbol *, long, atom *, atom *) {
    if (row r = selected(o)) inspector_setnameddefault(insp_of(o), r.e);
    return 0;
}
long cmd_setfrozen(object *o, symbol *, long, atom *, atom *) {
    if (row r = selected(o)) inspector_setfrozen(insp_of(o), r.e);
    return 0;
}
long cmd_closesidebar(object *o, symbol *, long, atom *, atom *) {
    if (object *v = of(o)->inspectedview) object_method(v, S("closesidebar"));
    return 0;
}

long cmd_setdefaults(object *o, symbol *s, long, atom *, atom *) {
    t_inspectorcontroller *x = of(o);
    object *view = x->inspectedview;
    object *patcher = view ? object_attr_getobj(view, S("patcher")) : nullptr;
    object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller) return 0;
    // Three commands share this handler and are told apart by name: the two colour commands give
    // 1, setinspectordefaults gives 0.
    const long colours = s == S("setinspectordefaultcolors") || s == S("setdefaultcolors");
    if (x->inspectedpatcher) {
        // An inspected patcher is passed as no objects with a final 1. Inspected boxes go below as
        // an atom array with a final 0.
        jpatchercontroller_setdefaults_imp(controller, nullptr, 0, nullptr, 0, colours, 1);
        return 0;
    }
    long ac = 0;
    atom *av = nullptr;
    if (x->inspected && objectlist_toatoms(x->inspected, &ac, &av) == 0)
        jpatchercontroller_setdefaults_imp(controller, nullptr, ac, av, 0, colours, 0);
    if (av) sysmem_freeptr(av);
    return 0;
}

// --- Enable rules ------------------------------------------------------------------------------------

long en_always(object *, symbol *) { return 1; }
long en_inspector(object *o, symbol *) { return insp_of(o) ? 1 : 0; }
long en_row(object *o, symbol *) { return selected(o) ? 1 : 0; }

long en_removeattr(object *o, symbol *) {
    row r = selected(o);
    return r && instance_only(r.f, r.n) ? 1 : 0;
}

long en_freeze(object *o, symbol *s) {
    row r = selected(o);
    if (!r) return 0;
    // The mark is set before the nofreeze test, so a frozen attribute still shows it when the
    // command itself ends up disabled.
    jmenu_command_setstate(s, any_frozen(r.e) ? 1 : 0);
    if (object_attr_attr_getlong(r.f, r.n, S("nofreeze"))) return 0;
    return user_can_set(r) ? 1 : 0;
}

// Unlike freezing, this does not ask whether the user may set the attribute; one frozen object is
// enough.
long en_unfreeze(object *o, symbol *) {
    row r = selected(o);
    return r && any_frozen(r.e) ? 1 : 0;
}

long en_showattrs(object *o, symbol *s) {
    t_jinspector *i = insp_of(o);
    if (!i) return 0;
    return checked(s, i->dv && jdataview_colname_getvisible(i->dv, S("attrname")));
}
long en_showheader(object *o, symbol *s) {
    t_jinspector *i = insp_of(o);
    if (!i) return 0;
    return checked(s, i->dv && jdataview_getcolumnheaderheight(i->dv) > 0);
}
long en_showattrdetails(object *o, symbol *s) {
    if (!insp_of(o)) return 0;
    return checked(s, 0);
}

// The inspected view's own rule decides, so undo and redo here are enabled exactly when the view
// says so.
long en_forward(object *o, symbol *s) {
    object *view = of(o)->inspectedview;
    if (!view || !qor::kernel::is_object(view)) return 0;
    return object_commandenabled(view, s);
}

long en_cut(object *o, symbol *) {
    t_jinspector *i = insp_of(o);
    return selected(o) && i && i->dv && jdataview_iscelltextselected(i->dv, 0) ? 1 : 0;
}

long en_copy(object *o, symbol *s) {
    t_jinspector *i = insp_of(o);
    if (!selected(o)) return 0;
    // With selected cell text the label is left alone; without it the item is renamed to speak of
    // the attribute. It is enabled either way, as long as a row is selected.
    if (!(i && i->dv && jdataview_iscelltextselected(i->dv, 0))) relabel_attribute(s);
    return 1;
}

long en_paste(object *o, symbol *s) {
    t_jinspector *i = insp_of(o);
    if (!selected(o) || !i) return 0;
    // This type is tested first and wins: it enables paste for the row whatever text is selected.
    // Type 1 enables it only while cell text is selected.
    if (clipboard_has(0x10)) {
        relabel_attribute(s);
        return 1;
    }
    return clipboard_has(1) && i->dv && jdataview_iscelltextselected(i->dv, 1) ? 1 : 0;
}

long en_makeselectedattr(object *o, symbol *) { return selected(o) && !of(o)->inspectedpatcher ? 1 : 0; }

long en_sidebarpatcherinspector(object *o, symbol *s) { return checked(s, of(o)->showpatcher); }

long en_revert(object *o, symbol *) {
    row r = selected(o);
    return r && attreditor_changed(r.e) && user_can_set(r) ? 1 : 0;
}

long en_setdefault(object *o, symbol *) {
    row r = selected(o);
    return r && user_can_set(r) && (objectlist_anyhasstyle(r.e->list) || r.e->hasdefault) ? 1 : 0;
}

long en_setnameddefault(object *o, symbol *) {
    row r = selected(o);
    return r && user_can_set(r) && objectlist_attr_hasdefault_deviating(r.e->list, r.n) ? 1 : 0;
}

long en_setfrozen(object *o, symbol *) {
    row r = selected(o);
    if (!r || !user_can_set(r)) return 0;
    // Looks for one object that is both frozen and reported by frozen_comparevalue, and stops at
    // the first. An empty list leaves the command disabled.
    for (long i = 0, n = objectlist_count(r.e->list); i < n; ++i) {
        object *m = r.e->list->members[i];
        if (object_attr_frozen(m, r.n) && frozen_comparevalue(m, r.n)) return 1;
    }
    return 0;
}

long en_closesidebar(object *o, symbol *) { return of(o)->sidebar ? 1 : 0; }

long en_title(object *o, symbol *s) {
    object *view = of(o)->view;
    if (!view) return 0;
    // The mark shows whether the controller's view has the focus. The item stays enabled as long
    // as there is a view.
    return checked(s, object_method(view, S("hasfocus")) != nullptr);
}

long ic_updatecommand(object *o, symbol *s, long *answered) {
    // Tells the caller that this controller has handled the question, apart from the answer
    // itself, which may be 0. The pointer may be null.
    if (answered) *answered = 1;
    return object_commandenabled(o, s);
}

}  // namespace

void inspectorcontroller_register_commands(qorclass *c) {
    using action = long (*)(object *, symbol *, long, atom *, atom *);
    using enabler = long (*)(object *, symbol *);
    struct entry {
        const char *name;
        action a;
        enabler e;
    };
    // The names matter beyond the menus: cmd_setdefaults compares them, and cmd_forward and
    // en_forward send them on to the view. Renaming an entry means changing those places too.
    const entry rows[] = {
        {"addattr", cmd_addattr, en_inspector},
        {"removeattr", cmd_removeattr, en_removeattr},
        {"attr_reveal", cmd_reveal, en_inspector},
        {"freeze", cmd_freeze, en_freeze},
        {"unfreeze", cmd_unfreeze, en_unfreeze},
        {"showattrs", cmd_showattrs, en_showattrs},
        {"showheader", cmd_showheader, en_showheader},
        {"showattrdetails", noop, en_showattrdetails},
        {"undo", cmd_forward, en_forward},
        {"redo", cmd_forward, en_forward},
        {"cut", cmd_cut, en_cut},
        {"copy", cmd_copy, en_copy},
        {"paste", cmd_paste, en_paste},
        {"attr_ref", cmd_attr_ref, en_row},
        {"makeselectedattr", cmd_makeselectedattr, en_makeselectedattr},
        {"sidebarpatcherinspector", cmd_sidebarpatcherinspector, en_sidebarpatcherinspector},
        {"copyattribute", cmd_copy, en_row},
        {"revert", cmd_revert, en_revert},
        {"setdefault", cmd_setdefault, en_setdefault},
        {"setnameddefault", cmd_setnameddefault, en_setnameddefault},
        {"setfrozen", cmd_setfrozen, en_setfrozen},
        {"closesidebar", cmd_closesidebar, en_closesidebar},
        {"setinspectordefaults", cmd_setdefaults, en_always},
        {"setinspectordefaultcolors", cmd_setdefaults, en_always},
        {"setdefaultcolors", cmd_setdefaults, en_always},
        {"sidebarsearchbarenabler", noop, en_always},
        {"titleenabler", noop, en_title},
    };
    for (const entry &r : rows) class_addcommand(c, as_method(r.a), as_method(r.e), nullptr, r.name);
    // Registered as ARG_DIRECT because the method takes a raw pointer to write its answer through,
    // which atoms would not carry as declared.
    class_addmethod(c, as_method(ic_updatecommand), "updatecommand", ARG_DIRECT, 0);
}

}  // namespace qor::editor::inspector
