// The accessor family, "script", removing, replacing and copying boxes, and
// the z-order and layout messages; boxes taken out while they still run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// Each test gets a patcher of its own and a console that records what is posted. The helpers drive
// the patcher the way a user's messages would, as text split into atoms, and then read the result
// back through the public calls, so most tests state a command and check the list, the names and
// the cords.
class Editing : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        sched_dequeue();
        patcher = make_patcher();
    }
    void TearDown() override {
        // A test may free the patcher itself; it must then set the pointer to null, or it would be
        // freed a second time here.
        if (patcher) object_free(patcher);
        sched_dequeue();  // frees the boxes taken out
    }

    // Returns null when no box could be made from the text, so tests that dereference the result
    // assert on it first. The name is given after the box is made, and a new box enters the list
    // at index 0, ahead of the boxes made before it.
    t_jbox *named_box(const char *name, const std::string &text = "pt.pass 1", double x = 0, double y = 0) {
        t_jbox *b = make_newobj(patcher, text, x, y);
        if (b) jbox_set_varname(b, gensym(name));
        return b;
    }
    void script(const std::string &text) { send(patcher, "script", text); }
    // The typed call gets no place for a result, so a refused command is noticed only by its
    // effects: an unchanged box, a missing name or a line in the console.
    static void send(object *o, const char *selector, const std::string &text) {
        std::vector<atom> a = words(text);
        object_method_typed(o, gensym(selector), static_cast<long>(a.size()), a.data(), nullptr);
    }
    // Splits text as the message parser does, so number types follow the spelling: "move a 30 40"
    // gives two symbols and two integers, while "5.5" gives a float. With a null array passed in,
    // the parser allocates one, which is copied into the vector and then released here.
    static std::vector<atom> words(const std::string &text) {
        long ac = 0;
        atom *av = nullptr;
        atom_setparse(&ac, &av, text.c_str());
        std::vector<atom> out(av, av + ac);
        if (av) sysmem_freeptr(av);
        return out;
    }
    // Gives null when no box in the patcher has the name; the tests use this to tell that a box
    // was deleted or never made.
    t_jbox *box(const char *name) { return jpatcher_getnamedbox(patcher, gensym(name)); }
    long count() { return jpatcher_get_count(patcher); }
    // Walks the list by number, so it also checks that numbered access finds the box. Index 0 is
    // the back of the stacking order and the highest index the front; -1 means that the box is not
    // in the patcher.
    long index_of(t_jbox *b) {
        for (long i = 0; i < count(); ++i)
            if (jpatcher_getnthobject(patcher, i) == &b->b_ob) return i;
        return -1;
    }
    // Lists the names from back to front with a blank after each one, which is why the expected
    // strings end in a blank. A box without a name shows as "?".
    std::string order() {
        std::string names;
        for (long i = 0; i < count(); ++i) {
            // The list hands out object headers; the cast back to a box relies on the header being
            // the first member of the box.
            auto *b = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i));
            names += std::string(b->b_name ? b->b_name->name : "?") + " ";
        }
        return names;
    }
    // Counts by following the chain from the first cord, so a cord that was removed but left
    // linked would still show up here.
    long cords() {
        long n = 0;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l; l = jpatchline_get_nextline(l))
            ++n;
        return n;
    }
    // Rebuilds the text from the box's atoms, so quotes and backslashes come back in escaped form.
    // Two buffers are allocated on the way: the atoms, released by the local holder, and the text,
    // released after the copy.
    std::string text_of(t_jbox *b) {
        owned a;
        object_attr_getvalueof(b, gensym("boxatoms"), &a.ac, &a.av);
        long size = 0;
        char *t = nullptr;
        atom_gettext(a.ac, a.av, &size, &t, 0);
        std::string s = t ? t : "";
        if (t) sysmem_freeptr(t);
        return s;
    }
    // Starts with a zero count and a null array, which asks the attribute call to allocate, and
    // frees the array at the end of the scope. It must stay a single local: a copy would free the
    // same array twice.
    struct owned {
        long ac = 0;
        atom *av = nullptr;
        ~owned() {
            if (av) sysmem_freeptr(av);
        }
    };

    // Must be declared before the scope below, whose initialiser takes its address. Members are
    // destroyed in reverse order, so the scope goes away while the console still exists.
    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr;
};

// --- Accessors -------------------------------------------------------------------------------------

TEST_F(Editing, ByteAndSymbolWrappersReadAndWriteTheirAttribute) {
    t_jbox *b = named_box("a");
    ASSERT_NE(b, nullptr);
    // Each row ties an attribute name to its setter and getter, so one loop can check both
    // directions: written by the wrapper and read as an attribute, then written as an attribute
    // and read by the wrapper.
    struct byte_row {
        const char *attribute;
        t_qor_err (*set)(t_jbox *, char);
        char (*get)(t_jbox *);
    };
    const byte_row rows[] = {{"hidden", jbox_set_hidden, jbox_get_hidden},
                             {"background", jbox_set_background, jbox_get_background},
                             {"ignoreclick", jbox_set_ignoreclick, jbox_get_ignoreclick}};
    for (const byte_row &r : rows) {
        EXPECT_EQ(r.set(b, 1), 0) << r.attribute;
        EXPECT_EQ(object_attr_getlong(b, gensym(r.attribute)), 1) << r.attribute;
        EXPECT_EQ(r.get(b), 1) << r.attribute;
        // Writing through the general attribute call shows that the getter reads the same storage
        // and does not keep a value of its own from the earlier set.
        object_attr_setlong(b, gensym(r.attribute), 0);
        EXPECT_EQ(r.get(b), 0) << r.attribute << " read back from the attribute";
    }
    EXPECT_EQ(jbox_set_fontname(b, gensym("Courier")), 0);
    EXPECT_EQ(jbox_get_fontname(b), gensym("Courier"));
    EXPECT_EQ(jbox_set_fontsize(b, 17.5), 0);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), 17.5);
    EXPECT_EQ(jbox_get_varname(b), gensym("a"));
    EXPECT_EQ(jbox_get_patcher(b), patcher);
    EXPECT_EQ(jbox_get_id(b), b->b_id);
    // The object inside the box is found from the box's header, which is what code holding a plain
    // object pointer has to offer.
    EXPECT_EQ(jbox_get_object(&b->b_ob), b->b_firstin);
    // The kernel asks it of any object (help, attributes, messages): a
    // smaller object than a box is not read as one.
    t_linklist *small = linklist_new();
    EXPECT_EQ(jbox_get_object(reinterpret_cast<object *>(small)), nullptr);
    object_free(small);
    // Not being a box is enough for null: the patcher is a full object, yet it holds no inner
    // object.
    EXPECT_EQ(jbox_get_object(patcher), nullptr);

    EXPECT_EQ(jpatcher_set_title(patcher, gensym("T")), 0);
    EXPECT_EQ(jpatcher_get_title(patcher), gensym("T"));
    // The wrapper and the attribute must give the same controller, not two equal ones, so the
    // pointers are compared.
    EXPECT_EQ(jpatcher_get_controller(patcher), object_attr_getobj(patcher, gensym("controller")));
    EXPECT_EQ(jpatcher_get_fileversion(patcher), 1);
    EXPECT_EQ(jpatcher_get_currentfileversion(), 1);
    // The same wrappers on a view, which has a presentation attribute too.
    object *view = make_view(patcher);
    EXPECT_EQ(patcherview_set_visible(view, 1), 0);
    EXPECT_EQ(patcherview_get_visible(view), 1);
    object_free(view);
}

TEST_F(Editing, StructuredGettersFillOnlyOnSuccess) {
    t_jbox *b = named_box("a", "pt.pass 1", 10, 20);
    // Begins with values the box does not have, so a call that reports success without writing
    // anything is caught.
    t_rect r{-1, -1, -1, -1};
    EXPECT_EQ(jbox_get_patching_rect(b, &r), 0);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    // Four different values show which field a failing call touched. The four failures below are a
    // null box, a null output, an unknown attribute and an attribute of the wrong length; the
    // first and last fields are then checked for a partial write.
    const t_rect untouched{-1, -2, -3, -4};
    r = untouched;
    EXPECT_EQ(jbox_get_patching_rect(nullptr, &r), -1);
    EXPECT_EQ(jbox_get_patching_rect(b, nullptr), -1);
    EXPECT_EQ(object_attr_get_rect(&b->b_ob, gensym("nosuch"), &r), -1);
    EXPECT_EQ(object_attr_get_rect(&b->b_ob, gensym("patching_position"), &r), -1) << "two numbers, not four";
    EXPECT_EQ(r.x, -1);
    EXPECT_EQ(r.height, -4);

    t_pt pt{0, 0};
    EXPECT_EQ(jbox_get_patching_position(b, &pt), 0);
    EXPECT_EQ(pt.x, 10);
    t_jrgba c{0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(jbox_set_color(b, &c), 0);
    // Starts at zero, so finding 0.3 in blue proves that the components were copied in their
    // order.
    t_jrgba back{};
    EXPECT_EQ(jbox_get_color(b, &back), 0);
    EXPECT_DOUBLE_EQ(back.blue, 0.3);
    EXPECT_EQ(jbox_set_color(nullptr, &c), -1);
    EXPECT_EQ(object_attr_setcolor(nullptr, gensym("color"), &c), -1);

    // The grid size fills only the outputs it is given.
    EXPECT_EQ(jpatcher_set_gridsize(patcher, 8, 9), 0);
    double gx = 0, gy = 0;
    // Either output may be null, so a caller can ask for one number alone; the 8 and the 9 set
    // above show that the two are not swapped.
    EXPECT_EQ(jpatcher_get_gridsize(patcher, &gx, nullptr), 0);
    EXPECT_EQ(gx, 8);
    EXPECT_EQ(jpatcher_get_gridsize(patcher, nullptr, &gy), 0);
    EXPECT_EQ(gy, 9);
    EXPECT_EQ(jpatcher_get_gridsize(nullptr, &gx, &gy), -1);

    // A view that cannot place points on the screen says so and leaves the
    // outputs as they were (callers place popups and windows with them).
    object *view = make_view(patcher);
    // Values that no conversion of (10, 20) is expected to give, so an output overwritten before
    // the failure is seen.
    long sx = -7, sy = -8;
    EXPECT_EQ(patcherview_canvas_to_screen(view, 10, 20, &sx, &sy), -1);
    EXPECT_EQ(sx, -7);
    EXPECT_EQ(sy, -8);
    double cx = -7, cy = -8;
    EXPECT_EQ(patcherview_screen_to_canvas(view, 10, 20, &cx, &cy), -1);
    EXPECT_EQ(cx, -7);
    EXPECT_EQ(cy, -8);
    object_free(view);
}

// An object with a patching rectangle and no presentation rectangle.
struct flat_object {
    // The header has to come first, because the object is allocated and used through a pointer to
    // it.
    object ob;
    double rect[4];
};

// The local static makes and registers the class once per process, however often the tests run. It
// is registered under "nobox", apart from the classes in "box" that are made from a box's text.
qorclass *flat_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.flat", nullptr, nullptr, sizeof(flat_object), nullptr, 0);
        // Describes four doubles at the offset of the array in the struct; if the member changes
        // type or length, this line has to change with it.
        class_addattr(k, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(flat_object, rect)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(Editing, RectanglesForViewsAndBoth) {
    auto *flat = static_cast<flat_object *>(object_alloc(flat_class()));
    t_rect r{5, 6, 7, 8};
    // The object is no box, so only its attributes can be reached. It has "patching_rect" but not
    // "presentation_rect", and setting both must then count as one step: the call fails, and the
    // first number stays 0 and does not become 5.
    EXPECT_NE(jbox_set_rect(reinterpret_cast<t_jbox *>(flat), &r), 0);
    EXPECT_EQ(flat->rect[0], 0) << "the patching rectangle stays when the presentation one fails";
    object_free(flat);

    t_jbox *b = named_box("a", "pt.pass 1", 10, 20);
    object *view = make_view(patcher);
    // A view in presentation mode is not enough on its own: the box must also have its
    // presentation attribute set. Before that the patching x of 10 is returned, afterwards the
    // presentation x of 100.
    patcherview_set_presentation(view, 1);
    t_rect got{};
    EXPECT_EQ(jbox_get_rect_for_view(b, view, &got), 0);
    EXPECT_EQ(got.x, 10) << "a box not in presentation shows its patching rectangle";
    object_attr_setlong(b, gensym("presentation"), 1);
    t_rect shown{100, 100, 50, 20};
    jbox_set_presentation_rect(b, &shown);
    EXPECT_EQ(jbox_get_rect_for_view(b, view, &got), 0);
    EXPECT_EQ(got.x, 100);
    t_rect moved{1, 2, 50, 20};
    // Writing follows the same choice as reading: with the view and the box both in presentation,
    // x becomes 1 in the presentation rectangle while the patching x stays 10.
    EXPECT_EQ(jbox_set_rect_for_view(b, view, &moved), 0);
    EXPECT_EQ(b->b_presentation_rect.x, 1);
    EXPECT_EQ(b->b_patching_rect.x, 10);
    EXPECT_EQ(jbox_set_rect_for_view(nullptr, view, &moved), -1);
    object_free(view);
}

TEST_F(Editing, PaletteAndColourForms) {
    // The valid indexes run from 1 to 16. The rows with 0, 17 and -1 lie outside and give white; 6
    // gives the yellow that the reverse lookup uses below.
    struct row {
        short index;
        double red, green, blue;
    };
    const row rows[] = {{0, 1, 1, 1}, {17, 1, 1, 1}, {-1, 1, 1, 1}, {6, 255 / 255., 227 / 255., 23 / 255.}};
    for (const row &r : rows) {
        t_jrgba c{};
        set_jrgba_from_boxcolor_index(r.index, &c);
        EXPECT_DOUBLE_EQ(c.red, r.red) << r.index;
        EXPECT_DOUBLE_EQ(c.green, r.green) << r.index;
        EXPECT_DOUBLE_EQ(c.blue, r.blue) << r.index;
        EXPECT_EQ(c.alpha, 1) << r.index;
    }
    t_jrgba yellow{};
    set_jrgba_from_boxcolor_index(6, &yellow);
    // The reverse lookup counts from 0 and the forward one from 1, so the colour of index 6 comes
    // back as 5. Code that goes from a colour to an index and back has to add 1.
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&yellow), 5);
    // Only a colour equal to a palette entry has an index; a near-grey like this one gives -1 and
    // not the closest entry.
    t_jrgba odd{0.5, 0.5, 0.51, 1};
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&odd), -1);

    t_dictionary *d = dictionary_new();
    // A single number is read as red alone: green and blue become 0 and alpha becomes 1. The
    // default is not mixed in, since the key was found.
    dictionary_appendfloat(d, gensym("one"), 0.5);
    t_jrgba def{0.9, 0.8, 0.7, 0.6}, c{};
    EXPECT_EQ(dictionary_getdefjrgba(d, gensym("one"), &c, &def), 0);
    EXPECT_EQ(c.red, 0.5);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(c.alpha, 1);
    // A missing key returns an error and still fills the output, here with the whole default
    // including its alpha of 0.6. The return value tells a default from a stored colour.
    EXPECT_NE(dictionary_getdefjrgba(d, gensym("missing"), &c, &def), 0);
    EXPECT_EQ(c.red, 0.9);
    EXPECT_EQ(c.alpha, 0.6);
    t_rect r{1, 2, 3, 4}, back{};
    dictionary_appendtrect(d, gensym("r"), &r);
    EXPECT_EQ(dictionary_gettrect(d, gensym("r"), &back), 0);
    EXPECT_EQ(back.height, 4);
    t_pt pt{};
    EXPECT_EQ(dictionary_gettpt(d, gensym("one"), &pt), -1) << "one value is no point";
    object_free(d);

    // Starts as transparent white, so that zero atoms visibly give opaque black: red drops from 1
    // to 0 and alpha rises from 0 to 1.
    t_jrgba none{1, 1, 1, 0};
    atomstojrgba(0, nullptr, &none);
    EXPECT_EQ(none.red, 0);
    EXPECT_EQ(none.alpha, 1);
    atom three[3];
    atom_setfloat(three, 0.1);
    atom_setfloat(three + 1, 0.2);
    // An integer among floats is accepted and read as 1.0. With three atoms there is no fourth for
    // alpha, which is then 1.
    atom_setlong(three + 2, 1);
    atomstojrgba(3, three, &none);
    EXPECT_EQ(none.blue, 1);
    EXPECT_EQ(none.alpha, 1);
}

TEST_F(Editing, RetiredHintTrackingAndUnderstanding) {
    t_jbox *b = named_box("a");
    // Reading always posts, while writing posts only when the value is not 0: setting 0 asks for
    // what is already so and succeeds in silence. The posted words spell "hintrack" with one t,
    // and the checks must match that spelling.
    EXPECT_EQ(jbox_get_hinttrack(b), 0);
    EXPECT_TRUE(heard.heard("jbox_get_hintrack: no longer supported"));
    EXPECT_EQ(jbox_set_hinttrack(b, 0), 0);
    EXPECT_FALSE(heard.heard("jbox_set_hintrack"));
    EXPECT_EQ(jbox_set_hinttrack(b, 1), -1);
    EXPECT_TRUE(heard.heard("jbox_set_hintrack: no longer supported"));
    // The question is answered by the object inside the box, whose class has an "emit" message; an
    // unknown name gives 0 and not an error.
    EXPECT_EQ(jbox_get_understanding(b, gensym("emit")), 1);
    EXPECT_EQ(jbox_get_understanding(b, gensym("nosuchmessage")), 0);
    // The hint and the annotation are stored apart: after setting the first, the second is still
    // the empty string and not null.
    jbox_set_hintstring(b, "help me");
    EXPECT_STREQ(jbox_get_hintstring(b), "help me");
    EXPECT_STREQ(jbox_get_annotation(b), "");
}

// --- Script ------------------------------------------------------------------------------------------

TEST_F(Editing, ValidateArgsComparesTypesExactly) {
    // The atoms are a symbol, an integer and a float that equals the integer, so that only their
    // types can tell the last two apart.
    atom a[3];
    atom_setsym(a, gensym("x"));
    atom_setlong(a + 1, 1);
    atom_setfloat(a + 2, 1.0);
    // k is how many leading atoms are checked, and t1 to t3 are the types wanted: 3 matches the
    // symbol, 1 the integer and 2 the float. In {2, 3, 1, 0, 1} the third type is beyond k and
    // ignored; {1, 1, 0, 0, 0} fails because the first atom is a symbol.
    struct row {
        long k;
        int t1, t2, t3;
        long expected;
    };
    const row rows[] = {{3, 3, 1, 2, 1}, {3, 3, 2, 2, 0}, {3, 3, 1, 1, 0}, {2, 3, 1, 0, 1}, {1, 1, 0, 0, 0}};
    for (const row &r : rows)
        EXPECT_EQ(jpatcher_script_validate_args(3, a, r.k, r.t1, r.t2, r.t3), r.expected) << r.k << r.t1 << r.t2 << r.t3;
    // Here the array holds a third atom of the right type, but the count says two, and the count
    // decides.
    EXPECT_EQ(jpatcher_script_validate_args(2, a, 3, 3, 1, 2), 0) << "too few atoms";
}

TEST_F(Editing, MoveSizeOffsetAndOffsetFrom) {
    t_jbox *a = named_box("a", "pt.pass 1", 10, 20);
    t_jbox *ref = named_box("ref", "pt.pass 2", 100, 200);
    // Refused as a whole: neither the 5.5 nor the valid 7 is applied.
    script("move a 5.5 7");
    EXPECT_EQ(a->b_patching_rect.x, 10) << "a float where an integer is required";
    script("move a 30 40");
    EXPECT_EQ(a->b_patching_rect.x, 30);
    EXPECT_EQ(a->b_patching_rect.y, 40);
    EXPECT_EQ(a->b_patching_rect.width, 60) << "the size is kept";
    script("size a 80 25");
    EXPECT_EQ(a->b_patching_rect.width, 80);
    EXPECT_EQ(a->b_patching_rect.height, 25);
    script("offset a 3 4");
    EXPECT_EQ(a->b_patching_rect.x, 33);
    EXPECT_EQ(a->b_patching_rect.y, 44);
    // The number after the reference box chooses the corner to measure from. With 0 it is the top
    // left: 100 + 5 = 105 and 200 + 6 = 206. With 1 it is the bottom right, so the width and
    // height of the reference are added as well.
    script("offsetfrom a ref 0 5 6");
    EXPECT_EQ(a->b_patching_rect.x, 105);
    EXPECT_EQ(a->b_patching_rect.y, 206);
    script("offsetfrom a ref 1 5 6");
    EXPECT_EQ(a->b_patching_rect.x, 100 + ref->b_patching_rect.width + 5);
    EXPECT_EQ(a->b_patching_rect.y, 200 + ref->b_patching_rect.height + 6);
    // An unknown reference box leaves the box where the last command put it.
    script("offsetfrom a nosuch 1 5 6");
    EXPECT_EQ(a->b_patching_rect.y, 200 + ref->b_patching_rect.height + 6);
    script("hide a");
    EXPECT_EQ(a->b_hidden, 1);
    script("show a");
    EXPECT_EQ(a->b_hidden, 0);
    script("ignoreclick a");
    EXPECT_EQ(a->b_ignoreclick, 1);
    // Any nonzero number turns the flag on: 3 is stored as 1.
    script("background a 3");
    EXPECT_EQ(a->b_background, 1);
}

TEST_F(Editing, NewdefaultDescribesTheBox) {
    // Two numbers after the name are a position only if both are integers or both are floats. An
    // integer followed by a float makes the command fail, and no box is left behind.
    script("newdefault a 10 20.5 pt.pass 1");
    EXPECT_EQ(box("a"), nullptr) << "mixed number types";
    script("newdefault a pt.pass 100");
    t_jbox *a = box("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(text_of(a), "pt.pass 100");
    EXPECT_EQ(a->b_hidden, 0);
    // "hidden" is a prefix for the command that follows it, so every word after it moves along by
    // one.
    script("hidden newdefault b 30 40 pt.pass 7");
    t_jbox *b = box("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_hidden, 1);
    EXPECT_EQ(b->b_patching_rect.x, 30);
    EXPECT_EQ(b->b_patching_rect.y, 40);
    script("newdefault c 1.5 2.5 pt.pass");
    ASSERT_NE(box("c"), nullptr) << "two floats are a position too";
    script("newobject pt.pass 3");
    // The boxes a, b and c and the unnamed one just made; the refused command at the top added
    // none.
    EXPECT_EQ(count(), 4);
    // This form names the box class and takes four numbers before the text; none of them may end
    // up in the box's text.
    script("new d newobj 0 0 10 0 pt.pass 4");
    t_jbox *d = box("d");
    ASSERT_NE(d, nullptr) << heard.lines().size();
    EXPECT_EQ(text_of(d), "pt.pass 4");
}

// The class and arguments go into the description as one quoted text: a
// word holding a double quote or a backslash reaches the box as it was; the
// name goes in quoted too.
TEST_F(Editing, NewdefaultKeepsTheWordsOfItsArguments) {
    // The text is parsed into words, quoted into a description, parsed again and printed, so each
    // escape must survive the whole round. The lone backslash at the end is the hardest case:
    // unescaped, it would swallow the closing quote of the description.
    script(R"(newdefault q pt.pass a\"b c\\d "x y" e\,f \\)");
    t_jbox *q = box("q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(text_of(q), R"(pt.pass a\"b c\\d "x y" e\,f \\)");
    // A name with a blank, or one that reads as a number, is the box's name.
    script(R"(newdefault "my box" pt.pass 1)");
    EXPECT_NE(box("my box"), nullptr);
    // Quoted, the 7 is a symbol. If the name were written into the description without quotes, it
    // would be read back as a number and the box would have no such name.
    script(R"(newdefault "7" pt.pass 2)");
    EXPECT_NE(box("7"), nullptr);
}

TEST_F(Editing, ClassAndNthNameBoxes) {
    // The two boxes differ only in the type of their argument, 100. against 100. The second is the
    // newer and so stands first in the list.
    t_jbox *f = make_newobj(patcher, "pt.pass 100.");
    t_jbox *i = make_newobj(patcher, "pt.pass 100");
    ASSERT_TRUE(f && i);
    script("class a pt.pass 100");
    EXPECT_EQ(box("a"), i) << "the integer argument, not the float";
    // Counting starts at 1, so 0 names no box and leaves "b" unused; 2 is the older of the two
    // boxes.
    script("nth b pt.pass 0");
    EXPECT_EQ(box("b"), nullptr);
    script("nth b pt.pass 2");
    EXPECT_EQ(box("b"), f) << "the newest box comes first in the box list";
    atom two[2];
    atom_setsym(two, gensym("pt.pass"));
    // There are only two boxes of this class, so asking for the third gives null and not the last
    // one.
    atom_setlong(two + 1, 3);
    EXPECT_EQ(jpatcher_nthintobox(patcher, nullptr, two), nullptr);
}

TEST_F(Editing, ConnectAndDisconnect) {
    t_jbox *a = named_box("a");
    t_jbox *b = named_box("b");
    // A box cannot be connected to itself; unlike an unknown name, this is reported, with both
    // ends in the message.
    script("connect a 0 a 0");
    EXPECT_TRUE(heard.heard("script connect: can't make connection (a 0 -> a 0)"));
    EXPECT_EQ(cords(), 0);
    script("connect a 0 b 0");
    EXPECT_EQ(cords(), 1);
    // The number of lines is kept because the repeated connection must add neither a cord nor a
    // message.
    const size_t lines = heard.lines().size();
    script("connect a 0 b 0");
    EXPECT_EQ(cords(), 1);
    EXPECT_EQ(heard.lines().size(), lines) << "the same ends again post nothing";
    script("hidden connect a 1 b 1");
    t_jpatchline *hidden = jpatcher_getpatchline(patcher, a, 1, b, 1);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(jpatchline_get_hidden(hidden), 1);
    // The sign of the colour index is a flag: below 0 the cord is made hidden, just as with the
    // "hidden" prefix above.
    script("connectcolor b 1 a 1 -2");
    t_jpatchline *negative = jpatcher_getpatchline(patcher, b, 1, a, 1);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(jpatchline_get_hidden(negative), 1);
    script("disconnect a 0 b 0");
    EXPECT_EQ(jpatcher_getpatchline(patcher, a, 0, b, 0), nullptr);
    script("disconnect a 0 b 0");
    EXPECT_TRUE(heard.heard("script disconnect: connection not found"));
    // From here on nothing may be posted, neither for an unknown box, nor for an unknown command,
    // nor for a message that starts with a number and so has no command at all.
    const size_t before = heard.lines().size();
    script("delete nosuch");
    script("frobnicate a");
    script("17 a");
    EXPECT_EQ(heard.lines().size(), before) << "unknown names and commands are silent";
}

// A colour index k above 0 takes the palette entry k - 1, numbered from 1
// (so 1 asks for entry 0, which does not exist, and gets the first); 0
// leaves the cord its default colour.
TEST_F(Editing, ColouredCordsTakeThePaletteEntryBeforeTheirIndex) {
    t_jbox *to = named_box("to", "pt.pass 2");
    ASSERT_NE(to, nullptr);
    t_jbox *uncoloured = named_box("uncoloured");
    ASSERT_NE(uncoloured, nullptr);
    // A cord made without a colour supplies the expected value for index 0, so the test does not
    // depend on what the default colour is.
    script("connect uncoloured 0 to 0");
    t_jrgba plain{};
    ASSERT_EQ(jpatchline_get_color(jpatcher_getpatchline(patcher, uncoloured, 0, to, 0), &plain), 0);
    // Worked through: 7 - 1 = 6 gives the yellow that index 6 has in the palette test, and 17 - 1
    // = 16 reaches the last entry, which the plain palette call cannot do with 17 itself.
    struct row {
        long index;
        t_jrgba expected;
    } rows[] = {
        {7, {255 / 255., 227 / 255., 23 / 255., 1}},   // entry 6
        {17, {255 / 255., 138 / 255., 215 / 255., 1}},  // entry 16, the last
        {2, {1, 1, 1, 1}},                              // entry 1
        {1, {1, 1, 1, 1}},                              // no entry 0: the first
        {0, plain},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("colour index " + std::to_string(r.index));
        // Each row connects from a new box, because connecting the same ends a second time makes
        // no new cord and the first row's colour would be read again.
        const std::string from = "from" + std::to_string(r.index);
        t_jbox *b = named_box(from.c_str());
        ASSERT_NE(b, nullptr);
        script("connectcolor " + from + " 0 to 1 " + std::to_string(r.index));
        t_jpatchline *l = jpatcher_getpatchline(patcher, b, 0, to, 1);
        ASSERT_NE(l, nullptr);
        t_jrgba c{};
        ASSERT_EQ(jpatchline_get_color(l, &c), 0);
        EXPECT_DOUBLE_EQ(c.red, r.expected.red);
        EXPECT_DOUBLE_EQ(c.green, r.expected.green);
        EXPECT_DOUBLE_EQ(c.blue, r.expected.blue);
        EXPECT_DOUBLE_EQ(c.alpha, r.expected.alpha);
        // None of these indexes is negative, so the cords must be visible.
        EXPECT_EQ(jpatchline_get_hidden(l), 0);
    }
}

TEST_F(Editing, SendDuplicateAndPastereplace) {
    t_jbox *a = named_box("a");
    t_jbox *b = named_box("b", "pt.pass 2");
    // A bare number is delivered as an integer message, recorded as "int 5". If a word comes
    // first, as in "in1 6", it is the message name and the number its argument.
    script("send a 5");
    ASSERT_EQ(got_by(a).size(), 1u);
    EXPECT_EQ(got_by(a)[0], "int 5");
    script("send a in1 6");
    EXPECT_EQ(got_by(a).back(), "in1 6");
    const long before = count();
    // An unknown name and a number stand among the arguments; neither may leave a transaction open
    // in the controller, and the count must come out the same.
    script("duplicate a nosuch 3 b");
    object *controller = jpatcher_get_controller(patcher);
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "duplicating leaves no undo step";
    EXPECT_EQ(jpatchercontroller_insidetransaction(controller), 0);
    EXPECT_EQ(count(), before);
    // The first name is the box to copy, the second the box to replace. The copy takes over the
    // name "b", while its text comes from "a".
    script("pastereplace a b");
    t_jbox *copy = box("b");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, b);
    EXPECT_EQ(text_of(copy), "pt.pass 1");
}

// --- Replace and remove -----------------------------------------------------------------------------

TEST_F(Editing, ReplaceKeepsNameIdPlaceAndCords) {
    t_jbox *src = named_box("src", "pt.pass 1", 0, 0);
    t_jbox *b = named_box("b", "pt.pass 2", 50, 60);
    t_jbox *dst = named_box("dst", "pt.pass 3", 0, 200);
    // Each cord carries its own property, a midpoint on the incoming one and a colour on the
    // outgoing one. The incoming cord goes to inlet 1, so a replacement that always rejoined at
    // inlet 0 would be caught.
    t_jpatchline *in = jpatcher_doconnectobj(patcher, src, 0, b, 1);
    t_jpatchline *out = jpatcher_doconnectobj(patcher, b, 0, dst, 0);
    ASSERT_TRUE(in && out);
    atom mid[2];
    atom_setfloat(mid, 25);
    atom_setfloat(mid + 1, 30);
    object_attr_setvalueof(in, gensym("midpoints"), 2, mid);
    t_jrgba red{1, 0, 0, 1};
    jpatchline_set_color(out, &red);
    symbol *id = b->b_id;
    const long place = index_of(b);

    // After the name come the class, four numbers and the text of the new box. Name, id, place in
    // the list and both cords are not in the command and have to be carried over from the old box.
    script("replace b newex 50 60 60 0 pt.pass 9");
    t_jbox *n = box("b");
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n, b);
    EXPECT_EQ(n->b_id, id);
    EXPECT_EQ(index_of(n), place);
    EXPECT_EQ(text_of(n), "pt.pass 9");
    EXPECT_EQ(n->b_patching_rect.x, 50);
    EXPECT_EQ(count(), 3);
    t_jpatchline *in2 = jpatcher_getpatchline(patcher, src, 0, n, 1);
    t_jpatchline *out2 = jpatcher_getpatchline(patcher, n, 0, dst, 0);
    ASSERT_TRUE(in2 && out2);
    // The two numbers set above are one point, so the count is 1.
    EXPECT_EQ(jpatchline_get_nummidpoints(in2), 1);
    t_jrgba c{};
    jpatchline_get_color(out2, &c);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.red, 1);
    // The cord carries messages to the new object.
    object_method(src->b_firstin, gensym("emit"), reinterpret_cast<void *>(4));
    EXPECT_EQ(got_by(n).back(), "in1 4");
}

// A box asks to be swapped for a description: the same road as "replace".
TEST_F(Editing, ABoxSwapsItselfForADescriptionKeepingItsNameAndCords) {
    t_jbox *src = named_box("src", "pt.pass 1", 0, 0);
    t_jbox *b = named_box("b", "pt.pass 2", 50, 60);
    t_jbox *dst = named_box("dst", "pt.pass 3", 0, 200);
    ASSERT_TRUE(jpatcher_doconnectobj(patcher, src, 0, b, 1) && jpatcher_doconnectobj(patcher, b, 0, dst, 0));
    symbol *id = b->b_id;
    // The description has no name, id or cords; the box being swapped must supply them.
    t_dictionary *doc = dictionary_fromjson(
        "{\"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": \"pt.pass 7\", \"patching_rect\": [0, 0, 60, 22]}}]}");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(jbox_swapme(b, doc), 0);
    // The caller still owns the description after a successful swap and frees it here.
    object_free(doc);
    t_jbox *n = box("b");
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n, b);
    EXPECT_EQ(n->b_id, id);
    EXPECT_EQ(text_of(n), "pt.pass 7");
    EXPECT_EQ(count(), 3);
    EXPECT_NE(jpatcher_getpatchline(patcher, src, 0, n, 1), nullptr);
    EXPECT_NE(jpatcher_getpatchline(patcher, n, 0, dst, 0), nullptr);
    // Without a description the swap fails before anything is taken out, so the box stays usable.
    EXPECT_EQ(jbox_swapme(n, nullptr), -1);
    EXPECT_EQ(jbox_swapme(nullptr, nullptr), -1);
}

TEST_F(Editing, ReplaceWithADescription) {
    t_jbox *a = named_box("a", "pt.pass 1", 10, 20);
    t_jbox *b = named_box("b", "pt.pass 2", 30, 40);
    // The zero width and the presentation entries are the cases of interest; the position in the
    // description must give way to that of each replaced box.
    t_dictionary *doc = dictionary_fromjson(
        "{\"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": \"pt.pass 5\", \"patching_rect\": [0, 0, 0, 22],"
        " \"presentation\": 1, \"presentation_rect\": [1, 2, 3, 4]}}]}");
    ASSERT_NE(doc, nullptr);
    // The description comes first, then any number of boxes to replace with it, here two.
    atom args[3];
    atom_setobj(args, doc);
    atom_setobj(args + 1, a);
    atom_setobj(args + 2, b);
    EXPECT_EQ(jpatcher_replace(patcher, nullptr, 3, args), 0);
    // The replacement rewrites the description it was given, so the entry is dug out of "boxes"
    // and "box" again to see what was left in it. The inner dictionary belongs to the description
    // and must not be freed on its own.
    t_dictionary *n = nullptr;
    {
        long ac = 0;
        atom *av = nullptr;
        dictionary_getatoms(doc, gensym("boxes"), &ac, &av);
        object *box = nullptr;
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av)), gensym("box"), &box);
        n = reinterpret_cast<t_dictionary *>(box);
    }
    EXPECT_FALSE(dictionary_hasentry(n, gensym("patching_rect"))) << "a zero width gives a position only";
    EXPECT_TRUE(dictionary_hasentry(n, gensym("patching_position")));
    EXPECT_FALSE(dictionary_hasentry(n, gensym("presentation")));
    EXPECT_FALSE(dictionary_hasentry(n, gensym("presentation_rect")));
    // a, the last box, went first with "orderfront"; b then had a successor.
    EXPECT_TRUE(dictionary_hasentry(n, gensym("orderbefore")));
    EXPECT_EQ(count(), 2) << "two targets, two copies";
    t_jbox *ra = box("a"), *rb = box("b");
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(text_of(ra), "pt.pass 5");
    EXPECT_EQ(text_of(rb), "pt.pass 5");
    // The second target gets its own x of 30, not the 0 of the description and not the 10 written
    // for the target before it.
    EXPECT_EQ(rb->b_patching_rect.x, 30);
    EXPECT_EQ(order(), "b a ");
    object_free(doc);

    // An id that no box has is passed over and the call succeeds; only an empty argument list is
    // an error.
    atom unknown;
    atom_setsym(&unknown, gensym("obj-999"));
    EXPECT_EQ(jpatcher_remove(patcher, nullptr, 1, &unknown), 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(jpatcher_remove(patcher, nullptr, 0, nullptr), -1);
    // Boxes can be removed by id as well as by object, and the id is read from the new box, not
    // from the one replaced earlier.
    atom id;
    atom_setsym(&id, ra->b_id);
    EXPECT_EQ(jpatcher_remove(patcher, nullptr, 1, &id), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(box("a"), nullptr) << "the name goes with the box";
}

// A box placed in the stacking order by "orderbefore" stays in its own
// layer: the background boxes remain at the back of the list.
TEST_F(Editing, ABoxPlacedBeforeAnotherStaysInItsLayer) {
    t_jbox *a = named_box("a"), *b = named_box("b");
    named_box("c");
    named_box("d");
    jbox_set_background(a, 1);
    jbox_set_background(b, 1);
    // Walks from back to front and fails at the first background box that follows a foreground
    // one.
    auto layered = [&] {
        bool foreground = false;
        for (long i = 0; i < count(); ++i) {
            auto *x = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i));
            if (x->b_background && foreground) return false;
            foreground = foreground || !x->b_background;
        }
        return true;
    };
    ASSERT_TRUE(layered()) << order();
    // The list starts as b a d c with b and a in the background, so the layers meet at index 2.
    // "e" asks for a place before a, index 1, but as a foreground box it cannot go below 2; "f"
    // asks for a place before d and ends up as the last background box, also at 2.
    struct row {
        const char *name;
        const char *before;  // the box named in "orderbefore"
        int background;
        long at;  // where the new box stands
    };
    const row rows[] = {
        {"e", "a", 0, 2},  // before a background box: the back of the foreground
        {"f", "d", 1, 2},  // before a foreground box: the front of the background
        {"g", "a", 1, 1},  // within its layer, where it was asked for
        {"h", nullptr, 0, 2},  // a new box enters at the back: of the foreground
        {"i", nullptr, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The description names the neighbour by its id, which is looked up while the row runs;
        // without a neighbour the entry is left out altogether.
        const std::string json = std::string(R"({"qorclass": "newobj", "text": "pt.pass 1", "varname": ")") + r.name +
                                 R"(", "background": )" + std::to_string(r.background) +
                                 (r.before ? std::string(R"(, "orderbefore": ")") + jbox_get_id(box(r.before))->name + "\"" : "") +
                                 "}";
        ASSERT_NE(make_box_from_json(patcher, "newobj", json), nullptr);
        EXPECT_TRUE(layered()) << order();
        EXPECT_EQ(index_of(box(r.name)), r.at) << order();
        // Each new box is removed again, so every row starts from the same four boxes and its
        // index can be worked out alone.
        jpatcher_deleteobj(patcher, box(r.name));
    }
    // A background box replaced by a description of the foreground.
    t_dictionary *doc = dictionary_fromjson(
        R"({"boxes": [{"box": {"qorclass": "newobj", "text": "pt.pass 5", "patching_rect": [0, 0, 60, 22]}}]})");
    atom args[2];
    atom_setobj(args, doc);
    atom_setobj(args + 1, b);
    EXPECT_EQ(jpatcher_replace(patcher, nullptr, 2, args), 0);
    EXPECT_TRUE(layered()) << order();
    object_free(doc);
}

TEST_F(Editing, BagLinesAndPasteFromPatcher) {
    t_jbox *a = named_box("a");
    t_jbox *b = named_box("b");
    named_box("c");
    jpatcher_doconnectobj(patcher, a, 0, b, 0);
    jpatcher_doconnectobj(patcher, b, 1, a, 1);
    long n = -1;
    atom *lines = nullptr;
    // Cords are gathered whichever end the box is on: one leaves a and the other arrives at it,
    // which makes two.
    EXPECT_EQ(jpatcher_baglines(patcher, a, &n, &lines), 0);
    EXPECT_EQ(n, 2);
    // The entries are objects of their own that the caller must free, and the array is a separate
    // allocation freed after them.
    for (long i = 0; i < n; ++i) object_free(atom_getobj(lines + i));
    if (lines) sysmem_freeptr(lines);
    EXPECT_EQ(jpatcher_baglines(patcher, box("c"), &n, &lines), 0);
    EXPECT_EQ(n, 0);
    // The pointer still holds the address of the array freed above, so the call itself has to
    // reset it to null when there are no cords.
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(jpatcher_baglines(patcher, a, nullptr, &lines), -1);

    object *other = make_patcher();
    // Boxes and cords both come across; the copied cords must join the copies, as the source
    // patcher stays whole.
    EXPECT_EQ(jpatcher_pastefrompatcher(other, patcher), 0);
    EXPECT_EQ(jpatcher_get_count(other), 3);
    long copies = 0;
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(other)); l; l = jpatchline_get_nextline(l))
        ++copies;
    EXPECT_EQ(copies, 2);
    object_free(other);
}

// --- Z-order and layout ---------------------------------------------------------------------------------

TEST_F(Editing, ZOrderOfSets) {
    // Made in the order d, c, b, a, each going to index 0, which gives a b c d.
    t_jbox *d = named_box("d"), *c = named_box("c"), *b = named_box("b"), *a = named_box("a");
    ASSERT_EQ(order(), "a b c d ") << "a new box goes to the back";
    std::vector<atom> ab(2);
    // A set may mix boxes given as objects with boxes given by id; both forms must find the box.
    atom_setobj(&ab[0], a);
    atom_setsym(&ab[1], b->b_id);
    object_method_typed(patcher, gensym("bringtofront"), 2, ab.data(), nullptr);
    EXPECT_EQ(order(), "c d a b ") << "the two keep their order in front";
    object_method_typed(patcher, gensym("sendtoback"), 2, ab.data(), nullptr);
    EXPECT_EQ(order(), "a b c d ");
    object_method_typed(patcher, gensym("bringforward"), 2, ab.data(), nullptr);
    EXPECT_EQ(order(), "a b c d ") << "a steps past b, then b past a: their first order";
    object_method_typed(patcher, gensym("sendbackward"), 2, ab.data(), nullptr);
    EXPECT_EQ(order(), "a b c d ");

    atom dd;
    atom_setobj(&dd, d);
    // Moving to the background changes the place as well as the flag: d goes from the last index
    // to the first.
    object_method_typed(patcher, gensym("includebg"), 1, &dd, nullptr);
    EXPECT_EQ(d->b_background, 1);
    EXPECT_EQ(order(), "d a b c ") << "background boxes stay at the start";
    // The front means the front of the box's own layer, and d is alone in the background, so it
    // does not move.
    object_method_typed(patcher, gensym("bringtofront"), 1, &dd, nullptr);
    EXPECT_EQ(index_of(d), 0);
    atom cc;
    atom_setobj(&cc, c);
    object_method_typed(patcher, gensym("sendtoback"), 1, &cc, nullptr);
    EXPECT_EQ(order(), "d c a b ") << "a foreground box goes after the background boxes";
    object_method_typed(patcher, gensym("sendtoback"), 1, &dd, nullptr);
    EXPECT_EQ(index_of(d), 0);
    object_method_typed(patcher, gensym("excludebg"), 1, &dd, nullptr);
    EXPECT_EQ(d->b_background, 0);
}

TEST_F(Editing, NestedMarkedSetsUseTheirOwnBits) {
    named_box("c");
    t_jbox *b = named_box("b"), *a = named_box("a");
    // A pushed level gives the caller marks of its own. The z-order message below has to mark
    // boxes too, and it must use another level, or it would wipe the mark on a or leave one on b.
    // Each push needs its pop.
    jpatcher_box_pushtemp(patcher);
    jpatcher_box_cleartemp(patcher);
    jpatcher_box_settemp(patcher, a, 1);
    atom bb;
    atom_setobj(&bb, b);
    object_method_typed(patcher, gensym("bringtofront"), 1, &bb, nullptr);
    EXPECT_EQ(order(), "a c b ");
    EXPECT_TRUE(jpatcher_box_checktemp(patcher, a)) << "the outer mark survives";
    EXPECT_FALSE(jpatcher_box_checktemp(patcher, b));
    jpatcher_box_poptemp(patcher);
}

TEST_F(Editing, MoveSizeAndScaleBoxes) {
    t_jbox *a = named_box("a", "pt.pass 1", 10, 10);
    t_jbox *b = named_box("b", "pt.pass 2", 10, 100);
    t_jbox *c = named_box("c", "pt.pass 3", 200, 100);
    t_jpatchline *ab = jpatcher_doconnectobj(patcher, a, 0, b, 0);
    t_jpatchline *ac = jpatcher_doconnectobj(patcher, a, 1, c, 0);
    atom mid[2];
    atom_setfloat(mid, 50);
    atom_setfloat(mid + 1, 50);
    object_attr_setvalueof(ab, gensym("midpoints"), 2, mid);
    object_attr_setvalueof(ac, gensym("midpoints"), 2, mid);
    // The attribute to change comes first, then the two distances, then the ids. The unknown id
    // stands between two real ones to show that the rest of the list is still handled.
    send(patcher, "moveboxes", "patching_rect 5 7 " + std::string(a->b_id->name) + " obj-999 " + b->b_id->name);
    EXPECT_EQ(a->b_patching_rect.x, 15);
    EXPECT_EQ(b->b_patching_rect.y, 107);
    EXPECT_EQ(c->b_patching_rect.x, 200);
    double pts[2] = {0, 0};
    // Both boxes of this cord moved by 5, so its midpoint goes from 50 to 55; the other cord has
    // one end on c, which stayed.
    object_attr_getdouble_array(ab, gensym("midpoints"), 2, pts);
    EXPECT_EQ(pts[0], 55) << "a cord between moved boxes keeps its shape";
    object_attr_getdouble_array(ac, gensym("midpoints"), 2, pts);
    EXPECT_EQ(pts[0], 50) << "a cord to a box that stays keeps its midpoints";

    // The numbers are added to the size, not set: 60 + 10 = 70 wide and 22 - 2 = 20 high.
    send(patcher, "sizeboxes", "patching_rect 10 -2 " + std::string(c->b_id->name));
    EXPECT_EQ(c->b_patching_rect.width, 70);
    EXPECT_EQ(c->b_patching_rect.height, 20);

    // The method takes a double, which must be passed through a pointer of the exact signature; a
    // general call that passes pointer-sized arguments could put it where the method does not
    // look.
    auto scale = [this](double f) {
        method m = object_getmethod(patcher, gensym("scale"));
        reinterpret_cast<void (*)(object *, double)>(reinterpret_cast<void *>(m))(patcher, f);
    };
    scale(0.5);
    EXPECT_EQ(c->b_patching_rect.x, 200) << "0.5 acts as 1";
    scale(20);
    EXPECT_EQ(c->b_patching_rect.x, 2000) << "20 acts as 10";
    // The scale in force is 10, so 5 shrinks by half: 2000 * 5 / 10 = 1000. Sending 5 again after
    // the NaN changes nothing, which shows that the stored scale is still 5.
    scale(5);
    EXPECT_EQ(c->b_patching_rect.x, 1000) << "relative to the current scale";
    scale(std::nan(""));
    EXPECT_EQ(c->b_patching_rect.x, 1000) << "no number scales nothing";
    scale(5);
    EXPECT_EQ(c->b_patching_rect.x, 1000) << "and keeps the scale in force";
}

// --- Boxes taken out while they run ----------------------------------------------------------------------

// "pt.suicide": its bang asks its patcher to delete its own box by name, then
// sends through its outlet and counts in its own memory.
struct suicide_object {
    // The counter lives in the object's own memory and is written after the box was deleted, so
    // memory released too early would be written to. The name is that of the box to delete, which
    // may be another one.
    object ob;
    void *out;
    long count;
    symbol *name;
};

void suicide_bang(suicide_object *x) {
    object *p = nullptr;
    object *box = nullptr;
    object_obex_lookup(x, gensym("#P"), &p);
    object_obex_lookup(x, gensym("#B"), &box);
    // The box's own patcher is preferred; the one found under "#P" serves only when there is no
    // box.
    p = box ? reinterpret_cast<t_jbox *>(box)->b_patcher : p;
    atom a[2];
    atom_setsym(a, gensym("delete"));
    atom_setsym(a + 1, x->name);
    // The box is out of the patcher when this returns, yet the object must stay allocated: the
    // lines after it write to the counter twice and send through an outlet whose cords are gone.
    object_method_typed(p, gensym("script"), 2, a, nullptr);
    ++x->count;
    outlet_bang(x->out);
    ++x->count;
}

void *suicide_new(symbol *, long ac, atom *av) {
    // The class is looked up by name at the time of the call, since the function is itself needed
    // to make the class.
    auto *x = static_cast<suicide_object *>(object_alloc(class_findbyname(gensym("box"), gensym("pt.suicide"), nullptr)));
    x->out = outlet_new(x, nullptr);
    // The first argument is the name of the box to delete: "pt.suicide me" aims at itself if its
    // box is called "me". Without arguments the name is empty.
    x->name = ac ? atom_getsym(av) : gensym("");
    return x;
}

qorclass *suicide_class() {
    // Registered once per process; tests call this before making a box, because the text
    // "pt.suicide" can be resolved only after that.
    static qorclass *c = [] {
        qorclass *k = class_new("pt.suicide", as_method(suicide_new), nullptr, sizeof(suicide_object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, as_method(suicide_bang), "bang", 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

TEST_F(Editing, ABoxThatDeletesItselfRunsOnUntilItsMessageReturns) {
    suicide_class();
    t_jbox *s = named_box("me", "pt.suicide me");
    t_jbox *after = named_box("after", "pt.pass 1");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(object_classname(s->b_firstin), gensym("pt.suicide"));
    jpatcher_doconnectobj(patcher, s, 0, after, 0);
    // The message goes straight to the inner object, so the deletion happens while that object's
    // own method is still on the stack.
    object_method(s->b_firstin, gensym("bang"));
    EXPECT_EQ(count(), 1) << "taken out at once";
    EXPECT_EQ(box("me"), nullptr);
    EXPECT_EQ(cords(), 0);
    // Only now may the memory be released; the patcher must not notice, so the count stays 1.
    sched_dequeue();
    EXPECT_EQ(count(), 1);
}

TEST_F(Editing, ATriggerWhoseRightOutletDeletesIt) {
    t_jbox *t = named_box("t", "t b b");
    ASSERT_NE(t, nullptr);
    // A trigger fires from right to left, so outlet 1 goes first. What is connected there deletes
    // the trigger while outlet 0 is still to be served, and the trigger must get through that step
    // with its memory intact.
    ASSERT_EQ(jbox_numoutlets(t), 2) << "trigger is built in";
    // The right outlet goes to a message-sending stand-in: the patcher itself
    // is reached through a box that forwards "script delete t".
    suicide_class();
    t_jbox *killer = named_box("k", "pt.suicide t");
    t_jbox *left = named_box("left", "pt.pass 1");
    jpatcher_doconnectobj(patcher, t, 1, killer, 0);
    jpatcher_doconnectobj(patcher, t, 0, left, 0);
    object_method(t->b_firstin, gensym("bang"));
    EXPECT_EQ(box("t"), nullptr);
    EXPECT_EQ(count(), 2);
    sched_dequeue();
}

// "pt.renamer": one message deletes box "x" and makes a new one of the same name.
void renamer_bang(object *x) {
    object *box = nullptr;
    object_obex_lookup(x, gensym("#B"), &box);
    object *p = reinterpret_cast<t_jbox *>(box)->b_patcher;
    // Both commands are sent within one message, so the old box is out of the patcher but not yet
    // freed when the new one takes its name.
    std::vector<atom> del(2), make(4);
    atom_setsym(&del[0], gensym("delete"));
    atom_setsym(&del[1], gensym("x"));
    atom_setsym(&make[0], gensym("newdefault"));
    atom_setsym(&make[1], gensym("x"));
    atom_setsym(&make[2], gensym("pt.pass"));
    atom_setlong(&make[3], 2);
    object_method_typed(p, gensym("script"), 2, del.data(), nullptr);
    object_method_typed(p, gensym("script"), 4, make.data(), nullptr);
}

TEST_F(Editing, DeleteAndNewdefaultOfOneNameInOneMessage) {
    // The static makes the class on the first run only. The plus sign turns the lambda into a
    // plain function pointer, which the method cast needs.
    static qorclass *k = [] {
        qorclass *c = class_new("pt.renamer", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(class_findbyname(gensym("box"), gensym("pt.renamer"), nullptr));
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, as_method(renamer_bang), "bang", 0);
        class_register(gensym("box"), c);
        return c;
    }();
    (void)k;
    t_jbox *old = named_box("x", "pt.pass 1");
    t_jbox *r = named_box("r", "pt.renamer");
    ASSERT_NE(r, nullptr);
    object_method(r->b_firstin, gensym("bang"));
    t_jbox *fresh = box("x");
    ASSERT_NE(fresh, nullptr);
    // Comparing with the old pointer is meaningful because the old box is freed only when the
    // queue runs, so its address cannot have been given to the new one.
    EXPECT_NE(fresh, old);
    EXPECT_EQ(text_of(fresh), "pt.pass 2");
    sched_dequeue();
    EXPECT_EQ(box("x"), fresh) << "freeing the old box later leaves the new name alone";
}

TEST_F(Editing, APatcherFreedFirstFreesTheBoxesTakenOutOfIt) {
    named_box("a");
    // The box is now out of the patcher and waiting in the queue to be freed.
    script("delete a");
    // Cleared after the deletion, so an event seen later can only come from freeing the patcher.
    patcher_standins().events.clear();
    object_free(patcher);
    // Keeps the tear-down from freeing the patcher again.
    patcher = nullptr;
    bool freed = false;
    // Looks for the prefix at position 0 only, which is how the events of the pt.pass objects
    // begin.
    for (const std::string &e : patcher_standins().events) freed |= e.rfind("pass ", 0) == 0;
    EXPECT_TRUE(freed);
    // The queue runs with the patcher and the box both gone, and must not free the box a second
    // time.
    sched_dequeue();
}

// --- Large patchers: boxes and cords found by value -------------------------------------------------

// Many named boxes: the name table grows past its first slots and every
// name still finds its box; deleted names are gone.
TEST_F(Editing, ManyNamedBoxesStayFoundAsTheNameTableGrows) {
    constexpr int kBoxes = 400;
    for (int i = 0; i < kBoxes; ++i) script("newdefault n" + std::to_string(i) + " pt.pass " + std::to_string(i));
    // A chain of 399 cords, each joining an even number to the odd one next to it. Deleting the
    // even boxes therefore removes an end of every cord and leaves 200 boxes without any.
    for (int i = 0; i + 1 < kBoxes; ++i)
        script("connect n" + std::to_string(i) + " 0 n" + std::to_string(i + 1) + " 0");
    ASSERT_EQ(count(), kBoxes);
    EXPECT_EQ(cords(), kBoxes - 1);
    for (int i = 0; i < kBoxes; i += 2) script("delete n" + std::to_string(i));
    EXPECT_EQ(count(), kBoxes / 2);
    EXPECT_EQ(cords(), 0) << "every cord had a deleted end";
    for (int i = 0; i < kBoxes; ++i) {
        t_jbox *b = box(("n" + std::to_string(i)).c_str());
        if (i % 2 == 0) {
            EXPECT_EQ(b, nullptr) << i;
        } else {
            ASSERT_NE(b, nullptr) << i;
            // The text is compared as well as the pointer, so a name that leads to the wrong box
            // after the table has grown is caught.
            EXPECT_EQ(text_of(b), "pt.pass " + std::to_string(i));
        }
    }
    long n = 0;
    symbol **names = nullptr;
    jpatcher_getboxnames(patcher, &n, &names);
    EXPECT_EQ(n, kBoxes / 2);
    if (names) sysmem_freeptr(names);
}

// The cord list put in another order: lookups by ends, the walk and a box
// taken out follow the new order.
TEST_F(Editing, CordsFollowTheirListWhenItIsReordered) {
    t_jbox *a = named_box("a"), *b = named_box("b"), *c = named_box("c");
    t_jpatchline *ab = jpatcher_doconnectobj(patcher, a, 0, b, 0);
    t_jpatchline *ac = jpatcher_doconnectobj(patcher, a, 1, c, 0);
    t_jpatchline *bc = jpatcher_doconnectobj(patcher, b, 0, c, 1);
    ASSERT_TRUE(ab && ac && bc);
    t_linklist *order = linklist_new();
    // The list holds the cords' object headers, in an order that differs from the one in which
    // they were made, so an unchanged list cannot pass.
    for (t_jpatchline *l : {ac, bc, ab}) linklist_append(order, &l->ob);
    jpatcher_swaplinelist(patcher, order);
    auto walk = [this] {
        std::vector<t_jpatchline *> out;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l; l = jpatchline_get_nextline(l))
            out.push_back(l);
        return out;
    };
    EXPECT_EQ(walk(), (std::vector<t_jpatchline *>{ac, bc, ab}));
    struct row {
        t_jbox *from;
        long outlet;
        t_jbox *to;
        long inlet;
        t_jpatchline *found;
    };
    // The last three rows must find nothing: b to a reverses a cord that exists, a to c uses
    // outlet 0 where the cord leaves outlet 1, and c to b reverses another.
    const row rows[] = {{a, 0, b, 0, ab}, {a, 1, c, 0, ac}, {b, 0, c, 1, bc},
                        {b, 0, a, 0, nullptr}, {a, 0, c, 0, nullptr}, {c, 0, b, 0, nullptr}};
    for (const row &r : rows)
        EXPECT_EQ(jpatcher_getpatchline(patcher, r.from, r.outlet, r.to, r.inlet), r.found)
            << r.outlet << " -> " << r.inlet;
    long n = 0;
    atom *lines = nullptr;
    // Two cords arrive at c, one at inlet 0 and one at inlet 1; only the second may be returned.
    jpatcher_getconnectedlines(patcher, c, 1, 0, &n, &lines);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(lines), &bc->ob);
    sysmem_freeptr(lines);
    // Takes two of the three cords with it. The lookup below may still use the pointer to a,
    // because the box is freed only when the queue runs.
    script("delete a");
    EXPECT_EQ(walk(), (std::vector<t_jpatchline *>{bc}));
    EXPECT_EQ(jpatcher_getpatchline(patcher, a, 0, b, 0), nullptr);
}

// Z-order moves against a model of the list: places by number, neighbours
// and the saved order agree after many moves to the same places.
TEST_F(Editing, ZOrderMovesAgreeWithAModelList) {
    // The model mirrors the box list with index 0 at the back, so each new box is inserted at the
    // beginning.
    std::vector<t_jbox *> model;
    for (int i = 0; i < 12; ++i) model.insert(model.begin(), named_box(("z" + std::to_string(i)).c_str()));
    // Puts b directly before the other box, in the patcher and in the model. The two must differ,
    // because the model removes b before it searches for the other. A failed assertion leaves only
    // this function, and the comparisons at the end still run.
    auto move_before = [&](t_jbox *b, t_jbox *other) {
        ASSERT_EQ(jbox_orderbefore(b, other), 0);
        std::erase(model, b);
        model.insert(std::find(model.begin(), model.end(), other), b);
    };
    // Again and again into the same gap, then spread over the list.
    for (int i = 0; i < 40; ++i) move_before(model[(i % 2) ? 0 : model.size() - 1], model[6]);
    // The list has 12 boxes, and neither 7 nor 5 shares a factor with 12, so both expressions pass
    // through every index. The first move takes index 0 to just before index 3.
    for (size_t i = 0; i < 60; ++i) {
        t_jbox *b = model[i * 7 % model.size()], *other = model[(i * 5 + 3) % model.size()];
        if (b != other) move_before(b, other);
    }
    ASSERT_EQ(count(), static_cast<long>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(jpatcher_getnthobject(patcher, static_cast<long>(i)), &model[i]->b_ob) << i;
        EXPECT_EQ(index_of(model[i]), static_cast<long>(i));
        EXPECT_EQ(jbox_get_nextobject(model[i]), i + 1 < model.size() ? &model[i + 1]->b_ob : nullptr) << i;
        EXPECT_EQ(jbox_get_prevobject(model[i]), i > 0 ? &model[i - 1]->b_ob : nullptr) << i;
    }
    // Saving writes the oldest-first reading of the same list.
    t_dictionary *d = dictionary_new();
    jpatcher_box_pushtemp(patcher);
    // Every box is marked at a level pushed for the purpose, since the marks choose which boxes
    // are written.
    for (t_jbox *b : model) jpatcher_box_settemp(patcher, b, 1);
    jpatcher_doappendboxestodictionary(patcher, d, 1);
    jpatcher_box_poptemp(patcher);
    long n = 0;
    atom *boxes = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("boxes"), &n, &boxes), 0);
    ASSERT_EQ(n, static_cast<long>(model.size()));
    for (long i = 0; i < n; ++i) {
        object *inner = nullptr;
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(boxes + i)), gensym("box"), &inner);
        symbol *id = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(inner), gensym("id"), &id);
        // The saved order runs the other way: entry 0 is the last box of the model, index 11, and
        // entry 11 is index 0.
        EXPECT_EQ(id, model[model.size() - 1 - static_cast<size_t>(i)]->b_id) << i;
    }
    object_free(d);
}

}  // namespace

// The fuzz corpus of editing messages, replayed through the fuzz target's checks.
#include "corpus_replay.h"
#include "fuzz/patcher_script_roundtrip.h"

TEST(PatcherScriptCorpus, EveryInputKeepsThePatchersBooks) {
    qor::test::install_patcher_standins();
    qor::test::replay_corpus("patcherscript", qor::fuzz::patcher_script_roundtrip);
}
