// Headless stand-ins for what a drop asks of the patcher subsystems and of its
// receiver, all recording into one log in order:
// - a view ("test_dropview": patcher attribute), a patcher ("test_droppatcher":
//   controller, integercoordinates, locked) and a box ("test_dropbox":
//   patching_rect, patcher);
// - the edit controller's operations, bound by name as the controller
//   publishes them ("jpatchercontroller_createobject" and the transaction and
//   view calls): each call is logged; "createobject" makes a probe object, or
//   nothing while `refuse_create` is set;
// - a receiver ("test_dropreceiver") that logs every drag message with its
//   point and answers "acceptsdrag"/"couldacceptdrag" as the test says, adds
//   the test's actions when it accepts, runs the drop on "dragdrop", and
//   handles the actions "drag_test" (logged with the item index and data) and
//   "drag_create" (a box per item through jdrag_createobject).
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_drag.h"

namespace qor::test::drop {

inline symbol *S(const char *s) { return gensym(s); }

template <typename F>
inline method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

struct record {
    std::vector<std::string> log;
    // What createobject was given, in order.
    std::vector<std::vector<double>> positions;  // patching_position, empty when none
    std::vector<std::string> texts;
    std::vector<long> flags;
    std::vector<object *> made;                  // freed by reset()
    bool refuse_create = false;
    // The receiver's answers and its actions.
    long accepts = 0;
    long could_accept = 0;
    long refresh_on_move = 0;  // dragmove sets the refresh flag
    struct action {
        const char *selector;
        const char *description;
        bool iterate;
    };
    std::vector<action> actions;
    bool process_on_drop = true;
    bool free_on_drop = false;  // the receiver frees itself on "dragdrop"
    object *view = nullptr;  // given to jdrag_process_drop
    double drop_x = 0, drop_y = 0;
};

inline record &rec() {
    static record r;
    return r;
}

inline void log(std::string s) { rec().log.push_back(std::move(s)); }

// --- View, patcher and box -----------------------------------------------------------------------

struct standin {
    object ob;
    object *patcher;
    object *controller;
    char integercoordinates;
    char locked;
    t_jrgba rect;  // x, y, width, height
};

inline qorclass *standin_class(const char *name) {
    qorclass *c = class_new(name, nullptr, nullptr, sizeof(standin), nullptr, 0);
    auto off = [](auto member) { return static_cast<long>(member); };
    class_addattr(c, attr_offset_new("patcher", S("object"), 0, nullptr, nullptr, off(offsetof(standin, patcher))));
    class_addattr(c,
                  attr_offset_new("controller", S("object"), 0, nullptr, nullptr, off(offsetof(standin, controller))));
    class_addattr(c, attr_offset_new("integercoordinates", S("char"), 0, nullptr, nullptr,
                                     off(offsetof(standin, integercoordinates))));
    class_addattr(c, attr_offset_new("locked", S("char"), 0, nullptr, nullptr, off(offsetof(standin, locked))));
    class_addattr(c, attr_offset_array_new("patching_rect", S("float64"), 4, 0, nullptr, nullptr, 0,
                                           off(offsetof(standin, rect))));
    class_register(S("nobox"), c);
    return c;
}

inline standin *new_standin(const char *classname) {
    static qorclass *c = standin_class("test_dropstandin");
    (void)classname;
    return static_cast<standin *>(object_alloc(c));
}

// A view of a patcher with a controller; free with free_view.
inline object *new_view() {
    standin *controller = new_standin("controller");
    standin *patcher = new_standin("patcher");
    patcher->controller = &controller->ob;
    standin *view = new_standin("view");
    view->patcher = &patcher->ob;
    return &view->ob;
}
inline standin *patcher_of(object *view) {
    return reinterpret_cast<standin *>(reinterpret_cast<standin *>(view)->patcher);
}
inline void free_view(object *view) {
    standin *p = patcher_of(view);
    object_free(p->controller);
    object_free(&p->ob);
    object_free(view);
}
inline object *new_box(object *view, double x, double y) {
    standin *b = new_standin("box");
    b->patcher = &patcher_of(view)->ob;
    b->rect = {x, y, 50, 20};
    return &b->ob;
}

// --- The controller's operations ---------------------------------------------------------------

struct made_probe {
    object ob;
};
inline qorclass *made_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_dropmade", nullptr, nullptr, sizeof(made_probe), nullptr, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

inline void setpatcherview(object *, object *view) { log(view ? "setpatcherview view" : "setpatcherview null"); }
inline void begintransaction(object *, symbol *name) { log(std::string("begin ") + (name ? name->name : "")); }
inline long endtransaction(object *) {
    log("end");
    return 0;
}
inline object *createobject(object *, t_dictionary *d, long flags) {
    log("create");
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> pos;
    if (dictionary_getatoms(d, S("patching_position"), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) pos.push_back(atom_getfloat(av + i));
    rec().positions.push_back(pos);
    const char *text = nullptr;
    rec().texts.push_back(dictionary_getstring(d, S("text"), &text) == 0 && text ? text : "");
    rec().flags.push_back(flags);
    if (rec().refuse_create) return nullptr;
    object *made = static_cast<object *>(object_alloc(made_class()));
    rec().made.push_back(made);
    return made;
}

inline void bind_controller() {
    S("jpatchercontroller_setpatcherview")->binding = reinterpret_cast<void *>(&setpatcherview);
    S("jpatchercontroller_begintransaction_localized")->binding = reinterpret_cast<void *>(&begintransaction);
    S("jpatchercontroller_createobject")->binding = reinterpret_cast<void *>(&createobject);
    S("jpatchercontroller_endtransaction")->binding = reinterpret_cast<void *>(&endtransaction);
}

// --- Dragged probes ------------------------------------------------------------------------------

// A dragged object that logs "selectdropped" and "dragobjectcreated".
struct item_probe {
    object ob;
    symbol *dragrole;
    symbol *name;
    long clear_select;  // sets the select-dropped flag to 0
};
inline void item_getname(item_probe *x, symbol **name) {
    if (name) *name = x->name;
}
inline void item_selectdropped(item_probe *x, t_atom_long *flag) {
    log("selectdropped");
    if (x->clear_select && flag) *flag = 0;
}
inline void item_created(item_probe *x, object *) { log(std::string("dragobjectcreated ") + x->name->name); }
inline object *new_item(const char *name, const char *role = "audiofile") {
    static qorclass *c = [] {
        qorclass *k = class_new("test_dropitem", nullptr, nullptr, sizeof(item_probe), nullptr, 0);
        class_addattr(k, attr_offset_new("dragrole", S("symbol"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(item_probe, dragrole))));
        class_addmethod(k, as_method(item_getname), "getname", ARG_DIRECT, 0);
        class_addmethod(k, as_method(item_selectdropped), "selectdropped", ARG_DIRECT, 0);
        class_addmethod(k, as_method(item_created), "dragobjectcreated", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<item_probe *>(object_alloc(c));
    x->dragrole = S(role);
    x->name = S(name);
    return &x->ob;
}

// --- The receiver --------------------------------------------------------------------------------

struct receiver {
    object ob;
};

inline std::string point(long x, long y) { return " " + std::to_string(x) + " " + std::to_string(y); }

inline long r_acceptsdrag(receiver *, t_jdrag *drag, object *) {
    log("acceptsdrag");
    if (!rec().accepts) return 0;
    for (const auto &a : rec().actions)
        (a.iterate ? jdrag_add_iterated : jdrag_add)(drag, nullptr, S(a.selector), a.description, S(a.description));
    return rec().accepts;
}
inline long r_couldacceptdrag(receiver *, t_jdrag *, object *) {
    log("couldacceptdrag");
    return rec().could_accept;
}
inline void r_dragenter(receiver *, t_jdrag *, object *, void *, long x, long y) { log("dragenter" + point(x, y)); }
inline void r_dragmove(receiver *, t_jdrag *, object *, void *, long x, long y, long *refresh) {
    log("dragmove" + point(x, y));
    if (refresh && rec().refresh_on_move) *refresh = 1;
}
inline void r_dragexit(receiver *, t_jdrag *, object *, void *) { log("dragexit"); }
inline void r_dragdrop(receiver *x, t_jdrag *drag, object *, void *, long px, long py) {
    log("dragdrop" + point(px, py));
    if (rec().process_on_drop)
        jdrag_process_drop(drag, &x->ob, rec().view, S("dropaction"), nullptr, rec().drop_x, rec().drop_y);
    if (rec().free_on_drop) object_free(&x->ob);
}
inline void r_dragfail(receiver *, t_jdrag *, object *) { log("dragfail"); }
inline void r_drag_test(receiver *, t_jdrag *, long index, object *, symbol *data) {
    log("drag_test " + std::to_string(index) + " " + (data ? data->name : ""));
}
inline void r_drag_create(receiver *, t_jdrag *drag, long index, object *view, symbol *) {
    t_dictionary *d = dictionary_sprintf("@qorclass newobj @text \"dropped\"");
    jdrag_createobject(drag, view, d, index);
    object_free(d);
}

inline object *new_receiver() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_dropreceiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
        class_addmethod(k, as_method(r_acceptsdrag), "acceptsdrag", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_couldacceptdrag), "couldacceptdrag", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_dragenter), "dragenter", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_dragmove), "dragmove", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_dragexit), "dragexit", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_dragdrop), "dragdrop", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_dragfail), "dragfail", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_drag_test), "drag_test", ARG_DIRECT, 0);
        class_addmethod(k, as_method(r_drag_create), "drag_create", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

inline void reset() {
    for (object *o : rec().made) object_free(o);
    rec() = record{};
}

}  // namespace qor::test::drop
