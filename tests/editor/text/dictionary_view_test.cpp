// The dictionary viewer on an Xvfb of the test's own, with the test's copy
// of its source: "dict.view" boxes in a patcher shown by stand-in views (a
// window holding the box's component), fed registered dictionaries; the
// trees they build, "expand" and "expandall", rebuilding on a change, and the
// box letting go of a dictionary it no longer shows.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/text/dictionary_view.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "corpus_replay.h"
#include "displaced_class.h"
#include "fuzz/dictview_json_checks.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::gui_session;
using Window = qor::test::event_window;

// One display serves the whole test program. SetUp asks it for readiness first and skips the test
// when no Xvfb could be started.
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }

// The library's classes give way to the copy's; the alias record the
// library filed is nobody's once its name is taken back.
void displace_viewer_classes() {
    // The alias has to be looked up before the loop below takes the name back, because afterwards
    // the name no longer leads to the record.
    qorclass *alias = class_findbyname(S("box"), S("dictionaryview"), nullptr);
    for (const char *name : {"dict.view", "dictionaryview", "dvwindow"}) qor::test::displace_class("box", name);
    // The flag check keeps a real class filed under this name from being freed. Null, when nothing
    // was filed, is passed over too.
    if (alias && (alias->flags & CLASS_FLAG_ALIAS)) sysmem_freeptr(alias);
}

// Runs the work the box has deferred: queued elements, then the scheduler, then the toolkit's
// messages. It goes round three times so that work queued by a later stage in one round still gets
// its turn in the next.
void pump() {
    for (int i = 0; i < 3; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
        gui_session::dispatch_for(10);
    }
}

struct t_view {
    object ob;
    Window *window;
    juce::Component *contained;
};

// Handler for the message with which a box hands over its component. The window shows the
// component as a child but does not own it, so the pointer is kept here for drop() to delete.
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->window->addAndMakeVisible(c);
    c->setBounds(x->window->getLocalBounds());
}

qorclass *view_class() {
    // The static initialiser runs once in the process, so the class is registered a single time
    // however many views the tests make.
    static qorclass *const c = [] {
        qorclass *k = class_new("dictview_test_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
        class_addmethod(k, as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The tree's branches and leaves as text, depth-first, open ones marked:
// "food (open)", "  breakfast: eggs", ...
void describe(juce::TreeViewItem *item, int depth, std::vector<std::string> &out) {
    // An item that is neither a branch nor a leaf adds no line. Each level indents by two spaces,
    // so a leaf at depth 2 reads "    special: waffles".
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        juce::TreeViewItem *sub = item->getSubItem(i);
        const std::string indent(static_cast<size_t>(depth) * 2, ' ');
        if (auto *b = dynamic_cast<DictionaryBranchItem *>(sub)) {
            out.push_back(indent + b->label.toStdString() + (b->isOpen() ? " (open)" : ""));
            describe(sub, depth + 1, out);
        } else if (auto *l = dynamic_cast<DictionaryLeafItem *>(sub)) {
            out.push_back(indent + l->key.toStdString() + ": " + l->valueText().toStdString());
        }
    }
}

// Follows the labels down from item, one level for each step, and gives null as soon as a step has
// no branch of that label. Leaves do not count. Labels must be written as shown, so a list is
// "exciting (2)" and not "exciting". An empty path gives item itself, if it is a branch.
DictionaryBranchItem *branch(juce::TreeViewItem *item, const std::vector<std::string> &path) {
    for (const std::string &key : path) {
        juce::TreeViewItem *found = nullptr;
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto *b = dynamic_cast<DictionaryBranchItem *>(item->getSubItem(i)); b && b->label == juce::String(key))
                found = b;
        if (!found) return nullptr;
        item = found;
    }
    return dynamic_cast<DictionaryBranchItem *>(item);
}

// Gives each test a fresh patcher and a registered sample dictionary. A test calls make() first,
// then show() for each view, then send(). The fixture holds one box at a time.
class DictView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        // Classes stay registered for the life of the process, so the swap is made by the first
        // test that gets here and its outcome is remembered. If it failed, the later tests fail on
        // the assertion below as well.
        static const bool filed = [] {
            displace_viewer_classes();
            dictionaryview_initclass();
            return class_findbyname(S("box"), S("dict.view"), nullptr) != nullptr;
        }();
        ASSERT_TRUE(filed);
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        sample_ = dictview_sample_dictionary();
        symbol *name = S("dictview_test_sample");
        // Registration takes the name by address and returns the dictionary to use from then on,
        // so the returned pointer is the one kept, unregistered and freed.
        sample_ = dictobj_register(sample_, &name);
    }
    // The order matters: the views go while the box can still be told of it, then the box before
    // its patcher, and the dictionary last, when no box shows it. GoogleTest runs this after a
    // skipped or failed SetUp too, hence the null checks.
    void TearDown() override {
        for (t_view *v : views_) drop(v);
        views_.clear();
        if (box_) object_free(box_);
        if (patcher_) object_free(patcher_);
        if (sample_) {
            dictobj_unregister(sample_);
            object_free(sample_);
        }
    }
    object *make() {
        box_ = newobject_sprintf(patcher_, "@qorclass dict.view @patching_rect 0 0 300 400");
        return box_;
    }
    t_view *show(int w = 300, int h = 400) {
        auto *v = static_cast<t_view *>(object_alloc(view_class()));
        v->contained = nullptr;
        // Each further window is moved 30 to the right, so the second one starts at x 130.
        v->window = new Window({100 + 30 * static_cast<int>(views_.size()), 100, w, h});
        // Recorded before the box hears of the view, so that TearDown cleans it up whatever
        // happens next.
        views_.push_back(v);
        // The box answers by sending the view its component, which fills the contained field.
        // Without that step component() would have nothing to return.
        object_method(box_, S("newpatcherview"), v);
        pump();
        return v;
    }
    // The box is told first, while component and window still exist. A test that has freed its box
    // sets box_ to null, and the message is then left out. The view is not taken out of views_, so
    // a test calling this itself must clear the list or TearDown drops the view twice.
    void drop(t_view *v) {
        if (box_) object_method(box_, S("freepatcherview"), v);
        delete v->contained;
        delete v->window;
        object_free(v);
    }
    // The cast is unchecked, so the view must have come from show() and have received its
    // component.
    static DictionaryViewComponent &component(t_view *v) { return *static_cast<DictionaryViewComponent *>(v->contained); }
    static std::vector<std::string> tree(t_view *v) {
        std::vector<std::string> out;
        describe(&component(v).root(), 0, out);
        return out;
    }
    // Sends a message to the box and then lets the deferred work finish, so the tree can be read
    // as soon as this returns.
    void send(const char *selector, const std::vector<atom> &args = {}) {
        object_method_typed(box_, S(selector), static_cast<long>(args.size()), const_cast<atom *>(args.data()),
                            nullptr);
        pump();
    }
    static atom sym(const char *s) {
        atom a;
        atom_setsym(&a, S(s));
        return a;
    }
    static atom num(long n) {
        atom a;
        atom_setlong(&a, n);
        return a;
    }

    object *patcher_ = nullptr;
    object *box_ = nullptr;
    t_dictionary *sample_ = nullptr;
    std::vector<t_view *> views_;
};

TEST_F(DictView, TheSampleDictionaryAsATree) {
    ASSERT_NE(make(), nullptr);
    t_view *v = show();
    send("dictionary", {sym("dictview_test_sample")});
    // Keys come in the order of the dictionary, and a newly built tree has its branches open. A
    // list of plain atoms stays one leaf ("list"), while "exciting" holds a dictionary and so
    // becomes a branch with its length in the label and its positions, counted from 1, below.
    const std::vector<std::string> expected = {
        "orphan: annie",
        "height: 45",
        "food (open)",
        "  breakfast: eggs",
        "  calories: 100",
        "  quality: poor",
        "  lunch (open)",
        "    special: waffles",
        "    ismainmeal: 0",
        "    hockey (open)",
        "      slapshot: 100",
        "      exciting (2) (open)",
        "        1 (open)",
        "          battleship: fever",
        "        2: 38",
        "    list: 1 foo 66.5 -1",
        "  dinner: rice",
        "sports: 19",
    };
    EXPECT_EQ(tree(v), expected);
}

TEST_F(DictView, ExpandByLevelAndByKey) {
    ASSERT_NE(make(), nullptr);
    t_view *v = show();
    send("dictionary", {sym("dictview_test_sample")});
    juce::TreeViewItem *root = &component(v).root();
    // The path must exist in the tree, since branch() gives null for a missing one and the result
    // is used at once.
    auto open = [&](std::vector<std::string> path) { return branch(root, path)->isOpen(); };

    // A number is a count of levels: with 1 the top branch "food" opens and "lunch", one level
    // down, stays shut.
    send("expand", {num(1)});
    EXPECT_TRUE(open({"food"}));
    EXPECT_FALSE(open({"food", "lunch"}));
    send("expandall");
    EXPECT_TRUE(open({"food", "lunch", "hockey", "exciting (2)", "1"}));
    // Zero and no argument at all both close the tree. Everything is opened before each round, so
    // a branch found shut was shut by that message.
    for (std::vector<atom> args : {std::vector<atom>{num(0)}, std::vector<atom>{}}) {
        send("expandall");
        send("expand", args);
        EXPECT_FALSE(open({"food"}));
        EXPECT_FALSE(open({"food", "lunch", "hockey"}));
    }

    // A bare key is found below the top level, and the branches above it open as well. All were
    // shut by the loop before, so "food" being open is the work of this message.
    send("expand", {sym("lunch")});
    EXPECT_TRUE(open({"food"}));
    EXPECT_TRUE(open({"food", "lunch"}));
    // Closing by key shuts the branch above the match too, not just the match.
    send("expand", {sym("lunch"), num(0)});
    EXPECT_FALSE(open({"food", "lunch"}));
    EXPECT_FALSE(open({"food"}));

    // Keys joined by "::" spell out the way from the top level down, and each branch along it
    // opens.
    send("expand", {sym("food::lunch::hockey")});
    EXPECT_TRUE(open({"food"}));
    EXPECT_TRUE(open({"food", "lunch"}));
    EXPECT_TRUE(open({"food", "lunch", "hockey"}));
    const std::vector<std::string> before = tree(v);
    send("expand", {sym("food::dinner"), num(0)});
    EXPECT_EQ(tree(v), before) << "a leaf is never matched";
}

// "dictionary foo, expand 0" from one message: the expand, carried out at
// once on the main thread, applies to the tree of the dictionary just
// named, not to the tree the pending rebuild is about to replace.
TEST_F(DictView, AnExpandRightAfterANewDictionaryAppliesToItsTree) {
    ASSERT_NE(make(), nullptr);
    t_view *v = show();
    // Unlike send(), this does not pump, so the rebuild asked for by "dictionary" is still waiting
    // when the next message arrives.
    const auto now = [&](const char *selector, std::vector<atom> args) {
        object_method_typed(box_, S(selector), static_cast<long>(args.size()), args.data(), nullptr);
    };
    now("dictionary", {sym("dictview_test_sample")});
    now("expand", {num(0)});
    pump();
    juce::TreeViewItem *root = &component(v).root();
    // A rebuild leaves "food" open by default, so finding it shut below proves that the expand was
    // applied to the new tree.
    ASSERT_NE(branch(root, {"food"}), nullptr);
    EXPECT_FALSE(branch(root, {"food"})->isOpen());
    now("expandall", {});
    now("expand", {sym("food::lunch"), num(0)});
    // Naming the same dictionary again also asks for a rebuild. The expand after it must hold for
    // the rebuilt tree, where it shuts "lunch" and, with it, "food".
    now("dictionary", {sym("dictview_test_sample")});
    now("expand", {sym("lunch"), num(0)});
    pump();
    EXPECT_FALSE(branch(root, {"food"})->isOpen());
    EXPECT_FALSE(branch(root, {"food", "lunch"})->isOpen());
    // A change made later still rebuilds the tree open.
    dictionary_appendlong(sample_, S("late"), 1);
    // Appending through the dictionary calls is followed by an explicit "modified", which is what
    // the box listens for.
    object_notify(sample_, S("modified"), nullptr);
    pump();
    // New keys go to the end, so the last line of the tree is the added one.
    EXPECT_EQ(tree(v).back(), "late: 1");
    EXPECT_TRUE(branch(root, {"food"})->isOpen());
}

TEST_F(DictView, ListsBecomeOneLeafOrABranchOfPositions) {
    t_dictionary *d = dictionary_new();
    atom plain[3];
    for (int i = 0; i < 3; ++i) atom_setlong(plain + i, i + 1);
    dictionary_appendatoms(d, S("plain"), 3, plain);
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, S("k"), 7);
    atom mixed[3];
    atom_setsym(mixed, S("a"));
    atom_setobj(mixed + 1, inner);
    // A null object in a list still takes up a position and is shown as "<empty>".
    atom_setobj(mixed + 2, nullptr);
    dictionary_appendatoms(d, S("mixed"), 3, mixed);
    symbol *name = S("dictview_test_lists");
    d = dictobj_register(d, &name);
    ASSERT_NE(make(), nullptr);
    t_view *v = show();
    send("dictionary", {sym("dictview_test_lists")});
    // One object among the atoms turns the whole list into a branch: "a", a dictionary and null
    // give "mixed (3)" with rows 1, 2 and 3. The dictionary's own keys sit one level below its
    // position.
    const std::vector<std::string> expected = {"plain: 1 2 3", "mixed (3) (open)", "  1: a", "  2 (open)",
                                               "    k: 7", "  3: <empty>"};
    EXPECT_EQ(tree(v), expected);
    // The box goes before the dictionary it shows. Setting box_ to null keeps TearDown from
    // freeing it again and from messaging it about the view.
    object_free(box_);
    box_ = nullptr;
    dictobj_unregister(d);
    object_free(d);
}

TEST_F(DictView, AnUnknownNameKeepsTheTreeAndBangBeforeAnyNameShowsNothing) {
    ASSERT_NE(make(), nullptr);
    t_view *v = show();
    // The message is sent inside the call so that what it posts to the console is captured and can
    // be searched.
    std::string posted = qor::test::posts_of([&] { send("bang"); });
    EXPECT_NE(posted.find("no dictionary named \n"), std::string::npos) << "the empty name: " << posted;
    EXPECT_TRUE(tree(v).empty());
    send("dictionary", {sym("dictview_test_sample")});
    const std::vector<std::string> shown = tree(v);
    posted = qor::test::posts_of([&] { send("dictionary", {sym("dictview_test_no_such_dictionary")}); });
    EXPECT_NE(posted.find("no dictionary named dictview_test_no_such_dictionary"), std::string::npos) << posted;
    EXPECT_EQ(tree(v), shown);
    send("bang");
    EXPECT_EQ(tree(v), shown) << "bang shows the same name again";
}

TEST_F(DictView, AChangeRebuildsEveryViewAndScrollsItToTheTop) {
    ASSERT_NE(make(), nullptr);
    // At a height of 120 the tree is taller than the window, which leaves room for the scroll
    // positions set below.
    t_view *one = show(300, 120);
    t_view *two = show(300, 120);
    send("dictionary", {sym("dictview_test_sample")});
    // Both views are moved off the top, by different amounts, since a view already at 0 would
    // prove nothing.
    component(one).tree().getViewport()->setViewPosition(0, 100);
    component(two).tree().getViewport()->setViewPosition(0, 60);
    // A "dict" box of the patcher changes the dictionary.
    object *dictbox = newobject_sprintf(patcher_, "@qorclass newobj @text \"dict dictview_test_sample\"");
    ASSERT_NE(dictbox, nullptr);
    atom args[2] = {sym("added"), num(5)};
    // The message goes to the object inside the box, not to the box around it. The test sends no
    // "modified" of its own here: the news must come from the "dict" object's change.
    object_method_typed(jbox_get_object(dictbox), S("set"), 2, args, nullptr);
    pump();
    for (t_view *v : {one, two}) {
        EXPECT_EQ(tree(v).back(), "added: 5");
        EXPECT_EQ(component(v).tree().getViewport()->getViewPositionY(), 0);
    }
    object_free(dictbox);
}

TEST_F(DictView, TheBoxLetsGoOfADictionaryItNoLongerShows) {
    t_dictionary *other = dictionary_new();
    dictionary_appendlong(other, S("only"), 1);
    symbol *name = S("dictview_test_other");
    other = dictobj_register(other, &name);
    ASSERT_NE(make(), nullptr);
    t_view *v = show();
    send("dictionary", {sym("dictview_test_sample")});
    send("dictionary", {sym("dictview_test_other")});
    EXPECT_EQ(tree(v), std::vector<std::string>{"only: 1"});
    // The old dictionary's changes no longer reach the box.
    dictionary_appendlong(sample_, S("late"), 1);
    object_notify(sample_, S("modified"), nullptr);
    pump();
    EXPECT_EQ(tree(v), std::vector<std::string>{"only: 1"});
    // Nor, once it is freed, the shown one's (AddressSanitizer watches).
    drop(v);
    // The view is already gone, and TearDown would otherwise drop it a second time.
    views_.clear();
    object_free(box_);
    box_ = nullptr;
    object_notify(other, S("modified"), nullptr);
    object_notify(sample_, S("modified"), nullptr);
    pump();
    dictobj_unregister(other);
    object_free(other);
}

TEST_F(DictView, DeepNestingIsCutAtTheLimit) {
    t_dictionary *top = dictionary_new();
    t_dictionary *at = top;
    // Builds a chain in which each dictionary holds the next under "d", 50 levels deeper than the
    // limit, so that the cut must take effect.
    for (int i = 0; i < kDictViewMaxDepth + 50; ++i) {
        t_dictionary *next = dictionary_new();
        dictionary_appenddictionary(at, S("d"), reinterpret_cast<object *>(next));
        at = next;
    }
    DictionaryBranchItem root(nullptr, "root", 0);
    dictview_add_dictionary(nullptr, &root, top);
    int depth = 0;
    // Each level has a single child, so following the first one down measures the full depth.
    for (juce::TreeViewItem *item = &root; item->getNumSubItems() > 0; item = item->getSubItem(0)) ++depth;
    EXPECT_LE(depth, kDictViewMaxDepth);
    // Guards against a tree that passes the upper bound merely by being cut almost at once.
    EXPECT_GT(depth, 10);
    // The items go before the dictionary they were built from.
    root.clearSubItems();
    object_free(top);
}

TEST_F(DictView, PictureWithStripesAndAnOpenBranch) {
    ASSERT_NE(make(), nullptr);
    // The stripe colour is set before the view is made, and is tinted so that striped and plain
    // rows differ in the picture.
    const t_jrgba stripe{0.85, 0.9, 0.97, 1.};
    object_attr_setjrgba(box_, S("stripecolor"), &stripe);
    t_view *v = show(320, 420);
    send("dictionary", {sym("dictview_test_sample")});
    send("expand", {sym("food::lunch")});
    const juce::Image image = v->window->picture(component(v));
    qor::test::keep_png(image, "dictview", "sample.png");
    // Row 0 is striped, row 1 is not.
    EXPECT_NE(image.getPixelAt(150, 2), image.getPixelAt(150, 22));
}

// A leaf's key and value are drawn in the interface font's face as it is
// installed ("Lato Regular": Lato's regular and bold faces at 13), not in the
// toolkit's fallback for a name no family has: the drawn text ends where
// Lato's widths put its end.
TEST_F(DictView, ALeafIsDrawnInTheInterfaceFace) {
    if (!juce::Font::isTypefaceFamilyAvailable("Lato")) GTEST_SKIP() << "Lato is not installed";
    ASSERT_NE(make(), nullptr);
    // The leaf reads its colours from the box, so the text colour is written straight into the
    // box's struct. Pure red is easy to tell apart in the pixel search below.
    auto *owner = reinterpret_cast<t_dictview *>(box_);
    const double red[4] = {1, 0, 0, 1};
    std::copy(red, red + 4, owner->textcolor);
    const juce::String key = "Wavy key", value = "WWW mmm 0123";
    atom a;
    atom_setsym(&a, S(value.toRawUTF8()));
    DictionaryBranchItem root(nullptr, "root", 0);
    auto *leaf = new DictionaryLeafItem(owner, key, 1, &a);
    // The root takes ownership of the leaf, and clearSubItems() at the end deletes it.
    root.addSubItem(leaf);
    const int width = 400, height = 18;
    juce::Image drawn(juce::Image::ARGB, width, height, true);
    {
        // The graphics context ends with this block, so the drawing is complete before pixels are
        // read.
        juce::Graphics g(drawn);
        leaf->paintItem(g, width, height);
    }
    // Columns are searched from left to right, so the last red one found is where the text ends.
    // If nothing was drawn the value stays -1 and the comparison at the end fails.
    int end = -1;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const juce::Colour c = drawn.getPixelAt(x, y);
            if (c.getAlpha() > 0 && c.getRed() > 128 && c.getGreen() < 100 && c.getBlue() < 100) end = x;
        }
    // Works out where the text should end: a margin of 5, the key with its colon in the plain face
    // rounded up to a whole pixel, then the value in the bold face. A key 52.3 wide counts as 53,
    // so the value would start at 58.
    const auto text_end = [&](const juce::String &family, const juce::String &plain, const juce::String &bold) {
        const float head = std::ceil(juce::Font(family, plain, 13.f).getStringWidthFloat(key + ": "));
        return 5.f + head + juce::Font(family, bold, 13.f).getStringWidthFloat(value);
    };
    const float lato = text_end("Lato", "Regular", "Bold");
    const float fallback = text_end(juce::Font::getDefaultSansSerifFontName(), "Regular", "Bold");
    // The gap between the faces must exceed the tolerance used next. With more than 4 between
    // them, an end within 2.5 of Lato's is still over 1.5 away from the fallback's.
    ASSERT_GT(std::abs(lato - fallback), 4.f) << "the faces cannot be told apart by width";
    EXPECT_NEAR(static_cast<float>(end), lato, 2.5f);
    root.clearSubItems();
}

}  // namespace

namespace {

// The tree of a JSON text as a "dvwindow" reads it and a "dict.view" shows
// it, as text (outside a tree view no branch counts as open).
std::vector<std::string> tree_of_json(const std::string &json, bool *parsed) {
    t_dictionary *d = nullptr;
    char error[4096] = "";
    *parsed = dictobj_dictionaryfromstring(&d, json.c_str(), 1, error) == 0 && d;
    std::vector<std::string> out;
    // A refused text and an empty dictionary both give no lines, so callers must look at parsed to
    // tell them apart.
    if (!*parsed) return out;
    // The branches are built with no box as owner and never enter a tree view, which is why the
    // expected lines carry no "(open)".
    DictionaryBranchItem root(nullptr, "root", 0);
    dictview_add_dictionary(nullptr, &root, d);
    describe(&root, 0, out);
    root.clearSubItems();
    object_free(d);
    return out;
}

// Uses no fixture, so it runs even where there is no Xvfb.
TEST(DictViewJson, AwkwardDocumentsBuildTrees) {
    // The rows cover the odd cases: an empty list is a leaf with no text, a list within a list is
    // a leaf or branch under its position, true shows as 1, and a key whose value is null gets no
    // row at all.
    struct row {
        const char *json;
        std::vector<std::string> tree;
    } rows[] = {
        {R"({ "": 1, "e": [] })", {": 1", "e: "}},
        {R"({ "l": [ [ 1, 2 ], { "k": "v" } ] })", {"l (2)", "  1: 1 2", "  2", "    k: v"}},
        {R"({ "s": "two words", "n": null })", {"s: two words"}},
        {R"({ "x": [ [ [ { "deep": true } ] ] ] })",
         {"x (1)", "  1 (1)", "    1 (1)", "      1", "        deep: 1"}},
        // Ill-formed UTF-8 in keys and values is shown with a replacement
        // character, never handed to the toolkit as it stands.
        {"{ \"e\xc0K\": \"v\xff\" }", {"e\xEF\xBF\xBDK: v\xEF\xBF\xBD"}},
    };
    for (const row &r : rows) {
        bool parsed = false;
        const std::vector<std::string> got = tree_of_json(r.json, &parsed);
        ASSERT_TRUE(parsed) << r.json;
        EXPECT_EQ(got, r.tree) << r.json;
    }
}

TEST(DictViewJson, DeepNestingEndsAtTheLimitWithoutOverflow) {
    // The second form wraps each dictionary in a list, so one key makes two branches, the list and
    // the position within it.
    for (const char *open : {"{ \"k\": ", "{ \"k\": [ "}) {
        std::string json, close;
        for (int i = 0; i < 2000; ++i) {
            json += open;
            // The closing pieces are all alike, so they can be gathered in the same loop without
            // reversing their order.
            close += std::string(open).find('[') != std::string::npos ? " ] }" : " }";
        }
        json += "1" + close;
        bool parsed = false;
        // The tree is a single chain, so its number of lines follows its depth. The bound below
        // leaves room for two lines a level.
        const std::vector<std::string> got = tree_of_json(json, &parsed);
        // The reader may refuse it; shown, it is cut at the limit.
        if (parsed) { EXPECT_LE(got.size(), static_cast<size_t>(kDictViewMaxDepth) * 2 + 2); }
    }
}

TEST(DictViewJson, ALongValueShowsItsBeginningCutWhole) {
    // A list of many numbers and a long text of two-byte characters: each
    // leaf shows what a row can hold, cut between characters and marked.
    t_dictionary *d = dictionary_new();
    std::vector<atom> numbers(100000);
    for (size_t i = 0; i < numbers.size(); ++i) atom_setlong(&numbers[i], static_cast<t_atom_long>(i));
    dictionary_appendatoms(d, S("numbers"), static_cast<long>(numbers.size()), numbers.data());
    std::string accents;
    // Each character takes two bytes, 60000 in all. The single "x" put in front shifts them to odd
    // offsets, so a cut after, say, 2 bytes would split the first one.
    for (int i = 0; i < 30000; ++i) accents += "\xC3\xA9";
    dictionary_appendstring(d, S("accents"), ("x" + accents).c_str());
    DictionaryBranchItem root(nullptr, "root", 0);
    dictview_add_dictionary(nullptr, &root, d);
    ASSERT_EQ(root.getNumSubItems(), 2);
    for (int i = 0; i < 2; ++i) {
        auto *leaf = dynamic_cast<DictionaryLeafItem *>(root.getSubItem(i));
        ASSERT_NE(leaf, nullptr);
        const std::string shown = leaf->valueText().toStdString();
        SCOPED_TRACE(leaf->key.toStdString());
        // The three extra bytes are the dots that mark the cut.
        EXPECT_LE(shown.size(), kDictViewShownBytes + 3);
        // A leaf that kept just a few characters would meet the upper bound as well, so at least
        // half the limit must be shown.
        EXPECT_GT(shown.size(), kDictViewShownBytes / 2);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << "no character split";
        // Searching backwards from position 0 can match at the very start and nowhere else, which
        // makes this a test of the prefix. The first leaf is the numbers, the second the accents,
        // as they were appended.
        EXPECT_EQ(shown.rfind(i == 0 ? "0 1 2 3 4 5" : "x\xC3\xA9\xC3\xA9", 0), 0u);
    }
    root.clearSubItems();
    object_free(d);
}

}  // namespace

namespace {

TEST_F(DictView, ADoubleClickOpensTheDictionaryWindow) {
    // This object lives outside the fixture's patcher and TearDown does not know of it, so the
    // test frees it itself.
    object *w = static_cast<object *>(object_new(S("box"), S("dvwindow")));
    ASSERT_NE(w, nullptr);
    object_method(w, S("dblclick"));
    pump();
    object *p = dvwindow_patcher(w);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_attr_getsym(p, S("title")), S("Dictionary"));
    t_rect r{};
    object_attr_get_rect(p, S("defrect"), &r);
    EXPECT_EQ(r.x, 200.);
    EXPECT_EQ(r.y, 200.);
    EXPECT_EQ(r.width, 600.);
    EXPECT_EQ(r.height, 400.);
    EXPECT_EQ(object_attr_getlong(p, S("locked")), 1);
    long n = 0;
    atom *boxes = nullptr;
    jpatcher_getboxes(p, &n, &boxes);
    // Asserted before the first box is read, since the array has an entry to read just when the
    // count is not zero.
    ASSERT_EQ(n, 1);
    object *viewer = jbox_get_object(atom_getobj(boxes));
    // The array handed out by the patcher belongs to the caller. The box it named stays with the
    // patcher, so the viewer remains valid.
    sysmem_freeptr(boxes);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(object_classname(viewer), S("dict.view")) << object_classname(viewer)->name;
    // It shows the sample under a name of its own.
    auto *dv = reinterpret_cast<t_dictview *>(viewer);
    ASSERT_NE(dv->dictionary, nullptr);
    EXPECT_TRUE(dictionary_hasentry(dv->dictionary, S("food")));
    object_method(w, S("dblclick"));  // brought to front, not opened again
    // The same patcher pointer shows that the second double-click made no new window.
    EXPECT_EQ(dvwindow_patcher(w), p);
    object_free(w);
}

}  // namespace

namespace {

// Each input goes through the check declared in the fuzz header, so the ordinary test run
// exercises that code too.
TEST(DictViewJson, TheCorpusHolds) { qor::test::replay_corpus("dictviewjson", qor::fuzz::dictview_json_roundtrip); }

}  // namespace
