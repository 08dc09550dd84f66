// The box-side record of a box that shows a patcher view inside itself.
#include "patcher/editing/contained_views.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor_clue.h"
#include "qor/qor_desktop.h"

namespace {

using qor::kernel::as_method;

// gensym gives one symbol per spelling, so the code below can compare names and messages by
// pointer.
symbol *cv_sym(const char *name) { return gensym(name); }

// The names used when the attributes are saved, cached, restored and enabled. The order counts on
// restore: viewvisibility is set before the rest. Adding an attribute takes a row in
// add_containedviewattrs as well as a name here.
constexpr const char *kAttributeNames[] = {"viewvisibility", "offset",   "lockeddragscroll",
                                            "clickthrough",   "enablehscroll", "enablevscroll",
                                            "lockedsize",     "bgmode",   "border"};

// One record per box, made by jboxview_new and looked up through record_of. The object header has
// to stay the first member, because the record is passed around both as an object and as a
// t_jboxview.
struct t_jboxview {
    object ob;
    t_jbox *box;
    char saved_growboth;   // from class-flag bit 0x40
    char saved_drawinlast;  // from class-flag bit 0x04
    // 1 while the box shows the view, 0 while it shows its plain face. Change it through
    // viewvisibility_set, which also frees the contained views and switches the box size.
    char display;
    std::map<object *, object *> *views;  // patcher view -> contained view
    double offset_x, offset_y;
    char dragging;
    // Mouse position at the last drag step, not at the press: jboxview_contents_mousedrag moves it
    // forward each time.
    double anchor_x, anchor_y;
    // An index into the enumvals list: 0 unlocked only, 1 locked and unlocked, 2 never.
    char dragscroll;
    char clickthrough;
    char hscroll, vscroll;
    // An index into the three background modes; at 2 the box's own bgcolor attribute is enabled.
    char bgmode;
    char border;
    // Patching (p) and presentation (r) width and height of the box with the view showing. -1
    // means no size has been stored yet.
    double shown_pw, shown_ph, shown_rw, shown_rh;
    // The same four sizes for the box with the view hidden. jboxview_viewvisibilitychanged stores
    // one set and applies the other.
    double plain_pw, plain_ph, plain_rw, plain_rh;
};

// Null until jboxview_init has registered the class; jboxview_new makes no record before that.
qorclass *g_jboxview_class = nullptr;

// Null for a null box, and also for a box whose record has not been made yet, so callers test the
// result. jboxview_can_display_containingview is what makes a missing record.
t_jboxview *record_of(object *box) {
    if (!box) return nullptr;
    return reinterpret_cast<t_jboxview *>(jbox_get_jboxview(reinterpret_cast<t_jbox *>(box)));
}

object *object_of(object *box) { return box ? jbox_getobject(reinterpret_cast<t_jbox *>(box)) : nullptr; }

// "vst~" boxes show a plug-in's controls: fewer attributes, other labels.
bool holds_plugin(object *box) {
    object *o = object_of(box);
    return o && object_classname(o) == cv_sym("vst~");
}

bool is_bpatcher_box(object *box) { return box && object_classname(box) == cv_sym("bpatcher"); }

// Tests for a method before it is called, since the objects held in boxes differ in which of these
// messages they know.
bool answers(object *o, const char *message) { return o && zgetfn(o, cv_sym(message)) != nullptr; }

// --- Attribute getters and setters ----------------------------------------------------------------

t_qor_err one_atom(long *ac, atom **av) {
    char alloc = 0;
    return atom_alloc(ac, av, &alloc) ? -1 : 0;
}

// One getter serves each char field: the member pointer is a template argument, so every use
// compiles to its own function with the plain signature an attribute needs.
template <char t_jboxview::*Field>
t_qor_err byte_get(object *box, object *, long *ac, atom **av) {
    t_jboxview *r = record_of(box);
    if (!r || one_atom(ac, av)) return -1;
    atom_setlong(*av, r->*Field);
    return 0;
}

// 0 or 1 stored; Keep stores the integer as given.
template <char t_jboxview::*Field, bool Keep>
t_qor_err byte_set(object *box, object *, long ac, atom *av) {
    // A missing record or an empty value is ignored and still reported as success.
    t_jboxview *r = record_of(box);
    if (!r || ac < 1 || !av) return 0;
    const t_atom_long v = atom_getlong(av);
    // With Keep a 2 stays 2, which the enumindex attributes need; without it a 2 becomes 1.
    r->*Field = Keep ? static_cast<char>(v) : (v ? 1 : 0);
    // Field is known at compile time, so comparing addresses tells which attribute this instance
    // serves, and just the matching side effect runs. The value is stored first because the
    // functions called here read it back from the record.
    if (&(r->*Field) == &r->hscroll || &(r->*Field) == &r->vscroll) jboxview_updatescrollbars(box);
    if (&(r->*Field) == &r->bgmode) jboxview_notifybgcolor(box);
    if (&(r->*Field) == &r->border) jbox_redraw(r->box);
    return 0;
}

// This setting lives in the box's own b_nogrow flag, not in the record, so the getter and setter
// need a box but no record.
t_qor_err lockedsize_get(object *box, object *, long *ac, atom **av) {
    if (!box || one_atom(ac, av)) return -1;
    atom_setlong(*av, reinterpret_cast<t_jbox *>(box)->b_nogrow);
    return 0;
}

t_qor_err lockedsize_set(object *box, object *, long ac, atom *av) {
    if (!box || ac < 1 || !av) return 0;
    reinterpret_cast<t_jbox *>(box)->b_nogrow = atom_getlong(av) ? 1 : 0;
    return 0;
}

t_qor_err offset_get(object *box, object *, long *ac, atom **av) {
    t_jboxview *r = record_of(box);
    if (!r || !ac || !av) return -1;
    // An array with room for two atoms is reused; a shorter or missing one is replaced by a new
    // block of two.
    if (*ac < 2 || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * 2));
        if (!*av) return -1;
    }
    *ac = 2;
    atom_setfloat(*av, r->offset_x);
    atom_setfloat(*av + 1, r->offset_y);
    return 0;
}

// "updateoffset" takes two doubles: a direct call.
void tell_offset(object *contained, double x, double y) {
    // The method is fetched and cast to its true signature so that x and y travel as doubles. A
    // null contained view, or one without the method, is passed over.
    if (method m = contained ? object_method_direct_getmethod(contained, cv_sym("updateoffset")) : nullptr)
        qor::kernel::fn_cast<void (*)(object *, double, double)>(m)(contained, x, y);
}

// One offset belongs to the box, so each patcher view that shows the box gets the same pair.
void send_offset(t_jboxview *r) {
    for (auto &[view, contained] : *r->views) tell_offset(contained, r->offset_x, r->offset_y);
}

t_qor_err offset_set(object *box, object *, long ac, atom *av) {
    t_jboxview *r = record_of(box);
    // Exactly two numbers are accepted; any other count leaves the offset as it was.
    if (!r || ac != 2 || !av) return 0;
    r->offset_x = atom_getfloat(av);
    r->offset_y = atom_getfloat(av + 1);
    send_offset(r);
    return 0;
}

// Frees the contained view for each patcher view, then tells that patcher view to drop the
// component it was given in jboxview_internal_newpatcherview.
void free_contained_views(object *box, t_jboxview *r) {
    // A copy is walked because jboxview_freepatcherview erases from the record's map, which would
    // invalidate the iterator of a loop over the map itself.
    std::map<object *, object *> views = *r->views;
    for (auto &[view, contained] : views) {
        jboxview_freepatcherview(box, view);
        object_method(view, cv_sym("forgetcontainedcomponent"), box);
    }
}

t_qor_err viewvisibility_set(object *box, object *, long ac, atom *av) {
    t_jboxview *r = record_of(box);
    if (!r || ac < 1 || !av) return 0;
    const char v = atom_getlong(av) ? 1 : 0;
    // Setting the same value again must stop here: a second pass through
    // jboxview_viewvisibilitychanged would store the current size over the one kept for the other
    // state.
    if (v == r->display) return 0;
    // The contained views go before the views make the box's component anew.
    if (!v) free_contained_views(box, r);
    // Stored before the calls below, since jboxview_viewvisibilitychanged reads the new state from
    // the record.
    r->display = v;
    // A box being made takes its saved sizes as they are.
    if (reinterpret_cast<t_jbox *>(box)->b_state & JBOX_STATE_READY)
        jboxview_viewvisibilitychanged(box);
    else
        jboxview_enable_containedviewattrs(box, v);
    return 0;
}

// --- The record -----------------------------------------------------------------------------------

void add_attribute(object *box, const char *name, const char *type, method get, method set) {
    object *attr = attribute_new(name, cv_sym(type), 0, get, set);
    // An attribute the box does not accept still belongs to this function, so it is freed here.
    if (attr && object_addattr(box, attr) != 0) object_free(attr);
}

// The text is parsed into atoms, which is why labels of several words carry their own inner quotes
// while a single word such as Offset does not.
void attr_meta(object *box, const char *name, const char *meta, const char *type, const char *text) {
    object_attr_addattr_parse(box, cv_sym(name), cv_sym(meta), cv_sym(type), 0, text);
}

// Adds the attributes to this one box, not to its class, since the set and the labels depend on
// the object the box holds. The record must already be stored in the box.
void add_containedviewattrs(object *box) {
    const bool plugin = holds_plugin(box);
    struct row {
        const char *name;
        const char *type;
        method get, set;
        const char *def, *label, *category, *style;
        bool plugin_too;
    };
    // A null def or style skips that piece of metadata. bgmode has no default here because its
    // default depends on the box and is set after the loop; rows with plugin_too false are left
    // out for plug-in boxes.
    const row rows[] = {
        {"viewvisibility", "char", as_method(byte_get<&t_jboxview::display>), as_method(viewvisibility_set), nullptr,
         plugin ? "\"Show Controls in Patcher\"" : "\"Show View in Patcher\"", "Appearance", "onoff", true},
        {"offset", "float64", as_method(offset_get), as_method(offset_set), "0. 0.", "Offset", "Appearance", nullptr,
         true},
        {"clickthrough", "char", as_method(byte_get<&t_jboxview::clickthrough>),
         as_method(byte_set<&t_jboxview::clickthrough, false>), "0", "\"Click Through\"", "Behavior", "onoff", true},
        {"lockeddragscroll", "char", as_method(byte_get<&t_jboxview::dragscroll>),
         as_method(byte_set<&t_jboxview::dragscroll, true>), "0", "\"Drag Scrolling\"", "Behavior", "enumindex",
         false},
        {"enablehscroll", "char", as_method(byte_get<&t_jboxview::hscroll>),
         as_method(byte_set<&t_jboxview::hscroll, false>), "0", "\"Enable Horizontal Scrollbar\"", "Behavior", "onoff",
         false},
        {"enablevscroll", "char", as_method(byte_get<&t_jboxview::vscroll>),
         as_method(byte_set<&t_jboxview::vscroll, false>), "0", "\"Enable Vertical Scrollbar\"", "Behavior", "onoff",
         false},
        {"lockedsize", "char", as_method(lockedsize_get), as_method(lockedsize_set), "0", "\"Disable Drag Resizing\"",
         "Behavior", "onoff", false},
        {"bgmode", "char", as_method(byte_get<&t_jboxview::bgmode>), as_method(byte_set<&t_jboxview::bgmode, true>),
         nullptr, "\"Background Mode\"", "Appearance", "enumindex", true},
        {"border", "char", as_method(byte_get<&t_jboxview::border>), as_method(byte_set<&t_jboxview::border, false>),
         "0", "Border", "Appearance", "onoff", true},
    };
    for (const row &w : rows) {
        if (plugin && !w.plugin_too) continue;
        add_attribute(box, w.name, w.type, w.get, w.set);
        attr_meta(box, w.name, "save", "long", "1");
        attr_meta(box, w.name, "label", "symbol", w.label);
        attr_meta(box, w.name, "category", "symbol", w.category);
        if (w.style) attr_meta(box, w.name, "style", "symbol", w.style);
        if (w.def) attr_meta(box, w.name, "default", w.type, w.def);
    }
    const bool device = jbox_containsqortilde(reinterpret_cast<t_jbox *>(box)) != 0;
    // The default is text to be parsed, so it is given as a string even though the attribute is a
    // char.
    attr_meta(box, "bgmode", "default", "char", device ? "1" : "0");
    attr_meta(box, "lockeddragscroll", "enumvals", "symbol", "\"Unlocked Only\" \"Locked and Unlocked\" Never");
    // The labels are translated when the box is made, and quoted one by one so that a label of
    // several words stays one entry. Their order gives the stored index, so the override entry has
    // to remain at 2 for jboxview_notifybgcolor.
    std::string modes = std::string("\"") + str_tr("Transparent") + "\" \"" + str_tr("Patcher Background Color") +
                        "\" \"" + str_tr("Override Background Color") + "\"";
    attr_meta(box, "bgmode", "enumvals", "symbol", modes.c_str());
    if (is_bpatcher_box(box)) attr_meta(box, "viewvisibility", "invisible", "long", "1");
    // The same two attributes get a different mark by kind of box: hidden for a plug-in box,
    // documented for the others.
    for (const char *name : {"clickthrough", "bgmode"})
        attr_meta(box, name, plugin ? "invisible" : "documented", "long", "1");
    for (const char *name : {"offset", "lockeddragscroll", "enablehscroll", "enablevscroll", "lockedsize", "border"})
        if (!plugin || std::string(name) == "offset" || std::string(name) == "border")
            attr_meta(box, name, "documented", "long", "1");
}

// The box class comes before the object held in the box. The answer is folded to 0 or 1, and it is
// 0 when neither can be asked.
long ask_visibility(object *box, const char *message) {
    qorclass *c = object_class(box);
    if (c && class_mess(c, cv_sym("defaultvisibility"))) return reinterpret_cast<t_atom_long>(object_method(box, cv_sym(message))) != 0;
    object *o = object_of(box);
    if (o && o != box && answers(o, message)) return reinterpret_cast<t_atom_long>(object_method(o, cv_sym(message))) != 0;
    return 0;
}

// Constructor of the record, reached through object_new in jboxview_can_display_containingview. It
// remembers the box flags as they stand now, so that hiding the view later can put them back.
void *jboxview_new(object *box) {
    if (!box || !g_jboxview_class) return nullptr;
    auto *r = static_cast<t_jboxview *>(object_alloc(g_jboxview_class));
    if (!r) return nullptr;
    auto *b = reinterpret_cast<t_jbox *>(box);
    r->box = b;
    r->saved_growboth = b->b_growboth;
    r->saved_drawinlast = b->b_drawinlast;
    r->views = new std::map<object *, object *>;
    // The box's record is found by the box while its attributes are added.
    object_obex_storeflags(box, cv_sym("jboxview"), &r->ob, OWNFLAG_DATA);
    r->display = static_cast<char>(ask_visibility(box, "defaultvisibility"));
    if (ask_visibility(box, "istzdvtilde")) r->bgmode = 1;
    r->dragging = r->dragscroll = r->hscroll = r->vscroll = 0;
    r->offset_x = r->offset_y = 0;
    // Zero would count as a real size in is_set, so the sizes start at -1.
    for (double *size : {&r->shown_pw, &r->shown_ph, &r->shown_rw, &r->shown_rh, &r->plain_pw, &r->plain_ph,
                         &r->plain_rw, &r->plain_rh})
        *size = -1;
    add_containedviewattrs(box);
    return r;
}

// The record owns the contained views and frees them with itself. It detaches from each patcher
// view first, so that no notification is sent to a record that is gone.
void jboxview_free(t_jboxview *r) {
    if (!r->views) return;
    for (auto &[view, contained] : *r->views) {
        object_detach_byptr(r, view);
        if (contained) object_free(contained);
    }
    delete r->views;
    // Null marks the record as emptied; the other functions that may run late test for it.
    r->views = nullptr;
}

// A patcher view this record follows changed its zoom or its mode.
t_qor_err jboxview_notify(t_jboxview *r, symbol *, symbol *msg, void *sender, void *data) {
    // Other messages, and changes without an attribute object, are of no interest here.
    if (msg != cv_sym("attr_modified") || !data || !r->views) return 0;
    auto *view = static_cast<object *>(sender);
    auto found = r->views->find(view);
    // Only patcher views in the map count as senders.
    if (found == r->views->end()) return 0;
    symbol *name = static_cast<symbol *>(object_method(data, cv_sym("getname")));
    if (name == cv_sym("zoomfactor")) {
        // The contained view follows the zoom of the patcher view around it; the offset is then
        // sent again to the contained views.
        if (found->second) object_attr_setfloat(found->second, cv_sym("zoomfactor"),
                                                object_attr_getfloat(view, cv_sym("zoomfactor")));
        send_offset(r);
    } else if (name == cv_sym("presentation")) {
        // The object in the box is told the new mode together with the contained view that belongs
        // to the sending patcher view.
        if (object *o = object_of(&r->box->b_ob))
            object_method(o, cv_sym("notify_presentation"),
                          reinterpret_cast<void *>(object_attr_getlong(view, cv_sym("presentation"))), found->second);
    }
    return 0;
}

// Reads the whole rectangle first and changes just width and height, so the box keeps its
// position.
void set_size(t_jbox *b, bool presentation, double w, double h) {
    t_rect r{};
    if (presentation)
        jbox_get_presentation_rect(b, &r);
    else
        jbox_get_patching_rect(b, &r);
    r.width = w;
    r.height = h;
    if (presentation)
        jbox_set_presentation_rect(b, &r);
    else
        jbox_set_patching_rect(b, &r);
}

void current_sizes(t_jbox *b, double *pw, double *ph, double *rw, double *rh) {
    t_rect p{}, q{};
    jbox_get_patching_rect(b, &p);
    jbox_get_presentation_rect(b, &q);
    *pw = p.width, *ph = p.height, *rw = q.width, *rh = q.height;
}

// Both halves must be known: 100 by -1 counts as unset, while 100 by 0 counts as set.
bool is_set(double w, double h) { return w >= 0 && h >= 0; }

// --- Box methods ----------------------------------------------------------------------------------

long box_display(object *box) { return jboxview_display_containingview(box); }
void box_newpatcherview(object *box, object *view) { jboxview_internal_newpatcherview(box, view); }
void box_freepatcherview(object *box, object *view) { jboxview_freepatcherview(box, view); }
void box_clearsizecache(object *box) { jboxview_clearsizecache(box); }

// Adapts the box's mouse message to the shared function: the point is split into x and y, and the
// bool result becomes a long.
long box_mousedown(object *box, object *view, t_pt pt, long modifiers) {
    return qor::patcher::jboxview_contents_mousedown(box, view, modifiers, pt.x, pt.y);
}
long box_mousedrag(object *box, object *view, t_pt pt, long) {
    return qor::patcher::jboxview_contents_mousedrag(box, view, pt.x, pt.y);
}
long box_mouseup(object *box, object *view, t_pt, long) { return qor::patcher::jboxview_contents_mouseup(box, view); }

}  // namespace

namespace qor::patcher {

// For classes whose boxes may show a view. It installs the messages by which patcher views create
// and free contained views and ask whether one is showing.
void jboxview_addboxmethods(qorclass *c) {
    if (!c) return;
    class_addmethod(c, as_method(box_newpatcherview), "internalnewpatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(box_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(box_display), "displaycontainingview", ARG_DIRECT, 0);
    class_addmethod(c, as_method(box_clearsizecache), "clearsizecache", ARG_DIRECT, 0);
    // A class with its own mousedown gets none of the three handlers, because drag and up make
    // sense only after the mousedown that set the dragging flag.
    if (!class_mess(c, cv_sym("mousedown"))) {
        class_addmethod(c, as_method(box_mousedown), "mousedown", ARG_DIRECT, 0);
        class_addmethod(c, as_method(box_mousedrag), "mousedrag", ARG_DIRECT, 0);
        class_addmethod(c, as_method(box_mouseup), "mouseup", ARG_DIRECT, 0);
    }
}

bool jboxview_contents_mousedown(object *box, object *view, long modifiers, double x, double y) {
    // This call comes before record_of because it makes the record when the box has none.
    if (!jboxview_can_display_containingview(box)) return false;
    t_jboxview *r = record_of(box);
    if (!r || !jboxview_find_containedview(box, view)) return false;
    // Both command and shift must be held. Otherwise the click is not taken and false is returned.
    if ((modifiers & eCommandKey) == 0 || (modifiers & eShiftKey) == 0) return false;
    const bool locked = object_attr_getlong(view, cv_sym("locked")) != 0;
    // In a locked patcher only mode 1 lets the drag start; in an unlocked one modes 0 and 1 do,
    // and 2 does not.
    const bool allowed = locked ? r->dragscroll == 1 : r->dragscroll != 2;
    if (!allowed) return false;
    r->anchor_x = x;
    r->anchor_y = y;
    r->dragging = 1;
    jmouse_setcursor(view, box, 7);
    return true;
}

bool jboxview_contents_mousedrag(object *box, object *, double x, double y) {
    t_jboxview *r = record_of(box);
    if (!r || !r->dragging) return false;
    atom a[2];
    // The offset grows by the distance since the last step. With offset 10 and anchor 100, a mouse
    // at 105 gives 15 and the anchor becomes 105; a mouse at 107 then gives 17.
    atom_setfloat(a, r->offset_x + x - r->anchor_x);
    atom_setfloat(a + 1, r->offset_y + y - r->anchor_y);
    // Going through the attribute runs offset_set, which stores the pair and sends it to the
    // contained views. The clue text below therefore shows the new offset.
    object_attr_setvalueof(box, cv_sym("offset"), 2, a);
    char text[128];
    std::snprintf(text, sizeof text, str_tr("X Offset %ld, Y Offset %ld"), static_cast<long>(r->offset_x),
                  static_cast<long>(r->offset_y));
    jclue_writetext(0, box, str_tr("Move bpatcher Contents"), text);
    // Without this step the whole distance from the press would be added again on each drag
    // message.
    r->anchor_x = x;
    r->anchor_y = y;
    return true;
}

// False means no drag was under way, so the caller can treat the mouse-up as its own.
bool jboxview_contents_mouseup(object *box, object *view) {
    t_jboxview *r = record_of(box);
    if (!r || !r->dragging) return false;
    jmouse_setcursor(view, box, 1);
    r->dragging = 0;
    return true;
}

// Frees the contained views but keeps the record and its settings, so views can be made again
// later.
void jboxview_freeall(object *box) {
    if (t_jboxview *r = record_of(box); r && r->views) free_contained_views(box, r);
}

bool jboxview_contents_dragging(object *box) {
    t_jboxview *r = record_of(box);
    return r && r->dragging;
}

}  // namespace qor::patcher

extern "C" {

// May be called repeatedly; once the class is registered, later calls return at once.
void jboxview_init(void) {
    if (g_jboxview_class) return;
    qorclass *c = class_new("jboxview", as_method(jboxview_new), as_method(jboxview_free), sizeof(t_jboxview),
                            nullptr, ARG_OBJ, 0);
    if (!c) return;
    class_addmethod(c, as_method(jboxview_notify), "notify", ARG_DIRECT, 0);
    class_register(cv_sym("nobox"), c);
    // Set only after registration, so a failed class_new leaves it null and a later call tries
    // again.
    g_jboxview_class = c;
    for (const char *name : {"cached_jboxview_attributes", "notify_presentation"}) gensym(name);
    for (const char *name : kAttributeNames) gensym(name);
}

// More than a question: when the object in the box says it can display a view, the box's record
// and attributes are made here on first need. After a 1 is returned, record_of can be expected to
// find the record.
char jboxview_can_display_containingview(object *box) {
    object *o = object_of(box);
    if (!o || !answers(o, "candisplayview") || !object_method(o, cv_sym("candisplayview"))) return 0;
    if (!record_of(box)) {
        jboxview_init();
        // The record stores itself in the box's obex as it is made.
        if (!object_new(cv_sym("nobox"), cv_sym("jboxview"), box)) return 0;
    }
    return 1;
}

// Needs both an object able to show a view and the viewvisibility setting turned on.
long jboxview_display_containingview(object *box) {
    if (!jboxview_can_display_containingview(box)) return 0;
    t_jboxview *r = record_of(box);
    return r && r->display;
}

object *jboxview_find_containedview(object *box, object *view) {
    t_jboxview *r = record_of(box);
    if (!r || !r->views) return nullptr;
    auto found = r->views->find(view);
    return found == r->views->end() ? nullptr : found->second;
}

// Called for a patcher view in which the box appears. It gets a contained view from the box's
// object, or takes the one already in the map, then brings it in line with the record and the
// surrounding view. A repeated call with the same view refreshes the setup and creates nothing
// new.
void jboxview_internal_newpatcherview(object *box, object *view) {
    if (!jboxview_display_containingview(box) || !view) return;
    t_jboxview *r = record_of(box);
    object *contained = jboxview_find_containedview(box, view);
    if (!contained) {
        object *o = object_of(box);
        if (o && answers(o, "getboxview")) contained = static_cast<object *>(object_method(o, cv_sym("getboxview")));
        if (!contained) {
            // With no view to show, the box is asked to fix its width if it can, and nothing
            // enters the map.
            if (answers(box, "bfixwidth")) object_method(box, cv_sym("bfixwidth"));
            return;
        }
        // Attaching brings the view's zoom and presentation changes to jboxview_notify. It is done
        // only for a new entry, matching the single detach when that entry is freed.
        object_attach_byptr(r, view);
    }
    const double zoom = object_attr_getfloat(view, cv_sym("zoomfactor"));
    object_attr_setlong(contained, cv_sym("locked"), 1);
    object_attr_setlong(contained, cv_sym("enablehscroll"), r->hscroll);
    object_attr_setlong(contained, cv_sym("enablevscroll"), r->vscroll);
    // A zoom of 0 or less is not passed on, and the contained view keeps the one it has.
    if (zoom > 0) object_attr_setfloat(contained, cv_sym("zoomfactor"), zoom);
    (*r->views)[view] = contained;
    void *component = nullptr;
    // The component comes back through the pointer, which stays null if nothing is supplied; in
    // that case the outer view is given nothing.
    if (answers(contained, "patchercomponent")) object_method(contained, cv_sym("patchercomponent"), &component);
    if (component) object_method(view, cv_sym("setcontainedcomponentnotransform"), box, component);
    tell_offset(contained, r->offset_x, r->offset_y);
    if (object *o = object_of(box); o && answers(o, "notify_presentation"))
        object_method(o, cv_sym("notify_presentation"),
                      reinterpret_cast<void *>(object_attr_getlong(view, cv_sym("presentation"))), contained);
    // Made visible last, after zoom, scroll bars and offset are set.
    object_method(contained, cv_sym("vis"));
    if (object_attr_getobj(contained, cv_sym("patcher")) && r->display) jboxview_updatescrollbars(box);
}

void jboxview_freepatcherview(object *box, object *view) {
    t_jboxview *r = record_of(box);
    object *contained = jboxview_find_containedview(box, view);
    if (!r || !contained) return;
    object *holder = nullptr;
    // The view hands its holder out through a pointer; it returns nothing.
    if (answers(contained, "getholder")) object_method(contained, cv_sym("getholder"), &holder);
    // The holder is released while the contained view still exists.
    if (holder && answers(holder, "release")) object_method(holder, cv_sym("release"));
    // The map entry and the attachment go before the object is freed, so neither a lookup nor a
    // notification can reach the freed view.
    r->views->erase(view);
    object_detach_byptr(r, view);
    object_free(contained);
}

// Greys out the attributes that mean nothing while no view is shown. viewvisibility stays enabled,
// or the view could not be turned on again.
void jboxview_enable_containedviewattrs(object *box, long flag) {
    if (!box) return;
    for (const char *name : kAttributeNames) {
        // Plug-in boxes carry only some of the names, so the missing ones are skipped.
        if (!object_attr_get(box, cv_sym(name))) continue;
        const bool always = std::string(name) == "viewvisibility";
        object_attr_setdisabled(box, cv_sym(name), always ? 0 : (flag ? 0 : 1));
    }
}

// Switches the box between its two remembered sizes after display has changed. Say a plain box is
// 60 by 20 and has no shown size: showing stores 60 by 20 as plain. If it is then enlarged to 200
// by 150, hiding stores that as shown and returns to 60 by 20, and showing again brings back 200
// by 150.
void jboxview_viewvisibilitychanged(object *box) {
    t_jboxview *r = record_of(box);
    if (!r) return;
    t_jbox *b = r->box;
    double pw = 0, ph = 0, rw = 0, rh = 0;
    // All four sizes are read before the first change, so what gets stored is the state from
    // before the switch.
    current_sizes(b, &pw, &ph, &rw, &rh);
    const bool shown = jboxview_display_containingview(box) != 0;
    if (shown) {
        // The object's default size is asked for only if none of the four sizes is known; a
        // remembered size wins over it.
        if (r->shown_pw < 0 && r->shown_ph < 0 && r->shown_rw < 0 && r->shown_rh < 0)
            if (object *o = object_of(box); o && answers(o, "boxview_getdefaultsize")) {
                // Starting from -1 leaves any size the object does not fill in as unset, and
                // is_set then skips it.
                double sizes[4] = {-1, -1, -1, -1};
                object_method(o, cv_sym("boxview_getdefaultsize"), sizes);
                r->shown_pw = sizes[0], r->shown_ph = sizes[1], r->shown_rw = sizes[2], r->shown_rh = sizes[3];
            }
        r->plain_pw = pw, r->plain_ph = ph;
        if (is_set(r->shown_pw, r->shown_ph)) set_size(b, false, r->shown_pw, r->shown_ph);
        r->plain_rw = rw, r->plain_rh = rh;
        if (is_set(r->shown_rw, r->shown_rh)) set_size(b, true, r->shown_rw, r->shown_rh);
    } else {
        // Hiding returns both flags to what they were when the record was made.
        b->b_growboth = r->saved_growboth;
        b->b_drawinlast = r->saved_drawinlast;
        r->shown_pw = pw, r->shown_ph = ph;
        if (is_set(r->plain_pw, r->plain_ph))
            set_size(b, false, r->plain_pw, r->plain_ph);
        else
            set_size(b, false, pw, 0);
        r->shown_rw = rw, r->shown_rh = rh;
        if (is_set(r->plain_rw, r->plain_rh))
            set_size(b, true, r->plain_rw, r->plain_rh);
        else
            set_size(b, true, rw, 0);
    }
    jboxview_enable_containedviewattrs(box, shown);
}

void jboxview_updatescrollbars(object *box) {
    t_jboxview *r = record_of(box);
    // Nothing is lost while the view is hidden: the settings stay in the record, and
    // jboxview_internal_newpatcherview applies them when a view is made.
    if (!r || !r->display) return;
    for (auto &[view, contained] : *r->views) {
        if (!contained) continue;
        object_attr_setlong(contained, cv_sym("enablehscroll"), r->hscroll);
        object_attr_setlong(contained, cv_sym("enablevscroll"), r->vscroll);
    }
}

// Finds the patcher being shown, either the box's object itself or the one it returns for
// subpatcher, and has it redrawn in the new background mode.
void jboxview_notifybgcolor(object *box) {
    t_jboxview *r = record_of(box);
    if (!r || !r->display) return;
    object *o = object_of(box);
    object *shown = nullptr;
    if (o && object_classname(o) == cv_sym("jpatcher"))
        shown = o;
    else if (o && answers(o, "subpatcher"))
        shown = static_cast<object *>(object_method(o, cv_sym("subpatcher"), 0, nullptr));
    if (shown && object_classname(shown) == cv_sym("jpatcher")) jpatcher_patchernotify(shown, cv_sym("redraw"));
    // The box's own bgcolor can be edited only in mode 2, where it overrides the patcher's color.
    if (object_attr_get(box, cv_sym("bgcolor"))) object_attr_setdisabled(box, cv_sym("bgcolor"), r->bgmode != 2);
}

// The attribute check leaves out names this box was never given, as happens with plug-in boxes.
long jboxview_dictionary_appendattributes(object *box, t_dictionary *d) {
    if (!record_of(box) || !d) return 0;
    for (const char *name : kAttributeNames)
        if (object_attr_get(box, cv_sym(name))) dictionary_appendattribute(d, cv_sym(name), cv_sym(name), box);
    return 0;
}

// The values go in through the attribute setters, so restoring a value has the same side effects
// as setting it by hand.
long jboxview_dictionary_getattributes(object *box, t_dictionary *d) {
    if (!box || !d) return 0;
    for (const char *name : kAttributeNames) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, cv_sym(name), &ac, &av) == 0 && ac > 0)
            object_attr_setvalueof(box, cv_sym(name), ac, av);
    }
    return 0;
}

// First half of loading. The attributes do not exist until the box has an object and a record, so
// their saved values are set aside in the box's obex until jboxview_restorejboxviewattributes
// picks them up.
long jboxview_cachejboxviewattributes(object *box, t_dictionary *d) {
    if (!box || !d) return 0;
    // Asked of every box made from a dictionary: the names are looked up
    // once, and most boxes have none of the attributes to keep.
    static const std::array<symbol *, std::size(kAttributeNames)> names = [] {
        std::array<symbol *, std::size(kAttributeNames)> out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = cv_sym(kAttributeNames[i]);
        return out;
    }();
    static symbol *const key = cv_sym("cached_jboxview_attributes");
    t_dictionary *kept = nullptr;
    for (symbol *name : names) {
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, name, &ac, &av) != 0) continue;
        // These are numbers. An object here (a dictionary in a malformed
        // file) stays the box dictionary's: a copy would free it twice.
        if (std::any_of(av, av + ac, [](const atom &a) { return a.type == ATOM_OBJ; })) {
            object_error(box, "%s: an object is no value for this attribute: ignored", name->name);
            continue;
        }
        // The dictionary is made at the first value worth keeping, so a box without any stores
        // nothing.
        if (!kept && !(kept = dictionary_new())) return 0;
        dictionary_appendatoms(kept, name, ac, av);
    }
    if (kept) object_obex_store(box, key, reinterpret_cast<object *>(kept));
    return 0;
}

// Second half of loading: applies the values set aside by jboxview_cachejboxviewattributes, then
// discards them.
long jboxview_restorejboxviewattributes(object *box) {
    if (!box) return 0;
    object *cached = nullptr;
    // Asked of every box as it becomes ready: the name is looked up once.
    static symbol *const key = cv_sym("cached_jboxview_attributes");
    if (object_obex_lookup(box, key, &cached) == 0 && cached) {
        // A box whose object shows no view has none of the attributes.
        if (jboxview_can_display_containingview(box))
            jboxview_dictionary_getattributes(box, reinterpret_cast<t_dictionary *>(cached));
        // The entry leaves the obex before the dictionary is freed, so the box is not left holding
        // a dead pointer.
        object_obex_chuck(box, key);
        object_free(cached);
        // A box saved with its view showing has just one patching size, which serves for both
        // states. Loaded at 300 by 200, it stays 300 by 200 when the view is first hidden, unless
        // it was resized in between.
        if (t_jboxview *r = record_of(box); r && r->display) {
            t_rect p{};
            jbox_get_patching_rect(r->box, &p);
            r->shown_pw = r->plain_pw = p.width;
            r->shown_ph = r->plain_ph = p.height;
        }
    }
    // Looked up again because the record may have been made just above. The enabled state is
    // brought in line even when nothing was cached.
    t_jboxview *r = record_of(box);
    if (r) jboxview_enable_containedviewattrs(box, r->display);
    return 0;
}

// Forgets the sizes of both states. The next time the view is shown, the object is asked for its
// default size again.
void jboxview_clearsizecache(object *box) {
    if (!object_of(box) || !jboxview_can_display_containingview(box)) return;
    t_jboxview *r = record_of(box);
    for (double *size : {&r->shown_pw, &r->shown_ph, &r->shown_rw, &r->shown_rh, &r->plain_pw, &r->plain_ph,
                         &r->plain_rw, &r->plain_rh})
        *size = -1;
}

}  // extern "C"

namespace {

// The constant exists for its initializer, which hands over jboxview_init under its name while
// static objects are being set up, before any box needs the class.
const bool g_jboxview_step_filed = [] {
    qor::patcher::interface_step_set("jboxview_init", jboxview_init);
    return true;
}();

}  // namespace
