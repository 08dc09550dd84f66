// The preset box: storing the boxes of its patcher (all of them, those on its
// include or capture outlet, never those on its exclude outlet), recalling by
// number and by name, clearing, interpolating between slots and mixing them,
// the saved slots of the patcher document and of preset files, the grid on
// screen with its mouse, and the link to a pattrstorage box.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "box_harness.h"
#include "editor/parameters/preset/preset_box.h"
#include "corpus_replay.h"
#include "fuzz/preset_checks.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_internals.h"
#include "qor/qor_parameters.h"
#include "ui_standins.h"

using namespace qor::test;
namespace fs = std::filesystem;

namespace {

// --- A box that answers "preset" and records what it is sent ------------------

qorclass *g_target_class = nullptr, *g_inner_class = nullptr, *g_storage_class = nullptr, *g_menu_class = nullptr;

// One log shared by the targets and the mixers, so the order of entries across boxes can be
// checked. It outlives a test: SetUp clears it and take_heard empties it.
std::vector<std::string> &heard_log() {
    static std::vector<std::string> log;
    return log;
}

// The box has to stay the first member: the fixture turns a t_jbox pointer into a target pointer
// and back by a plain cast. The mixer class allocates this same struct, so the attribute offsets
// and as_target hold for its boxes too.
struct target {
    t_jbox box;
    t_atom_long tid;    // names the box in the log
    t_atom_long mode;   // what its "preset" answers: 0 "int", 1 "set" and "float", 2 nothing
    // Neither this nor fvalue is an attribute, so a box dictionary doesn't set them. Tests write
    // them straight into the struct before a store, and a target loaded from a document doesn't
    // get them back with the box.
    t_atom_long value;
    double fvalue;
    t_atom_long level;  // attributes for the capture outlet
    symbol *tag;
    void *out;
};

// Floats are printed with 17 significant digits, enough to tell any two doubles apart: 0.1 comes
// out as 0.10000000000000001. A whole float loses its point (1.0 becomes "1"), so the text alone
// doesn't tell it from an integer; the selector in the log entry has to.
std::string text_of(const atom &a) {
    char buf[64];
    if (a.type == ATOM_FLOAT) {
        std::snprintf(buf, sizeof buf, "%.17g", a.value.w_float);
        return buf;
    }
    return recorded_atom(a);
}

// An entry reads "tid:selector arguments", for instance "1:set 1099511627776", so one expected
// string names the box, the message and its values.
void target_log(target *x, symbol *s, long argc, atom *argv) {
    std::string e = std::to_string(x->tid) + ":" + s->name;
    for (long i = 0; i < argc; ++i) e += " " + text_of(argv[i]);
    heard_log().push_back(e);
}
// While set, every "int" a target gets stores into slot 4 of this box.
object *&reenter() {
    // Null means no re-entry. The pointer is static and SetUp doesn't touch it, so a test that
    // sets it must put null back before its preset box is freed; otherwise a later "int" would
    // send to a dead object.
    static object *p = nullptr;
    return p;
}

// The message is logged and the value taken before the nested store, which therefore runs while
// the recall that sent this "int" is still under way. A nested store that got through would
// capture the new value.
void target_int(target *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    target_log(x, gensym("int"), 1, &a);
    x->value = n;
    if (reenter()) {
        atom_setlong(&a, 4);
        object_method_typed(reenter(), gensym("store"), 1, &a, nullptr);
    }
}
void target_float(target *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    target_log(x, gensym("float"), 1, &a);
    x->fvalue = f;
}
// Serves "set", "list" and unknown selectors such as "v". Only a "set" with an argument changes
// the value; the others are just logged, which lets tests use made-up selectors with any number of
// arguments.
void target_anything(target *x, symbol *s, long argc, atom *argv) {
    target_log(x, s, argc, argv);
    if (s == gensym("set") && argc > 0) x->value = atom_getlong(argv);
}
// Answers a capture according to mode. In mode 1 the two preset_store calls make two entries for
// one object, "set" and then "float", and a recall must send them in that order. The format
// letters describe the variable arguments, so the integer must be a t_atom_long and the other a
// double.
void target_preset(target *x) {
    object *o = &x->box.b_ob;
    if (x->mode == 0) {
        preset_int(o, x->value);
    } else if (x->mode == 1) {
        preset_store("ossl", o, object_classname(o), gensym("set"), x->value);
        preset_store("ossf", o, object_classname(o), gensym("float"), x->fvalue);
    }
}
// The attributes are read from the box dictionary before jbox_ready, so tid and mode are in place
// when the box is announced as ready. A failed jbox_new frees the half-made object and gives null.
void *target_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<target *>(object_alloc(g_target_class));
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->out = outlet_new(x, nullptr);
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    jbox_ready(&x->box);
    return x;
}

// Shared by the target and mixer classes, so a mixer box stores and hears plain messages like any
// target and differs just in its two mixing hooks.
void target_methods(qorclass *c) {
    class_addmethod(c, as_method(target_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(target_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(target_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(target_anything), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(target_preset), "preset", 0);
    class_addattr(c, attr_offset_new("tid", gensym("long"), 0, nullptr, nullptr, offsetof(target, tid)));
    class_addattr(c, attr_offset_new("mode", gensym("long"), 0, nullptr, nullptr, offsetof(target, mode)));
    class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(target, level)));
    class_addattr(c, attr_offset_new("tag", gensym("symbol"), 0, nullptr, nullptr, offsetof(target, tag)));
    // Saved with the box, so a target rebuilt from a patcher document logs under the same number
    // and answers "preset" in the same way. The other two attributes are not marked for saving.
    for (const char *saved : {"tid", "mode"}) class_attr_addattr_parse(c, saved, "save", gensym("long"), 0, "1");
}

// An object box's object with a "preset" method: never asked when all boxes are.
void *inner_new(symbol *, long, atom *) {
    return object_alloc(g_inner_class);
}
void inner_preset(object *x) { preset_int(x, 99); }

// A pattrstorage double: records what it is sent and answers its used slots.
struct storage_double {
    t_jbox box;
};
std::vector<std::string> &storage_log() {
    static std::vector<std::string> log;
    return log;
}
// No box number in the entry, since a test has at most one storage double at a time. Messages such
// as "store 2" or "write file 3" land here whole, which shows exactly what the preset box
// forwarded.
void storage_anything(storage_double *, symbol *s, long argc, atom *argv) {
    std::string e = s->name;
    for (long i = 0; i < argc; ++i) e += " " + text_of(argv[i]);
    storage_log().push_back(e);
}
// A plain number arrives through its own typed method; handing it on under the selector "int" puts
// it in the same log, in order with the other messages.
void storage_int(storage_double *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    storage_anything(x, gensym("int"), 1, &a);
}
// The slots it says are used, and its value.
std::vector<t_atom_long> &storage_used() {
    // Kept between tests, and SetUp doesn't reset it: a test that changes the list puts 4 and 6
    // back itself, as others count on them.
    static std::vector<t_atom_long> used{4, 6};
    return used;
}
// The names it gives its slots.
std::map<t_atom_long, std::string> &storage_names() {
    static std::map<t_atom_long, std::string> names;
    return names;
}
// Null stands for a slot without a name. A menu then shows the bare number: with a name for slot 6
// only, slot 4 is listed as "4" and slot 6 as "6:" and "six".
symbol *storage_slotname(storage_double *, t_atom_long n) {
    const auto it = storage_names().find(n);
    return it == storage_names().end() ? nullptr : gensym(it->second.c_str());
}
std::vector<atom> &storage_value() {
    static std::vector<atom> value;
    return value;
}
// The array is allocated here and handed over to the caller. One atom more than needed is asked
// for, so an empty list still gets a real block, with a count of 0.
void storage_usedslotlist(storage_double *, long *ac, atom **av) {
    const auto &used = storage_used();
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>((used.size() + 1) * sizeof(atom))));
    for (size_t i = 0; i < used.size(); ++i) atom_setlong(*av + i, used[i]);
    *ac = static_cast<long>(used.size());
}
// Hands over a fresh array in the same way as the used-slot list. The first number in it is what
// the preset box takes as the current slot after a "modified" notification.
t_qor_err storage_getvalueof(storage_double *, long *ac, atom **av) {
    const auto &value = storage_value();
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>((value.size() + 1) * sizeof(atom))));
    for (size_t i = 0; i < value.size(); ++i) (*av)[i] = value[i];
    *ac = static_cast<long>(value.size());
    return 0;
}
void *storage_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<storage_double *>(object_alloc(g_storage_class));
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

// A menu double ("umenu"): records the items and their enabling.
std::vector<std::string> &menu_log() {
    static std::vector<std::string> log;
    return log;
}
// Arguments are quoted one by one, because here their borders matter: the empty first item shows
// as "", and "2:" followed by "soft" can be told from one symbol holding both.
void menu_anything(object *, symbol *s, long argc, atom *argv) {
    std::string e = s->name;
    for (long i = 0; i < argc; ++i) e += " \"" + text_of(argv[i]) + "\"";
    menu_log().push_back(e);
}
void menu_int(object *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    menu_anything(x, gensym("int"), 1, &a);
}
void *menu_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_jbox *>(object_alloc(g_menu_class));
    if (jbox_new(x, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->b_firstin = &x->b_ob;
    outlet_new(x, nullptr);
    jbox_ready(x);
    return x;
}

// A user-interface class in "box", made from a box dictionary.
qorclass *register_ui_box_class(const char *name, method maker, long size, long flags,
                                void (*extra)(qorclass *)) {
    // The flag has the maker called with the box's dictionary, which jbox_new and
    // object_dictionaryarg read from its arguments. Methods and attributes from the extra function
    // go in before the class is registered, so the class is complete when the first box is made.
    qorclass *k = class_new(name, maker, as_method(jbox_free), size, nullptr, ARG_ATOMS, 0);
    k->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(k, flags);
    if (extra) extra(k);
    class_register(gensym("box"), k);
    return k;
}

// A "nodes" double: records what it is sent; its attributes are plain numbers.
struct nodes_double {
    // The fields after the box are t_atom_long because they are registered below as "long"
    // attributes by their offset; another type would be read and written with the wrong size.
    t_jbox box;
    t_atom_long dynamic, maxdynamicnodes, nodenumber, filternodeschanges, silent, displayknob, candycane;
};
qorclass *g_nodes_class = nullptr;
std::vector<std::string> &nodes_log() {
    static std::vector<std::string> log;
    return log;
}
void nodes_anything(nodes_double *, symbol *s, long argc, atom *argv) {
    std::string e = s->name;
    for (long i = 0; i < argc; ++i) e += " " + text_of(argv[i]);
    nodes_log().push_back(e);
}
// The attributes come from the dictionary before jbox_ready, so values such as dynamic and
// nodenumber are already there when a preset box is connected and looks at them.
void *nodes_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<nodes_double *>(object_alloc(g_nodes_class));
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    outlet_new(x, nullptr);
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    jbox_ready(&x->box);
    return x;
}

// A target that mixes its own group entries: notes what the hooks are given.
qorclass *g_mixer_class = nullptr;
// Differs from target_new in the class it allocates, which must be the mixer's own: the class
// decides whether an object has the mixing hooks.
void *mixer_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<target *>(object_alloc(g_mixer_class));
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->out = outlet_new(x, nullptr);
    attr_dictionary_process(x, object_dictionaryarg(argc, argv));
    jbox_ready(&x->box);
    return x;
}
// "size:first argument of the first member", or "-" for no entry.
std::string group_text(const qor::preset::entry *e) {
    // The size shows that both messages of a mode 1 target arrive as one group, and the first
    // argument shows which slot it came from: a slot holding "set 10" and "float 0.5" gives
    // "2:10".
    if (!e) return "-";
    std::string t = std::to_string(e->list.size());
    if (!e->list.empty() && !e->list[0].args.empty()) t += ":" + text_of(e->list[0].args[0]);
    return t;
}
// The last argument is the position between the two slots, not the number that was sent: "float
// 2.25" arrives with slot 2's group, slot 3's group and 0.25.
void mixer_interp(target *x, const qor::preset::entry *a, const qor::preset::entry *b, double f) {
    char w[32];
    std::snprintf(w, sizeof w, "%g", f);
    heard_log().push_back(std::to_string(x->tid) + ":presetinterp " + group_text(a) + " " + group_text(b) + " " + w);
}
void mixer_interpmulti(target *x, const qor::preset::entry **found, long count, const double *values, double e) {
    std::string t = std::to_string(x->tid) + ":presetinterpmulti";
    char w[32];
    for (long i = 0; i < count; ++i) {
        std::snprintf(w, sizeof w, "%g", values[i]);
        t += " " + group_text(found[i]) + "@" + w;
    }
    std::snprintf(w, sizeof w, "%g", e);
    heard_log().push_back(t + " e " + w);
}

void register_classes() {
    // SetUp calls this for each test, but a class may go into the "box" namespace once per
    // process; the static initialiser runs its body on the first call alone.
    static bool done = [] {
        g_target_class = register_ui_box_class("pt.ptarget", as_method(target_new), sizeof(target), 0, target_methods);
        g_mixer_class = register_ui_box_class("pt.pmixer", as_method(mixer_new), sizeof(target), 0, [](qorclass *c) {
            target_methods(c);
            // ARG_DIRECT because the hooks take raw entry pointers and a double, which can't
            // travel as a list of atoms.
            class_addmethod(c, as_method(mixer_interp), "presetinterp", ARG_DIRECT, 0);
            class_addmethod(c, as_method(mixer_interpmulti), "presetinterpmulti", ARG_DIRECT, 0);
        });
        // A plain object without a t_jbox of its own. make_newobj therefore wraps it in an object
        // box, the kind of box that storing everything has to pass over.
        qorclass *inner = g_inner_class =
            class_new("pt.pinner", as_method(inner_new), nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addmethod(inner, as_method(inner_preset), "preset", 0);
        class_register(gensym("box"), inner);
        // This double and the two after it take the names of the real classes, because boxes are
        // made by class name and the preset box has to find a pattrstorage, a umenu or a nodes box
        // at the other end.
        g_storage_class = register_ui_box_class("pattrstorage", as_method(storage_new), sizeof(storage_double), 0, [](qorclass *c) {
            class_addmethod(c, as_method(storage_anything), "anything", ARG_ATOMS, 0);
            class_addmethod(c, as_method(storage_int), "int", ARG_LONG, 0);
            class_addmethod(c, as_method(storage_usedslotlist), "usedslotlist", ARG_DIRECT, 0);
            class_addmethod(c, as_method(storage_getvalueof), "getvalueof", ARG_DIRECT, 0);
            class_addmethod(c, as_method(storage_slotname), "slotname_get", ARG_DIRECT, 0);
        });
        g_menu_class = register_ui_box_class("umenu", as_method(menu_new), sizeof(t_jbox), 0, [](qorclass *c) {
            class_addmethod(c, as_method(menu_anything), "anything", ARG_ATOMS, 0);
            class_addmethod(c, as_method(menu_int), "int", ARG_LONG, 0);
        });
        g_nodes_class = register_ui_box_class("nodes", as_method(nodes_new), sizeof(nodes_double), 0, [](qorclass *c) {
            class_addmethod(c, as_method(nodes_anything), "anything", ARG_ATOMS, 0);
            const std::pair<const char *, long> attrs[] = {
                {"dynamic", offsetof(nodes_double, dynamic)},
                {"maxdynamicnodes", offsetof(nodes_double, maxdynamicnodes)},
                {"nodenumber", offsetof(nodes_double, nodenumber)},
                {"filternodeschanges", offsetof(nodes_double, filternodeschanges)},
                {"silent", offsetof(nodes_double, silent)},
                {"displayknob", offsetof(nodes_double, displayknob)},
                {"candycane", offsetof(nodes_double, candycane)}};
            for (const auto &[name, offset] : attrs)
                class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, offset));
        });
        return true;
    }();
    (void)done;
}

// --- The fixture: a patcher with a preset box and targets ------------------------

class Preset : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        register_classes();
        heard_log().clear();
        storage_log().clear();
        menu_log().clear();
        storage_names().clear();
        patcher = make_patcher();
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto &p : heard.posts()) std::fprintf(stderr, "posted: %s\n", p.text.c_str());
        // Undoes a test's "debug 1" while its box still exists, so its posts don't carry on into
        // later work.
        object_method(preset_box(), gensym("debug"), reinterpret_cast<void *>(0));
        // The view goes before the patcher it shows, and the queue is served after both, since
        // deleting a box just queues its freeing.
        if (view) object_free(view);
        object_free(patcher);
        serve_posts();  // boxes deleted before are freed on the queue
        // The recorders last: the box's outlets let go of them as it is freed.
        for (auto *r : recorders) object_free(&r->ob);
        // Some of these files were never written and one entry is an empty directory; remove copes
        // with both, so tests may list a path before they know whether it will exist.
        for (const fs::path &p : files) fs::remove(p);
    }

    // A preset box from its dictionary text, with recorders on its outlets.
    t_jbox *make_preset(const std::string &json = R"({"patching_rect": [0, 0, 100, 40]})") {
        // The new box becomes the fixture's current one, which say, saved and preset_box work on.
        // A test that wants another must call drop_preset first, or the old box stays in the
        // patcher with its recorders attached.
        preset = make_box_from_json(patcher, "preset", json);
        EXPECT_NE(preset, nullptr);
        if (!preset) return nullptr;
        // Only the two number outlets: a connection to any other changes
        // what a store asks.
        for (long i : {1L, 3L}) {
            // Both recorders write to the same list, and the tag is the outlet's number: a recall
            // of slot 5 shows as "1:int|5" and a store by mouse as "3:int|5".
            auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
            r->log = &out;
            r->tag = tags[i];
            outlet_add(outlet_nth(&preset->b_ob, i), &r->ob);
            recorders.push_back(r);
        }
        return preset;
    }
    // Deletes the preset box and, once it is freed, its recorders.
    void drop_preset() {
        // Lets a test run a table of cases, with a fresh preset box for each row in the same
        // patcher and with the same targets. The member is set to null at once so nothing is sent
        // to a box waiting to be freed.
        jpatcher_deleteobj(patcher, preset);
        preset = nullptr;
        serve_posts();
        for (auto *rec : recorders) object_free(&rec->ob);
        recorders.clear();
    }
    // The box id is "t" and the number, so target 1 is the "t1" that saved slot data refers to.
    // The extra text is pasted in before the closing brace and so must bring its own comma, as in
    // ", \"level\": 7".
    t_jbox *make_target(long tid, long mode = 0, t_atom_long value = 0, const std::string &extra = "") {
        const std::string json = "{\"patching_rect\": [200, " + std::to_string(tid * 30) +
                                  ", 40, 20], \"id\": \"t" + std::to_string(tid) + "\", \"tid\": " +
                                  std::to_string(tid) + ", \"mode\": " + std::to_string(mode) + extra + "}";
        t_jbox *b = make_box_from_json(patcher, "pt.ptarget", json);
        EXPECT_NE(b, nullptr);
        if (b) as_target(b)->value = value;
        return b;
    }
    static target *as_target(t_jbox *b) { return reinterpret_cast<target *>(b); }
    object *preset_box() { return preset ? &preset->b_ob : nullptr; }
    // Splits the text into atoms and sends it as a patcher would. A leading symbol is the selector
    // and the rest its arguments, so "verse" goes out as a selector with none. Text that starts
    // with a number becomes a "list", or an "int" or "float" when it stands alone.
    void say(const std::string &text) {
        std::vector<atom> w = words(text);
        ASSERT_FALSE(w.empty());
        if (w[0].type == ATOM_SYM)
            object_method_typed(preset_box(), w[0].value.w_sym, static_cast<long>(w.size() - 1), w.data() + 1,
                                nullptr);
        else
            object_method_typed(preset_box(), gensym(w.size() > 1 ? "list" : (w[0].type == ATOM_LONG ? "int" : "float")),
                                static_cast<long>(w.size()), w.data(), nullptr);
    }
    // Swapping empties the log as it is read, so an expectation sees just what came since the last
    // take. Tests also call this without using the result, to drop the output of their setup.
    std::vector<std::string> take_out() {
        std::vector<std::string> o;
        o.swap(out);
        return o;
    }
    std::vector<std::string> take_heard() {
        std::vector<std::string> o;
        o.swap(heard_log());
        return o;
    }
    // Makes a name, not a file. The process id keeps test programs running at the same time apart,
    // and the path is noted for removal in TearDown.
    std::string scratch(const std::string &name) {
        fs::path p = fs::temp_directory_path() / ("qor_preset_" + std::to_string(::getpid()) + "_" + name);
        files.push_back(p);
        return p.string();
    }
    // The saved slots of the box, as JSON text ("" when none are written).
    std::string saved() {
        // Asks the box to save itself into an empty dictionary, as when its patcher is saved, and
        // turns that into text. The text is copied into the string before the writer and the
        // dictionary are freed.
        t_dictionary *d = dictionary_new();
        object_method(preset_box(), gensym("jsave"), d);
        std::string s;
        if (dictionary_hasentry(d, gensym("preset_data"))) {
            t_jsonwriter *w = jsonwriter_new();
            t_handle text = nullptr;
            if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) s = *text;
            object_free(reinterpret_cast<object *>(w));
        }
        object_free(d);
        return s;
    }

    // Has to be declared before the scope, which is given its address: members are built in this
    // order and destroyed in reverse, so the console outlives the scope that points to it.
    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr;
    object *view = nullptr;
    t_jbox *preset = nullptr;
    std::vector<std::string> out;
    std::vector<message_recorder *> recorders;
    const char *tags[5] = {"0", "1", "2", "3", "4"};
    std::vector<fs::path> files;
};

// --- Store and recall --------------------------------------------------------------

TEST_F(Preset, StoreAndRecallByNumberKeepTheirRangesAndOutputs) {
    // The stored values differ (10 in slot 1, 20 in slot 5), so the number a recall sends tells
    // which slot it came from.
    t_jbox *a = make_target(1, 0, 10);
    make_preset();
    // Out of range: nothing is stored.
    say("store 2049");
    say("store -1");
    say("int 1");
    EXPECT_TRUE(take_out().empty());
    // Slot 0 with no current slot stores into slot 1 and makes it current.
    say("store 0");
    as_target(a)->value = 20;
    say("store 5");
    take_heard();
    say("int 4");  // empty: nothing sent, nothing output
    EXPECT_TRUE(take_heard().empty());
    EXPECT_TRUE(take_out().empty());
    say("int 5");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 20"});
    EXPECT_EQ(take_out(), std::vector<std::string>{"1:int|5"});
    // "bang" recalls the current slot without output; "store 0" went to 1,
    // and the recall of 5 made 5 current.
    as_target(a)->value = 0;
    say("bang");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 20"});
    EXPECT_TRUE(take_out().empty());
    say("int 1");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 10"});
}

// The boxes are walked newest first, so target 2, made after target 1, is heard first. Connecting
// outlet 2 to a box leaves it out of later stores; slot 1, stored before that, isn't asked again.
TEST_F(Preset, StoringAllBoxesPassesOverObjectBoxesAndTheExcludedOnes) {
    make_target(1, 0, 11);
    t_jbox *b = make_target(2, 0, 22);
    t_jbox *inner = make_newobj(patcher, "pt.pinner", 300, 10);
    ASSERT_NE(inner, nullptr);
    make_preset();
    say("store 1");
    take_heard();
    say("int 1");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"2:int 22", "1:int 11"}));  // the patcher's order
    // With the exclude outlet connected, the box on it is not stored.
    connect(patcher, preset, 2, b, 0);
    say("store 2");
    say("int 2");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 11"});
}

// Target 1 is on both outlets and is stored all the same, while target 2, on neither, is not: a
// connection on the include outlet replaces the walk over the whole patcher, and with it the
// exclusions.
TEST_F(Preset, TheIncludeOutletAloneIsStoredAndTheExcludeOutletIsThenNotRead) {
    t_jbox *a = make_target(1, 0, 11);
    make_target(2, 0, 22);
    make_preset();
    connect(patcher, preset, 0, a, 0);
    connect(patcher, preset, 2, a, 0);
    say("store 1");
    take_heard();
    say("int 1");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 11"});
}

// The two values show a loss of precision at once: 2 to the power 40 doesn't fit in 32 bits, and
// 0.1 needs its 17 digits to come back as the same double.
TEST_F(Preset, TwoMessagesOfOneObjectAreOneGroupRecalledInOrderAtFullPrecision) {
    t_jbox *a = make_target(1, 1, t_atom_long(1) << 40);
    as_target(a)->fvalue = 0.1;
    make_preset();
    say("store 1");
    as_target(a)->value = 0;
    take_heard();
    say("int 1");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"1:set 1099511627776", "1:float 0.10000000000000001"}));
    // Saved as two runs of one box id, read back as one group.
    const std::string s = saved();
    EXPECT_NE(s.find("\"t1\", \"pt.ptarget\", \"set\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"t1\", \"pt.ptarget\", \"float\""), std::string::npos) << s;
}

TEST_F(Preset, TheCaptureOutletStoresAttributesButNotGeneratedNames) {
    // Mode 2 answers nothing to "preset", so whatever the slot holds must have come from the
    // attributes. The tag gets a freshly generated symbol, which would mean nothing in another
    // session and must be left out.
    t_jbox *a = make_target(1, 2, 0, ", \"level\": 7");
    object_attr_setsym(&a->b_ob, gensym("tag"), symbol_unique());
    make_preset();
    connect(patcher, preset, 4, a, 0);
    say("store 1");
    object_attr_setlong(&a->b_ob, gensym("level"), 0);
    take_heard();
    say("int 1");
    EXPECT_EQ(as_target(a)->level, 7);
    for (const std::string &h : take_heard()) EXPECT_EQ(h.find("tag"), std::string::npos) << h;
}

TEST_F(Preset, WithParamonlyOnlyTheObjectsOwnSettingsAreCaptured) {
    t_jbox *a = make_target(1, 2, 0, ", \"level\": 7");
    // This attribute belongs to the one object, while "level" belongs to its class. With paramonly
    // the first comes back as 3 and the second keeps the 0 it was given after the store.
    object_addattr(&a->b_ob, attribute_new("gain", gensym("long"), 0, nullptr, nullptr));
    object_attr_setlong(&a->b_ob, gensym("gain"), 3);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "paramonly": 1})");
    connect(patcher, preset, 4, a, 0);
    say("store 1");
    object_attr_setlong(&a->b_ob, gensym("gain"), 0);
    object_attr_setlong(&a->b_ob, gensym("level"), 0);
    say("int 1");
    EXPECT_EQ(object_attr_getlong(&a->b_ob, gensym("gain")), 3);
    EXPECT_EQ(as_target(a)->level, 0);
}

TEST_F(Preset, AChooserGetsItsSelectionBack) {
    ui::install_ui_standins();
    chooser_initclass();
    t_jbox *c = make_box_from_json(patcher, "chooser", R"({"patching_rect": [0, 60, 100, 60]})");
    ASSERT_NE(c, nullptr);
    for (const char *item : {"a", "b", "c"}) {
        atom it;
        atom_setsym(&it, gensym(item));
        object_method_typed(&c->b_ob, gensym("append"), 1, &it, nullptr);
    }
    // Reads the selection through getvalueof, which allocates the array it answers with; the
    // caller has to free it. No value at all reads as -1, which no expectation here accepts.
    auto selected = [&] {
        long ac = 0;
        atom *av = nullptr;
        object_method(&c->b_ob, gensym("getvalueof"), &ac, &av);
        const t_atom_long n = ac > 0 ? atom_getlong(av) : -1;
        if (av) sysmem_freeptr(av);
        return n;
    };
    make_preset();
    atom two;
    atom_setlong(&two, 2);
    object_method_typed(&c->b_ob, gensym("set"), 1, &two, nullptr);
    ASSERT_EQ(selected(), 2);
    say("store 2");
    atom_setlong(&two, 0);
    object_method_typed(&c->b_ob, gensym("set"), 1, &two, nullptr);
    ASSERT_EQ(selected(), 0);
    say("int 2");
    EXPECT_EQ(selected(), 2);
    jpatcher_deleteobj(patcher, c);
    serve_posts();
}

// A pack on the include outlet is stored as its elements and sends them on
// again when the slot is recalled.
TEST_F(Preset, APackOnTheIncludeOutletGetsItsElementsBack) {
    t_jbox *pack = make_newobj(patcher, "pack 1 foo 2.5", 200, 10);
    ASSERT_NE(pack, nullptr);
    // Messages go to the pack object inside its box, not to the box. The same object's outlet gets
    // a recorder writing to the shared list, so the order of pack output and preset output can be
    // checked.
    object *packer = jbox_get_object(&pack->b_ob);
    auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
    r->log = &out;
    r->tag = "pack";
    outlet_add(outlet_nth(packer, 0), &r->ob);
    recorders.push_back(r);
    make_preset();
    connect(patcher, preset, 0, pack, 0);
    auto list = [&](const std::string &text) {
        std::vector<atom> w = words(text);
        object_method_typed(packer, gensym("list"), static_cast<long>(w.size()), w.data(), nullptr);
    };
    list("4 bar 3.5");
    say("store 1");
    list("0 x 0.");
    // Both lists made the pack send something, and that is dropped here. What follows is the
    // recall's own work: the pack's list first, then the slot number from the preset box.
    take_out();
    say("int 1");
    EXPECT_EQ(take_out(), (std::vector<std::string>{"pack:list|4|bar|3.5", "1:int|1"}));
    // A new store keeps what the box holds now.
    say("store 2");
    say("int 2");
    EXPECT_EQ(take_out(), (std::vector<std::string>{"pack:list|4|bar|3.5", "1:int|2"}));
}

TEST_F(Preset, RecallPassesOverBoxesFeedingItWithIgnoreconnected) {
    t_jbox *a = make_target(1, 0, 5);
    make_target(2, 0, 6);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "ignoreconnected": 1})");
    // The cable runs from target 1 into the preset box, the direction a box that drives the
    // presets has. Recalling it would send it a message in the middle of its own request, so the
    // attribute leaves it out and target 2 alone hears the recall.
    connect(patcher, a, 0, preset, 0);
    say("store 1");
    take_heard();
    say("int 1");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"2:int 6"});
}

TEST_F(Preset, ASlotNameRecallsTheLowestSlotOfThatName) {
    t_jbox *a = make_target(1, 0, 3);
    make_preset();
    // A symbol after the number names the slot. Two slots get the same name, with values 3 and 7;
    // "verse" finds slot 3 first, and slot 7 once slot 3 has been renamed.
    say("store 3 verse");
    as_target(a)->value = 7;
    say("store 7 verse");
    take_heard();
    take_out();
    say("verse");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 3"});
    EXPECT_EQ(take_out(), std::vector<std::string>{"1:int|3"});
    say("setname 3 chorus");
    say("verse");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 7"});
    say("setname 3");  // not one integer and one symbol: ignored
    say("chorus");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 3"});
}

TEST_F(Preset, ClearWithNoCurrentSlotClearsSlotOneAndLeavesNoneCurrent) {
    make_target(1, 0, 3);
    make_preset();
    say("store 1");
    say("store 2");
    say("int 2");
    take_out();
    // Clearing the current slot leaves none current, so the "bang" after it finds nothing to
    // recall. In that state "clear 0" means slot 1, just as "store 0" does.
    say("clear 2");  // the current one
    take_heard();
    say("bang");
    EXPECT_TRUE(take_heard().empty());
    say("clear 0");  // none current: slot 1
    say("int 1");
    EXPECT_TRUE(take_heard().empty());
    EXPECT_TRUE(take_out().empty());
}

TEST_F(Preset, RequestsFromInsideARecallAreIgnored) {
    make_target(1, 0, 3);
    make_preset();
    say("store 1");
    // The box stores into slot 4 whenever it is recalled: the box is busy.
    reenter() = preset_box();
    say("int 1");
    // Reset before the check: "int 4" must not set off another store. Slot 4 turns out empty, so
    // the store asked for during the recall was dropped, not put off until the recall had ended.
    reenter() = nullptr;
    take_out();
    take_heard();
    say("int 4");
    EXPECT_TRUE(take_heard().empty());
    EXPECT_TRUE(take_out().empty());
}

// No preset box is made here, so no capture is running and the first three calls must leave no
// trace. The second half hands entries to an object directly: one message in a dictionary, or
// several under "list", which are sent in their order.
TEST_F(Preset, CaptureFunctionsDoNothingOutsideACaptureAndExecuteSendsEntries) {
    t_jbox *a = make_target(1, 0, 3);
    preset_int(&a->b_ob, 5);
    preset_set(&a->b_ob, 5);
    // The cast matters: the value travels through variable arguments, where a bare 5 would be an
    // int while the letter "l" stands for a t_atom_long.
    preset_store("ossl", &a->b_ob, gensym("pt.ptarget"), gensym("int"), t_atom_long(5));
    EXPECT_TRUE(take_heard().empty());
    t_dictionary *one = dictionary_fromjson(R"({"message": "int", "arguments": [8]})");
    t_dictionary *group = dictionary_fromjson(
        R"({"list": [{"message": "set", "arguments": [1]}, {"message": "float", "arguments": [2.5]}]})");
    preset_executedictionary(&a->b_ob, one);
    preset_executedictionary(&a->b_ob, group);
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"1:int 8", "1:set 1", "1:float 2.5"}));
    object_free(one);
    object_free(group);
}

TEST_F(Preset, DebugPostsBindingProblemsOnlyWhenAskedTo) {
    t_jbox *a = make_target(1, 0, 3);
    make_preset();
    say("store 1");
    // The slot still names the box after it is gone. Recalling it sends nothing, and the reason is
    // posted only after "debug 1".
    jpatcher_deleteobj(patcher, a);
    serve_posts();  // the box is freed on the queue
    say("int 1");
    EXPECT_TRUE(error_texts(heard).empty());
    say("debug 1");
    say("int 1");
    EXPECT_EQ(error_texts(heard), std::vector<std::string>{"stored object is not registered object"});
}

// --- Loading and saving ------------------------------------------------------------

TEST_F(Preset, SavedEntriesBindAtFirstUseAndABoxOfAnotherClassIsPassedOver) {
    // In "preset_data" a run starts with its length, which counts itself: 5, the box id, the
    // class, the selector and one argument. Both boxes exist, but the second run names another
    // class than box t2 has, so its 42 goes nowhere and is dropped when the slots are saved.
    make_target(1);
    make_target(2);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "preset_data": [
        {"number": 1, "data": [5, "t1", "pt.ptarget", "int", 41, 5, "t2", "other.class", "int", 42]}]})");
    say("debug 1");
    say("int 1");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 41"});
    EXPECT_EQ(error_texts(heard), std::vector<std::string>{"registered object other.class is gone"});
    // The unbound entry is not written back.
    const std::string s = saved();
    EXPECT_EQ(s.find("other.class"), std::string::npos) << s;
}

// A legacy object line ("preset x y width height") makes the box where it
// says: the creation arguments reach the class's argument hook as the
// kernel hands them.
TEST_F(Preset, ALegacyLineSArgumentsBecomeTheBoxsRectangle) {
    atom av[4];
    for (int i = 0; i < 4; ++i) atom_setlong(av + i, 10 * (i + 1));
    auto *box = static_cast<t_jbox *>(typedmess(patcher, gensym("preset"), 4, av));
    ASSERT_NE(box, nullptr);
    t_rect r{};
    // The rectangle starts as zeros, so arguments that never reached the box would show as a
    // mismatch.
    jbox_get_patching_rect(box, &r);
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{10, 20, 30, 40}));
}

TEST_F(Preset, ASlotWithNothingStoredWritesNoPresetData) {
    make_preset();
    EXPECT_EQ(saved(), "");
}

TEST_F(Preset, BadRunCountsRefuseTheRestOfTheirSlotAndKeepTheOthers) {
    make_target(1);
    struct row {
        const char *data;
        std::vector<std::string> heard;
    };
    // In the first four rows a good run is followed by one with a bad length: 0, then 3, too short
    // for id, class and selector, then a negative one, then 6 where five atoms are left. The run
    // before it stays. In the last row the very first length is bad, so the slot has nothing to
    // send.
    const std::vector<row> rows = {
        {R"([5, "t1", "pt.ptarget", "int", 1, 0, "t1", "pt.ptarget", "int", 2])", {"1:int 1"}},
        {R"([5, "t1", "pt.ptarget", "int", 1, 3, "t1", "pt.ptarget", "int", 2])", {"1:int 1"}},
        {R"([5, "t1", "pt.ptarget", "int", 1, -1, "t1", "pt.ptarget", "int", 2])", {"1:int 1"}},
        {R"([5, "t1", "pt.ptarget", "int", 1, 6, "t1", "pt.ptarget", "int", 2])", {"1:int 1"}},
        {R"([-1, "t1", "pt.ptarget", "int", 1])", {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.data);
        // Slot 2 is well formed in each row, so its 9 shows that the damage stays inside slot 1.
        make_preset(std::string(R"({"patching_rect": [0, 0, 100, 40], "preset_data": [
            {"number": 1, "data": )") + r.data + R"(}, {"number": 2, "data": [5, "t1", "pt.ptarget", "int", 9]}]})");
        take_heard();
        say("int 1");
        EXPECT_EQ(take_heard(), r.heard);
        say("int 2");
        EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 9"});
        drop_preset();
    }
}

TEST_F(Preset, APatcherDocumentCarriesTheSlotsToANewPatcher) {
    t_jbox *a = make_target(1, 0, 0);
    t_jbox *b = make_target(2, 1, 0);
    make_preset();
    // Each slot gets its own numbers, so a mix-up would show: slot 2 holds 20 for the first
    // target, and 200 and 2.5 for the second.
    for (int k = 1; k <= 3; ++k) {
        as_target(a)->value = k * 10;
        as_target(b)->value = k * 100;
        as_target(b)->fvalue = k + 0.5;
        say("store " + std::to_string(k));
    }
    t_dictionary *doc = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, doc), 0);
    object *sub = nullptr;
    ASSERT_EQ(dictionary_getdictionary(doc, gensym("patcher"), &sub), 0);
    atom arg;
    atom_setobj(&arg, sub);
    // The new patcher is made from the saved dictionary, which is then freed, so the loaded boxes
    // can't lean on it. The old patcher is still open with the same ids in it; the loaded slots
    // have to find the boxes of their own patcher.
    object *loaded = make_patcher({arg});
    object_free(doc);
    take_heard();
    t_jbox *loaded_preset = nullptr;
    for (object *bo = jpatcher_get_firstobject(loaded); bo; bo = jbox_get_nextobject(reinterpret_cast<t_jbox *>(bo)))
        if (jbox_getclassname(reinterpret_cast<t_jbox *>(bo)) == gensym("preset"))
            loaded_preset = reinterpret_cast<t_jbox *>(bo);
    ASSERT_NE(loaded_preset, nullptr);
    // Sent by hand, as the last step of opening a patcher, before the first recall.
    object_method(&loaded_preset->b_ob, gensym("loadbang"));
    atom two;
    atom_setlong(&two, 2);
    object_method_typed(&loaded_preset->b_ob, gensym("int"), 1, &two, nullptr);
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"2:set 200", "2:float 2.5", "1:int 20"}));
    // This patcher isn't the fixture's, so TearDown wouldn't free it.
    object_free(loaded);
}

TEST_F(Preset, PresetFilesWriteOneSlotAndReadItIntoAnother) {
    t_jbox *a = make_target(1, 0, 0);
    make_preset();
    as_target(a)->value = 33;
    say("store 3");
    // The last ending is replaced and no more than that: "one.txt.txt" is written as
    // "one.txt.qorpresets". The doubled ending would show it if both were cut off.
    const std::string path = scratch("one.txt.txt");
    const std::string written = path.substr(0, path.size() - 4) + ".qorpresets";
    files.push_back(written);
    say("write 3 " + path);
    ASSERT_TRUE(fs::exists(written)) << written;
    EXPECT_FALSE(fs::exists(path));
    std::ifstream in(written);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    t_dictionary *d = dictionary_fromjson(text.c_str());
    ASSERT_NE(d, nullptr) << text;
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("preset_data"), &ac, &av), 0);
    // "write 3" puts one slot into the file, under its own number. The number given to "read" then
    // overrides that: slot 3 of the file lands in slot 5. The array belongs to the dictionary and
    // isn't freed here.
    ASSERT_EQ(ac, 1);
    t_atom_long number = 0;
    dictionary_getlong(reinterpret_cast<t_dictionary *>(atom_getobj(av)), gensym("number"), &number);
    EXPECT_EQ(number, 3);
    object_free(d);
    // Read back into slot 5.
    say("read " + written + " 5");
    take_heard();
    say("int 5");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 33"});
    // A name without an extension gets one.
    const std::string bare = scratch("bare");
    files.push_back(bare + ".qorpresets");
    say("write " + bare);
    EXPECT_TRUE(fs::exists(bare + ".qorpresets"));
}

TEST_F(Preset, AFileReadReplacesTheSlotsItNamesAndKeepsTheOthers) {
    t_jbox *a = make_target(1, 0, 0);
    make_preset();
    for (int k = 1; k <= 3; ++k) {
        as_target(a)->value = k;
        say("store " + std::to_string(k));
    }
    const std::string path = scratch("merge.qorpresets");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before "read" opens it.
    std::ofstream(path) << R"({"preset_data": [
        {"number": 2, "name": "two", "data": [5, "t1", "pt.ptarget", "int", 200]},
        {"number": 7, "data": [5, "t1", "pt.ptarget", "int", 700]}]})";
    say("read " + path);
    take_heard();
    // Slot 2 is replaced and slot 7 is new, 1 and 3 keep what was stored before, and 4 and 6 stay
    // empty: reading up to slot 7 doesn't fill the numbers between. The name in the file recalls
    // its slot like one given by message.
    const std::vector<std::pair<int, std::vector<std::string>>> expected = {
        {1, {"1:int 1"}}, {2, {"1:int 200"}}, {3, {"1:int 3"}}, {4, {}}, {6, {}}, {7, {"1:int 700"}}};
    for (const auto &[n, want] : expected) {
        SCOPED_TRACE(n);
        say("int " + std::to_string(n));
        EXPECT_EQ(take_heard(), want);
    }
    say("two");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 200"});
}

TEST_F(Preset, FileErrorsArePostedAndLeaveTheSlots) {
    t_jbox *a = make_target(1, 0, 5);
    make_preset();
    say("store 1");
    const std::string text = scratch("plain.txt");
    std::ofstream(text) << "hello";
    const std::string broken = scratch("broken.qorpresets");
    std::ofstream(broken) << "{\"preset_data\": [";
    const std::string other = scratch("other.qorpresets");
    std::ofstream(other) << R"({"something": 1})";
    const std::string number = scratch("number.qorpresets");
    std::ofstream(number) << R"({"preset_data": 5})";
    const std::string single = scratch("single.qorpresets");
    std::ofstream(single) << R"({"preset_data": {"number": 1, "data": [5, "t1", "pt.ptarget", "int", 7]}})";
    const std::string missing = scratch("missing.qorpresets");
    struct row {
        std::string file;
        std::string error;
    };
    // A missing file, a wrong ending and broken JSON have their own messages. Sound JSON without a
    // list of slots shares one: no "preset_data" at all, a number under that key, or a single slot
    // not wrapped in an array.
    const std::vector<row> rows = {{missing, "file " + missing + " not found"},
                                   {text, "" + text + ": not a preset file"},
                                   {broken, "" + broken + ": error reading file"},
                                   {other, "" + other + ": does not contain preset data"},
                                   {number, "" + number + ": does not contain preset data"},
                                   {single, "" + single + ": does not contain preset data"}};
    for (const row &r : rows) {
        // Emptied for each row, so the last error found belongs to this file and not to the one
        // before.
        heard.clear();
        say("read " + r.file);
        // The JSON reader may say what it found first; the box's own error ends it.
        const std::vector<std::string> errors = error_texts(heard);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), r.error);
    }
    as_target(a)->value = 0;
    take_heard();
    say("int 1");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 5"});
}

TEST_F(Preset, AFailedWriteKeepsTheOldFile) {
    make_target(1, 0, 5);
    make_preset();
    say("store 1");
    // The file written beside cannot be made: the old file stays whole.
    const std::string file = scratch("keep.qorpresets");
    std::ofstream(file) << "old";
    const std::string beside = file + ".part";
    // A directory standing where the temporary file should go makes opening it fail, whatever
    // rights the test runs with.
    fs::create_directories(beside);
    files.push_back(beside);
    heard.clear();
    say("write " + file);
    EXPECT_EQ(error_texts(heard), std::vector<std::string>{file + ": error writing file"});
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "old");
}

TEST_F(Preset, ALegacyPatchersSlotsAreConvertedAndMessagesOfMissingBoxesDisappear) {
    t_jbox *a = make_target(1);
    long index = -1;
    // Old slots name their boxes by position in the patcher's list, so the target's place is
    // looked up. It shifts by one when the newer preset box goes in ahead of it, hence the
    // increment after the search.
    for (long i = 0; i < 8 && index < 0; ++i)
        if (jpatcher_getnthobject(patcher, i) == &a->b_ob) index = i;
    ASSERT_GE(index, 0);
    ++index;  // the preset box, newer, will stand before it in the box list
    auto *holder = static_cast<object *>(typedmess(static_cast<object *>(gensym("#N")->binding), gensym("vpreset"), 0, nullptr));
    ASSERT_NE(holder, nullptr);
    // Three messages, each closed by a semicolon. The middle one is for position 50, where there
    // is no box, and must vanish without upsetting the two around it, both for the target.
    std::vector<atom> line = words("1 0 " + std::to_string(index) + " 0 0 0 int 5 ; 50 0 0 0 int 6 ; " +
                                   std::to_string(index) + " 0 0 0 set 7 ;");
    typedmess(holder, gensym("append"), static_cast<short>(line.size()), line.data());
    make_preset();
    // The new box has taken the waiting slots, and the binding is gone, so a preset box made after
    // it can't pick them up as well.
    EXPECT_EQ(gensym("#X")->binding, nullptr);
    say("int 1");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"1:int 5", "1:set 7"}));
    const std::string s = saved();
    // The converted messages are saved as ordinary runs under the box id. In this text the first 5
    // is the value sent with "int" and the second is the length of the run that follows.
    EXPECT_NE(s.find("\"t1\", \"pt.ptarget\", \"int\", 5, 5, \"t1\""), std::string::npos) << s;
}

// Every input of the fuzz corpus reads without harm and writes back stably.
TEST(PresetCorpus, SavedSlotsOfAnyFormReadAndWriteBack) {
    console heard;
    core_table_scope scope{&heard};
    replay_corpus("preset", qor::fuzz::preset_replay);
}

// --- Interpolation ----------------------------------------------------------------

std::string slots_json(const std::vector<std::pair<int, std::string>> &slots) {
    // The first of each pair is the slot number and the second the JSON text of its runs, put in
    // as it stands.
    std::string s = R"({"patching_rect": [0, 0, 100, 40], "preset_data": [)";
    for (size_t i = 0; i < slots.size(); ++i)
        s += (i ? ", " : "") + std::string("{\"number\": ") + std::to_string(slots[i].first) +
             ", \"data\": " + slots[i].second + "}";
    return s + "]}";
}

TEST_F(Preset, InterpolationBetweenTwoSlots) {
    make_target(1);
    struct row {
        std::vector<std::pair<int, std::string>> slots;
        std::string message;
        std::vector<std::string> heard;
    };
    const std::string i10 = R"([5, "t1", "pt.ptarget", "int", 10])", i20 = R"([5, "t1", "pt.ptarget", "int", 20])";
    // "float 2.25" is a quarter of the way from 10 to 20: 12.5, rounded to 13 for an "int" and
    // kept for a "float". In recallmulti the fraction is the weight, and the weights are scaled to
    // a sum of 1: 1.2 and 2.2 give half each, so 0 and 10 make 5. An empty slot still counts: 10
    // at half beside an empty slot 9 gives 5. Negative halves round away from zero: -2.5 becomes
    // -3. With no fraction there is no weight and nothing is sent.
    const std::vector<row> rows = {
        {{{2, i10}, {3, i20}}, "float 2.25", {"1:int 13"}},
        {{{2, R"([5, "t1", "pt.ptarget", "float", 10.0])"}, {3, R"([5, "t1", "pt.ptarget", "float", 20.0])"}},
         "float 2.25",
         {"1:float 12.5"}},
        {{{2, i10}}, "float 2.25", {"1:int 10"}},
        {{{2, i10}, {3, i20}}, "float 0.5", {}},
        {{{2, i10}, {3, i20}}, "float 3.0", {"1:int 20"}},
        {{{1, R"([7, "t1", "pt.ptarget", "v", "a", 0, 1.0])"}, {2, R"([6, "t1", "pt.ptarget", "v", "b", 10])"}},
         "float 1.5",
         {"1:v a 5 1"}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", -5])"}, {2, R"([5, "t1", "pt.ptarget", "int", 0])"}},
         "recallmulti 1.5 2.5",
         {"1:int -3"}},
        // Half of 1 - 2^-53 is just below a half: it rounds to 0 (adding 0.5 would give 1).
        {{{1, R"([5, "t1", "pt.ptarget", "int", 0])"}, {2, R"([5, "t1", "pt.ptarget", "float", 0.99999999999999989])"}},
         "recallmulti 1.5 2.5",
         {"1:int 0"}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", 0])"}, {2, R"([5, "t1", "pt.ptarget", "float", 10.0])"}},
         "recallmulti 1.5 2.5",
         {"1:int 5"}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", 0])"}, {2, R"([5, "t1", "pt.ptarget", "int", 10])"}},
         "recallmulti 1.2 2.2",
         {"1:int 5"}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", 0])"}, {2, R"([5, "t1", "pt.ptarget", "int", 10])"}},
         "recallmulti 1 2",
         {}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", 10])"}}, "recallmulti 1.5 9.5", {"1:int 5"}},
        // Integer results beyond the 64-bit range stop at its ends instead of wrapping around.
        {{{1, R"([5, "t1", "pt.ptarget", "int", 9223372036854775807])"},
          {2, R"([5, "t1", "pt.ptarget", "int", 9223372036854775807])"}},
         "float 1.5",
         {"1:int 9223372036854775807"}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", 0])"}, {2, R"([5, "t1", "pt.ptarget", "int", -1e30])"}},
         "float 1.5",
         {"1:int -9223372036854775808"}},
        {{{1, R"([5, "t1", "pt.ptarget", "int", 9223372036854775807])"},
          {2, R"([5, "t1", "pt.ptarget", "int", 9223372036854775807])"}},
         "recallmulti 1.5 2.5",
         {"1:int 9223372036854775807"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.message);
        make_preset(slots_json(r.slots));
        take_heard();
        take_out();
        say(r.message);
        EXPECT_EQ(take_heard(), r.heard);
        // A whole number is a plain recall and reports its slot on outlet 1. A position between
        // two slots isn't a slot, so it reports none.
        if (r.message == "float 3.0") {
            EXPECT_EQ(take_out(), std::vector<std::string>{"1:int|3"});
        } else if (r.message == "float 2.25") {
            EXPECT_TRUE(take_out().empty());
        }
        drop_preset();
    }
}

// "recallmulti 1 2" has no fractions, so every weight is 0. With the attribute at its usual
// setting nothing is sent, as the table above shows; switched off, each argument goes out
// multiplied by 0.
TEST_F(Preset, AMixOfWholeSlotsSendsZerosOnlyWithIgnoreemptyinterpOff) {
    make_target(1);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "ignoreemptyinterp": 0, "preset_data": [
        {"number": 1, "data": [6, "t1", "pt.ptarget", "v", 3, 1.5]}, {"number": 2, "data": [6, "t1", "pt.ptarget", "v", 4, 2.5]}]})");
    say("recallmulti 1 2");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:v 0 0"});
}

// A class with its own mixing gets its group entries and is sent nothing
// else; a slot without an entry for it is a null in the multi-slot hook.
TEST_F(Preset, ObjectsWithTheirOwnMixingGetTheGroupEntries) {
    t_jbox *m = make_box_from_json(patcher, "pt.pmixer",
                                   R"({"patching_rect": [200, 30, 40, 20], "id": "m1", "tid": 1, "mode": 1})");
    ASSERT_NE(m, nullptr);
    make_preset();
    target *x = as_target(m);
    // Each store captures a group of two, "set" with the integer and "float" with the other value,
    // so the hook's text starts with the size 2 and then shows 10 for slot 2 or 20 for slot 3.
    x->value = 10, x->fvalue = 0.5;
    say("store 2");
    x->value = 20, x->fvalue = 1.5;
    say("store 3");
    x->mode = 2;  // answers nothing: slot 4 holds no entry for it
    say("store 4");
    take_heard();
    say("float 2.25");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:presetinterp 2:10 2:20 0.25"});
    say("recallmulti 2.5 3.5");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:presetinterpmulti 2:10@2.5 2:20@3.5 e 1"});
    say("recallmulti 3.25 4.25");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:presetinterpmulti 2:20@3.25 -@4.25 e 2"});
    // A plain recall of a slot is no mix: the messages themselves.
    say("int 2");
    EXPECT_EQ(take_heard(), (std::vector<std::string>{"1:set 10", "1:float 0.5"}));
}

// Pasting a preset box with the boxes it stores gives those boxes new ids:
// the pasted box's entries follow them, and the original's stay.
TEST_F(Preset, PastedEntriesFollowTheRenamedIdsOfPastedBoxes) {
    t_jbox *original = make_box_from_json(patcher, "pt.ptarget",
                                          R"({"patching_rect": [200, 30, 40, 20], "id": "t1", "tid": 1})");
    ASSERT_NE(original, nullptr);
    as_target(original)->value = 5;
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "id": "p1"})");
    say("store 1");
    // The pasted target carries an id that is already taken, so it must get a new one, and the
    // pasted slot still says "t1". Its tid of 2 and the stored 7, against 1 and 5 in the original,
    // show which box each recall reaches.
    t_dictionary *fragment = dictionary_fromjson(R"({"patcher": {"boxes": [
        {"box": {"qorclass": "pt.ptarget", "id": "t1", "tid": 2, "patching_rect": [200, 90, 40, 20]}},
        {"box": {"qorclass": "preset", "id": "p1", "patching_rect": [0, 60, 100, 40],
                 "preset_data": [{"number": 1, "data": [5, "t1", "pt.ptarget", "int", 7]}]}}]}})");
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(jpatcher_pastefromdictionary(patcher, fragment), 0);
    object_free(fragment);
    t_jbox *pasted = nullptr;
    for (long i = 0; i < jpatcher_get_count(patcher); ++i) {
        auto *b = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i));
        // The pasted box may stand anywhere in the list, so it is found as the preset box that
        // isn't the fixture's own.
        if (b != preset && object_classname(jbox_get_object(&b->b_ob)) == gensym("preset")) pasted = b;
    }
    ASSERT_NE(pasted, nullptr);
    take_heard();
    atom one;
    atom_setlong(&one, 1);
    object_method_typed(&pasted->b_ob, gensym("int"), 1, &one, nullptr);
    EXPECT_EQ(take_heard(), std::vector<std::string>{"2:int 7"});
    say("int 1");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 5"});
}

// --- The pattrstorage link -----------------------------------------------------------

TEST_F(Preset, ALinkForwardsToThePattrstorageBoxAndFallsBackWhileItIsGone) {
    t_jbox *a = make_target(1, 0, 8);
    t_jbox *storage = make_box_from_json(patcher, "pattrstorage", R"({"varname": "ps", "patching_rect": [0, 90, 40, 20]})");
    ASSERT_NE(storage, nullptr);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "pattrstorage": "ps"})");
    // While linked, the box keeps nothing itself. A recall is forwarded for slots the storage
    // reports as used, here 4 and 6, which is why this test recalls 4 and later 6. Saving writes
    // the link's name and no slots.
    say("store 2");
    say("int 4");  // a used slot of the storage
    EXPECT_EQ(storage_log(), (std::vector<std::string>{"store 2", "int 4"}));
    t_dictionary *d = dictionary_new();
    object_method(preset_box(), gensym("jsave"), d);
    symbol *linked = nullptr;
    dictionary_getsym(d, gensym("pattrstorage"), &linked);
    EXPECT_EQ(linked, gensym("ps"));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("preset_data")));
    object_free(d);
    // Deleted: the box works on its own slots.
    jpatcher_deleteobj(patcher, storage);
    storage_log().clear();
    say("store 3");
    as_target(a)->value = 0;
    take_heard();
    say("int 3");
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 8"});
    EXPECT_TRUE(storage_log().empty());
    // A box of that name again: forwarded again.
    storage = make_box_from_json(patcher, "pattrstorage", R"({"varname": "ps", "patching_rect": [0, 90, 40, 20]})");
    ASSERT_NE(storage, nullptr);
    say("int 6");
    EXPECT_EQ(storage_log(), std::vector<std::string>{"int 6"});
}

TEST_F(Preset, ThePattrstorageBoxsNotificationsMoveTheCurrentSlotAndRebuildTheUsedOnes) {
    t_jbox *storage = make_box_from_json(patcher, "pattrstorage", R"({"varname": "ps", "patching_rect": [0, 90, 40, 20]})");
    ASSERT_NE(storage, nullptr);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "pattrstorage": "ps"})");
    atom four;
    atom_setlong(&four, 4);
    storage_value() = {four};
    // The notification carries no number. The preset box asks the storage for its value, finds 4
    // and makes that its current slot, which "bang" then forwards.
    object_notify(&storage->b_ob, gensym("modified"), nullptr);
    storage_log().clear();
    say("bang");
    EXPECT_EQ(storage_log(), std::vector<std::string>{"int 4"});
    // Its used slots change: slot 4 is no longer used, 5 is.
    storage_used() = {5};
    object_notify(&storage->b_ob, gensym("slot_modified"), nullptr);
    // Put back before the recalls below, so they can only pass if the preset box took over the
    // list during the notification. It also leaves the default for the other tests.
    storage_used() = {4, 6};
    storage_log().clear();
    say("int 4");
    say("int 5");
    EXPECT_EQ(storage_log(), std::vector<std::string>{"int 5"});
}

TEST_F(Preset, WhileLinkedReadAndWriteGoToThePattrstorageBoxAndMenusShowItsSlotNames) {
    t_jbox *storage = make_box_from_json(patcher, "pattrstorage", R"({"varname": "ps", "patching_rect": [0, 90, 40, 20]})");
    ASSERT_NE(storage, nullptr);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "pattrstorage": "ps"})");
    const std::string file = scratch("linked.qorpresets");
    say("write " + file + " 3");
    say("write");
    say("read " + file);
    say("read");
    EXPECT_EQ(storage_log(), (std::vector<std::string>{"write " + file + " 3", "write", "read " + file, "read"}));
    EXPECT_FALSE(fs::exists(file)) << "the linked box writes nothing itself";
    // Its used slots, named as it names them, fill a connected menu.
    storage_names() = {{6, "six"}};
    t_jbox *menu = make_box_from_json(patcher, "umenu", R"({"patching_rect": [0, 120, 60, 20]})");
    ASSERT_NE(menu, nullptr);
    menu_log().clear();
    connect(patcher, menu, 0, preset, 0);
    // The menu starts with an empty item, so an item's index equals its slot number. The list then
    // runs up to the highest used slot, 6, with the unused ones in between disabled instead of
    // left out.
    const std::vector<std::string> want{"clear",          "append \"\"",          "append \"1\"",
                                        "enableitem \"1\" \"0\"", "append \"2\"",          "enableitem \"2\" \"0\"",
                                        "append \"3\"",         "enableitem \"3\" \"0\"", "append \"4\"",
                                        "enableitem \"4\" \"1\"", "append \"5\"",          "enableitem \"5\" \"0\"",
                                        "append \"6:\" \"six\"", "enableitem \"6\" \"1\""};
    EXPECT_EQ(menu_log(), want);
}

// --- Menus ------------------------------------------------------------------------------

TEST_F(Preset, AConnectedMenuListsTheSlotsWithTheEmptyOnesDisabled) {
    make_target(1, 0, 1);
    make_preset();
    say("store 1");
    say("store 3");
    t_jbox *menu = make_box_from_json(patcher, "umenu", R"({"patching_rect": [0, 120, 60, 20]})");
    ASSERT_NE(menu, nullptr);
    menu_log().clear();
    connect(patcher, menu, 0, preset, 0);
    // Slots 1 and 3 are stored, so slot 2 is listed but disabled to keep item 3 in step with slot
    // 3, and the list ends there.
    EXPECT_EQ(menu_log(), (std::vector<std::string>{"clear", "append \"\"", "append \"1\"", "enableitem \"1\" \"1\"",
                                                    "append \"2\"", "enableitem \"2\" \"0\"", "append \"3\"",
                                                    "enableitem \"3\" \"1\""}));
}

TEST_F(Preset, AMenuShowsTheNamesOfLocalSlots) {
    make_target(1);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "preset_data": [
        {"number": 1, "data": [5, "t1", "pt.ptarget", "int", 1]},
        {"number": 2, "name": "soft", "data": [5, "t1", "pt.ptarget", "int", 2]}]})");
    t_jbox *menu = make_box_from_json(patcher, "umenu", R"({"patching_rect": [0, 120, 60, 20]})");
    ASSERT_NE(menu, nullptr);
    menu_log().clear();
    connect(patcher, menu, 0, preset, 0);
    EXPECT_EQ(menu_log(), (std::vector<std::string>{"clear", "append \"\"", "append \"1\"", "enableitem \"1\" \"1\"",
                                                    "append \"2:\" \"soft\"", "enableitem \"2\" \"1\""}));
    // Recalling a slot sets the menu to it.
    menu_log().clear();
    say("int 2");
    EXPECT_EQ(menu_log(), std::vector<std::string>{"set \"2\""});
}

TEST_F(Preset, ADynamicNodesBoxGetsANodePerStoredSlotAndItsWeightsMixTheSlots) {
    make_target(1);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "preset_data": [
        {"number": 1, "data": [5, "t1", "pt.ptarget", "int", 0]}, {"number": 3, "data": [5, "t1", "pt.ptarget", "int", 10]}]})");
    t_jbox *n = make_box_from_json(patcher, "nodes",
                                   R"({"patching_rect": [0, 150, 80, 80], "dynamic": 1, "maxdynamicnodes": 4, "nodenumber": 3})");
    ASSERT_NE(n, nullptr);
    nodes_log().clear();
    connect(patcher, n, 0, preset, 0);
    // Node n stands for slot n. The two stored slots are spread evenly round the circle, at 0 and
    // 180 degrees, and the empty slot 2 gets no place, just an inactive node.
    EXPECT_EQ(nodes_log(), (std::vector<std::string>{"setnodead 1 0 0.75", "setsize 1 0.23000000000000001", "setnodename 1 1",
                                                     "active 1 1", "active 2 0", "setnodead 3 180 0.75",
                                                     "setsize 3 0.23000000000000001", "setnodename 3 3", "active 3 1"}));
    auto *nd = reinterpret_cast<nodes_double *>(n);
    EXPECT_EQ(nd->silent, 0);
    EXPECT_EQ(nd->candycane, 8);
    // Its weights, sent while it is the source: half of slot 1, half of slot 3.
    std::vector<atom> w = words("0.5 0 0.5");
    // The binding tells the preset box that this list comes from a nodes box, so its numbers are
    // weights by position: 0.5 for slot 1, 0 for slot 2 and 0.5 for slot 3. Half of 0 and half of
    // 10 make the 5. It is cleared right after, so a later list isn't taken for weights.
    gensym("__nodesrc__")->binding = &n->b_ob;
    object_method_typed(preset_box(), gensym("list"), static_cast<long>(w.size()), w.data(), nullptr);
    gensym("__nodesrc__")->binding = nullptr;
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 5"});
}

// --- The grid on screen -----------------------------------------------------------------

class PresetDisplay : public Preset {
protected:
    // The view opens on the still empty patcher, and the boxes are added to it afterwards.
    // TearDown of the base class frees it.
    void SetUp() override {
        Preset::SetUp();
        view = make_view(patcher);
    }
    // The rectangle is in the patcher's coordinates, with the box's own position in it. It starts
    // as zeros, which is also what a slot outside the grid has.
    t_rect slot_rect(long n) {
        t_rect r{};
        object_method(preset_box(), gensym("sublocation"), view, reinterpret_cast<void *>(n), &r);
        return r;
    }
    void mouse(const char *what, double x, double y, long modifiers) {
        t_pt pt{x, y};
        using fn = void (*)(object *, object *, t_pt, long);
        method m = zgetfn(preset_box(), gensym(what));
        ASSERT_NE(m, nullptr);
        fn f = nullptr;
        // The handler takes a point structure by value, so it is called through a pointer of its
        // exact type and not through the general message call. Copying the bytes changes the
        // pointer's type without a function cast.
        std::memcpy(&f, &m, sizeof f);
        f(preset_box(), view, pt, modifiers);
    }
    // The colour at a point of the painted box.
    t_jrgba pixel(double x, double y) {
        // Paints the box into an image of 100 by 40 pixels, so the coordinates count from the
        // box's corner and a larger box is cut off. The view borrows the drawing context and must
        // give it up before that is destroyed.
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 40);
        t_jgraphics *g = jgraphics_create(surface);
        patcherview_set_jgraphics(view, g);
        object_method(preset_box(), gensym("paint"), view);
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, static_cast<long>(x), static_cast<long>(y), &c);
        jgraphics_surface_destroy(surface);
        return c;
    }
    // The image keeps 8 bits a channel, so a colour read back can be off by a small step; 0.02 is
    // about five of them. Alpha isn't compared.
    static bool near(const t_jrgba &a, const t_jrgba &b) {
        return std::fabs(a.red - b.red) < 0.02 && std::fabs(a.green - b.green) < 0.02 &&
               std::fabs(a.blue - b.blue) < 0.02;
    }
    t_jrgba colour(const char *attr) {
        t_jrgba c{};
        object_attr_getjrgba(preset_box(), gensym(attr), &c);
        return c;
    }
};

TEST_F(PresetDisplay, TheGridHasItsColumnsAndRowsAndSlotsBeyondItHaveNoRectangle) {
    make_preset(R"({"patching_rect": [10, 20, 100, 40], "bubblesize": 8})");
    // Squares of 8 stand 12 apart, 4 in from the corner, so 100 by 40 holds 8 columns and 3 rows,
    // 24 slots. Slot 9 opens the second row, at 4 across and 4 + 12 = 16 down. Slot 24 closes the
    // last row, and slot 25 has no place.
    const t_rect nine = slot_rect(9);
    EXPECT_DOUBLE_EQ(nine.x, 10 + 4);
    EXPECT_DOUBLE_EQ(nine.y, 20 + 16);
    EXPECT_DOUBLE_EQ(nine.width, 8);
    const t_rect last = slot_rect(24);
    EXPECT_DOUBLE_EQ(last.x, 10 + 4 + 7 * 12);
    const t_rect beyond = slot_rect(25);
    EXPECT_DOUBLE_EQ(beyond.width, 0);
    EXPECT_DOUBLE_EQ(beyond.x, 0);
}

// A box as large as the canvas holds billions of squares: its paint drew
// every one and never ended. Only those the clip lets through are drawn,
// at the box's corner and far inside it alike.
TEST_F(PresetDisplay, AGridAsLargeAsTheCanvasPaintsOnlyTheSquaresThatShow) {
    make_target(1);
    make_preset(R"({"patching_rect": [0, 0, 1000000, 1000000], "bubblesize": 8, "preset_data": [
        {"number": 1, "data": [5, "t1", "pt.ptarget", "int", 10]}]})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(near(pixel(5, 5), colour("emptycolor"))) << "slot 1 is stored";
    // Pixel 20 is the centre of slot 2, whose square runs from 16 to 24. Slot 1 ends at 12, so
    // pixel 14 lies in the gap and shows the background.
    EXPECT_TRUE(near(pixel(4 + 12 + 4, 8), colour("emptycolor")));
    EXPECT_TRUE(near(pixel(4 + 8 + 2, 8), colour("bgcolor"))) << "the gap between them";
    // Column 40000 of row 30000, through a context moved there.
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 100, 40);
    t_jgraphics *g = jgraphics_create(surface);
    // Moving the drawing by whole steps of 12 brings that distant square to the image's corner, so
    // the offsets used for slot 1 fit here again.
    jgraphics_translate(g, -(40000.0 * 12), -(30000.0 * 12));
    patcherview_set_jgraphics(view, g);
    object_method(preset_box(), gensym("paint"), view);
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(g);
    t_jrgba inside{}, gap{};
    jgraphics_image_surface_get_pixel(surface, 4 + 4, 4 + 4, &inside);
    jgraphics_image_surface_get_pixel(surface, 4 + 8 + 2, 4 + 4, &gap);
    jgraphics_surface_destroy(surface);
    EXPECT_TRUE(near(inside, colour("emptycolor")));
    EXPECT_TRUE(near(gap, colour("bgcolor")));
    // A wide limit, meant for slow machines. The grid has about 83,333 squares each way, nearly
    // seven billion in all, so a paint that visits each of them can't finish in this time.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

TEST_F(PresetDisplay, ClickStoreAndClearWithTheMouse) {
    t_jbox *a = make_target(1, 0, 16);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "bubblesize": 8})");
    // Shift-click on slot 5: pressed until mouse-up, then stored.
    mouse("mousedown", 4 + 4 * 12 + 2, 6, 2);
    EXPECT_TRUE(near(pixel(4 + 4 * 12 + 4, 8), [&] {
        t_jrgba c = colour("active1");
        jgraphics_jrgba_set_brightness(&c, 0.4);
        return c;
    }()));
    EXPECT_TRUE(take_out().empty());
    // Released without the Shift bit: what the click does was settled when the button went down.
    // Afterwards the slot is drawn as stored and not as the current one.
    mouse("mouseup", 4 + 4 * 12 + 2, 6, 0);
    EXPECT_EQ(take_out(), std::vector<std::string>{"3:int|5"});
    EXPECT_TRUE(near(pixel(4 + 4 * 12 + 4, 8), colour("stored1")));
    // Slot 16 is the last of the second row: a click right of it recalls it.
    as_target(a)->value = 99;
    say("store 16");
    take_heard();
    // The last square of the row ends at 4 + 7 * 12 + 8 = 96, so 99 is past it, and 20 lies in the
    // second row, which runs from 16 to 24.
    mouse("mousedown", 99, 20, 0);
    mouse("mouseup", 99, 20, 0);
    EXPECT_EQ(take_heard(), std::vector<std::string>{"1:int 99"});
    EXPECT_EQ(take_out(), std::vector<std::string>{"1:int|16"});
    EXPECT_TRUE(near(pixel(4 + 7 * 12 + 4, 20), colour("active1")));
    // Shift-Alt on the current slot empties it; none is current.
    mouse("mousedown", 4 + 7 * 12 + 2, 18, 2 | 8);
    mouse("mouseup", 4 + 7 * 12 + 2, 18, 0);
    EXPECT_TRUE(near(pixel(4 + 7 * 12 + 4, 20), colour("emptycolor")));
    // Drops what earlier clicks sent, so the "bang" is judged alone. It sends nothing, since
    // emptying the current slot left none current.
    take_heard();
    say("bang");
    EXPECT_TRUE(take_heard().empty());
}

TEST_F(PresetDisplay, AMixShowsItsWeightsAndHoveringANamedSlotShowsItsName) {
    make_target(1);
    make_preset(R"({"patching_rect": [0, 0, 100, 40], "bubblesize": 8, "preset_data": [
        {"number": 1, "data": [5, "t1", "pt.ptarget", "int", 10]},
        {"number": 12, "name": "a long name", "data": [5, "t1", "pt.ptarget", "int", 10]}]})");
    say("recallmulti 1.5 9.5");
    // Slot 1 is shown at weight 1: its square is all active colour.
    EXPECT_TRUE(near(pixel(5, 5), colour("active1")));
    // The square of slot 1 runs from 4 to 12. One point near its top and one near its bottom tell
    // a full square from one filled part of the way.
    EXPECT_TRUE(near(pixel(5, 11), colour("active1")));
    // Hovering slot 12 in a locked view: the label stands beside the square.
    patcherview_set_locked(view, 1);
    // Slot 12 is the fourth square of the second row, so its corner is at 40 and 16. The test
    // point, 18 to the right, falls on slot 13's square, which the label has to cover while it
    // shows and uncover when the mouse leaves.
    const double sx = 4 + 3 * 12, sy = 16;
    const t_jrgba before = pixel(sx + 8 + 10, sy + 4);
    mouse("mousemove", sx + 2, sy + 2, 0);
    const t_jrgba after = pixel(sx + 8 + 10, sy + 4);
    EXPECT_FALSE(near(before, after));
    mouse("mouseleave", 0, 0, 0);
    EXPECT_TRUE(near(pixel(sx + 8 + 10, sy + 4), before));
}

}  // namespace
