// Every class of boxes a patch can make, sent every message it declares with
// arguments at the edges (none, zero, negative and huge numbers, NaN, empty
// and odd symbols, long lists), and given such values for every attribute,
// as a patch, a file, a script or the inspector can. Nothing may crash or
// write outside its object (the sanitizer build checks that), and every
// object must still be itself afterwards: its header untouched, as the
// kernel's dispatch reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "interface_classes.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::test::F;
using qor::test::L;
using qor::test::S;

std::vector<std::vector<atom>> odd_arguments() {
    std::vector<atom> long_list;
    for (int i = 0; i < 100; ++i) long_list.push_back(L(i * 1000003 - 50000000));
    return {{},
            {L(0)},
            {L(-1)},
            {L(1000000000)},
            {L(-1000000000)},
            {F(1e300)},
            {F(-1e300)},
            {F(NAN)},
            {S("")},
            {S("foo"), S("bar")},
            {S("/nonexistent/a/b")},
            {L(-1), L(-1), L(-1), L(-1)},
            {L(1000000000), L(1000000000), L(1000000000), L(1000000000)},
            {S("foo"), L(-1000000000)},
            {L(0), S("foo"), F(2.5)},
            long_list};
}

// Messages that end their object by design, or the program.
bool ends_something(const std::string &selector) {
    for (const char *s : {"dispose", "free", "wclose", "quit", "quitnow", "crash"})
        if (selector == s) return true;
    return false;
}

// Every box class by name; under the sanitizers the share a sweep takes.
std::vector<symbol *> box_classes() {
    const std::vector<symbol *> every = qor::test::box_class_names();
    std::vector<symbol *> out;
    for (size_t i = 0; i < every.size(); ++i)
        if (qor::test::sweep_takes(i)) out.push_back(every[i]);
    return out;
}

// The typed messages of a class (the direct calls are no messages).
std::vector<symbol *> typed_selectors(qorclass *c) {
    std::vector<symbol *> out;
    for (long i = 0; i < c->entrycount; ++i) {
        const t_messlist &m = c->methodlist[i];
        if (!m.selector || !m.selector->name || !m.selector->name[0]) continue;
        if (static_cast<unsigned char>(m.argtypes[0]) == ARG_DIRECT || ends_something(m.selector->name)) continue;
        out.push_back(m.selector);
    }
    return out;
}

// A box of the class in the given patcher: interface classes by their
// class, the others by their name as box text; deleted with the value.
struct made {
    object *patcher;
    object *box = nullptr;
    object *object_ = nullptr;
    made(object *in, symbol *cls) : patcher(in) {
        qorclass *c = class_findbyname(gensym("box"), cls, nullptr);
        box = c && class_is_ui(c) ? newobject_sprintf(patcher, "@qorclass %s @patching_rect 10 10 100 40", cls->name)
                                  : reinterpret_cast<object *>(newobject_fromboxtext(patcher, cls->name));
        object_ = box ? jbox_get_object(box) : nullptr;
    }
    ~made() {
        if (box) jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(box));
        qor::test::serve_posts();  // a deleted box is freed from the queue
    }
};

// A patcher of its own for each class's boxes.
struct patcher_for {
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ~patcher_for() {
        if (p) object_free(p);
    }
};

// Messages such as "write foo" write where they are told, in the default
// folder for a bare name: the sweep makes a scratch folder of its own the
// current and the default one (removed with the others when the run passes).
struct in_scratch {
    std::filesystem::path was = std::filesystem::current_path();
    t_path default_was = path_getdefault();
    in_scratch() {
        const std::string folder = qor::test::scratch_folder("sweep");
        std::filesystem::current_path(folder);
        t_path id = 0;
        char name[QOR_PATH_CHARS] = {};
        if (path_frompathname(folder.c_str(), &id, name) == 0 && id) path_setdefault(id, 0);
    }
    ~in_scratch() {
        path_setdefault(default_was, 0);
        std::filesystem::current_path(was);
    }
};

struct header {
    void *messlist;
    t_ptr_int magic;
    explicit header(const object *o) : messlist(o->messlist), magic(o->magic) {}
    bool operator==(const header &) const = default;
};

TEST(EveryClass, TakesEveryMessageItDeclaresWithArgumentsAtTheEdges) {
    const in_scratch here;
    const auto sets = odd_arguments();
    size_t sent = 0;
    for (symbol *cls : box_classes()) {
        patcher_for in;
        ASSERT_NE(in.p, nullptr);
        made probe(in.p, cls);
        if (!probe.object_) continue;
        const std::vector<symbol *> selectors = typed_selectors(object_class(probe.object_));
        for (symbol *selector : selectors) {
            for (const auto &args : sets) {
                made m(in.p, cls);
                ASSERT_NE(m.object_, nullptr) << cls->name;
                const header before(m.object_), box_before(m.box);
                atom rv;
                atom_setlong(&rv, 0);
                object_method_typed(m.object_, selector, static_cast<long>(args.size()),
                                    args.empty() ? nullptr : const_cast<atom *>(args.data()), &rv);
                ASSERT_TRUE(header(m.object_) == before) << cls->name << " " << selector->name;
                ASSERT_TRUE(header(m.box) == box_before) << cls->name << " " << selector->name;
                ++sent;
            }
        }
    }
    EXPECT_GT(sent, 0u);
}

// Every class made from box text with arguments at the edges (counts of
// outlets or elements included), then sent the common messages.
TEST(EveryClass, IsMadeWithArgumentsAtTheEdges) {
    const in_scratch here;
    const char *const words[] = {"0", "-1", "1000000000", "-1000000000", "3.5", "foo", "foo 1000000000",
                                 "1 1000000000", "foo -5", "@", "@foo 1", "$1", "#1",
                                 "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"};
    for (symbol *cls : box_classes()) {
        qorclass *c = class_findbyname(gensym("box"), cls, nullptr);
        if (!c || class_is_ui(c)) continue;
        patcher_for in;
        ASSERT_NE(in.p, nullptr);
        for (const char *w : words) {
            const std::string text = std::string(cls->name) + " " + w;
            t_jbox *b = newobject_fromboxtext(in.p, text.c_str());
            if (!b) continue;
            if (object *o = jbox_get_object(&b->b_ob)) {
                for (const char *selector : {"bang", "int", "float", "list", "clear"}) {
                    atom one = L(-1);
                    object_method_typed(o, gensym(selector), std::strcmp(selector, "bang") == 0 ? 0 : 1, &one, nullptr);
                }
            }
            jpatcher_deleteobj(in.p, b);
            qor::test::serve_posts();
        }
    }
}

// Every attribute of the box and of its object, set on a live box and read
// from a box description (as a file or an undo step gives it), then the box
// described again.
TEST(EveryClass, TakesValuesAtTheEdgesForEveryAttribute) {
    const in_scratch here;
    // Fewer than the messages take: a class has many more attributes.
    std::vector<atom> long_list;
    for (int i = 0; i < 100; ++i) long_list.push_back(L(i * 1000003 - 50000000));
    const std::vector<std::vector<atom>> sets = {
        {}, {L(0)}, {L(-1)}, {L(1000000000)}, {F(NAN)}, {S("")}, {L(-1), L(-1), L(-1), L(-1)}, long_list};
    for (symbol *cls : box_classes()) {
        qorclass *c = class_findbyname(gensym("box"), cls, nullptr);
        const bool ui = c && class_is_ui(c);
        patcher_for in;
        ASSERT_NE(in.p, nullptr);
        made probe(in.p, cls);
        if (!probe.box) continue;
        std::vector<symbol *> attrs;
        for (object *o : {probe.box, probe.object_}) {
            if (!o || (o == probe.object_ && o == probe.box)) continue;
            long n = 0;
            symbol **names = nullptr;
            object_attr_getnames(o, &n, &names);
            attrs.insert(attrs.end(), names, names + n);
            if (names) sysmem_freeptr(names);
        }
        for (symbol *attr : attrs) {
            for (const auto &value : sets) {
                const long ac = static_cast<long>(value.size());
                atom *av = value.empty() ? nullptr : const_cast<atom *>(value.data());
                {
                    made m(in.p, cls);
                    ASSERT_NE(m.box, nullptr) << cls->name;
                    // What a user can set (the inspector, a script, a patch's
                    // attribute messages); the others are the program's own.
                    const header box_before(m.box);
                    if (object_attr_usercanset(m.box, attr)) object_attr_setvalueof(m.box, attr, ac, av);
                    ASSERT_TRUE(header(m.box) == box_before) << cls->name << " " << attr->name;
                    if (m.object_ && m.object_ != m.box && object_attr_usercanset(m.object_, attr)) {
                        const header before(m.object_);
                        object_attr_setvalueof(m.object_, attr, ac, av);
                        ASSERT_TRUE(header(m.object_) == before) << cls->name << " " << attr->name;
                    }
                    t_dictionary *d = dictionary_new();
                    object_method(m.box, gensym("appendtodictionary"), d);
                    object_free(d);
                }
                if (attr == gensym("qorclass") || attr == gensym("patching_rect")) continue;
                t_dictionary *d = dictionary_new();
                dictionary_appendsym(d, gensym("qorclass"), ui ? cls : gensym("newobj"));
                if (!ui) dictionary_appendstring(d, gensym("text"), cls->name);
                atom rect[4] = {L(10), L(10), L(100), L(40)};
                dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
                dictionary_appendatoms(d, attr, ac, av);
                t_jbox *b = newobject_fromdictionary(in.p, d);
                object_free(d);
                if (!b) continue;
                t_dictionary *again = dictionary_new();
                object_method(&b->b_ob, gensym("appendtodictionary"), again);
                object_free(again);
                jpatcher_deleteobj(in.p, b);
                qor::test::serve_posts();
            }
        }
    }
}

// The patcher itself, holding two corded boxes, sent every message it
// declares: a patch reaches it through thispatcher and scripting.
TEST(EveryClass, ThePatcherTakesEveryMessageItDeclaresWithArgumentsAtTheEdges) {
    const in_scratch here;
    auto sets = odd_arguments();
    sets.push_back({S("obj-1"), L(0), S("obj-2"), L(0)});
    sets.push_back({S("a"), L(5), S("b"), L(-3)});
    qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
    ASSERT_NE(c, nullptr);
    for (symbol *selector : typed_selectors(c)) {
        for (const auto &args : sets) {
            auto *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
            ASSERT_NE(p, nullptr);
            object *a = newobject_sprintf(p, "@qorclass newobj @text \"+ 1\" @varname a @patching_rect 10 10 50 22");
            object *b = newobject_sprintf(p, "@qorclass newobj @text \"print x\" @varname b @patching_rect 10 60 50 22");
            ASSERT_TRUE(a && b);
            atom ends[4] = {};
            atom_setobj(ends, a);
            atom_setlong(ends + 1, 0);
            atom_setobj(ends + 2, b);
            atom_setlong(ends + 3, 0);
            atom rv;
            jpatcher_newpatchline(p, gensym("newpatchline"), 4, ends, &rv);
            const header before(p);
            object_method_typed(p, selector, static_cast<long>(args.size()),
                                args.empty() ? nullptr : const_cast<atom *>(args.data()), &rv);
            ASSERT_TRUE(header(p) == before) << selector->name;
            object_free(p);
        }
    }
}

}  // namespace
