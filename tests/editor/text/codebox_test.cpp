// The code box on an Xvfb of the test's own, with the test's copy of its
// sources (and of the text window's components, the code editor and the
// toolkit): boxes made in a patcher from box dictionaries, shown in views
// that are stand-ins holding the box's component inside a box component of
// their own in a window whose peer gets mouse and key events. Wrapped classes
// other than "dict" are doubles that answer only what a code box asks of
// them.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/look_and_feel.h"
#include "editor/text/codebox.h"
#include "event_window.h"
#include "probe_objects.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "displaced_class.h"
#include "qor/qor.h"
#include "test_support.h"
#include "theme_colour.h"

namespace qor::test {
// The fixture sets this to true in SetUp before it makes the look and feel, the patcher or a box.
extern bool g_toolkit_started;
}  // namespace qor::test

namespace {

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::gui_session;
using Window = qor::test::event_window;

// All tests share one session, so the screen's size and depth are fixed here for the whole
// program. SetUp skips a test when the session is not ready.
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }
// Gives queued toolkit events time to be handled. Call it after input or after a view is made and
// before looking at the result, since the effects of a click or a key may arrive later.
void settle() { gui_session::dispatch_for(40); }

// --- A view: a window with a box component that holds the box's component ------------------------

struct box_frame final : juce::Component {
    // Holds only events that reach the frame itself. The toolkit gives a press to the child under
    // the pointer, so an entry here shows that the box's component let it through or passed it on.
    std::vector<std::string> events;
    void mouseDown(const juce::MouseEvent &) override { events.push_back("down"); }
    void mouseDrag(const juce::MouseEvent &) override { events.push_back("drag"); }
    void mouseUp(const juce::MouseEvent &) override { events.push_back("up"); }
    // Keeps the held component as large as the frame when a test changes the frame's size.
    void resized() override {
        for (juce::Component *c : getChildren()) c->setBounds(getLocalBounds());
    }
};

// The object header has to come first, because the class system's pointer to the object is cast to
// this struct. The three pointers at the end are plain ones: drop() deletes what they point to.
struct t_view {
    object ob;
    // Registered by its offset as the attribute "locked", so the box can read it and a test can
    // change it with object_attr_setlong.
    long locked;
    Window *window;
    box_frame *frame;
    // Null until the box answers "newpatcherview" with "setcontainedcomponent"; drop() relies on
    // that to tell whether the box ever gave a component.
    juce::Component *contained;
};

// Adding a child does not hand over ownership in the toolkit, so the component stays alive until
// drop() deletes it.
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->frame->addAndMakeVisible(c);
    // show() has sized the frame before the box is told of the view, so resized() will not run
    // again by itself and the new child must be given its size here.
    c->setBounds(x->frame->getLocalBounds());
}
juce::Component *view_getcontained(t_view *x, object *) { return x->contained; }

// Makes and registers the class on the first call and returns the same pointer afterwards. It has
// neither a new nor a free method, because show() fills the struct by hand and drop() empties it.
qorclass *view_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("codebox_test_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("locked", S("long"), 0, nullptr, nullptr, offsetof(t_view, locked)));
        class_addmethod(k, as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_getcontained), "getcontainedcomponent", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// --- A wrapped class: records what it is given and answers its text ------------------------------------

struct t_wrapped {
    object ob;
    // Held by pointer because the struct comes from object_alloc and not from a C++ constructor;
    // wrapped_new makes the vector and the string, and wrapped_free deletes them.
    std::vector<std::string> *given;  // "settext <text>", "eddidsave"
    std::string *text;
    // Owned by the double. ConvertingAV8Box fills it directly, and the attribute's getter hands
    // its atoms out.
    t_atomarray *jsarguments;
    symbol *name;
    char embed;
};

// Only records the text. It does not change what "gettext" answers, which stays the empty string
// that wrapped_new made.
void wrapped_settext(t_wrapped *x, const char *text) { x->given->push_back(std::string("settext ") + text); }
// The answer is a fresh block that the caller has to free. It has one byte more than the text for
// the closing zero, so an empty text still gives a valid string of one byte.
void wrapped_gettext(t_wrapped *x, char **out) {
    *out = static_cast<char *>(sysmem_newptr(static_cast<long>(x->text->size() + 1)));
    std::memcpy(*out, x->text->c_str(), x->text->size() + 1);
}
// Goes into the same list as "settext", so a test can check that the text came before the notice
// that it was saved.
void wrapped_eddidsave(t_wrapped *x) { x->given->push_back("eddidsave"); }
// Ignores its arguments. Each pointer member must be set here, since wrapped_free frees them
// without looking.
void *wrapped_new(symbol *, long, atom *) {
    qorclass *c = class_findbyname(S("box"), S("v8"), nullptr);
    auto *x = static_cast<t_wrapped *>(object_alloc(c));
    x->given = new std::vector<std::string>();
    x->text = new std::string();
    x->jsarguments = atomarray_new(0, nullptr);
    x->name = S("");
    x->embed = 0;
    return x;
}
// Frees only what the members point to; the struct itself belongs to the object system.
void wrapped_free(t_wrapped *x) {
    delete x->given;
    delete x->text;
    object_free(x->jsarguments);
}
// Copies the atoms into the caller's list, so the caller never works on the double's own array. An
// empty array gives a count of 0.
t_qor_err jsarguments_get(t_wrapped *x, object *, long *ac, atom **av) {
    long n = 0;
    atom *items = nullptr;
    atomarray_getatoms(x->jsarguments, &n, &items);
    char alloc = 0;
    atom_alloc_array(n, ac, av, &alloc);
    for (long i = 0; i < n; ++i) (*av)[i] = items[i];
    *ac = n;
    return 0;
}

// "v8": the script double (with "jsarguments", "name" and "embed").
void register_v8_double() {
    // SetUp calls this before each test, but a class stays registered for the life of the program,
    // so the calls after the first must do nothing.
    if (class_findbyname(S("box"), S("v8"), nullptr)) return;
    qorclass *k = class_new("v8", as_method(wrapped_new), as_method(wrapped_free), sizeof(t_wrapped), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(k, as_method(wrapped_settext), "settext", ARG_DIRECT, 0);
    class_addmethod(k, as_method(wrapped_gettext), "gettext", ARG_DIRECT, 0);
    class_addmethod(k, as_method(wrapped_eddidsave), "textfile_eddidsave", ARG_DIRECT, 0);
    // This one needs a getter, because the field at the offset is a pointer to an atom array and
    // not the atoms themselves. "name" and "embed" are plain fields that can be read by offset.
    class_addattr(k, attr_offset_new("jsarguments", S("atom"), 0, as_method(jsarguments_get), nullptr,
                                     offsetof(t_wrapped, jsarguments)));
    class_addattr(k, attr_offset_new("name", S("symbol"), 0, nullptr, nullptr, offsetof(t_wrapped, name)));
    class_addattr(k, attr_offset_new("embed", S("char"), 0, nullptr, nullptr, offsetof(t_wrapped, embed)));
    class_register(S("box"), k);
}

// --- The fixture ---------------------------------------------------------------------------------------

class CodeBox : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown still runs after a skip, which is why it has to cope with a null patcher and an
        // empty list of views.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        // Runs once per program, as classes cannot be filed afresh for every test. The names are
        // cleared of their present classes first, so that codebox_initclass files its own under
        // them.
        static const bool filed = [] {
            for (const char *name : {"codebox", "codebox~", "dict.codebox"}) qor::test::displace_class("box", name);
            codebox_initclass();
            // Finding some class under the name is not enough: it has to be the very one that the
            // code under test made.
            return codebox_class(S("codebox")) &&
                   class_findbyname(S("box"), S("codebox"), nullptr) == codebox_class(S("codebox"));
        }();
        // The stored result is checked in every test, so a failed registration fails them all and
        // not just the one that ran first.
        ASSERT_TRUE(filed);
        register_v8_double();
        for (const char *name : {"jed_background", "toolbar_enabled_off"})
            qor::test::define_colour(name, juce::Colour(250, 250, 245));
        qor::test::define_colour("toolbar_enabled_on", juce::Colour(40, 90, 200));
        qor::test::define_colour("jed_defaulttext", juce::Colour(20, 20, 30));
        qor::test::g_toolkit_started = true;
        look_ = std::make_unique<qor::app::QorLookAndFeel>();
        // The toolkit keeps the pointer without owning it, so look_ must live as long as it is the
        // default; TearDown unsets it before deleting it.
        juce::LookAndFeel::setDefaultLookAndFeel(look_.get());
        // Every box of a test is made by sending "newobject" to this patcher or by a helper that
        // does the like with box text.
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
    }
    void TearDown() override {
        // Views go before the patcher because drop() sends a message to box_, which has to be
        // alive still. The look and feel goes last, when no component is left that could use it.
        for (t_view *v : views_) drop(v);
        views_.clear();
        if (patcher_) object_free(patcher_);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        look_.reset();
    }

    // A box from box text (after "@qorclass codebox").
    t_codebox *make(const std::string &attributes = "", const char *cls = "codebox") {
        // The attributes are passed as an argument and not as part of the format, so a percent
        // sign in them does no harm. The rectangle is 340 wide and 200 high, the same as show()
        // uses by default.
        box_ = newobject_sprintf(patcher_, "@qorclass %s @patching_rect 10 10 340 200 %s", cls, attributes.c_str());
        return reinterpret_cast<t_codebox *>(box_);
    }
    // A box from a box dictionary (kept by the box's maker: the caller frees it).
    t_codebox *make_from(t_dictionary *d) {
        // The typed message takes its argument as an atom, so the dictionary is wrapped in one.
        atom a;
        atom_setobj(&a, d);
        atom rv;
        // Starts as a null object, so a "newobject" that sets no result gives a null box and not
        // whatever the atom held.
        atom_setobj(&rv, nullptr);
        object_method_typed(patcher_, S("newobject"), 1, &a, &rv);
        box_ = atom_getobj(&rv);
        return reinterpret_cast<t_codebox *>(box_);
    }
    // The code box a "dict" box turns into; the dict box goes.
    t_codebox *converted(object *dictbox) {
        // Stays null when the object does not make a dictionary, and the caller then gets null.
        t_dictionary *made = nullptr;
        // The name appears twice because the first is the message and the second is its first
        // argument.
        object_method(jbox_get_object(dictbox), S("transform_to_codebox"), S("transform_to_codebox"), &made);
        // The dictionary box is gone before the code box is made, so whatever the new box holds
        // must have come through the dictionary in between.
        object_free(dictbox);
        if (!made) return nullptr;
        t_codebox *x = make_from(made);
        object_free(made);
        return x;
    }
    // A box holding the code, wrapping an object of the class when one is named.
    t_codebox *make_with(const char *code, const char *wrapped = nullptr) {
        // The code goes in as a dictionary string, so line ends and quotes need no escaping as
        // they would in box text.
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("qorclass"), S("codebox"));
        dictionary_appendstring(d, S("code"), code);
        if (wrapped) dictionary_appendsym(d, S("wrapped_class"), S(wrapped));
        t_codebox *x = make_from(d);
        object_free(d);
        return x;
    }
    // A view of the box, its box component w x h at (20, 20) of a window.
    t_view *show(int w = 340, int h = 200, long locked = 0) {
        auto *v = static_cast<t_view *>(object_alloc(view_class()));
        object_register(S("nobox"), symbol_unique(), v);
        // Both fields are set before the box hears of the view, since it may read the lock and
        // will set the component during that message.
        v->locked = locked;
        v->contained = nullptr;
        // Each further window starts 40 pixels more to the right, at 100, then 140. The extra 40
        // in width and height leaves 20 on each side of the frame, so 340 x 200 gives a window of
        // 380 x 240.
        v->window = new Window({100 + 40 * static_cast<int>(views_.size()), 100, w + 40, h + 40});
        v->frame = new box_frame();
        v->window->addAndMakeVisible(v->frame);
        v->frame->setBounds(20, 20, w, h);
        // Listed before the box is told, so TearDown drops the view however the test ends.
        views_.push_back(v);
        // The box makes its component for this view now and installs it through
        // "setcontainedcomponent".
        object_method(box_, S("newpatcherview"), v);
        settle();
        return v;
    }
    // The view goes: the box forgets it, then the view deletes what it holds.
    void drop(t_view *v) {
        // Needs box_ to be the live box of this view or null, so a test that frees its box must
        // also clear box_. Nothing is sent when the box never installed a component.
        if (box_ && v->contained) object_method(box_, S("freepatcherview"), v);
        // The child goes first, then the frame, then the window. The view is not taken out of
        // views_ here: a test that calls drop() itself must remove the entry, or TearDown would
        // drop it a second time.
        delete v->contained;
        delete v->frame;
        delete v->window;
        object_free(v);
    }
    // The cast is unchecked. It holds because a code box is the one that installs the component,
    // and it needs a view that show() has returned.
    CodeBoxComponent *component(t_view *v) { return static_cast<CodeBoxComponent *>(v->contained); }
    // Reads the document of this view's editor and not the code stored in the box, so two views
    // can be compared.
    juce::String text(t_view *v) { return component(v)->textEditor().document().getAllContent(); }

    std::unique_ptr<qor::app::QorLookAndFeel> look_;
    object *patcher_ = nullptr;
    // The box made last, by whichever helper. show() and drop() talk to this one, so views must be
    // shown while their box is the current one.
    object *box_ = nullptr;
    std::vector<t_view *> views_;
};

// Only meaningful for a box that wraps "v8"; for a real "dict" the cast would read the wrong
// struct.
t_wrapped *wrapped_of(t_codebox *x) { return reinterpret_cast<t_wrapped *>(x->wrapped); }

// --- Making a box ------------------------------------------------------------------------------------------

TEST_F(CodeBox, MakingFromTheBoxDictionary) {
    atom none;
    EXPECT_EQ(object_new_typed(S("box"), S("codebox"), 0, &none), nullptr) << "no box dictionary, no box";

    for (const char *cls : {"codebox", "codebox~"}) {
        t_codebox *x = make("", cls);
        ASSERT_NE(x, nullptr) << cls;
        const std::string caption = static_cast<const char *>(object_method(x, S("getcaption")));
        EXPECT_EQ(caption, std::string(cls) == "codebox" ? "CodeBox" : "CodeBox~");
        object_free(x);
        box_ = nullptr;
    }
    // A new box takes its size from the class.
    box_ = newobject_sprintf(patcher_, "@qorclass codebox");
    ASSERT_NE(box_, nullptr);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box_), &r);
    // make() always passes a rectangle, so this box is made without one to let the class's own
    // size show.
    EXPECT_EQ(r.width, 340.);
    EXPECT_EQ(r.height, 200.);
    object_free(box_);
    box_ = nullptr;
}

TEST_F(CodeBox, AFontSizeOutOfRangeBecomesTheEditorsDefaultInTheBoxAndItsDictionary) {
    // One value above the range and one below it. BadBoxDictionaries shows that 256 is still
    // accepted.
    for (double size : {300., 0.}) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("qorclass"), S("codebox"));
        dictionary_appendfloat(d, S("fontsize"), size);
        t_codebox *x = make_from(d);
        ASSERT_NE(x, nullptr) << size;
        EXPECT_EQ(x->box.b_fontsize, 12.) << size;
        // Begins at 0, so an entry that is missing cannot pass for the corrected 12.
        double stored = 0;
        dictionary_getfloat(d, S("fontsize"), &stored);
        EXPECT_EQ(stored, 12.) << size;
        object_free(x);
        object_free(d);
        box_ = nullptr;
    }
}

TEST_F(CodeBox, AWrappedClassThatCannotBeMadeLeavesABoxWhoseCompileDoesNothing) {
    t_codebox *x = make("@wrapped_class no_such_class_here @code \"a = 1\"");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->wrapped, nullptr);
    // A view is open so that compile has an editor to take text from but no wrapped object to give
    // it to.
    t_view *v = show();
    object_method(x, S("compile"));
    EXPECT_EQ(text(v), "a = 1");
}

TEST_F(CodeBox, BadBoxDictionariesStillMakeABox) {
    struct row {
        const char *what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*fill)(t_dictionary *);
        double fontsize;
        bool has_code;
    } rows[] = {
        {"fontsize as text", [](t_dictionary *d) { dictionary_appendsym(d, S("fontsize"), S("big")); }, 12., false},
        {"negative fontsize", [](t_dictionary *d) { dictionary_appendfloat(d, S("fontsize"), -4.); }, 12., false},
        {"fontsize 256", [](t_dictionary *d) { dictionary_appendlong(d, S("fontsize"), 256); }, 256., false},
        {"code as a number", [](t_dictionary *d) { dictionary_appendlong(d, S("code"), 5); }, 12., false},
        {"code as a list", [](t_dictionary *d) {
             atom a[2];
             atom_setsym(a, S("x"));
             atom_setlong(a + 1, 1);
             dictionary_appendatoms(d, S("code"), 2, a);
         }, 12., false},
        {"code as a dictionary", [](t_dictionary *d) {
             // The entry exists but holds a dictionary where text is expected, so the box must
             // come out without code.
             dictionary_appenddictionary(d, S("code"), reinterpret_cast<object *>(dictionary_new()));
         }, 12., false},
        {"wrapped_class as a number", [](t_dictionary *d) { dictionary_appendlong(d, S("wrapped_class"), 3); }, 12.,
         false},
        {"empty wrapped_class", [](t_dictionary *d) { dictionary_appendsym(d, S("wrapped_class"), S("")); }, 12.,
         false},
        {"code as text", [](t_dictionary *d) { dictionary_appendstring(d, S("code"), "ok"); }, 12., true},
    };
    for (const row &r : rows) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("qorclass"), S("codebox"));
        r.fill(d);
        t_codebox *x = make_from(d);
        // Freed before the checks, so a box that still leaned on its dictionary would show up
        // here.
        object_free(d);
        ASSERT_NE(x, nullptr) << r.what;
        EXPECT_EQ(x->box.b_fontsize, r.fontsize) << r.what;
        EXPECT_EQ(x->code != nullptr, r.has_code) << r.what;
        EXPECT_EQ(x->wrapped, nullptr) << r.what;
        // With no view, no wrapped object and in most rows no code, this must simply return.
        object_method(x, S("compile"));
        object_free(x);
        box_ = nullptr;
    }
}

// --- Saving --------------------------------------------------------------------------------------------------

TEST_F(CodeBox, SavingWritesOnlyWhatDiffersFromTheDefaults) {
    struct row {
        const char *attributes;
        // "embed" decides on the code: by default the code is saved and the entry left out, with 0
        // the entry is saved and the code left out. The last row gives 4, 20, 1 and 0 outright and
        // expects no entries, so the comparison is with the default values and not with whether
        // the attribute was given.
        std::vector<std::string> present, absent;
    } rows[] = {
        {"@code \"x\"", {"code"}, {"embed", "editlocked", "linenumbers", "margin", "linenumberwidth"}},
        {"@code \"x\" @embed 0", {"embed"}, {"code"}},
        {"", {}, {"code", "embed"}},
        {"@editlocked 1 @linenumbers 0 @margin 6 @linenumberwidth 30", {"editlocked", "linenumbers", "margin",
                                                                        "linenumberwidth"}, {}},
        {"@margin 4 @linenumberwidth 20 @linenumbers 1 @editlocked 0", {}, {"editlocked", "linenumbers", "margin",
                                                                             "linenumberwidth"}},
    };
    for (const row &r : rows) {
        t_codebox *x = make(r.attributes);
        ASSERT_NE(x, nullptr) << r.attributes;
        t_dictionary *d = dictionary_new();
        object_method(x, S("jsave"), d);
        for (const std::string &k : r.present) EXPECT_TRUE(dictionary_hasentry(d, S(k.c_str()))) << r.attributes << " " << k;
        for (const std::string &k : r.absent) EXPECT_FALSE(dictionary_hasentry(d, S(k.c_str()))) << r.attributes << " " << k;
        // The lookup returns 0 when the entry is there. As 1 is the default, an entry that was
        // written can only be 0; the same goes for "linenumbers" below.
        t_atom_long embed = 1;
        if (dictionary_getlong(d, S("embed"), &embed) == 0) { EXPECT_EQ(embed, 0); }
        t_atom_long numbers = 1;
        if (dictionary_getlong(d, S("linenumbers"), &numbers) == 0) { EXPECT_EQ(numbers, 0); }
        object_free(d);
        object_free(x);
        box_ = nullptr;
    }
}

TEST_F(CodeBox, SavingAddsTheWrappedObjectsAttributesWithoutItsTextFile) {
    t_codebox *x = make("@wrapped_class v8");
    ASSERT_NE(wrapped_of(x), nullptr);
    t_dictionary *d = dictionary_new();
    // Put there by the caller beforehand, to see whether the call touches an entry it did not add
    // itself.
    dictionary_appendsym(d, S("textfile"), S("leftover"));
    codebox_wrappedobj_appendattributes(x->wrapped, d);
    // The double has no "appendtodictionary": the entry is the caller's.
    EXPECT_TRUE(dictionary_hasentry(d, S("textfile")));
    object_free(d);
}

// --- Views --------------------------------------------------------------------------------------------------

TEST_F(CodeBox, TypingInOneViewReplacesTheOthersTextAndCompileTakesTheFirstViews) {
    t_codebox *x = make("@wrapped_class v8 @code \"abc\"");
    ASSERT_NE(wrapped_of(x), nullptr);
    // Drops whatever the box sent while it was being made, so that front() and back() below speak
    // of the compile alone.
    wrapped_of(x)->given->clear();
    t_view *first = show();
    t_view *second = show();
    EXPECT_EQ(text(first), "abc");
    EXPECT_EQ(text(second), "abc");
    ASSERT_TRUE(second->window->focus(component(second)->codeEditor()));
    // False means the caret moves without selecting, so the typed "def" is added to "abc" and does
    // not replace it.
    component(second)->codeEditor().moveCaretToEnd(false);
    second->window->type("def");
    settle();
    EXPECT_EQ(text(second), "abcdef");
    EXPECT_EQ(text(first), "abcdef");
    // Typing marks the box as changed, and compile sets the mark back to 0 after it has handed the
    // text over.
    EXPECT_EQ(x->dirty, 1);
    object_method(x, S("compile"));
    ASSERT_FALSE(wrapped_of(x)->given->empty());
    // The order matters: the text comes first and the notice that it was saved comes last.
    EXPECT_EQ(wrapped_of(x)->given->front(), "settext abcdef");
    EXPECT_EQ(wrapped_of(x)->given->back(), "eddidsave");
    EXPECT_EQ(x->dirty, 0);
}

TEST_F(CodeBox, HighlightRangeTakesExactlyFourNumbersAndNeverSelectsBackwards) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("qorclass"), S("codebox"));
    dictionary_appendstring(d, S("code"), "first line\nsecond line");
    t_codebox *x = make_from(d);
    object_free(d);
    t_view *v = show();
    ASSERT_EQ(text(v), "first line\nsecond line");
    // Sends however many numbers it is given and returns the editor's highlight as offsets into
    // the whole text.
    auto range = [&](std::vector<long> n) {
        std::vector<atom> a(n.size());
        for (size_t i = 0; i < n.size(); ++i) atom_setlong(&a[i], n[i]);
        atom rv;
        object_method_typed(x, S("highlight_range"), static_cast<long>(a.size()), a.data(), &rv);
        return component(v)->codeEditor().getHighlightedRegion();
    };
    EXPECT_EQ(range({0, 1, 1, 3}), juce::Range<int>(1, 14));
    // The range from the call before is still in place, which shows that the message was ignored
    // and did not clear it.
    EXPECT_EQ(range({1, 0, 1}), juce::Range<int>(1, 14)) << "three numbers: nothing";
    // The start is 11 + 2 = 13 and the end would be 0, so the end is pulled up to the start.
    EXPECT_EQ(range({1, 2, 0, 0}), juce::Range<int>(13, 13)) << "end before start: empty at the start";
}

TEST_F(CodeBox, ALockedViewMakesTheEditorReadOnlyUnlessEditLocked) {
    struct row {
        const char *attributes;
        long locked;
        bool drawer;
        bool read_only;
    } rows[] = {
        {"", 1, false, true},
        {"", 0, false, false},
        {"@editlocked 1", 1, false, false},
        {"", 1, true, false},
    };
    for (const row &r : rows) {
        t_codebox *x = make(r.attributes);
        // Set in the struct before the view exists. Drawer mode keeps the editor writable in a
        // locked view, as "editlocked" does.
        x->drawermode = r.drawer ? 1 : 0;
        // Every row starts unlocked, so a read-only editor can only come from the notice sent
        // below.
        t_view *v = show();
        // The lock changes afterwards, as the view reports it.
        object_attr_setlong(v, S("locked"), r.locked);
        object *attr = object_attr_get(v, S("locked"));
        // Stands for the notice the view would cause: the view is the sender and the attribute
        // object names what changed.
        object_method(x, S("notify"), S("nobox"), S("attr_modified"), v, attr);
        EXPECT_EQ(component(v)->codeEditor().isReadOnly(), r.read_only) << r.attributes << " locked " << r.locked;
        // The view goes while the box is alive, and the list is cleared so that TearDown finds
        // nothing to drop again.
        drop(v);
        views_.clear();
        object_free(x);
        box_ = nullptr;
    }
}

TEST_F(CodeBox, ErrorsAreShownInEveryViewAndATextErrorWithoutDataClearsThem) {
    t_codebox *x = make("@wrapped_class v8 @code \"let a = ;\"");
    t_view *v = show();
    t_dictionary *error = dictionary_new();
    dictionary_appendsym(error, S("type"), S("error"));
    dictionary_appendlong(error, S("line"), 1);
    dictionary_appendstring(error, S("msg"), "unexpected token ;");
    // Sent in the wrapped object's name; the box hears it as a listener and passes it on to its
    // views.
    object_notify(x->wrapped, S("text_error"), error);
    EXPECT_EQ(component(v)->textEditor().annotations().numAnnotations(), 1);
    // This view did not exist when the error came, so its annotation must come from the list the
    // box keeps.
    t_view *later = show();
    EXPECT_EQ(component(later)->textEditor().annotations().numAnnotations(), 1) << "a new view gets the errors";
    object_notify(x->wrapped, S("text_error"), nullptr);
    EXPECT_EQ(component(v)->textEditor().annotations().numAnnotations(), 0);
    EXPECT_EQ(component(later)->textEditor().annotations().numAnnotations(), 0);
    // The box's own list has to be empty too, or the next view to open would show the old error
    // again.
    EXPECT_EQ(linklist_getsize(x->errors), 0);
    object_free(error);
}

TEST_F(CodeBox, TheGutterIsAsWideAsTheLineNumberWidth) {
    t_codebox *x = make("@linenumberwidth 30");
    t_view *v = show();
    // The editor lays its horizontal scroll bar out from the gutter's edge.
    const auto gutter = [&](t_view *view) {
        // The editor does not tell its gutter width here, so it is read from the left edge of the
        // horizontal scroll bar; -1 means that no such bar was found.
        juce::CodeEditorComponent &editor = component(view)->codeEditor();
        for (juce::Component *child : editor.getChildren())
            if (auto *bar = dynamic_cast<juce::ScrollBar *>(child); bar && !bar->isVertical()) return bar->getX();
        return -1;
    };
    EXPECT_EQ(gutter(v), 30);
    object_attr_setlong(x, S("linenumberwidth"), 44);
    EXPECT_EQ(gutter(v), 44) << "a change reaches the shown editor";
    t_view *later = show();
    EXPECT_EQ(gutter(later), 44) << "a new view's editor";
    object_attr_setlong(x, S("linenumbers"), 0);
    EXPECT_EQ(gutter(v), 5) << "no numbers, the editor's narrow gutter";
    object_attr_setlong(x, S("linenumbers"), 1);
    // The width of 44 is kept while the numbers are off and comes back with them.
    EXPECT_EQ(gutter(v), 44);
}

// A patcher file's gutter of 2^31 - 1 pixels overflowed the toolkit's
// drawing and crashed the program; margins are doubled in the layout.
TEST_F(CodeBox, MarginsAndGutterWidthsPastWhatAViewLaysOutTakeTheBoundAndSaySo) {
    struct Case {
        const char *name;
        double given;
        // The bound is 100000 either way, and a value that is not a number becomes 0. Small
        // negative margins such as -3 are kept without a message.
        long kept;
        bool said;
    } cases[] = {
        {"linenumberwidth", 2147483647., 100000, true}, {"linenumberwidth", 1e12, 100000, true},
        {"margin", 2e9, 100000, true},                  {"margin", -2147483648., -100000, true},
        {"margin", std::nan(""), 0, true},              {"linenumberwidth", 40., 40, false},
        {"margin", -3., -3, false},
    };
    for (const Case &c : cases) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("qorclass"), S("codebox"));
        dictionary_appendstring(d, S("code"), "one\ntwo");
        // Whole numbers are stored as integers, as a patcher file would hold them. NaN is not
        // equal to its own floor and so goes in as a float. The limit of 9e15 lies just under
        // 2^53, up to which a double holds every whole number exactly.
        if (c.given == std::floor(c.given) && std::fabs(c.given) < 9e15)
            dictionary_appendlong(d, S(c.name), static_cast<t_atom_long>(c.given));
        else
            dictionary_appendfloat(d, S(c.name), c.given);
        t_codebox *x = nullptr;
        // Collects what is posted while the box is made, since the message about the bound is
        // expected then.
        const std::string posted = qor::test::posts_of([&] { x = make_from(d); });
        object_free(d);
        ASSERT_NE(x, nullptr) << c.name << " " << c.given;
        EXPECT_EQ(object_attr_getlong(x, S(c.name)), c.kept) << c.name << " " << c.given;
        EXPECT_EQ(posted.find("more than a view can lay out") != std::string::npos, c.said)
            << c.name << " " << c.given << ": " << posted;
        t_view *v = show();
        juce::Image picture(juce::Image::ARGB, 340, 200, true);
        juce::Graphics g(picture);
        // Draws everything into a picture without a screen, so that the layout and the gutter
        // really are worked out with the bounded values.
        component(v)->paintEntireComponent(g, false);
        EXPECT_EQ(text(v), "one\ntwo");
        drop(v);
        // The view just dropped is the only one in the list, so removing the last entry is enough.
        views_.pop_back();
        object_free(x);
        box_ = nullptr;
    }
}

TEST_F(CodeBox, TheLineNumberBackgroundTakesBgcolorOnlyAtTheNextColourUpdate) {
    t_codebox *x = make("@bgcolor 0.2 0.4 0.6 1.");
    t_view *v = show();
    const auto gutter = [&] {
        return component(v)->codeEditor().findColour(juce::CodeEditorComponent::lineNumberBackgroundId);
    };
    // The parts are scaled by 255: 0.2, 0.4 and 0.6 give 51, 102 and 153.
    EXPECT_EQ(gutter(), juce::Colour(51, 102, 153));
    {
        const t_jrgba red{1., 0., 0., 1.};
        object_attr_setjrgba(x, S("bgcolor"), &red);
    }
    EXPECT_EQ(gutter(), juce::Colour(51, 102, 153)) << "bgcolor alone";
    {
        const t_jrgba black{0., 0., 0., 1.};
        object_attr_setjrgba(x, S("textcolor"), &black);
    }
    object *attr = object_attr_get(x, S("textcolor"));
    // The notice is about the text colour, yet it makes the box bring all its colours up to date,
    // and the red set earlier reaches the gutter with it.
    object_method(x, S("notify"), S("box"), S("attr_modified"), x, attr);
    EXPECT_EQ(gutter(), juce::Colour(255, 0, 0));
}

TEST_F(CodeBox, ConvertingAV8BoxAlwaysGivesNoneAsTheFirstArgument) {
    // "none" as the first argument is not put in twice, while any other first word gets it put in
    // front.
    for (const char *first : {"none", "other"}) {
        t_codebox *x = make("@wrapped_class v8");
        ASSERT_NE(wrapped_of(x), nullptr);
        atom args[2];
        atom_setsym(args, S(first));
        atom_setlong(args + 1, 3);
        // Written straight into the double's array; the conversion reads it back through the
        // "jsarguments" attribute.
        atomarray_setatoms(wrapped_of(x)->jsarguments, 2, args);
        t_dictionary *made = nullptr;
        object_method(x, S("transform_codebox_to_object"), S("transform_codebox_to_object"), &made);
        ASSERT_NE(made, nullptr);
        const char *text = nullptr;
        ASSERT_EQ(dictionary_getstring(made, S("text"), &text), 0);
        const std::string expected = std::string(first) == "none" ? "v8 none 3 @embed 1" : "v8 none other 3 @embed 1";
        // Compared as a copy while the dictionary is still there, because the text pointer is not
        // owned by the test.
        EXPECT_EQ(std::string(text), expected);
        object_free(made);
        object_free(x);
        box_ = nullptr;
    }
}

// --- "Convert to Codebox" and back --------------------------------------------------------------------------

TEST_F(CodeBox, ADictionarySurvivesConversionToACodeBoxAndBack) {
    object *dictbox = newobject_sprintf(patcher_, "@qorclass newobj @text \"dict roundtrip_test @embed 1\"");
    ASSERT_NE(dictbox, nullptr);
    object *dict = jbox_get_object(dictbox);
    ASSERT_NE(dict, nullptr);
    ASSERT_EQ(object_classname(dict), S("dict"));
    // Picks what conversion could damage: escaped quotes, a dictionary inside a list, and letters
    // outside ASCII.
    const std::string json =
        "{ \"rows\" : [ { \"name\" : \"say \\\"hi\\\"\", \"deep\" : { \"x\" : 1 } }, { \"name\" : \"Grüße 東京\" } ] }";
    object_method(dict, S("settext"), json.c_str());
    char *before = nullptr;
    // The reference is the dictionary's own writing of its content and not the literal above,
    // whose spacing may differ.
    object_method(dict, S("gettext"), &before);
    ASSERT_NE(before, nullptr);

    t_codebox *x = converted(dictbox);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->wrapped, nullptr);
    EXPECT_EQ(object_classname(x->wrapped), S("dict"));
    t_view *v = show();
    char *inside = nullptr;
    object_method(x->wrapped, S("gettext"), &inside);
    ASSERT_NE(inside, nullptr);
    EXPECT_STREQ(inside, before);
    // The bytes are UTF-8 and must be decoded as such, or the last name would not compare equal.
    EXPECT_EQ(text(v), juce::String::fromUTF8(before));

    char enabled = 0;
    object_method(x, S("transform_codebox_to_object_enable"), nullptr, &enabled);
    EXPECT_EQ(enabled, 1);
    t_dictionary *back = nullptr;
    object_method(x, S("transform_codebox_to_object"), S("transform_codebox_to_object"), &back);
    ASSERT_NE(back, nullptr);
    // The view must go before its box, and box_ is cleared before the next box is made.
    drop(v);
    views_.clear();
    object_free(x);
    box_ = nullptr;
    // The dictionary describes an object box and not a code box, so the pointer is only checked
    // for null; the box itself is reached through box_.
    t_codebox *unused = make_from(back);
    object_free(back);
    ASSERT_NE(unused, nullptr);
    object *again = jbox_get_object(box_);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(object_classname(again), S("dict"));
    char *after = nullptr;
    object_method(again, S("gettext"), &after);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, before);
    // Each "gettext" gives a block that the caller has to free.
    sysmem_freeptr(before);
    sysmem_freeptr(inside);
    sysmem_freeptr(after);
    object_free(box_);
    box_ = nullptr;
}

// A dictionary shared by name stays shared after the code box around it is
// saved and made again: the name the conversion stored is saved with it.
TEST_F(CodeBox, ANamedDictionaryKeepsItsNameWhenTheCodeBoxIsSavedAndMadeAgain) {
    object *dictbox = newobject_sprintf(patcher_, "@qorclass newobj @text \"dict shared_by_name\"");
    ASSERT_NE(dictbox, nullptr);
    ASSERT_NE(jbox_get_object(dictbox), nullptr);
    t_codebox *x = converted(dictbox);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->wrapped, nullptr);
    EXPECT_EQ(object_attr_getsym(x->wrapped, S("name")), S("shared_by_name"));
    // The second round saves a box that was itself made from a saved dictionary, so the name has
    // to survive being read and then written again.
    for (int round = 0; round < 2; ++round) {
        t_dictionary *saved = dictionary_new();
        // The class name is put in by the test, so that newobject can tell what to make from the
        // dictionary.
        dictionary_appendsym(saved, S("qorclass"), S("dict.codebox"));
        object_method(x, S("jsave"), saved);
        object_free(x);
        box_ = nullptr;
        x = make_from(saved);
        object_free(saved);
        ASSERT_NE(x, nullptr) << "round " << round;
        ASSERT_NE(x->wrapped, nullptr) << "round " << round;
        EXPECT_EQ(object_attr_getsym(x->wrapped, S("name")), S("shared_by_name")) << "round " << round;
    }
    object_free(x);
    box_ = nullptr;
}

// The name goes into the text of the object box as one word: "my shared"
// came back as the name "my", no longer shared with the others of the name.
TEST_F(CodeBox, ConvertingBackKeepsANameWithBlanksWhole) {
    // Blanks, semicolons, commas and backslashes all mean something in box text; "plain" is the
    // control.
    for (const char *name : {"my shared", "plain", "semi;colon, and comma", "back\\slash"}) {
        object *dictbox = newobject_sprintf(patcher_, "@qorclass newobj @text \"dict %s\"", "placeholder");
        ASSERT_NE(dictbox, nullptr);
        // The name is set as an attribute after the box is made, so that its special characters
        // are not parsed on the way in.
        object_attr_setsym(jbox_get_object(dictbox), S("name"), S(name));
        ASSERT_EQ(object_attr_getsym(jbox_get_object(dictbox), S("name")), S(name));
        t_codebox *x = converted(dictbox);
        ASSERT_NE(x, nullptr) << name;
        ASSERT_NE(x->wrapped, nullptr) << name;
        // Checked halfway, so a failure tells whether the name was lost going to the code box or
        // coming back.
        ASSERT_EQ(object_attr_getsym(x->wrapped, S("name")), S(name));
        t_dictionary *back = nullptr;
        object_method(x, S("transform_codebox_to_object"), S("transform_codebox_to_object"), &back);
        ASSERT_NE(back, nullptr) << name;
        object_free(x);
        box_ = nullptr;
        // The result is not used, as what comes back is an object box; box_ holds it.
        make_from(back);
        object_free(back);
        ASSERT_NE(box_, nullptr) << name;
        object *again = jbox_get_object(box_);
        ASSERT_NE(again, nullptr) << name;
        EXPECT_EQ(object_classname(again), S("dict")) << name;
        EXPECT_STREQ(object_attr_getsym(again, S("name"))->name, name);
        object_free(box_);
        box_ = nullptr;
    }
}

// --- The component: icon, frame and editor -------------------------------------------------------------------

TEST_F(CodeBox, APressAndReleaseOnTheIconCompilesOnceAndAReleaseOutsideDoesNot) {
    t_codebox *x = make("@wrapped_class v8 @code \"go()\"");
    t_view *v = show();
    CodeBoxComponent *c = component(v);
    wrapped_of(x)->given->clear();
    // The icon sits in the 16 pixel strip below the editor. In a box 200 high this is the point
    // (15, 194).
    const juce::Point<int> icon(15, c->getHeight() - 6);
    v->window->click(*c, icon);
    settle();
    // Exactly two entries, the text and the saved notice, mean exactly one compile.
    ASSERT_EQ(wrapped_of(x)->given->size(), 2u);
    EXPECT_EQ(wrapped_of(x)->given->front(), "settext go()");
    wrapped_of(x)->given->clear();
    v->window->press(*c, icon);
    // The pointer leaves the icon with the button held but stays in the same strip, so the release
    // is outside the icon alone.
    v->window->pointer(*c, {200, c->getHeight() - 6}, Window::left());
    v->window->release(*c, {200, c->getHeight() - 6});
    settle();
    EXPECT_TRUE(wrapped_of(x)->given->empty());
    EXPECT_TRUE(v->frame->events.empty()) << "the icon's presses stay with the icon";
}

TEST_F(CodeBox, TheFrameForwardsToTheBoxAndTheEditorKeepsItsClicks) {
    make("@code \"text\"");
    t_view *v = show();
    CodeBoxComponent *c = component(v);
    // A height of 5 lies in the strip above the editor, which starts at 16 in a box outside the
    // sidebar.
    v->window->press(*c, {100, 5});
    v->window->pointer(*c, {120, 8}, Window::left());
    v->window->release(*c, {120, 8});
    settle();
    EXPECT_EQ(v->frame->events, (std::vector<std::string>{"down", "drag", "up"}));
    v->frame->events.clear();
    // This point is well inside the editor, which keeps the click for its caret.
    v->window->click(*c, {100, 80});
    settle();
    EXPECT_TRUE(v->frame->events.empty());
}

TEST_F(CodeBox, WithoutTheIconPressesThereGoToTheBox) {
    make("@drawicon 0 @wrapped_class v8");
    t_view *v = show();
    CodeBoxComponent *c = component(v);
    // The same point as in the icon test, where the press did not reach the frame.
    v->window->click(*c, {15, c->getHeight() - 6});
    settle();
    EXPECT_EQ(v->frame->events, (std::vector<std::string>{"down", "up"}));
}

TEST_F(CodeBox, TheEditorsPlaceFollowsMarginAndSidebar) {
    t_codebox *x = make("@margin 10");
    t_view *v = show(300, 150);
    CodeBoxComponent *c = component(v);
    // The margin is taken off both sides, 300 - 2 * 10 = 280, and a strip of 16 off the top and
    // the bottom, 150 - 2 * 16 = 118.
    EXPECT_EQ(c->textEditor().annotations().getBounds(), juce::Rectangle<int>(10, 16, 280, 118));
    object_attr_setlong(x, S("insidebar"), 1);
    // In the sidebar both strips go and the editor has the full height, but the side margins stay.
    EXPECT_EQ(c->textEditor().annotations().getBounds(), juce::Rectangle<int>(10, 0, 280, 150));
    object_attr_setlong(x, S("insidebar"), 0);
    // Two margins of 10 need more than the 15 there are; the width would be -5 and is held at 0.
    c->setSize(15, 150);
    EXPECT_EQ(c->textEditor().annotations().getWidth(), 0);
}

TEST_F(CodeBox, ControlReturnCompiles) {
    t_codebox *x = make("@wrapped_class v8 @code \"a\"");
    t_view *v = show();
    wrapped_of(x)->given->clear();
    ASSERT_TRUE(v->window->focus(component(v)->codeEditor()));
    // The toolkit's command modifier is the Control key on Linux.
    v->window->key(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    settle();
    ASSERT_FALSE(wrapped_of(x)->given->empty());
    EXPECT_EQ(wrapped_of(x)->given->front(), "settext a");
    EXPECT_EQ(text(v), "a") << "no new line";
}

TEST_F(CodeBox, PictureOfAnErrorInAnUnlockedAndALockedView) {
    t_codebox *x = make_with("function go() {\n  let a = ;\n}\n", "v8");
    t_view *unlocked = show(340, 200, 0);
    // Locked from the start, so the editor has to take the lock when it is made and not from a
    // later notice.
    t_view *locked = show(340, 200, 1);
    t_dictionary *error = dictionary_new();
    dictionary_appendsym(error, S("type"), S("error"));
    // The second line of the code is the one with the missing value.
    dictionary_appendlong(error, S("line"), 2);
    dictionary_appendstring(error, S("msg"), "unexpected token ;");
    object_notify(x->wrapped, S("text_error"), error);
    // Freed before the events are handled and the pictures taken, so the views must not need the
    // dictionary any more.
    object_free(error);
    settle();
    // The pictures are for looking at; what the test itself checks is the loaded icon and the two
    // read-only states.
    qor::test::keep_png(unlocked->window->picture(*component(unlocked)), "codebox", "error_unlocked.png");
    qor::test::keep_png(locked->window->picture(*component(locked)), "codebox", "error_locked.png");
    EXPECT_TRUE(CodeBoxComponent::compileIconLoaded()) << "compile.svg along the search path";
    EXPECT_TRUE(component(locked)->codeEditor().isReadOnly());
    EXPECT_FALSE(component(unlocked)->codeEditor().isReadOnly());
}

}  // namespace

