// The chooser box: items from messages and the "items" attribute, selections
// and their output, row painting, file population with the prefix modes, the
// database query, and previewing in a joined player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "box_harness.h"
#include "message_recorder.h"
#include "qor/qor.h"
#include "qor/qor_internals.h"
#include "ui_standins.h"

namespace {

using namespace qor::test;
namespace fs = std::filesystem;

// Serves a fixed number of passes, not until the queue is empty, so work that is queued while
// another item is served still gets a later pass.
void serve_queue() {
    for (int i = 0; i < 4; ++i) sched_dequeue();
}

// A chooser made from a box dictionary, with a recorder on each outlet.
struct chooser_box {
    // Stands before scope, which takes its address. Members are built in this order and destroyed
    // in reverse, so the console outlives the scope; the patcher below is likewise made only once
    // the scope exists.
    console heard;
    core_table_scope scope{&heard};
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object *x = nullptr;
    // One log for all the recorders, so the order of entries shows the order in which outlets
    // fired: {"1:b", "0:int|1"} means outlet 1 spoke before outlet 0.
    std::vector<std::string> log;
    std::vector<message_recorder *> recorders;
    // A deque because each recorder keeps a c_str() pointer into it. Adding at the end of a deque
    // leaves the earlier strings where they are; a vector could move them and leave those pointers
    // dangling.
    std::deque<std::string> tags;

    // The JSON stands for the saved box, so attributes in it are set during creation and not by
    // later messages. When creation fails, x stays null and no recorders are attached.
    explicit chooser_box(const std::string &json = "{}") {
        ui::install_ui_standins();
        chooser_initclass();
        t_dictionary *d = dictionary_fromjson(json.c_str());
        // Stored as a reference, so that freeing the dictionary below leaves the patcher alive;
        // the destructor frees it.
        dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        x = static_cast<object *>(object_new_typed(gensym("box"), gensym("chooser"), 1, &a));
        object_free(d);
        if (!x) return;
        for (long i = 0; i < outlet_count(x); ++i) {
            auto *r = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
            r->log = &log;
            r->tag = tags.emplace_back(std::to_string(i)).c_str();
            outlet_add(outlet_nth(x, i), &r->ob);
            recorders.push_back(r);
        }
    }
    // The chooser goes first, while the recorders on its outlets still exist. The queue is served
    // after that, so anything the chooser left there runs with the chooser gone but the patcher
    // still present.
    ~chooser_box() {
        if (x) object_free(x);
        for (auto *r : recorders) object_free(&r->ob);
        serve_queue();
        object_free(patcher);
    }
    // A leading word becomes the message name and the rest its arguments; leading numbers are sent
    // whole as "list", or as "int" when there is just one. A single float therefore needs its name
    // written out, as in "float 0.9". The text must hold at least one word, as w[0] is read
    // unchecked.
    void say(const std::string &text) {
        std::vector<atom> w = words(text);
        if (w[0].type == ATOM_SYM)
            object_method_typed(x, w[0].value.w_sym, static_cast<long>(w.size() - 1), w.data() + 1, nullptr);
        else
            object_method_typed(x, gensym(w.size() > 1 ? "list" : "int"), static_cast<long>(w.size()), w.data(),
                                nullptr);
    }
    // Empties the log as it reads it, so each call returns just what was sent since the last one,
    // and an empty result means that nothing new came out.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // Takes the last entry of a list that all data views share, so it is meant for use while this
    // chooser's view is the newest.
    ui::dataview_state &view() { return ui::state_of(reinterpret_cast<object *>(ui::dataviews().back())); }
    // Reads the list as one line of text through the attribute. Both pointers start as null so
    // that the calls allocate the memory, which is then freed here.
    std::string items() {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(x, gensym("items"), &ac, &av);
        long size = 0;
        char *text = nullptr;
        atom_gettext(ac, av, &size, &text, 0);
        std::string s = text ? text : "";
        if (text) sysmem_freeptr(text);
        if (av) sysmem_freeptr(av);
        return s;
    }
    // Replaces the whole list. A comma parts two items and is written with spaces around it,
    // giving the same shape as a saved list such as ["x", ",", "y", "z"].
    void set_items(const std::string &text) {
        std::vector<atom> w = words(text);
        object_attr_setvalueof(x, gensym("items"), static_cast<long>(w.size()), w.data());
    }
};

TEST(ChooserItems, MessagesMakeSortAndDeleteItems) {
    chooser_box c;
    ASSERT_NE(c.x, nullptr);
    c.say("append foo bar");
    EXPECT_EQ(c.items(), "foo bar");
    // A message that is no command of the chooser is taken as the text of an item: it selects the
    // match and sends text first, then index.
    c.say("foo bar");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"1:foo bar", "0:int|0"}));

    c.say("clear");
    for (const char *t : {"append cherry", "append apple", "append Banana"}) c.say(t);
    // With three items the valid indices are 0 to 2, so 5 is ignored without output.
    c.say("int 5");
    EXPECT_TRUE(c.take().empty());
    c.say("sort 1");
    // The order ignores case: by character code "Banana" would come before "apple", since capitals
    // have the lower codes.
    EXPECT_EQ(c.items(), "apple, Banana, cherry");
    c.say("sort 0");
    EXPECT_EQ(c.items(), "cherry, Banana, apple");
    // Both indices refer to the list as it was before the message. Removing 0 and then 1 one after
    // the other would take cherry and then apple, leaving Banana.
    c.say("delete 0 1");
    EXPECT_EQ(c.items(), "apple");
    c.say("insert 0 first one");
    EXPECT_EQ(c.items(), "first one, apple");
    c.say("count");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:count|2"}));
}

// Only numbers name positions: a name where an index belongs removed or
// placed the first item (a word reads as 0).
TEST(ChooserItems, ChangesWithAWordForAnIndexLeaveTheListAlone) {
    // In "delete 2 banana" the valid index comes first, so the case shows that every argument is
    // checked before any item is removed.
    struct {
        const char *message, *error;
    } cases[] = {
        {"delete banana", "delete: banana is not an index: the list is left as it was"},
        {"delete 2 banana", "delete: banana is not an index: the list is left as it was"},
        {"insert cherry kiwi", "insert: cherry is not an index: the list is left as it was"},
    };
    for (const auto &k : cases) {
        // A new chooser and console for each case, so the expected list of errors holds exactly
        // one message.
        chooser_box c;
        for (const char *t : {"append apple", "append banana", "append cherry"}) c.say(t);
        c.say(k.message);
        EXPECT_EQ(c.items(), "apple, banana, cherry") << k.message;
        EXPECT_EQ(error_texts(c.heard), (std::vector<std::string>{k.error})) << k.message;
    }
    chooser_box c;
    for (const char *t : {"append apple", "append banana", "append cherry"}) c.say(t);
    // 0.5 is cut to 0, so this removes cherry at 2 and apple at 0.
    c.say("delete 2 0.5");
    EXPECT_EQ(c.items(), "banana") << "numbers still name positions";
}

TEST(ChooserItems, ItemsAttributeSplitsAtCommasAndReadsBack) {
    chooser_box c;
    EXPECT_EQ(c.items(), "<empty>");
    c.set_items("a , b c , d");
    EXPECT_EQ(c.items(), "a, b c, d");
    c.say("count");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:count|3"}));
    // What an empty list reads back as can be written again, so saving and restoring an empty
    // chooser does not change its reading.
    c.set_items("<empty>");
    EXPECT_EQ(c.items(), "<empty>");
    // Saved items come in with the box dictionary.
    chooser_box saved(R"({"items": ["x", ",", "y", "z"]})");
    // Only the comma separates: "y" and "z" have none between them and join into one item.
    EXPECT_EQ(saved.items(), "x, y z");
}

TEST(ChooserItems, NamedDictionaryAndDraggedFileRows) {
    chooser_box c;
    // Here each array element is an item by itself, with no commas needed, and the number 3
    // becomes the text "3".
    t_dictionary *d = dictionary_fromjson(R"({"items": ["one", "two.wav", 3]})");
    symbol *name = gensym("chooser_test_items");
    // Registering takes the name by address and returns the dictionary to use from here on, which
    // is the one released below.
    d = dictobj_register(d, &name);
    c.say("dictionary chooser_test_items");
    EXPECT_EQ(c.items(), "one, two.wav, 3");
    dictobj_release(d);
    // A row whose text names a file kind can be dragged; its name is the item.
    auto *drag = static_cast<object *>(object_method(c.x, gensym("getrowobject"), ui::arg(2)));
    if (drag) {
        EXPECT_STREQ(static_cast<symbol *>(object_method(drag, gensym("getname")))->name, "two.wav");
        object_free(drag);
    }
    EXPECT_EQ(object_method(c.x, gensym("getrowobject"), ui::arg(1)), nullptr) << "no file kind";
    // The exact text of an item selects it.
    c.say("two.wav");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"1:two.wav", "0:int|1"}));
}

TEST(ChooserItems, DataViewRowsAreRebuiltOnTheQueue) {
    chooser_box c;
    c.set_items("a , b , c");
    // Setting the items changes the list at once but only queues the update of the view, so the
    // view is still empty here.
    EXPECT_TRUE(c.view().rows.empty());
    serve_queue();
    EXPECT_EQ(c.view().rows, (std::vector<t_atom_long>{1, 2, 3}));
    // This is 19.2, the row height from which the preview test works out where to click.
    EXPECT_DOUBLE_EQ(c.view().height, 1.6 * 12);
}

TEST(ChooserSelection, SingleSelectionOutputsAndBounds) {
    chooser_box c;
    c.set_items("a , b , c");
    // Selects without any output. Item index 1 shows up in the view as row 2.
    c.say("set 1");
    EXPECT_TRUE(c.take().empty());
    EXPECT_EQ(c.view().selected, (std::vector<t_atom_long>{2}));
    c.say("bang");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"1:b", "0:int|1"}));
    c.say("next");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"1:c", "0:int|2"}));
    c.say("next");  // out of range: no wrap, no output
    EXPECT_TRUE(c.take().empty());
    // The fraction is dropped, not rounded: 0.9 selects index 0.
    c.say("float 0.9");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"1:a", "0:int|0"}));
    // Without an argument the message clears the selection.
    c.say("set");
    EXPECT_TRUE(c.view().selected.empty());
}

TEST(ChooserSelection, MultipleSelectionReportsSelectedItemsThenIndices) {
    chooser_box c(R"({"multiselect": 1})");
    c.set_items("a , b , c");
    // Indices 0 and 2 become rows 1 and 3 in the view, but the output below gives indices again.
    c.say("set 0 2");
    EXPECT_EQ(c.view().selected, (std::vector<t_atom_long>{1, 3}));
    c.say("bang");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"1:selecteditems|a|c", "0:selectedindices|0|2"}));
}

// A click as the data view reports it: a direct call with the cell's
// rectangle and the point as doubles.
void click(object *x, long row, t_pt at) {
    using fn = void (*)(object *, symbol *, t_atom_long, t_rect *, double, double);
    // The cast removes all type checking, so fn has to match the chooser's click method exactly.
    // The two coordinates are doubles and need this typed call to be passed correctly.
    auto f = reinterpret_cast<fn>(reinterpret_cast<void (*)()>(zgetfn(x, gensym("click"))));
    ASSERT_NE(f, nullptr);
    t_rect cell{0, 0, 100, 20};
    f(x, gensym("list"), row, &cell, at.x, at.y);
}

TEST(ChooserSelection, ClickOnSelectedRowReportsOnlyWithSelectedClickAfterTheInterval) {
    for (int on : {0, 1}) {
        chooser_box c(on ? R"({"selectedclick": 1})" : "{}");
        c.set_items("a , b");
        // Lies to the right of the cell, which click makes 100 wide, so the click falls on no
        // control inside the row.
        t_pt pt{200, 1};
        // Selecting the row reports it once; the clicks that follow then land on a row that is
        // already selected.
        object_method(c.x, gensym("selectedrow"), ui::arg(2));
        EXPECT_EQ(c.take(), (std::vector<std::string>{"1:b", "0:int|1"}));
        click(c.x, 2, pt);
        EXPECT_TRUE(c.take().empty()) << "within the double-click interval";
        double now = 0;
        clock_getftime(&now);
        // Moves the scheduler's time forward instead of waiting, so the second click counts as a
        // separate one and not as half of a double click.
        scheduler_settime(scheduler_get(), now + 1000);
        click(c.x, 2, pt);
        if (on)
            EXPECT_EQ(c.take(), (std::vector<std::string>{"1:b", "0:int|1"}));
        else
            EXPECT_TRUE(c.take().empty());
    }
}

// The colour of the painted row's middle pixel.
t_jrgba paint_row(chooser_box &c, long row, long selected = 0) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 20);
    t_jgraphics *g = jgraphics_create(s);
    auto *view = static_cast<ui::standin_paintview *>(object_alloc(ui::paintview_class()));
    // The paint method draws into whatever context the view carries, so this is how its output
    // reaches the test's own surface.
    view->g = g;
    object_method(c.x, gensym("paintitem"), view, gensym("list"), ui::arg(row), ui::arg(selected), nullptr,
                  ui::arg(40), ui::arg(20));
    // The context is closed before the pixel is read, so that the drawing is finished by then.
    jgraphics_destroy(g);
    t_jrgba px{};
    jgraphics_image_surface_get_pixel(s, 20, 10, &px);
    jgraphics_surface_destroy(s);
    object_free(view);
    return px;
}

TEST(ChooserPainting, OddRowsTakeStripeColourEvenRowsBackground) {
    chooser_box c(R"({"bgcolor": [1., 0., 0., 1.], "stripecolor": [0., 0., 1., 1.]})");
    c.set_items("a , b");
    const t_jrgba odd = paint_row(c, 1), even = paint_row(c, 2);
    EXPECT_NEAR(odd.blue, 1.0, 0.01);
    EXPECT_NEAR(odd.red, 0.0, 0.01);
    EXPECT_NEAR(even.red, 1.0, 0.01);
    EXPECT_NEAR(even.blue, 0.0, 0.01);
    // For a selected row the chooser paints no background, so the pixel keeps the zero alpha of
    // the new surface.
    const t_jrgba selected = paint_row(c, 1, 1);
    EXPECT_NEAR(selected.alpha, 0.0, 0.01) << "the data view's own selection shows";
}

// How many pixels of a painted row of 160 by 20 are dark.
int dark_pixels(chooser_box &c, long row) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 160, 20);
    t_jgraphics *g = jgraphics_create(s);
    auto *view = static_cast<ui::standin_paintview *>(object_alloc(ui::paintview_class()));
    view->g = g;
    object_method(c.x, gensym("paintitem"), view, gensym("list"), ui::arg(row), ui::arg(0), nullptr, ui::arg(160),
                  ui::arg(20));
    jgraphics_destroy(g);
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 160; ++x) {
            t_jrgba px{};
            jgraphics_image_surface_get_pixel(s, x, y, &px);
            // Alpha is tested because an unpainted pixel also has a colour sum of 0 and would
            // count as dark. Black text on white gives sums from 0 to 3; a half-blended edge pixel
            // comes to 1.5 and is left out.
            dark += px.alpha > 0.5 && px.red + px.green + px.blue < 1.0;
        }
    jgraphics_surface_destroy(s);
    object_free(view);
    return dark;
}

TEST(ChooserPainting, TheItemsTextIsDrawnInTheTextColour) {
    // Background and stripe are both white, so dark pixels can come only from text and odd and
    // even rows compare equally.
    chooser_box c(R"({"bgcolor": [1., 1., 1., 1.], "stripecolor": [1., 1., 1., 1.], "textcolor": [0., 0., 0., 1.]})");
    c.set_items("WWWW , MMMMMMMMMMMM");
    const int shorter = dark_pixels(c, 1), longer = dark_pixels(c, 2);
    EXPECT_GT(shorter, 0);
    EXPECT_GT(longer, shorter);
    EXPECT_EQ(dark_pixels(c, 3), 0) << "no item, no text";
}

// A list filled again after a clear takes the old items: each comes back with
// its new text and enabled, whatever the list was before.
TEST(ChooserPainting, ItemsOfAClearedListComeBackEnabledWithTheirNewText) {
    chooser_box c(R"({"bgcolor": [1., 1., 1., 1.], "stripecolor": [1., 1., 1., 1.], "textcolor": [0., 0., 0., 1.]})");
    c.set_items("WWWW , MMMMMMMMMMMM , x");
    // The arguments are the item's index and the new state, so this disables the first item, which
    // is painted as row 1.
    c.say("enableitem 0 0");
    EXPECT_EQ(dark_pixels(c, 1), 0) << "a disabled item is drawn faded";
    c.say("clear");
    c.say("append MMMMMMMMMMMM");
    c.say("append WWWW");
    EXPECT_EQ(c.items(), "MMMMMMMMMMMM, WWWW");
    // Row 1 was the disabled one: any dark pixels show that it is enabled again, and having more
    // than row 2 shows that it carries the long new text.
    EXPECT_GT(dark_pixels(c, 1), 0);
    EXPECT_GT(dark_pixels(c, 1), dark_pixels(c, 2));
    // Shorter, then longer than any list before.
    c.say("clear");
    c.say("append a");
    EXPECT_EQ(c.items(), "a");
    c.say("clear");
    // Five items exceed the earlier maximum of three, so reusing old items is not enough and new
    // ones must be made.
    for (const char *t : {"append 1", "append 2", "append 3", "append 4", "append 5"}) c.say(t);
    EXPECT_EQ(c.items(), "1, 2, 3, 4, 5");
}

// A whole list handed over at once, as a clear and an append of each row
// would make it, with the data view's rows rebuilt after it.
TEST(ChooserPainting, ListHandedOverAtOnceReplacesTheItems) {
    chooser_box c(R"({"bgcolor": [1., 1., 1., 1.], "stripecolor": [1., 1., 1., 1.], "textcolor": [0., 0., 0., 1.]})");
    // Passes the strings as a count and an array, with a null entry for a missing text. They are
    // freed as soon as the call returns, so the chooser must have taken what it needs by then.
    auto hand_over = [&](std::vector<const char *> texts) {
        std::vector<t_string *> strs;
        for (const char *t : texts) strs.push_back(t ? string_new(t) : nullptr);
        object_method(c.x, gensym("setstrings"), ui::arg(static_cast<t_atom_long>(strs.size())), strs.data());
        for (t_string *s : strs)
            if (s) object_free(reinterpret_cast<object *>(s));
    };
    c.set_items("WWWW , MMMMMMMMMMMM , x");
    c.say("enableitem 1 0");
    // Brings the view up to three rows first, so that the later check can tell the old rows from
    // the rebuilt ones.
    serve_queue();
    // Shorter: the first item keeps its text, the second takes a new one and
    // comes back enabled.
    hand_over({"WWWW", "MMMMMMMMMMMM MMM"});
    EXPECT_EQ(c.items(), "WWWW, MMMMMMMMMMMM MMM");
    EXPECT_GT(dark_pixels(c, 2), dark_pixels(c, 1));
    EXPECT_EQ(c.view().rows, (std::vector<t_atom_long>{1, 2, 3})) << "rebuilt on the queue";
    serve_queue();
    EXPECT_EQ(c.view().rows, (std::vector<t_atom_long>{1, 2}));
    // Longer than any list before: the spare item, then new ones; a missing
    // string is an empty row.
    hand_over({"a", nullptr, "c", "d", "e"});
    // The empty second item adds no text between its two commas, which is why they stand together.
    EXPECT_EQ(c.items(), "a,, c, d, e");
    c.say("count");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:count|5"}));
    hand_over({});
    EXPECT_EQ(c.items(), "<empty>");
    // Items appended after it take the spares as after a clear.
    c.say("append z");
    EXPECT_EQ(c.items(), "z");
}

// --- Files -----------------------------------------------------------------------------

struct folder {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    fs::path root = fs::temp_directory_path() / ("chooser_" + std::to_string(::getpid()));
    folder() {
        fs::remove_all(root);
        // The top level holds three visible entries, y.wav, abc.txt and sub, besides a hidden file
        // that no listing may show. z.wav lies one level down and appears only when the scan goes
        // deeper.
        fs::create_directories(root / "sounds" / "sub");
        for (const char *f : {"sounds/y.wav", "sounds/abc.txt", "sounds/.hidden", "sounds/sub/z.wav"})
            std::ofstream(root / f) << "x";
    }
    ~folder() { fs::remove_all(root); }
    std::string sounds() const { return (root / "sounds").string(); }
};

std::vector<std::string> sorted_items(chooser_box &c) {
    std::vector<std::string> out;
    std::string all = c.items();
    size_t at = 0;
    // Cuts the text at each ", ", so it suits only items without that pair in their names. For "b,
    // a" it takes "b", goes on at 3, takes "a", and stops with at = 6 past the size of 4. The
    // result is sorted because a folder's entries come in no fixed order.
    while (at <= all.size()) {
        size_t end = all.find(", ", at);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ChooserFiles, PrefixFolderListsItsFilesAndReportsTheCount) {
    folder f;
    chooser_box c(R"({"autopopulate": 1})");
    // With autopopulate on, setting the attribute fills the list at once, so no separate message
    // is needed before reading it.
    object_attr_setsym(c.x, gensym("prefix"), gensym(f.sounds().c_str()));
    EXPECT_EQ(sorted_items(c), (std::vector<std::string>{"abc.txt", "sub", "y.wav"}));
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:populate|3"}));
    // One level down adds z.wav to the list; the folder sub remains an entry of its own.
    object_attr_setlong(c.x, gensym("depth"), 1);
    EXPECT_EQ(sorted_items(c), (std::vector<std::string>{"abc.txt", "sub", "y.wav", "z.wav"}));
    // Discards the report of the refill that the change of depth set off.
    c.take();
    // A bare "a" keeps abc.txt but not y.wav, although that name has an a in it, while ".wa" below
    // does match inside y.wav. The folder sub is filtered like the files.
    object_attr_setsym(c.x, gensym("filtertext"), gensym("a"));
    EXPECT_EQ(sorted_items(c), (std::vector<std::string>{"abc.txt"}));
    object_attr_setsym(c.x, gensym("filtertext"), gensym(".wa"));
    EXPECT_EQ(sorted_items(c), (std::vector<std::string>{"y.wav", "z.wav"}));
    object_attr_setsym(c.x, gensym("filtertext"), gensym(""));
    atom wav;
    atom_setsym(&wav, gensym(".wav"));
    // The filter by type also drops the folder sub, but still lets the scan reach z.wav inside it.
    object_attr_setvalueof(c.x, gensym("types"), 1, &wav);
    EXPECT_EQ(sorted_items(c), (std::vector<std::string>{"y.wav", "z.wav"}));
}

// Links back to a folder being scanned are listed, never entered: with a
// depth, "." and ".." links were entered again at every level.
TEST(ChooserFiles, LinksBackToAScannedFolderAreListedNotEntered) {
    folder f;
    // A relative target is resolved from the link's own folder, so "again" leads to sounds itself
    // and "up", inside sub, leads back to sounds as well.
    fs::create_directory_symlink(".", fs::path(f.sounds()) / "again");
    fs::create_directory_symlink("..", fs::path(f.sounds()) / "sub" / "up");
    chooser_box c(R"({"autopopulate": 1, "depth": 3})");
    object_attr_setsym(c.x, gensym("prefix"), gensym(f.sounds().c_str()));
    EXPECT_EQ(sorted_items(c), (std::vector<std::string>{"abc.txt", "again", "sub", "up", "y.wav", "z.wav"}));
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:populate|6"}));
    // Deep enough to take hours when every level entered both links again.
    object_attr_setlong(c.x, gensym("depth"), 1000);
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:populate|6"}));
}

TEST(ChooserFiles, PrefixModesForAnItemInThePrefixFolder) {
    folder f;
    // Resolved first because the temporary folder may itself be reached through a link, and the
    // expected output holds the resolved path.
    const std::string dir = fs::canonical(f.sounds()).string();
    struct {
        long mode;
        // Mode 0 sends the full path as one piece, mode 1 the folder and the name as two, and mode
        // 2 the name alone.
        std::string out;
    } cases[] = {{0, "1:" + dir + "/y.wav"}, {1, "1:" + dir + "|y.wav"}, {2, "1:y.wav"}};
    for (const auto &k : cases) {
        chooser_box c;
        object_attr_setsym(c.x, gensym("prefix"), gensym(f.sounds().c_str()));
        object_attr_setlong(c.x, gensym("prefix_mode"), k.mode);
        c.say("append y.wav");
        c.say("int 0");
        EXPECT_EQ(c.take(), (std::vector<std::string>{k.out, "0:int|0"})) << "mode " << k.mode;
    }
    chooser_box multi(R"({"multiselect": 1})");
    // Multiple selection is already on, so mode 1 is refused: the old value 0 stays and an error
    // is posted.
    object_attr_setlong(multi.x, gensym("prefix_mode"), 1);
    EXPECT_EQ(object_attr_getlong(multi.x, gensym("prefix_mode")), 0);
    EXPECT_EQ(error_texts(multi.heard), (std::vector<std::string>{"cannot use prefix mode 1 with multiple selection"}));
}

TEST(ChooserFiles, SourcesClearEachOther) {
    folder f;
    chooser_box c;
    object_attr_setsym(c.x, gensym("prefix"), gensym(f.sounds().c_str()));
    // Setting one source empties the other; the test goes both ways, since each setter has to do
    // its own clearing.
    object_attr_setsym(c.x, gensym("collection"), gensym("drums"));
    EXPECT_STREQ(object_attr_getsym(c.x, gensym("prefix"))->name, "");
    object_attr_setsym(c.x, gensym("prefix"), gensym(f.sounds().c_str()));
    EXPECT_STREQ(object_attr_getsym(c.x, gensym("collection"))->name, "");
}

TEST(ChooserFiles, DatabaseQueryEscapesQuotesAndFillsFromTheResult) {
    // The search record is shared between tests, so old queries are removed before this test
    // compares the whole list.
    ui::searches().queries.clear();
    ui::searches().sqlresult_json =
        R"([{"_filename": "kick.wav", "_path": "/x", "_type": "WAVE"}, {"_filename": ".dot", "_path": "/x", "_type": "WAVE"}, 5])";
    chooser_box c(R"({"autopopulate": 1, "factorycontent": 1})");
    object_attr_setsym(c.x, gensym("collection"), gensym("my drums"));
    // The value holds a quote, a space and a colon: the whole is put in quotes and the inner quote
    // gets a backslash. The collection is missing from the second query because setting this
    // source cleared it.
    object_attr_setsym(c.x, gensym("filekind"), gensym("au\"dio kind:x"));
    EXPECT_EQ(ui::searches().queries,
              (std::vector<std::string>{"collection:\"my drums\" factory:true",
                                        "kind:\"au\\\"dio kind:x\" factory:true"}));
    // Of the three results, ".dot" is skipped as a hidden name and 5 because it is no dictionary,
    // which leaves one item.
    EXPECT_EQ(c.items(), "kick.wav");
    EXPECT_EQ(c.take(), (std::vector<std::string>{"5:populate|1", "5:populate|1"}));
}

// --- Preview ------------------------------------------------------------------------------

TEST(ChooserPreview, JoinedPlayerIsLinkedStartedAndPausedByClicks) {
    chooser_box c(R"({"preview": 1})");
    c.set_items("a.wav , b.wav");
    auto *player = static_cast<ui::standin_player *>(object_new(gensym("box"), gensym("sfplay~")));
    ASSERT_NE(player, nullptr);
    // The arguments tell of a cord being made (1) from the chooser's outlet 4 to the player's
    // inlet 0. The same call with 0 further down reports its removal.
    object_method(c.x, gensym("patchlineupdate"), nullptr, ui::arg(1), c.x, ui::arg(4), player, ui::arg(0));
    ASSERT_EQ(player->heard->size(), 1u);
    EXPECT_EQ((*player->heard)[0], "__controller__");
    // A click inside the control of row 1 (margin 9, row height 19.2).
    t_pt inside{9 + 0.2 * 19.2 + 2, 0.2 * 19.2 + 2};
    click(c.x, 1, inside);
    EXPECT_EQ(*player->heard, (std::vector<std::string>{"__controller__", "open a.wav", "loop 0", "toggleplay"}));
    // A changed position followed by the notification lets the chooser learn that playback is
    // under way, so the next click on the same row only toggles.
    player->position = 0.5;
    object_notify(player, gensym("update"), nullptr);
    click(c.x, 1, inside);
    EXPECT_EQ(player->heard->back(), "toggleplay");
    EXPECT_EQ(player->heard->size(), 5u) << "paused, not reopened";
    // Removing the cord unlinks the player: clicks do nothing more.
    object_method(c.x, gensym("patchlineupdate"), nullptr, ui::arg(0), c.x, ui::arg(4), player, ui::arg(0));
    click(c.x, 2, inside);
    EXPECT_EQ(player->heard->size(), 5u);
    object_free(player);
}

TEST(ChooserLifetime, FreedBeforeItsQueuedRebuildRuns) {
    // Made on the heap so that the test itself decides when the chooser is freed.
    auto *c = new chooser_box;
    // Joined at once, so the append has finished before the delete; the thread only makes the
    // message arrive from outside the main one.
    std::thread([&] { c->say("append from the scheduler"); }).join();
    // The destructor frees the chooser and then serves the queue, so the leftover rebuild already
    // meets a freed chooser here.
    delete c;
    serve_queue();  // the dropped rebuild must not touch the freed chooser
    SUCCEED();
}

}  // namespace
