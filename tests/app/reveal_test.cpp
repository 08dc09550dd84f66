// Revealing objects in their patchers: which view is found or opened (a
// closed patcher, an owner that opens its subpatchers, a patcher embedded in
// a bpatcher and also open in a window, tabs), highlighting, selecting and
// the inspector, and the host-sequencer edition that only uses views that
// exist. The views are the recording stand-ins of the patcher layer's tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/console/reveal.h"
#include "displaced_class.h"
#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::test;

constexpr const char *kQtxChild = "QOR_REVEAL_QTX_CHILD";

// --- Small objects: an owner answering "openassoc", holders, a bpatcher box ----------------------

struct owner_object {
    object ob;
    object *answer;  // what "openassoc" gives back
    object *asked;   // the patcher it was asked to open
    long calls;
};

object *owner_openassoc(owner_object *x, object *patcher) {
    x->asked = patcher;
    ++x->calls;
    return x->answer;
}

qorclass *owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("rv.owner", nullptr, nullptr, sizeof(owner_object), nullptr, 0);
        class_addmethod(k, as_method(owner_openassoc), "openassoc", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// An object with an extension table and nothing else.
struct plain_object {
    object ob;
    t_hashtab *obex;
};

qorclass *plain_class(const char *name) {
    if (qorclass *c = class_findbyname(gensym("nobox"), gensym(name), nullptr)) return c;
    qorclass *c = class_new(name, nullptr, nullptr, sizeof(plain_object), nullptr, 0);
    class_obexoffset_set(c, offsetof(plain_object, obex));
    class_register(gensym("nobox"), c);
    return c;
}

object *plain(const char *classname) { return static_cast<object *>(object_alloc(plain_class(classname))); }

// "rv.thing": an object for object boxes, with the extension table where a
// box's object keeps its "#P" and "#B".
qorclass *thing_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("rv.thing", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(class_findbyname(gensym("box"), gensym("rv.thing"), nullptr));
                                }),
                                nullptr, sizeof(plain_object), nullptr, ARG_ATOMS, 0);
        class_obexoffset_set(k, offsetof(plain_object, obex));
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// An "rv.thing" box in the patcher, made as the patcher makes its boxes:
// with the patcher bound to "#P".
t_jbox *thing_in(object *p) {
    void *previous = gensym("#P")->binding;
    gensym("#P")->binding = p;
    t_jbox *b = make_newobj(p, "rv.thing");
    gensym("#P")->binding = previous;
    return b;
}

void *bpatcher_new(symbol *, long argc, atom *argv);
void bpatcher_free(t_jbox *b) { jbox_free(b); }

qorclass *bpatcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bpatcher", as_method(bpatcher_new), as_method(bpatcher_free), sizeof(t_jbox),
                                nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        // The program's own bpatcher class makes way for this plain one.
        qor::test::displace_class("box", "bpatcher");
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *bpatcher_new(symbol *, long argc, atom *argv) { return self_box_new(bpatcher_class(), 0, argc, argv); }

// The view messages a view received, without the patcher's notifications.
std::vector<std::string> channels_of(object *view) {
    std::vector<std::string> v;
    // The off-display check that comes with every showing brings nothing forward.
    for (const view_note &note : notes_of(view))
        if (note.channel.find("notify") == std::string::npos && note.channel != "moveifoffdisplay")
            v.push_back(note.channel);
    return v;
}

class Reveal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_tree_fixtures();
        owner_class();
        thing_class();
        bpatcher_class();
    }
    void SetUp() override {
        patcher_standins().holder = nullptr;
        patcher = make_patcher();
        ASSERT_NE(patcher, nullptr);
        box = thing_in(patcher);
        ASSERT_NE(box, nullptr);
        inner = jbox_getobject(box);
        ASSERT_NE(inner, nullptr);
    }
    // The patchers go first: a patcher being freed still tells its owner.
    void TearDown() override {
        for (object *p : patchers) object_free(p);
        object_free(patcher);
        close_orphan_views();
        for (object *o : made) object_free(o);
    }
    size_t views_alive() const { return patcher_standins().views.size(); }
    object *view_with_holder(object *p, object *holder) {
        object *v = make_view(p);
        standin_view(v)->holder = holder;
        return v;
    }
    // A patcher of its own with one pass box; the box's object.
    object *object_in(object *p) { return jbox_getobject(thing_in(p)); }
    object *keep(object *o) {
        made.push_back(o);
        return o;
    }

    object *patcher = nullptr;
    t_jbox *box = nullptr;
    object *inner = nullptr;
    std::vector<object *> made;      // freed after the patchers
    std::vector<object *> patchers;  // freed before the test's patcher
};

// --- Finding the view ------------------------------------------------------------------------------

TEST_F(Reveal, WithoutVisOnlyAnExistingViewIsAnsweredAndNothingOpens) {
    const size_t before = views_alive();
    EXPECT_EQ(object_reveal(inner, 0), nullptr) << "a closed patcher";
    EXPECT_EQ(views_alive(), before) << "no view was made";

    object *view = make_view(patcher);
    EXPECT_EQ(object_reveal(inner, 0), view);
    EXPECT_EQ(object_reveal(&box->b_ob, 0), view) << "an object box reveals like its object";
    EXPECT_TRUE(channels_of(view).empty()) << "neither brought forward nor tabbed";
}

TEST_F(Reveal, NothingToRevealForObjectsOutsideAPatcher) {
    object *loose = keep(plain("rv.loose"));
    object *view = make_view(patcher);
    const size_t before = views_alive();
    for (object *x : {static_cast<object *>(nullptr), loose}) {
        EXPECT_EQ(object_reveal(x, 1), nullptr);
        object *list[] = {x};
        object_show(1, list, nullptr);
        object_select(nullptr, list);
        EXPECT_EQ(object_inspect(1, list), nullptr);
    }
    object_show(0, nullptr, nullptr);
    EXPECT_EQ(views_alive(), before);
    EXPECT_TRUE(channels_of(view).empty());
}

// A view that is a tab of its window has its tab made current; any other is
// brought forward with "vis".
TEST_F(Reveal, TheFirstViewIsShownAsATabOrBroughtForward) {
    object *view = make_view(patcher);
    make_view(patcher);
    EXPECT_EQ(object_reveal(inner, 1), view);
    EXPECT_EQ(channels_of(view), (std::vector<std::string>{"showtab", "vis"}));

    notes_of(view).clear();
    standin_view(view)->showtab_answer = 0;
    EXPECT_EQ(object_reveal(inner, 1), view);
    EXPECT_EQ(channels_of(view), (std::vector<std::string>{"showtab"}));
}

TEST_F(Reveal, ASubpatcherWhoseOwnerOpensItIsRevealedInTheOwnersView) {
    object *sub = make_patcher();
    patchers.push_back(sub);
    object *x = object_in(sub);
    object *subview = make_view(sub);
    object *elsewhere = make_view(patcher);
    auto *owner = reinterpret_cast<owner_object *>(keep(static_cast<object *>(object_alloc(owner_class()))));
    owner->answer = elsewhere;
    object_method(sub, gensym("setassoc"), owner);
    object *assoc = nullptr;
    object_method(sub, gensym("getassoc"), &assoc);
    ASSERT_EQ(assoc, &owner->ob);

    EXPECT_EQ(object_reveal(x, 1), elsewhere);
    EXPECT_EQ(owner->asked, sub);
    EXPECT_TRUE(channels_of(subview).empty()) << "the subpatcher's own view is not brought forward";
    EXPECT_TRUE(channels_of(elsewhere).empty()) << "the owner showed its view itself";

    // An owner that opens nothing leaves it to the patcher, whose first view comes back.
    owner->answer = nullptr;
    EXPECT_EQ(object_reveal(x, 1), subview);
    EXPECT_TRUE(channels_of(subview).empty());
    EXPECT_EQ(owner->calls, 2);
}

// A patcher embedded in a bpatcher: the view with a window of its own wins
// over the embedded view, wherever it sits in the list; without one a view
// is made.
TEST_F(Reveal, AnEmbeddedPatcherOpenInItsOwnWindowIsRevealedThere) {
    t_jbox *bp = make_box_from_json(patcher, "bpatcher", R"({"qorclass": "bpatcher", "patching_rect": [0, 0, 80, 60]})");
    ASSERT_NE(bp, nullptr);
    object *sub = tree_fixture::make_sub_in(bp);
    patchers.push_back(sub);
    ASSERT_EQ(jpatcher_containedwithin(sub, gensym("bpatcher"), 0), 1);
    object *x = object_in(sub);

    object *embedded = view_with_holder(sub, keep(plain("bpatcher_holder")));
    object *unheld = view_with_holder(sub, nullptr);
    object *window = view_with_holder(sub, keep(plain("rv.window")));
    ASSERT_EQ(jpatcher_get_firstview(sub), embedded);
    EXPECT_EQ(object_reveal(x, 1), window);
    EXPECT_EQ(channels_of(window), (std::vector<std::string>{"showtab", "vis"}));
    EXPECT_TRUE(channels_of(embedded).empty());
    EXPECT_TRUE(channels_of(unheld).empty());
    EXPECT_EQ(object_reveal(x, 0), embedded) << "without vis the first view, as it is";

    object_free(window);
    const size_t before = views_alive();
    object *opened = object_reveal(x, 1);
    EXPECT_EQ(views_alive(), before + 1) << "a view is made for the window";
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, embedded);
    EXPECT_EQ(channels_of(opened), (std::vector<std::string>{"showtab", "vis"}));
    object_free(opened);
}

// --- Highlighting, selecting, inspecting ---------------------------------------------------------

TEST_F(Reveal, ShowHighlightsTheObjectsInTheRevealedView) {
    object *view = make_view(patcher);
    object *second = object_in(patcher);
    object *text = keep(plain("rv.text"));
    atom textatom;
    atom_setobj(&textatom, text);
    object *list[] = {inner, second};
    object_show(2, list, &textatom);
    ASSERT_EQ(channels_of(view), (std::vector<std::string>{"showtab", "vis", "tinge"}));
    const view_note &tinge = notes_of(view).back();
    EXPECT_EQ(tinge.objects, (std::vector<object *>{inner, second}));
    EXPECT_EQ(tinge.data, text);
    EXPECT_EQ(tinge.flags, (std::vector<long>{1, 1, 0}));

    // The atoms of a tinge hold 256 objects; more are cut there.
    std::vector<object *> many(300, inner);
    notes_of(view).clear();
    object_show(300, many.data(), nullptr);
    EXPECT_EQ(notes_of(view).back().objects.size(), 256u);
}

TEST_F(Reveal, ShowIfVisibleHighlightsOnlyInViewsThatExist) {
    const size_t before = views_alive();
    object *list[] = {inner};
    object_show_ifvisible(1, list, nullptr);
    EXPECT_EQ(views_alive(), before);

    object *view = make_view(patcher);
    object_show_ifvisible(1, list, nullptr);
    EXPECT_EQ(channels_of(view), (std::vector<std::string>{"tinge"})) << "not brought forward";
}

TEST_F(Reveal, SelectUnlocksTheViewAndSelectsTheObjectsBoxAlone) {
    object *view = make_view(patcher);
    t_jbox *other = thing_in(patcher);
    standin_view(view)->selected->assign({&other->b_ob});
    ASSERT_EQ(object_attr_getlong(view, gensym("locked")), 1);
    object *list[] = {inner};
    object_select(nullptr, list);
    EXPECT_EQ(object_attr_getlong(view, gensym("locked")), 0);
    EXPECT_EQ(*standin_view(view)->selected, (std::vector<object *>{&box->b_ob}));
}

TEST_F(Reveal, InspectSendsTheBoxesOfTheObjectsThatHaveOne) {
    object *view = make_view(patcher);
    t_jbox *second = thing_in(patcher);
    object *loose = keep(plain("rv.loose"));
    struct Case {
        std::vector<object *> objects;
        std::vector<object *> boxes;
    };
    const Case cases[] = {
        {{inner, loose, jbox_getobject(second)}, {&box->b_ob, &second->b_ob}},
        {{inner}, {&box->b_ob}},
    };
    for (const Case &c : cases) {
        notes_of(view).clear();
        std::vector<object *> objects = c.objects;
        EXPECT_EQ(object_inspect(static_cast<long>(objects.size()), objects.data()), nullptr);
        ASSERT_EQ(notes_of(view).back().channel, "inspector");
        EXPECT_EQ(notes_of(view).back().objects, c.boxes);
    }
    // Objects in the patcher without a box of their own: the inspector gets none.
    object *boxless = keep(plain("rv.boxless"));
    ASSERT_EQ(object_obex_store(boxless, gensym("#P"), patcher), 0);
    object *unboxed[] = {boxless, loose};
    object_inspect(2, unboxed);
    EXPECT_EQ(notes_of(view).back().channel, "inspector");
    EXPECT_TRUE(notes_of(view).back().objects.empty());
}

// --- The host-sequencer edition -------------------------------------------------------------------

// Runs in a child started as the host-sequencer edition: object_show opens
// nothing and highlights only in a view that is already there.
TEST_F(Reveal, HostSequencerEditionShowsOnlyInViewsThatExist) {
    if (!std::getenv(kQtxChild)) {
        auto r = run_program("/proc/self/exe", {"--gtest_filter=Reveal.HostSequencerEditionShowsOnlyInViewsThatExist"},
                             {"QOR_TEST_TARGET_FLAGS=0x0E", std::string(kQtxChild) + "=1"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    ASSERT_NE(qor_target_flags_get() & QOR_TARGET_QTX, 0);
    object *list[] = {inner};
    const size_t before = views_alive();
    object_show(1, list, nullptr);
    EXPECT_EQ(views_alive(), before);

    object *view = make_view(patcher);
    object_show(1, list, nullptr);
    ASSERT_EQ(channels_of(view), (std::vector<std::string>{"tinge"}));
    EXPECT_EQ(notes_of(view).back().objects, (std::vector<object *>{inner}));
}

}  // namespace
