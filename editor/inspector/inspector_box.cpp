// The "inspector" box: made with the list of objects to inspect, it owns a
// data view with the columns attribute name, label and value, one attribute
// editor per listed attribute and the category sections, and follows the
// changes of its objects. A controller places it in a small patcher of its
// own; on its own it shows the view last chosen for its objects.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "editor/dataview/dataview.h"
#include "editor/inspector/inspector.h"
#include "kernel/model/object_model.h"
#include "kernel/model/attributes.h"

using qor::kernel::as_method;

namespace qor::editor::inspector {

namespace {

// Stays null until jinspector_initclass has registered the class. That function returns early once
// it is set, and jinspector_new refuses to make a box while it is null.
qorclass *g_inspector_class = nullptr;

// Saved inspector window rectangle; the preference's value.
double g_window_rect[4] = {0, 0, 0, 0};

// Gives null for a null attribute object, so callers can pass a notification's data on unchecked
// and test only the result.
symbol *attr_name_of(void *attr) { return attr ? static_cast<symbol *>(object_method(attr, sym<"getname">())) : nullptr; }

// An object counts when it is in either list. The notification handler uses this to ignore senders
// the inspector has nothing to do with, so an object must be in one of the lists for its changes
// to be followed.
bool inspects(t_jinspector *x, object *o) {
    return (x->inspectees && objectlist_contains(x->inspectees, o)) || (x->objects && objectlist_contains(x->objects, o));
}

// Null while there is no list. Callers test for null before using the result, because the box can
// outlive the objects it inspects.
object *first_inspectee(t_jinspector *x) { return x->inspectees ? objectlist_getfirst(x->inspectees) : nullptr; }

// --- Attributes ------------------------------------------------------------------------

t_qor_err inspectees_get(t_jinspector *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (!x->inspectees) {
        *ac = 0;
        return 0;
    }
    // An array handed in by the caller is replaced, not reused: it is freed here and
    // objectlist_toatoms is given a null pointer to start from. It must therefore be memory that
    // sysmem_freeptr can free.
    if (*av) sysmem_freeptr(*av);
    *av = nullptr;
    return objectlist_toatoms(x->inspectees, ac, av);
}

// Builds the new list in two passes, one to count and one to fill. For the atoms (object A, 5,
// object B) the count is 2, and the second pass puts A in members[0] and B in members[1]. Both
// loops must use the same test, or the fill would not match the size the list was made with.
t_qor_err inspectees_set(t_jinspector *x, object *, long ac, atom *av) {
    // Only object atoms name objects to inspect.
    long n = 0;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i)) ++n;
    t_objectlist *l = objectlist_new(n, nullptr);
    if (!l) return -1;
    // From here n is the next free place in the list, no longer the count.
    n = 0;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_OBJ && atom_getobj(av + i)) l->members[n++] = atom_getobj(av + i);
    // The old list goes only after the new one exists, so a failed allocation leaves the inspector
    // on its former objects. Detaching comes first because it needs the list to know which objects
    // to stop listening to.
    if (x->inspectees) {
        objectlist_detach(x->inspectees, &x->box.b_ob);
        object_free(&x->inspectees->ob);
    }
    x->inspectees = l;
    return 0;
}

t_qor_err dv_get(t_jinspector *x, object *, long *ac, atom **av) {
    char alloc = 0;
    // Nothing is written when no room can be had for the atom; the caller gets -1.
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setobj(*av, as_object(x->dv));
    return 0;
}

void apply_insets(t_jinspector *x) {
    // Without a data view the insets just stay in the fields. That happens while the creation
    // dictionary is processed; make_dataview calls this again once the view exists.
    if (x->dv) jdataview_setrowinset(x->dv, x->top_inset, x->bottom_inset);
}

// One setter serves both inset attributes and tells them apart by the name of the attribute
// object. Any name other than "top_inset" is taken as the bottom one, so a third attribute must
// not be given this setter without another case.
t_qor_err inset_set(t_jinspector *x, object *attr, long ac, atom *av) {
    if (ac < 1 || !av) return 0;
    symbol *name = attr_name_of(attr);
    const auto v = static_cast<int32_t>(atom_getlong(av));
    if (name == sym<"top_inset">())
        x->top_inset = v;
    else
        x->bottom_inset = v;
    apply_insets(x);
    return 0;
}

t_qor_err colour_set(t_jinspector *x, object *attr, long ac, atom *av) {
    // A colour needs all four components. With fewer atoms the old colour stays and the setter
    // still reports success.
    if (ac < 4 || !av) return 0;
    t_jrgba c{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    if (attr_name_of(attr) == sym<"brgba">()) {
        // The field is written before its address is passed on, and the address stays valid as
        // long as the box does. The data view's first row colour is brgba and its second is frgba,
        // the same pairing jinspector_getcellcolor uses for even and odd rows.
        x->brgba = c;
        if (x->dv) jdataview_setrowcolor1(x->dv, &x->brgba);
    } else {
        x->frgba = c;
        if (x->dv) jdataview_setrowcolor2(x->dv, &x->frgba);
    }
    jbox_redraw(&x->box);
    return 0;
}

// --- The data view ----------------------------------------------------------------------

t_jcolumn *add_column(t_jinspector *x, const char *name, const char *label, double width, double minw, double maxw) {
    // The column's name is a fixed key, by which show_columns and the cell messages find it, while
    // its label goes through gensym_tr for display. Changing a label is harmless; changing a name
    // means changing every comparison with it.
    t_jcolumn *c = jdataview_addcolumn_hidden(x->dv, S(name), nullptr);
    if (!c) return nullptr;
    jcolumn_setlabel(c, gensym_tr(label));
    // The limits go in before the width. The fields are doubles and the column takes whole
    // numbers, so a fraction is cut off: 160.7 becomes 160.
    jcolumn_setmaxwidth(c, static_cast<long>(maxw));
    jcolumn_setminwidth(c, static_cast<long>(minw));
    jcolumn_setwidth(c, static_cast<long>(width));
    jcolumn_setdraggable(c, 0);
    return c;
}

// Shared by the "attrname" and "name" columns, so both answer to the same box messages. Each
// symbol here must match an entry in the message table of jinspector_initclass, since the link is
// by name only. The indent spacing of 20 applies to the level jinspector_getcellindentlevel
// returns.
void name_column(t_jcolumn *c) {
    jcolumn_setrowcomponentmsg(c, sym<"name_rowcomponent">());
    jcolumn_setvaluemsg(c, sym<"name_setvalue">(), nullptr, nullptr);
    jcolumn_setcellcluemsg(c, sym<"cell_clue">());
    jcolumn_setcelltextcolormsg(c, sym<"name_textcolor">());
    jcolumn_setcelltextstylemsg(c, sym<"name_textstyle">());
    jcolumn_setindentspacing(c, 20);
    jcolumn_setcustomsort(c, sym<"name_sort">());
}

// Takes its fonts, colours, insets, row height and column sizes from the box's fields, so
// attributes from the dictionary and the first object's "inspector_customize" must have been
// applied before. If no view can be made, dv stays null, which is why the other functions test it.
void make_dataview(t_jinspector *x) {
    t_jdataview *dv = x->dv = jdataview_new();
    if (!dv) return;
    // Makes the box the receiver of the view's messages: cell text, values, edits, sorting and
    // selection all come back to the methods registered in jinspector_initclass.
    jdataview_setclient(dv, &x->box.b_ob);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 0);
    jdataview_setheight(dv, static_cast<long>(x->rowheight));
    jdataview_setfontname(dv, jbox_get_fontname(&x->box));
    jdataview_setfontsize(dv, jbox_get_fontsize(&x->box));
    jdataview_setdragenabled(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, sym<"columnheaderclue">());
    // A height of 0 hides the header. The preference is read once, when the view is made.
    jdataview_setcolumnheaderheight(dv, preferences_getlong("inspector_showcolumnheader") ? 24 : 0);
    apply_insets(x);
    jdataview_setpaintcellseparator(dv, 0);
    jdataview_setdrawheadertopline(dv, 1);
    jdataview_setdrawheaderbottomline(dv, 0);
    jdataview_setcustomselectcolor(dv, 1);
    jdataview_setselectcolor(dv, &x->selectedrow);
    jdataview_setrowcolor1(dv, &x->brgba);
    jdataview_setrowcolor2(dv, &x->frgba);
    jdataview_setheadersolidcolor(dv, 1);
    jdataview_setdrawgrid(dv, 0);
    // The theme colour first, then the data view's attribute that follows it.
    jcolor_linkcolor(as_object(dv), sym<"inspector_selectedrow">(), sym<"selectcolor">());
    jcolor_linkcolor(as_object(dv), sym<"inspector_background">(), sym<"rowcolor1">());
    jcolor_linkcolor(as_object(dv), sym<"refbar_stripe2">(), sym<"rowcolor2">());
    jcolor_linkcolor(as_object(dv), sym<"qorwindow_posttext">(), sym<"headertextcolor">());
    jcolor_linkcolor(as_object(dv), sym<"inspector_header_background">(), sym<"headerbgcolor">());
    jcolor_linkcolor(as_object(dv), sym<"inspector_headerline">(), sym<"headerlinecolor">());

    if (t_jcolumn *c = add_column(x, "attrname", "Attribute", x->attrname_width, x->attrname_minwidth,
                                  x->attrname_maxwidth)) {
        jcolumn_sethideable(c, 1);
        name_column(c);
    }
    // This is the column that is searched, and jinspector_new sorts by it. Its justification is
    // taken from the field here, so "justify" has to be set before the view is made.
    if (t_jcolumn *c = add_column(x, "name", "Setting", x->name_width, x->name_minwidth, x->name_maxwidth)) {
        name_column(c);
        jdataview_setsearchcolumn(dv, c);
        jcolumn_setshowinfobutton(c, 1);
        jcolumn_setjustification(c, x->justify ? 2 : 1);
    }
    // Edits in this column arrive as three messages: a begin, any number of values and an end. The
    // name columns register only the value message, so a rename comes as a single step.
    if (t_jcolumn *c = add_column(x, "value", "Value", x->value_width, x->value_minwidth, x->value_maxwidth)) {
        jcolumn_setrowcomponentmsg(c, sym<"value_rowcomponent">());
        jcolumn_setvaluemsg(c, sym<"value_setvalue">(), sym<"value_beginchange">(), sym<"value_endchange">());
        jcolumn_setcellcluemsg(c, sym<"cell_clue">());
        jdataview_setreturnkeycolumn(dv, c);
        jcolumn_setcelltextcolormsg(c, sym<"name_textcolor">());
    }
    jdataview_setautosizerightcolumn(dv, 1);
    // The first object serves as the view's context. forget_object sets it again when an object
    // goes away, so the view does not keep a freed one.
    jdataview_setcontext(dv, first_inspectee(x));
}

// Runs after make_dataview has added the columns. The "attrname" column follows attrvisible and
// gets its width only when shown; the other two are always made visible.
void show_columns(t_jinspector *x) {
    if (!x->dv) return;
    if (t_jcolumn *c = jdataview_getnamedcolumn(x->dv, sym<"attrname">())) {
        if (x->attrvisible) jcolumn_setwidth(c, static_cast<long>(x->attrname_width));
        jcolumn_setvisible(c, x->attrvisible ? 1 : 0);
    }
    if (t_jcolumn *c = jdataview_getnamedcolumn(x->dv, sym<"name">())) {
        jcolumn_setwidth(c, static_cast<long>(x->name_width));
        jcolumn_setvisible(c, 1);
    }
    if (t_jcolumn *c = jdataview_getnamedcolumn(x->dv, sym<"value">())) {
        jcolumn_setwidth(c, static_cast<long>(x->value_width));
        jcolumn_setvisible(c, 1);
    }
}

// The view an inspector on these objects starts with: the one last chosen for
// the object, else for its class, else Basic.
void show_first_view(t_jinspector *x) {
    object *first = first_inspectee(x);
    symbol *tab = nullptr;
    // A view remembered on the object itself is used only when a single object is inspected. With
    // several, the choice falls to their class, and only if they all share it.
    if (first && objectlist_count(x->inspectees) == 1) {
        object *o = nullptr;
        // The symbol is read straight from the memory behind the object header. The class name
        // test guards that read, because an object of another class stored under this key would
        // have something else there.
        if (object_obex_lookup(first, sym<"inspector_tab">(), &o) == 0 && o && object_classname(o) == sym<"symobj">())
            tab = *reinterpret_cast<symbol **>(reinterpret_cast<char *>(o) + sizeof(object));
    }
    if (!tab && first && objectlist_sameclass(x->inspectees)) tab = inspector_remembered_tab(objectlist_classname(x->inspectees));
    if (!tab || !tab->name[0]) {
        // Index 0 is the Basic view and index 1 below is Layout. Any other remembered name is
        // taken as a category. "Layout" is compared in its gensym_tr form, so the remembered
        // symbol must be in that form as well.
        inspector_selectview(x, 0, nullptr);
    } else if (tab == gensym_tr("Layout")) {
        inspector_selectview(x, 1, nullptr);
    } else {
        inspector_selectcategory(x, tab);
    }
}

// --- Creation and freeing ---------------------------------------------------------------

void *jinspector_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    // Without an "inspectees" entry there is nothing to build rows from, so no box is made. An
    // entry that holds no objects is accepted and gives an inspector without a first view.
    if (!d || !dictionary_hasentry(d, sym<"inspectees">()) || !g_inspector_class) return nullptr;
    auto *x = static_cast<t_jinspector *>(object_alloc(g_inspector_class));
    if (!x) return nullptr;
    // Clears only what follows the box header, which object_alloc has already set up. Every
    // pointer thus starts as null, and jinspector_free can run on a box whose creation stopped
    // halfway. The maps are held by pointer, so no C++ object is overwritten here.
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_jbox), 0, sizeof(t_jinspector) - sizeof(t_jbox));
    // The defaults go in before attr_dictionary_process, so the creation dictionary can override
    // those that are attributes.
    x->untitled = 1;
    x->filtertext = sym<"">();
    x->viewname = nullptr;
    x->clueclass = sym<"inspector">();
    x->name_minwidth = 100, x->name_maxwidth = 300, x->name_width = 160;
    x->attrname_minwidth = 60, x->attrname_maxwidth = 450, x->attrname_width = 120;
    x->value_minwidth = 100, x->value_maxwidth = 550, x->value_width = 180;
    x->rowheight = 24;
    x->brgba = {0.93, 0.93, 0.93, 1};
    x->frgba = {1, 1, 1, 1};
    x->selectedrow = {0.8, 0.86, 0.95, 1};
    // Made before jbox_new, because the failure path below frees the object and jinspector_free
    // works on both maps.
    x->editors = new std::unordered_map<symbol *, t_attreditor *>;
    x->categories = new std::unordered_map<symbol *, t_category>;
    inspector_register_live(x, true);
    if (jbox_new(&x->box, 0x147, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // The objects come from code, never from the user: they are taken
    // straight from the dictionary.
    long ac = 0;
    atom *av = nullptr;
    dictionary_getatoms(d, sym<"inspectees">(), &ac, &av);
    inspectees_set(x, nullptr, ac, av);
    attr_dictionary_process(x, d);
    // The first object may adjust the inspector here, after the dictionary's attributes and before
    // the data view reads sizes and colours.
    if (object *first = first_inspectee(x)) object_method(first, sym<"inspector_customize">(), x);
    make_dataview(x);
    // The listing makes the attribute editors, which are the view's rows, so it needs the objects
    // and the data view. Sorting and choosing a view come later because they work on those
    // editors.
    inspector_build_listing(x);
    show_columns(x);
    if (x->dv) jdataview_sortcolumn(x->dv, sym<"name">(), 1);
    if (x->inspectees && objectlist_count(x->inspectees) > 0) {
        show_first_view(x);
        object *o = nullptr;
        // The saved look belongs to one object, so it is looked up only when exactly one is
        // inspected. save_state stores a dictionary under this key, which is what makes the cast
        // below valid.
        if (objectlist_count(x->inspectees) == 1 &&
            object_obex_lookup(first_inspectee(x), sym<"inspectorstate">(), &o) == 0 && o) {
            t_dictionary *state = reinterpret_cast<t_dictionary *>(o);
            symbol *text = nullptr;
            // The search text is applied first and the rest of the state after it. An empty or
            // absent text leaves the filter as it is.
            if (dictionary_getsym(state, sym<"filtertext">(), &text) == 0 && text && text->name[0])
                inspector_setfilter(x, text);
            inspector_restorestate(x, state);
        }
    }
    jbox_ready(&x->box);
    x->ready = 1;
    // The box listens to itself, which is how a change of its own font reaches the data view in
    // jinspector_notify. It comes last, so attribute changes made during creation are not
    // answered, and jinspector_free detaches only when ready was set.
    object_attach_byptr(x, x);
    return x;
}

// The look of the inspector stays with the one object it inspects.
void save_state(t_jinspector *x) {
    object *first = first_inspectee(x);
    // With no object, or with several, nothing is kept, matching the test for a single object in
    // jinspector_new.
    if (!first || objectlist_count(x->inspectees) != 1) return;
    if (t_dictionary *state = inspector_getstate(x)) object_obex_store(first, sym<"inspectorstate">(), as_object(state));
}

// Takes the inspector apart from the outside in: it is marked as no longer alive, stops listening,
// saves its state, lets go of the objects, and only then frees editors, box, data view and lists.
// Saving must come before the freeing, since the state is read from the inspector.
void jinspector_free(t_jinspector *x) {
    inspector_register_live(x, false);
    x->changing = 0;
    if (x->ready) object_detach_byptr(x, x);
    save_state(x);
    // Both lists are detached before anything is freed, so the inspected objects no longer notify
    // this box while its parts disappear. The lists themselves are freed near the end.
    for (t_objectlist *l : {x->inspectees, x->objects})
        if (l) objectlist_detach(l, &x->box.b_ob);
    inspector_free_editors(x);
    jbox_free(&x->box);
    if (x->dv) object_free(as_object(x->dv));
    x->dv = nullptr;
    for (t_objectlist *l : {x->inspectees, x->objects})
        if (l) object_free(&l->ob);
    delete x->editors;
    delete x->categories;
    if (x->disclosure) object_free(x->disclosure);
}

// --- Notifications ----------------------------------------------------------------------

void forget_object(t_jinspector *x, object *o) {
    // A change open on the object's rows (a drag in progress) ends here: its
    // cells go with the rows and will not end it.
    if (x->changing) inspector_value_endchange(x);
    // The rows are pointers to attribute editors, so the view is emptied before any editor is
    // released. Otherwise it could still ask for a cell of a freed editor.
    if (x->dv) jdataview_clear(x->dv);
    // The section pointers were for the rows just cleared. They are set to null so a later pass
    // does not use a stale one; the category entries themselves stay.
    for (auto &[n, c] : *x->categories) c.section = nullptr;
    for (auto &[n, e] : *x->editors) e->listed = 0;
    object_detach_byptr(x, o);
    // Editors of the object go with it: their rows are gone.
    std::vector<t_attreditor *> gone;
    // The editors to drop are gathered first and released in a second loop, so the walk over the
    // map is finished before releasing one can alter it.
    for (auto &[n, e] : *x->editors)
        if (e->list && objectlist_contains(e->list, o)) gone.push_back(e);
    for (t_attreditor *e : gone) attreditor_release(e);
    if (x->inspectees && objectlist_contains(x->inspectees, o)) objectlist_remove(x->inspectees, o);
    if (x->objects && objectlist_contains(x->objects, o)) objectlist_remove(x->objects, o);
    // The removed object may have been the first one. The view now gets the next object, which is
    // why this follows the removal from the lists.
    if (x->dv) jdataview_setcontext(x->dv, first_inspectee(x));
}

void recheck_selection(t_jinspector *x) {
    // The controller field is a plain object pointer, so its class is checked before the message
    // is looked up on it. The call is deferred, so the selection is not looked at again in the
    // middle of the notification that asked for it.
    if (x->controller && object_classname(x->controller) == sym<"inspectorcontroller">()) {
        atom a;
        atom_setlong(&a, 1);
        defer_low(x->controller, reinterpret_cast<method>(zgetfn(x->controller, sym<"checkselection">())),
                  sym<"checkselection">(), 1, &a);
    }
}

// Hands the whole set of inspected objects to the font panel, not just the one that changed. The
// view is null for an inspector without a controller. The atom array belongs to this function and
// is freed after the panel has been called.
void update_font_target(t_jinspector *x) {
    long ac = 0;
    atom *av = nullptr;
    if (!x->inspectees || objectlist_toatoms(x->inspectees, &ac, &av) != 0) return;
    object *view = x->controller ? static_cast<object *>(object_method(x->controller, sym<"getfontview">())) : nullptr;
    inspector_hand_font_target(ac, av, view);
    if (av) sysmem_freeptr(av);
}

t_qor_err jinspector_notify(t_jinspector *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Counted for every notification, even those dropped below, because the count tells later view
    // passes that their rows may be out of date. Missing a change would leave old rows on show;
    // counting one too many only costs a new pass.
    inspector_inputs_changed();
    if (sender == x) {
        // The box's own handler is called only with "boxtarget" on. The data view's font is
        // updated in either case.
        t_qor_err r = 0;
        if (x->boxtarget) r = jbox_notify(&x->box, s, msg, sender, data);
        if (msg == sym<"attr_modified">() && x->dv) {
            symbol *n = attr_name_of(data);
            if (n == sym<"fontname">()) jdataview_setfontname(x->dv, jbox_get_fontname(&x->box));
            if (n == sym<"fontsize">()) jdataview_setfontsize(x->dv, jbox_get_fontsize(&x->box));
        }
        return r;
    }
    auto *o = static_cast<object *>(sender);
    // Messages from objects in neither list end here. The message "free" is handled before the
    // attribute messages because it carries no attribute to ask for a name.
    if (!inspects(x, o)) return 0;
    if (msg == sym<"free">()) {
        forget_object(x, o);
        return 0;
    }
    // Only the attribute messages carry an attribute; the others an
    // inspectee sends (a patcher dropping a box's name, say) carry a symbol
    // or nothing, which has no name to ask for.
    if (msg != sym<"attr_modified">() && msg != sym<"attr_setinvisible">() && msg != sym<"attr_setdisabled">() &&
        msg != sym<"attr_added">() && msg != sym<"attr_deleted">())
        return 0;
    symbol *n = attr_name_of(data);
    if (!n) return 0;
    if (msg == sym<"attr_modified">()) {
        // The editor can be missing, or present but not listed in the current view. Only a listed
        // one has a cell to redraw, but the steps below still apply to the attribute.
        t_attreditor *e = inspector_editor(x, n);
        if (e && e->listed && x->dv) jdataview_redrawcell(x->dv, sym<"value">(), e);
        if (n == sym<"fontsize">() || n == sym<"fontname">()) update_font_target(x);
        if (n == sym<"parameter_enable">()) recheck_selection(x);
        // Changes enter the recent attributes only when the inspector has a controller. Without an
        // editor for the name, the object itself is asked whether it is a box attribute.
        if (x->controller) inspector_add_recent(o, n, e ? e->boxattr : object_attr_jboxattr(o, n));
    } else if (msg == sym<"attr_setinvisible">()) {
        inspector_attr_setinvisible(x, o, n);
    } else if (msg == sym<"attr_setdisabled">()) {
        inspector_attr_setdisabled(x, o, n);
    } else if (msg == sym<"attr_added">() || msg == sym<"attr_deleted">()) {
        // Only an attribute that belongs to the one object leads to a new look at the selection.
        // Those the inspector would not show, those of the class itself and every attribute of a
        // "newobj" are passed over.
        if (!object_attr_inspectable(o, n, preferences_getchar("inspectreadonly"))) return 0;
        if (object_classname(o) == sym<"newobj">() || qor::kernel::class_attr_find(object_class(o), n)) return 0;
        recheck_selection(x);
    }
    return 0;
}

// --- Messages ---------------------------------------------------------------------------

void jinspector_newpatcherview(t_jinspector *x, object *pv) {
    if (x->dv) jdataview_patchervis(x->dv, pv, &x->box.b_ob);
}
void jinspector_freepatcherview(t_jinspector *x, object *pv) {
    if (x->dv) jdataview_patcherinvis(x->dv, pv);
}
// Called by the data view as (box, out width, out height, autosize right,
// autosize bottom, container width, container height).
long jinspector_containersizechange(t_jinspector *x, double *width, double *height, long, long, double cw, double ch) {
    // The autosize flags that come in are ignored for the fixed pair 1 and 0, as set in
    // make_dataview: the width follows the container and the height does not.
    return jdataview_containersizechange(&x->box.b_ob, width, height, 1, 0, cw, ch);
}

void jinspector_selectview(t_jinspector *x, long index, symbol *name) { inspector_selectview(x, index, name); }
void jinspector_selectcategory(t_jinspector *x, symbol *name) { inspector_selectcategory(x, name); }
void jinspector_scrolltonamedcategory(t_jinspector *x, symbol *name) { inspector_scrolltonamedcategory(x, name); }

void jinspector_getcelltext(t_jinspector *x, symbol *col, void *row, char *text, long size) {
    auto *e = static_cast<t_attreditor *>(row);
    if (!e || !text || size <= 0) return;
    // Cut to the buffer, never inside a character.
    const std::string s = attreditor_celltext(x, e, col);
    // One byte is kept for the final zero. Bytes of the form 10xxxxxx continue a UTF-8 character,
    // so the cut moves back while it would land on one. With size 4 and the bytes 61 62 C3 A9, n
    // starts at 3, where A9 continues a character, and drops to 2: the buffer gets "ab".
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

// The length is in bytes and leaves out the final zero, so a caller must pass
// jinspector_getcelltext a buffer of at least one byte more to get the full text.
void jinspector_getcelltextlength(t_jinspector *x, symbol *col, void *row, long *length) {
    if (!length) return;
    auto *e = static_cast<t_attreditor *>(row);
    *length = e ? static_cast<long>(attreditor_celltext(x, e, col).size()) : 0;
}

// On entry *argc is the room in argv, on return the number of atoms written. No row, an unknown
// column or no room gives 0. The name column answers with the label and the "attrname" column with
// the attribute's own name.
void jinspector_getcellvalue(t_jinspector *, symbol *col, void *row, long *argc, atom *argv) {
    if (!argc) return;
    auto *e = static_cast<t_attreditor *>(row);
    if (!e) {
        *argc = 0;
    } else if (col == sym<"name">() || col == sym<"attrname">()) {
        if (*argc >= 1 && argv) {
            atom_setsym(argv, col == sym<"name">() ? attreditor_label(e) : e->name);
            *argc = 1;
        } else {
            *argc = 0;
        }
    } else if (col == sym<"value">()) {
        attreditor_cellvalue(e, argc, argv);
    } else {
        *argc = 0;
    }
}

void jinspector_getcellmenu(t_jinspector *, symbol *col, void *row, long *argc, atom *argv, char **enabled,
                            long *ticked) {
    // Cleared before any early return, so a caller that frees the array afterwards finds null and
    // not an old pointer.
    if (enabled) *enabled = nullptr;
    if (!argc) return;
    auto *e = static_cast<t_attreditor *>(row);
    if (!e || col != sym<"value">()) {
        *argc = 0;
        return;
    }
    attreditor_cellmenu(e, argc, argv, enabled, ticked);
}

void jinspector_getcellunits(t_jinspector *, symbol *col, void *row, char *text, long size) {
    if (!text || size <= 0) return;
    // The text starts empty in case the object writes nothing. The last byte is set to zero after
    // the call, so the buffer is terminated even if the object filled it completely.
    text[0] = 0;
    auto *e = static_cast<t_attreditor *>(row);
    if (object *f = col == sym<"value">() ? first_of(e) : nullptr)
        object_method(f, sym<"getunitstext">(), e->name, text, reinterpret_cast<void *>(static_cast<intptr_t>(size)));
    text[size - 1] = 0;
}

// Sets the unit on every object of the row, while jinspector_getcellunits reads it from the first
// one only.
void jinspector_setcellunits(t_jinspector *, symbol *col, void *row, symbol *units) {
    auto *e = static_cast<t_attreditor *>(row);
    if (!e || !e->list || col != sym<"value">()) return;
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i)
        object_method(e->list->members[i], sym<"setunitsym">(), e->name, units);
}

void jinspector_getcellunitsyms(t_jinspector *, symbol *col, void *row, long *count, atom **atoms) {
    // Both results are reset before the row and column are checked, so each early return means "no
    // units". If the query fails, an array it may have left is freed here; on success the array is
    // left to the caller.
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    auto *e = static_cast<t_attreditor *>(row);
    object *f = col == sym<"value">() ? first_of(e) : nullptr;
    if (!f || !count || !atoms) return;
    if (object_attr_attr_getvalueof(f, e->name, sym<"units">(), count, atoms) != 0) {
        if (*atoms) sysmem_freeptr(*atoms);
        *atoms = nullptr;
        *count = 0;
    }
}

void jinspector_getcellfiletypes(t_jinspector *, symbol *, void *row, long *count, t_atom_long **types, char *flag) {
    attreditor_filetypes(static_cast<t_attreditor *>(row), count, types, flag);
}

// The buffer is the text cell's: 2048 bytes.
void jinspector_getcelldescription(t_jinspector *, symbol *, void *row, char *buffer) {
    auto *e = static_cast<t_attreditor *>(row);
    if (buffer && e) std::snprintf(buffer, 2048, "%s", attreditor_label(e)->name);
}

void jinspector_getcellcolor(t_jinspector *x, symbol *, void *, long odd, t_jrgba *color) {
    // Reads the box's fields each time, so a colour set through the attribute shows at the next
    // drawing.
    if (color) *color = odd ? x->frgba : x->brgba;
}

symbol *jinspector_getcellfilterval(t_jinspector *, symbol *, void *row) {
    auto *e = static_cast<t_attreditor *>(row);
    object *attr = e ? attreditor_attr(e) : nullptr;
    // Asks the attribute of the row's first object. Null means no object, no such attribute or no
    // filter value.
    return attr ? object_attr_getsym(attr, sym<"filterval">()) : nullptr;
}

long jinspector_getcellindentlevel(t_jinspector *x, symbol *col, void *) {
    if (col == sym<"attrname">()) return 1;
    if (col == sym<"name">()) {
        // The leftmost name column carries the indent. When "attrname" is visible it has level 1
        // and "name" has 0; when it is hidden, or there is no data view, "name" takes level 1.
        return !x->dv || !jdataview_colname_getvisible(x->dv, sym<"attrname">()) ? 1 : 0;
    }
    return 0;
}

void jinspector_name_rowcomponent(t_jinspector *, symbol *, void *row, long *kind, long *options, symbol **label) {
    auto *e = static_cast<t_attreditor *>(row);
    // Kind 0 is used for every name cell and the options stay as the caller set them. The label
    // handed back is the attribute's name, not the text shown in the cell.
    if (kind) *kind = 0;
    (void)options;
    if (label && e) *label = e->name;
}

void jinspector_value_rowcomponent(t_jinspector *, symbol *, void *row, long *kind, long *options, symbol **label) {
    auto *e = static_cast<t_attreditor *>(row);
    // Kind and options are filled together, so nothing is written when either pointer is missing.
    // The caller's preset values then stand.
    if (!e || !kind || !options) return;
    if (label) *label = e->name;
    attreditor_rowcomponent(e, kind, options);
}

void jinspector_name_textcolor(t_jinspector *, symbol *col, void *row, t_jrgba *color) {
    (void)col;
    attreditor_textcolor(static_cast<t_attreditor *>(row), sym<"name">(), color);
}

void jinspector_value_textcolor(t_jinspector *, symbol *, void *row, t_jrgba *color) {
    attreditor_textcolor(static_cast<t_attreditor *>(row), sym<"value">(), color);
}

// With "showsaveable" on, a label of an attribute that some object does not
// save is drawn in style 2, unless it is frozen or a parameter's.
void jinspector_name_textstyle(t_jinspector *x, symbol *, void *row, long *style, long *) {
    auto *e = static_cast<t_attreditor *>(row);
    if (!x->showsaveable || !e || !e->list || !style) return;
    bool saved = true, frozen = false;
    for (long i = 0, n = objectlist_count(e->list); i < n; ++i) {
        object *o = e->list->members[i];
        // One object with none of the three marks clears "saved" for the whole row, and one frozen
        // object is enough to keep the normal style. With two objects of which the second has no
        // mark, the label gets style 2 if neither is frozen and keeps its style if either is.
        if (!object_attr_attr_getlong(o, e->name, sym<"save">()) && !object_attr_attr_getlong(o, e->name, sym<"jboxattr">()) &&
            !object_attr_attr_getlong(o, e->name, sym<"selfsave">()))
            saved = false;
        if (object_attr_frozen(o, e->name)) frozen = true;
    }
    if (saved || frozen || objectlist_attr_isparam(e->list, e->name)) return;
    *style = 2;
}

void jinspector_value_beginchange(t_jinspector *x, symbol *col, void *row) {
    inspector_value_beginchange(x, col, static_cast<t_attreditor *>(row));
}
void jinspector_value_setvalue(t_jinspector *x, symbol *col, void *row, long argc, atom *argv) {
    inspector_value_setvalue(x, col, static_cast<t_attreditor *>(row), argc, argv);
}
void jinspector_value_endchange(t_jinspector *x) { inspector_value_endchange(x); }

void jinspector_doubleclick(t_jinspector *x, symbol *col, void *row, t_rect *, double, double) {
    if (col == sym<"name">()) inspector_setdefault(x, static_cast<t_attreditor *>(row));
}

// The row is its attribute editor, which says whether it may be dragged and
// what a drop of it makes.
object *jinspector_getrowobject(t_jinspector *, void *row) { return static_cast<object *>(row); }

// A record means a sort is starting, null that it is over; then the direction goes back to 1. The
// comparison below gets only two rows, so column and direction must be put where attreditor_before
// can read them before the first comparison.
void jinspector_sortdata(t_jinspector *, symbol *col, void *record) {
    auto *r = static_cast<t_dv_sortrecord *>(record);
    inspector_set_sort(col, r ? r->fwd : 1, r != nullptr);
}

long jinspector_name_sort(void *a, void *b) {
    return attreditor_before(static_cast<t_attreditor *>(a), static_cast<t_attreditor *>(b)) ? 1 : 0;
}

void jinspector_name_setvalue(t_jinspector *x, symbol *, void *row, long ac, atom *av) {
    // Only a symbol can be a new name; numbers and empty edits are ignored. A refused rename is
    // not reported to the view from here.
    if (ac > 0 && av && atom_gettype(av) == ATOM_SYM) inspector_rename(x, static_cast<t_attreditor *>(row), atom_getsym(av));
}

void jinspector_cell_clue(t_jinspector *x, symbol *col, void *row, const char **title, const char **text, char *lookup,
                          char *second) {
    attreditor_cellclue(x, static_cast<t_attreditor *>(row), col, title, text, lookup, second);
}

void jinspector_columnheaderclue(t_jinspector *, t_jcolumn *col, void *, const char **title, const char **name,
                                 char *flag) {
    inspector_columnheaderclue(col, title, name, flag);
}

// The data view's selection, told on to the inspector's listeners.
void jinspector_selected(t_jinspector *x, symbol *, void *row) { object_notify(x, sym<"selectedrow">(), row); }
void jinspector_unselected(t_jinspector *x) { object_notify(x, sym<"unselected">(), nullptr); }

void jinspector_attr_added(t_jinspector *x, symbol *name) { inspector_attr_added(x, name); }
void jinspector_attr_deleted(t_jinspector *x, symbol *name) { inspector_attr_deleted(x, name); }
void jinspector_checkattrdisabled(t_jinspector *x, symbol *cls, symbol *name) {
    inspector_checkattrdisabled(x, cls, name);
}

}  // namespace

// Looks at the first selected row only. The result is cleared first, so a caller gets null along
// with -1 when there is no data view or no selection. The array of rows is freed here; the editor
// returned still belongs to the inspector.
long inspector_selected_row(t_jinspector *x, t_attreditor **out) {
    if (out) *out = nullptr;
    void **rows = x->dv ? jdataview_getselectedrows(x->dv) : nullptr;
    if (!rows) return -1;
    if (out) *out = static_cast<t_attreditor *>(rows[0]);
    const long r = rows[0] ? 0 : -1;
    sysmem_freeptr(rows);
    return r;
}

namespace {

long jinspector_getselected(t_jinspector *x, t_attreditor **out) { return inspector_selected_row(x, out); }

void jinspector_editattr(t_jinspector *x, symbol *name) {
    // The cell of an attribute without an editor cannot be edited, so an unknown name does
    // nothing.
    if (t_attreditor *e = inspector_editor(x, name); e && x->dv) jdataview_editcell(x->dv, sym<"value">(), e);
}

void jinspector_getfonttarget(t_jinspector *x, long *count, atom **atoms, object **view) {
    // The counts and pointers are cleared before being filled, so without inspected objects the
    // caller gets 0 and null. The view comes from the controller and is null without one.
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (view) *view = x->controller ? static_cast<object *>(object_method(x->controller, sym<"getfontview">())) : nullptr;
    if (x->inspectees && count && atoms) objectlist_toatoms(x->inspectees, count, atoms);
}

// Cut acts on the cell through the data view, while copy and paste below act on the attribute of
// the inspector's row.
void jinspector_cut(t_jinspector *x) {
    if (x->dv) jdataview_cellcut(x->dv);
}
void jinspector_copy(t_jinspector *x) { inspector_copyattr(x); }
void jinspector_paste(t_jinspector *x) { inspector_pasteattr(x); }
long jinspector_textselected(t_jinspector *x, long flag) {
    return x->dv ? jdataview_iscelltextselected(x->dv, flag) : 0;
}

void jinspector_fontmenu_row(t_jinspector *x, t_attreditor *e) {
    if (x->controller && e) object_method(x->controller, sym<"fontmenu_attrname">(), e->name);
}

// Leaves *out untouched when there is no object or no value, so the caller has to put a default
// there first. Only the first atom of the value is passed on.
void client_font(t_jinspector *x, const char *name, atom *out) {
    object *first = first_inspectee(x);
    if (!out || !first) return;
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(first, S(name), &ac, &av) == 0 && ac > 0) *out = av[0];
    if (av) sysmem_freeptr(av);
}
void jinspector_clientfontsize(t_jinspector *x, atom *out) { client_font(x, "fontsize", out); }
void jinspector_clientfontname(t_jinspector *x, atom *out) { client_font(x, "fontname", out); }
void jinspector_clientfontface(t_jinspector *x, atom *out) { client_font(x, "fontface", out); }

void jinspector_tabcallback(t_jinspector *x, object *tab, symbol *name, double offset) {
    inspector_tabdragcallback(x, tab, name, offset);
}

// --- Preferences ------------------------------------------------------------------------

t_qor_err rect_pref_get(object *, object *, long *ac, atom **av) {
    char alloc = 0;
    if (!ac || !av) return -1;
    // An array with room for four atoms is reused. Anything smaller is freed and replaced: with
    // *ac at 2, the old array goes and a new one of four atoms is allocated.
    if (*ac < 4 || !*av) {
        if (*av) sysmem_freeptr(*av);
        *av = reinterpret_cast<atom *>(sysmem_newptr(4 * static_cast<long>(sizeof(atom))));
        if (!*av) return -1;
    }
    (void)alloc;
    *ac = 4;
    for (int i = 0; i < 4; ++i) atom_setfloat(*av + i, g_window_rect[i]);
    return 0;
}
t_qor_err rect_pref_set(object *, object *, long ac, atom *av) {
    // Fewer than four numbers leave the rectangle as it was, so it is never half replaced.
    if (ac < 4 || !av) return 0;
    for (int i = 0; i < 4; ++i) g_window_rect[i] = atom_getfloat(av + i);
    return 0;
}

void recent_client(long event, t_path folder) {
    // Event 1 loads the recent attributes from the folder and event 2 saves them there; other
    // events are ignored.
    if (event == 1) inspector_load_recent(folder);
    if (event == 2) inspector_save_recent(folder);
}

void define_preferences() {
    static bool done = false;
    if (done) return;
    done = true;
    preferences_define("inspectorwindow_rect", "atom", "Inspector Location", "rect", "Inspector", 0,
                       as_method(rect_pref_get), as_method(rect_pref_set), 1);
    struct pref {
        const char *name, *label;
        long initial;
    };
    for (const pref &p : {pref{"inspector_tab", "Inspector Tab", -1},
                          pref{"inspector_showattrs", "Inspector Show Attribute Names", 0},
                          pref{"inspector_showcolumnheader", "Inspector Show Column Header", 0}}) {
        atom stored;
        // Asked before the preference is defined, so the answer tells whether a value was already
        // there. The initial value is written only if not, and a user's stored choice survives the
        // start.
        const bool had = preferences_getatomforkey(p.name, &stored) == 0;
        preferences_define(p.name, "long", p.label, nullptr, "Inspector", 0, nullptr, nullptr, 1);
        if (!had) preferences_setlong(p.name, p.initial);
    }
    preferences_addclient(recent_client);
}

// For attributes with neither getter nor setter: the value goes straight into the field at the
// offset and nothing else is told of it. The type name must match the field's C++ type, for
// instance "char" for a char, or neighbouring fields would be overwritten.
void add_plain(qorclass *c, const char *name, const char *type, long offset) {
    class_addattr(c, attr_offset_new(name, S(type), 0, nullptr, nullptr, offset));
}

}  // namespace

}  // namespace qor::editor::inspector

using namespace qor::editor::inspector;

// Registers the class once; later calls return at the first line. The classes for attribute
// editors and remembered symbols come first, since an inspector makes or looks up objects of both.
// The global is set only after registration succeeds, so after a failure no box can be made and a
// later call tries again.
extern "C" void jinspector_initclass(void) {
    if (g_inspector_class) return;
    attreditor_initclass();
    symobj_initclass();
    qorclass *c = class_new("inspector", as_method(jinspector_new), as_method(jinspector_free), sizeof(t_jinspector),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    // Goes with jinspector_new, which takes its arguments from a dictionary.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x142000);
    struct entry {
        const char *name;
        method m;
    };
    // The names here are what the data view's columns, the controller and other callers send.
    // Those set with the "msg" functions in name_column and make_dataview must be spelled the same
    // in both places.
    const entry messages[] = {
        {"notify", as_method(jinspector_notify)},
        {"newpatcherview", as_method(jinspector_newpatcherview)},
        {"freepatcherview", as_method(jinspector_freepatcherview)},
        {"containersizechange", as_method(jinspector_containersizechange)},
        {"selectview", as_method(jinspector_selectview)},
        {"selectcategory", as_method(jinspector_selectcategory)},
        {"getcelltextlength", as_method(jinspector_getcelltextlength)},
        {"getcelltext", as_method(jinspector_getcelltext)},
        {"getrowobject", as_method(jinspector_getrowobject)},
        {"getcellvalue", as_method(jinspector_getcellvalue)},
        {"getcellmenu", as_method(jinspector_getcellmenu)},
        {"getcellunits", as_method(jinspector_getcellunits)},
        {"setcellunits", as_method(jinspector_setcellunits)},
        {"getcellunitsyms", as_method(jinspector_getcellunitsyms)},
        {"getcellfiletypes", as_method(jinspector_getcellfiletypes)},
        {"getcelldescription", as_method(jinspector_getcelldescription)},
        {"getcellcolor", as_method(jinspector_getcellcolor)},
        {"getcellfilterval", as_method(jinspector_getcellfilterval)},
        {"getcellindentlevel", as_method(jinspector_getcellindentlevel)},
        {"name_rowcomponent", as_method(jinspector_name_rowcomponent)},
        {"name_setvalue", as_method(jinspector_name_setvalue)},
        {"cell_clue", as_method(jinspector_cell_clue)},
        {"columnheaderclue", as_method(jinspector_columnheaderclue)},
        {"selected", as_method(jinspector_selected)},
        {"unselected", as_method(jinspector_unselected)},
        {"value_rowcomponent", as_method(jinspector_value_rowcomponent)},
        {"name_textcolor", as_method(jinspector_name_textcolor)},
        {"value_textcolor", as_method(jinspector_value_textcolor)},
        {"name_textstyle", as_method(jinspector_name_textstyle)},
        {"value_beginchange", as_method(jinspector_value_beginchange)},
        {"value_setvalue", as_method(jinspector_value_setvalue)},
        {"value_endchange", as_method(jinspector_value_endchange)},
        {"doubleclick", as_method(jinspector_doubleclick)},
        {"sortdata", as_method(jinspector_sortdata)},
        {"name_sort", as_method(jinspector_name_sort)},
        {"clientfontsize", as_method(jinspector_clientfontsize)},
        {"clientfontname", as_method(jinspector_clientfontname)},
        {"clientfontface", as_method(jinspector_clientfontface)},
        {"attr_deleted", as_method(jinspector_attr_deleted)},
        {"attr_added", as_method(jinspector_attr_added)},
        {"checkattrdisabled", as_method(jinspector_checkattrdisabled)},
        {"getselected", as_method(jinspector_getselected)},
        {"getfonttarget", as_method(jinspector_getfonttarget)},
        {"cut", as_method(jinspector_cut)},
        {"copy", as_method(jinspector_copy)},
        {"paste", as_method(jinspector_paste)},
        {"textselected", as_method(jinspector_textselected)},
        {"fontmenu_row", as_method(jinspector_fontmenu_row)},
        {"scrolltonamedcategory", as_method(jinspector_scrolltonamedcategory)},
        {"tabdragcallback", as_method(jinspector_tabcallback)},
    };
    // These are registered for direct calls, so arguments arrive as the caller passed them,
    // without conversion. A method's parameter list must therefore match its callers exactly; the
    // compiler does not check it. "editattr" below is registered with one symbol argument instead.
    for (const entry &m : messages) class_addmethod(c, m.m, m.name, ARG_DIRECT, 0);
    class_addmethod(c, as_method(jinspector_editattr), "editattr", ARG_SYM, 0);

    // Has a getter and no setter of its own, and is marked opaque for users and for code: the data
    // view is made by the box and is not to be replaced from outside.
    class_addattr(c, attr_offset_new("dv", sym<"object">(), ATTR_SET_OPAQUE_USER | ATTR_SET_OPAQUE, as_method(dv_get),
                                     nullptr, offsetof(t_jinspector, dv)));
    add_plain(c, "autosize", "char", offsetof(t_jinspector, autosize));
    add_plain(c, "boxtarget", "char", offsetof(t_jinspector, boxtarget));
    add_plain(c, "attrvisible", "char", offsetof(t_jinspector, attrvisible));
    add_plain(c, "sectionheaders", "char", offsetof(t_jinspector, sectionheaders));
    class_addattr(c, attr_offset_new("inspectees", sym<"atom">(), ATTR_SET_OPAQUE_USER, as_method(inspectees_get),
                                     as_method(inspectees_set), offsetof(t_jinspector, inspectees)));
    for (const char *name : {"brgba", "frgba"}) {
        const long offset = std::strcmp(name, "brgba") == 0 ? offsetof(t_jinspector, brgba) : offsetof(t_jinspector, frgba);
        // Four float64 values laid over a t_jrgba. The setter is needed because a new colour must
        // also reach the data view and cause a redraw, which a plain attribute would not do.
        class_addattr(c, attr_offset_array_new(name, sym<"float64">(), 4, 0, nullptr, as_method(colour_set), 0, offset));
        class_attr_addattr_parse(c, name, "paint", sym<"long">(), 0, "1");
    }
    struct width {
        const char *name;
        long offset;
    };
    // All of these are double fields, so one type name serves them all. A field of another type
    // must not be added to this list.
    for (const width &w : {width{"name_minwidth", offsetof(t_jinspector, name_minwidth)},
                           width{"name_maxwidth", offsetof(t_jinspector, name_maxwidth)},
                           width{"name_width", offsetof(t_jinspector, name_width)},
                           width{"attrname_minwidth", offsetof(t_jinspector, attrname_minwidth)},
                           width{"attrname_maxwidth", offsetof(t_jinspector, attrname_maxwidth)},
                           width{"attrname_width", offsetof(t_jinspector, attrname_width)},
                           width{"value_minwidth", offsetof(t_jinspector, value_minwidth)},
                           width{"value_maxwidth", offsetof(t_jinspector, value_maxwidth)},
                           width{"value_width", offsetof(t_jinspector, value_width)},
                           width{"rowheight", offsetof(t_jinspector, rowheight)}})
        add_plain(c, w.name, "float64", w.offset);
    add_plain(c, "clueclass", "symbol", offsetof(t_jinspector, clueclass));
    add_plain(c, "cluelookupattr", "char", offsetof(t_jinspector, cluelookupattr));
    add_plain(c, "showsaveable", "char", offsetof(t_jinspector, showsaveable));
    add_plain(c, "objtype", "char", offsetof(t_jinspector, objtype));
    for (const char *name : {"top_inset", "bottom_inset"})
        class_addattr(c, attr_offset_new(name, sym<"int32">(), 0, nullptr, as_method(inset_set),
                                         std::strcmp(name, "top_inset") == 0 ? offsetof(t_jinspector, top_inset)
                                                                             : offsetof(t_jinspector, bottom_inset)));
    add_plain(c, "savelasttab", "char", offsetof(t_jinspector, savelasttab));
    add_plain(c, "controller", "object", offsetof(t_jinspector, controller));
    add_plain(c, "modal", "char", offsetof(t_jinspector, modal));
    add_plain(c, "justify", "char", offsetof(t_jinspector, justify));
    class_attr_addattr_parse(c, "patching_rect", "default", sym<"float64">(), 0, "0. 0. 200. 200.");
    class_attr_addattr_parse(c, "fontsize", "default", sym<"float64">(), 0, "10.");
    if (class_register(sym<"box">(), c) != 0) {
        class_free(c);
        return;
    }
    g_inspector_class = c;
    define_preferences();
}
