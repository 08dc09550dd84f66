// The image grid box on a display of its own, with the test's copy of the
// box, its components and the drawing layer: the layout of its cells, the
// fetch loop over a controller of the test's own, files added and dropped,
// the selection under real clicks, drags of several cells, and pictures
// shared between grids through the bounded picture cache.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/browser/photo_grid.h"
#include "displaced_class.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::content;
using qor::kernel::as_method;
using qor::test::gui_session;
using Window = qor::test::event_window;

// Every caller passes through here, so all tests run on one shared display of this size and depth.
gui_session &session() { return qor::test::shared_gui_session("1280x800x24"); }
symbol *S(const char *s) { return gensym(s); }

// Each of the three rounds serves the system queue, then the scheduler, then window messages, so
// work that one round posts for another can still run within the same call. The time applies to
// each round: pump(50) asks for 50 three times.
void pump(int ms = 10) {
    for (int i = 0; i < 3; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
        gui_session::dispatch_for(ms);
    }
}

// Runs the fetch loop to its end.
void fetch_all() {
    // One pump is not enough for a long list of results, as the test that frees the controller
    // relies on. Forty pumps make 120 rounds, and rounds after the loop has ended find nothing of
    // it to do.
    for (int i = 0; i < 40; ++i) pump(1);
}

// --- A patcher view that holds the grid in a window -------------------------------------------

struct t_view {
    // Stays the first member: the box is given &v->ob and its call comes back as a t_view *, which
    // works only while both addresses are the same.
    object ob;
    Window *window;
    // Null until the box answers "newpatcherview". The box hands the component over for good:
    // whoever made the view deletes it.
    juce::Component *contained;
};

// The box calls this while it handles "newpatcherview", passing the component it built for this
// view. The component takes the window's whole area, so the window's size, not the box's
// patching_rect, decides how many columns the grid gets.
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->window->addAndMakeVisible(c);
    c->setBounds(x->window->getLocalBounds());
}

qorclass *view_class() {
    // A static local registers the class on the first call and hands the same one to later tests
    // in the process. The other test classes below are made the same way.
    static qorclass *const c = [] {
        qorclass *k = class_new("photogrid_test_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
        class_addmethod(k, as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Owns the view object, its window and the component the box put there. It is held through a
// unique_ptr, since a copy would free the same three twice.
struct view_handle {
    t_view *v = nullptr;
    explicit view_handle(juce::Rectangle<int> bounds) {
        v = static_cast<t_view *>(object_alloc(view_class()));
        v->window = new Window(bounds);
        v->contained = nullptr;
    }
    ~view_handle() {
        // The component goes first, while the window it is a child of still exists. If the box
        // never delivered one, this deletes null, which does nothing.
        delete v->contained;
        delete v->window;
        object_free(v);
    }
    object *ob() { return &v->ob; }
};

// --- The controller: results of its own and what it heard ---------------------------------------

struct t_controller {
    // object_alloc is told only a size and runs no C++ constructors, so the vectors sit behind
    // pointers: SetUp creates them and free_controller deletes them.
    object ob;
    std::vector<t_dictionary *> *results;  // null entries answer null
    std::vector<std::string> *heard;
};

void c_count(t_controller *x, long *n) { *n = static_cast<long>(x->results->size()); }
// An index out of range and a null entry give the same answer, null. The dictionary still belongs
// to the controller, which frees it in free_controller.
t_dictionary *c_nth(t_controller *x, long i) {
    return i >= 0 && i < static_cast<long>(x->results->size()) ? (*x->results)[static_cast<size_t>(i)] : nullptr;
}
// This and the other recording methods append one line of text per call, so a test can check what
// was said and in which order. An index of -1 stands for no selection, heard as "selected -1".
void c_selected(t_controller *x, long i) { x->heard->push_back("selected " + std::to_string(i)); }
void c_dbl(t_controller *x, long i) { x->heard->push_back("dblclick " + std::to_string(i)); }
void c_info(t_controller *x, long i) { x->heard->push_back("displayinfo " + std::to_string(i)); }
// Set by a test whose results drag their files.
std::string *g_folder = nullptr;
object *file_source(const std::string &path);
// Without g_folder the answer is null. With it, the path follows the naming rule of the test with
// 300 files, and the two must stay in step: row 41 gives pic41.png, and row 44, where 44 % 5 is 4,
// gives pic44.svg.
void c_getdrag(t_controller *x, long i, object **out) {
    x->heard->push_back("getdrag " + std::to_string(i));
    *out = g_folder ? file_source(*g_folder + "/pic" + std::to_string(i) + (i % 5 == 4 ? ".svg" : ".png")) : nullptr;
}
// Every row gets the same name, and the other outputs keep whatever the caller put in them.
void c_getitem(t_controller *, long, long, const char **name, const char **, const char **, char *) {
    *name = "name";
}
// The drag test reads 0 as the start of a drag and 1 as its end.
void c_clickscreen(t_controller *x, long on) { x->heard->push_back("clickscreen " + std::to_string(on)); }

qorclass *controller_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("photogrid_test_controller", nullptr, nullptr, sizeof(t_controller), nullptr, 0, 0);
        // The strings are the messages the grid sends. Each function's parameters have to match
        // what the grid passes with that message, as the arguments arrive as plain C values and
        // not as atoms.
        class_addmethod(k, as_method(c_count), "results_count", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_nth), "getnthresult", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_selected), "results_itemselected", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_dbl), "results_itemdblclick", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_info), "results_displayinfo", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_getdrag), "results_getdrag", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_getitem), "results_getitem", ARG_DIRECT, 0);
        class_addmethod(k, as_method(c_clickscreen), "enableclickscreen", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Hears the box's notifications.
struct t_listener {
    object ob;
    // Set to 0 by the test after object_alloc, then counted up by l_notify.
    int refreshed;
};
t_qor_err l_notify(t_listener *x, symbol *, symbol *msg, void *, void *) {
    // gensym gives one symbol per string, so comparing pointers is enough. Other notifications
    // from the box are ignored and do not disturb the count.
    if (msg == gensym("results_refreshed")) ++x->refreshed;
    return 0;
}
qorclass *listener_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("photogrid_test_listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0, 0);
        class_addmethod(k, as_method(l_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A drag source naming a file.
struct t_source {
    object ob;
    symbol *name;
};
void s_getname(t_source *x, symbol **out) { *out = x->name; }
// Makes a new source on each call, while the class is registered only once. The path is kept as a
// symbol, so it outlives the caller's string.
object *file_source(const std::string &path) {
    static qorclass *const c = [] {
        qorclass *k = class_new("photogrid_test_source", nullptr, nullptr, sizeof(t_source), nullptr, 0, 0);
        class_addmethod(k, as_method(s_getname), "getname", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_source *>(object_alloc(c));
    x->name = S(path.c_str());
    return &x->ob;
}

// Builds a result in the shape the grid reads: the file's name at the top and its folder in a
// nested "metadata" dictionary. Nothing is checked on disk, so a folder that does not exist gives
// a result whose cell becomes a placeholder. The tests free the outer dictionary only.
t_dictionary *result(const std::string &folder, const char *file) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("filename"), S(file));
    t_dictionary *meta = dictionary_new();
    dictionary_appendsym(meta, S("path"), S(folder.c_str()));
    dictionary_appenddictionary(d, S("metadata"), reinterpret_cast<object *>(meta));
    return d;
}

// The default size of 64 by 48 is not square on purpose of the checks: it tells the source's size
// apart from the square picture cut from it.
void write_png(const std::string &path, juce::Colour colour, int w = 64, int h = 48) {
    juce::Image image(juce::Image::ARGB, w, h, true);
    // The temporary Graphics ends with this statement, so the drawing is finished before the image
    // is encoded.
    juce::Graphics(image).fillAll(colour);
    juce::File file(path);
    // A FileOutputStream opened on an existing file appends to it, so an old file of that name has
    // to go first or the new picture would land behind the old bytes.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// Gives each test a patcher for its boxes, a controller reachable by name and a folder with four
// pictures. The order of setting up and taking down matters, because boxes, views and controller
// refer to one another.
class PhotoGrid : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown runs after a skip too, with patcher_ and controller_ still null, which is why
        // it checks both.
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(qor::test::register_own_copy("box", "photogrid", photogrid2_initclass));
        folder_ = qor::test::scratch_folder("photogrid");
        // The colours are alpha, red, green, blue from the top byte down; ff in front makes them
        // opaque.
        const std::pair<const char *, juce::uint32> files[] = {
            {"red.png", 0xffff0000}, {"green.png", 0xff00aa00}, {"blue.png", 0xff0000ff}, {"grey.png", 0xff888888}};
        for (const auto &[name, colour] : files) write_png(folder_ + "/" + name, juce::Colour(colour));
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        controller_ = static_cast<t_controller *>(object_alloc(controller_class()));
        controller_->results = new std::vector<t_dictionary *>;
        controller_->heard = new std::vector<std::string>;
        // Boxes made by controlled() name this symbol, and its binding leads them to the
        // controller. It is set only once both vectors exist, since the first question from a box
        // would read them.
        S("__photogrid_test__")->binding = &controller_->ob;
        // The picture cache is shared by the whole process. Emptying it here lets a test count its
        // own pictures and not those left by the one before.
        photogrid_picture_clear();
    }
    void TearDown() override {
        // Views go first, while the boxes behind their components still exist, then the patcher
        // with its boxes, and last the controller those boxes may still ask.
        views_.clear();
        if (patcher_) object_free(patcher_);
        if (controller_) free_controller();
        S("__photogrid_test__")->binding = nullptr;
    }
    // Called by TearDown, or earlier by a test that wants the controller to vanish under the grid.
    // Setting the pointer to null at the end keeps TearDown from freeing it a second time.
    void free_controller() {
        for (t_dictionary *d : *controller_->results)
            if (d) object_free(reinterpret_cast<object *>(d));
        delete controller_->results;
        delete controller_->heard;
        object_free(&controller_->ob);
        controller_ = nullptr;
    }
    // A grid box shown in a window of the given size.
    object *grid(const std::string &attrs, juce::Rectangle<int> bounds = {100, 100, 250, 300}) {
        // The attributes are passed as an argument to %s and not joined to the format, so a
        // percent sign in them would be taken literally.
        object *box = newobject_sprintf(patcher_, "@qorclass photogrid @patching_rect 0 0 250 300 %s", attrs.c_str());
        if (!box) return nullptr;
        // The window has to exist before the next line, which makes the box place its component in
        // it. Views are kept in the order of these calls, and window(i) counts on that.
        views_.push_back(std::make_unique<view_handle>(bounds));
        object_method(box, S("newpatcherview"), views_.back()->ob());
        pump();
        return box;
    }
    object *controlled(const std::string &attrs = "") { return grid("@controllername __photogrid_test__ " + attrs); }
    // Hands out what was recorded and leaves the record empty. Calling it and ignoring the result
    // is how tests discard earlier messages before an exact comparison.
    std::vector<std::string> heard() {
        std::vector<std::string> out;
        out.swap(*controller_->heard);
        return out;
    }
    static std::vector<long> selected(object *box) {
        long ac = 0;
        atom *av = nullptr;
        // With a count of 0 and a null pointer the attribute's getter allocates the atoms, so they
        // are the caller's to free.
        object_attr_getvalueof(box, S("selected"), &ac, &av);
        std::vector<long> out;
        for (long i = 0; i < ac; ++i) out.push_back(static_cast<long>(atom_getlong(av + i)));
        if (av) sysmem_freeptr(av);
        return out;
    }
    // An empty list sets the attribute with zero atoms, which clears the selection.
    static void select(object *box, std::vector<long> rows) {
        std::vector<atom> av(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) atom_setlong(&av[i], rows[i]);
        object_attr_setvalueof(box, S("selected"), static_cast<long>(av.size()), av.data());
    }
    Window &window(size_t i = 0) { return *views_[i]->v->window; }

    std::string folder_;
    object *patcher_ = nullptr;
    t_controller *controller_ = nullptr;
    std::vector<std::unique_ptr<view_handle>> views_;
};

// --- Geometry --------------------------------------------------------------------------------------

TEST(PhotoGridGeometry, ColumnsHeightsPlayButtonAndDragImage) {
    struct columns_case {
        int width;
        long item;
        int columns;
    };
    // Whole cells that fit the width, but at least one: 250 / 80 gives 3, while 79 / 80 gives 0
    // and is raised to 1. An item size of 0 cannot divide; it gives the same 3 columns as 80 does.
    for (const columns_case &c : {columns_case{10, 80, 1}, {250, 80, 3}, {250, 0, 3}, {79, 80, 1}, {400, 100, 4}})
        EXPECT_EQ(photogrid_columns(c.width, c.item), c.columns) << c.width << " " << c.item;
    EXPECT_EQ(photogrid_content_height(7, 3, 80), 240) << "7 cells in 3 columns: 3 rows";
    // Six cells fill two rows exactly, so rounding up adds no third row: 2 * 80 is 160.
    EXPECT_EQ(photogrid_content_height(6, 3, 80), 160);
    EXPECT_EQ(photogrid_content_height(0, 3, 80), 10) << "an empty grid";

    // The button is 24 wide, centred across the cell and 20 from its top: (80 - 24) / 2 is 28, and
    // for 120 it is 48. At 60 the side is 60 / 3 = 20, so x is (60 - 20) / 2 = 20.
    EXPECT_EQ(photogrid_playbutton(80), juce::Rectangle<int>(28, 20, 24, 24));
    EXPECT_EQ(photogrid_playbutton(120), juce::Rectangle<int>(48, 20, 24, 24));
    EXPECT_EQ(photogrid_playbutton(60), juce::Rectangle<int>(20, 20, 20, 20)) << "a third of the width below 80";

    // Cells 0, 4 and 5 of 4 columns, dragged from 5: two cells square, one
    // cell right and down.
    photo_drag_layout l = photogrid_drag_layout({0, 4, 5}, 4, 80, 5);
    // With 4 columns, cell 0 is at column 0 of row 0, and cells 4 and 5 are at columns 0 and 1 of
    // row 1. The smallest block around them is 2 by 2. The offset runs from that block's corner to
    // the cell under the mouse.
    EXPECT_EQ(l.columns, 2);
    EXPECT_EQ(l.rows, 2);
    EXPECT_EQ(l.offset, juce::Point<int>(80, 80));
    l = photogrid_drag_layout({0, 4, 5}, 4, 80, 0);
    EXPECT_EQ(l.offset, juce::Point<int>(0, 0));
    // Cell 6 lies at column 2 of row 1, but the block starts at the first selected column and row,
    // so its place in the grid does not count.
    l = photogrid_drag_layout({6}, 4, 80, 6);
    EXPECT_EQ(l.columns, 1);
    EXPECT_EQ(l.offset, juce::Point<int>(0, 0)) << "one cell: no offset";
}

// --- The box -----------------------------------------------------------------------------------------

TEST_F(PhotoGrid, NeedsABoxDictionaryAndLaysOutItsCells) {
    // Created directly, without the dictionary a patcher supplies, the box refuses and the result
    // is null.
    EXPECT_EQ(object_new_typed(S("box"), S("photogrid"), 0, nullptr), nullptr);
    object *box = grid("");
    ASSERT_NE(box, nullptr);
    PhotoGrid2Component *view = photogrid_component(box);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->content()->getHeight(), 10) << "empty";
    // The same file seven times gives seven cells: duplicates are not merged.
    for (int i = 0; i < 7; ++i) object_method(box, S("additem"), S((folder_ + "/red.png").c_str()));
    EXPECT_EQ(view->content()->count(), 7);
    EXPECT_EQ(view->content()->columns(), 3);
    EXPECT_EQ(view->content()->getHeight(), 240);
    // Cell 4 in 3 columns is at column 1 of row 1, hence (80, 80).
    EXPECT_EQ(view->content()->cell(4)->getBounds(), juce::Rectangle<int>(80, 80, 80, 80));
    object_attr_setlong(box, S("itemsize"), 120);
    EXPECT_EQ(view->content()->columns(), 2) << "the item size lays the grid out again";
    // Now 250 / 120 gives 2 columns, so cell 4 moves to column 0 of row 2, and 2 * 120 is 240.
    EXPECT_EQ(view->content()->cell(4)->getBounds(), juce::Rectangle<int>(0, 240, 120, 120));
    object_method(box, S("additem"), S("no_such_picture.png"));
    EXPECT_EQ(view->content()->count(), 7) << "a file not found adds nothing";
}

// Follows a refresh from the controller's list to painted cells. The four results cover a good
// file, a null answer, a file whose folder is missing and another good file after them, to show
// that neither odd case ends the loop.
TEST_F(PhotoGrid, FetchLoopTurnsResultsIntoCells) {
    controller_->results->assign({result(folder_, "red.png"), nullptr, result(folder_ + "/gone", "lost.png"),
                                  result(folder_, "green.png")});
    object *box = controlled("@kind imagefile");
    ASSERT_NE(box, nullptr);
    auto *listener = static_cast<t_listener *>(object_alloc(listener_class()));
    listener->refreshed = 0;
    object_attach_byptr_register(listener, box, S("box"));
    // Drops whatever was said while the box was created, so the next comparison can be exact.
    heard();
    object_method(box, S("refresh"));
    // Checked before any pump: the cleared selection is announced inside refresh itself, ahead of
    // the fetching.
    EXPECT_EQ(heard(), (std::vector<std::string>{"selected -1"}));
    fetch_all();
    PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
    ASSERT_EQ(content->count(), 3) << "a null result is skipped";
    EXPECT_FALSE(content->cell(0)->placeholder());
    EXPECT_TRUE(content->cell(1)->placeholder()) << "its folder is gone";
    // Cells are numbered without the skipped result, so cell 1 holds the result with index 2.
    EXPECT_EQ(content->cell(1)->filename(), "lost.png");
    EXPECT_EQ(listener->refreshed, 1);

    // Painting loads the picture once, cropped to a square of 200.
    window().repaint();
    // Fetching alone does not load pictures. The paint asks for them, and the longer pump leaves
    // time for the decoded picture to come back.
    pump(50);
    ASSERT_TRUE(content->cell(0)->picture().isValid());
    EXPECT_EQ(content->cell(0)->picture().getWidth(), kPhotoPictureSize);
    EXPECT_EQ(content->cell(0)->sourceSize(), juce::Point<int>(64, 48));
    EXPECT_EQ(content->cell(0)->picture().getPixelAt(100, 100).getRed(), 255);

    // No results: notified on the first run, nothing shown.
    for (t_dictionary *d : *controller_->results)
        if (d) object_free(reinterpret_cast<object *>(d));
    // The dictionaries were just freed by hand; without this, free_controller would free them
    // again.
    controller_->results->clear();
    object_method(box, S("refresh"));
    pump(1);
    EXPECT_EQ(listener->refreshed, 2);
    EXPECT_EQ(content->count(), 0);
    // The listener must leave the box before it is freed, as the box lives on until TearDown and
    // could still send notifications.
    object_detach_byptr(listener, box);
    object_free(&listener->ob);
}

TEST_F(PhotoGrid, FreeingTheControllerStopsTheLoop) {
    for (int i = 0; i < 20; ++i) controller_->results->push_back(result(folder_, "red.png"));
    object *box = controlled();
    object_method(box, S("refresh"));
    pump(1);
    const int before = photogrid_component(box)->content()->count();
    // Makes sure the loop was still under way. If all 20 had arrived by now, an unchanged count
    // later would prove nothing.
    EXPECT_LT(before, 20);
    free_controller();
    // Freeing the controller reaches the box at once, with no pump in between, and clears its
    // pointer.
    EXPECT_EQ(photogrid_state(box).controller, nullptr);
    fetch_all();
    EXPECT_EQ(photogrid_component(box)->content()->count(), before) << "stopped";
    // Without its controller, refresh does not even empty the grid: the cells fetched so far stay.
    object_method(box, S("refresh"));
    fetch_all();
    EXPECT_EQ(photogrid_component(box)->content()->count(), before) << "later refreshes do nothing";
}

TEST_F(PhotoGrid, DropsOnlyWithoutAControllerAndSelectedAttribute) {
    object *alone = grid("");
    object *fed = controlled();
    // object_method returns a pointer-sized value, so the yes or no is read by casting it to long.
    // A grid fed by a controller refuses files; one that stands alone takes them.
    EXPECT_EQ(reinterpret_cast<long>(object_method(fed, S("acceptsdrag"), nullptr, nullptr)), 0);
    EXPECT_EQ(reinterpret_cast<long>(object_method(alone, S("acceptsdrag"), nullptr, nullptr)), 1);
    object *source = file_source(folder_ + "/blue.png");
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(drag, source);
    object_method(alone, S("dragdrop"), drag, nullptr);
    // The drop learns the file's path by asking the source for its name, so the source has to live
    // until dragdrop has returned.
    object_free(source);
    ASSERT_EQ(photogrid_component(alone)->content()->count(), 1);
    object_method(alone, S("additem"), S((folder_ + "/red.png").c_str()));

    EXPECT_TRUE(selected(alone).empty()) << "nothing selected";
    // The grid has two cells, so only index 1 exists; the valid part of the list is still applied.
    // The anchor follows, and an empty selection puts it back to -1.
    select(alone, {1, 5, 9});
    EXPECT_EQ(selected(alone), (std::vector<long>{1})) << "indices past the last cell are dropped";
    EXPECT_EQ(photogrid_component(alone)->content()->anchor(), 1);
    select(alone, {});
    EXPECT_TRUE(selected(alone).empty());
    EXPECT_EQ(photogrid_component(alone)->content()->anchor(), -1);
}

// One continuous sequence: each step starts from the selection and anchor the step before left, so
// steps cannot be reordered or removed alone.
TEST_F(PhotoGrid, ClicksSelectAsTheModifiersSay) {
    object *box = controlled();
    for (int i = 0; i < 9; ++i) controller_->results->push_back(result(folder_, "grey.png"));
    object_method(box, S("refresh"));
    fetch_all();
    PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
    ASSERT_EQ(content->count(), 9);
    Window &w = window();
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // Moves onto the cell, presses and releases, all at (10, 50). That point is outside the play
    // button, which covers x 28 to 52 and y 20 to 44 in a cell of 80.
    auto click = [&](int cell, juce::ModifierKeys mods) {
        juce::Component &c = *content->cell(cell);
        // JUCE also keeps the modifiers in a static, which code can read without looking at the
        // event. It must agree with the events during the click and be cleared afterwards, or the
        // next click would inherit the keys.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        w.pointer(c, {10, 50}, mods.withoutMouseButtons());
        w.pointer(c, {10, 50}, mods);
        w.pointer(c, {10, 50}, mods.withoutMouseButtons());
        juce::ModifierKeys::currentModifiers = {};
        // Takes the pointer far off the window, so no cell stays hovered between clicks.
        w.pointer_at({-1000, -1000}, {});
        juce::Thread::sleep(1);
        pump(1);
    };
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    // On Linux, ctrl with the left button is an ordinary click with the command modifier; a popup
    // click needs the right button, as below.
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys popup(juce::ModifierKeys::rightButtonModifier);

    click(3, shift);
    EXPECT_EQ(selected(box), (std::vector<long>{3})) << "shift without anchor: only that cell";
    // The click on 0 leaves a selection behind, so the check after 5 shows that a plain click
    // replaces it.
    click(0, left);
    click(5, left);
    EXPECT_EQ(selected(box), (std::vector<long>{5}));
    heard();
    // Ctrl adds the cell and moves the anchor to it, which fixes the start of the range that
    // follows.
    click(7, ctrl);
    EXPECT_EQ(selected(box), (std::vector<long>{5, 7}));
    EXPECT_EQ(content->anchor(), 7);
    click(2, shift);
    EXPECT_EQ(selected(box), (std::vector<long>{2, 3, 4, 5, 6, 7})) << "from the anchor 7 to 2, 5 kept";
    EXPECT_EQ(content->anchor(), 2);
    // Ctrl on a selected cell removes it. That cell was also the anchor, so a new one has to be
    // found among those left.
    click(2, ctrl);
    EXPECT_EQ(selected(box), (std::vector<long>{3, 4, 5, 6, 7}));
    EXPECT_EQ(content->anchor(), 3) << "the lowest selected";
    // One popup click on a selected cell and one outside the selection; neither changes it.
    click(4, popup);
    click(0, popup);
    EXPECT_EQ(selected(box), (std::vector<long>{3, 4, 5, 6, 7})) << "popup clicks leave the selection";
    click(5, left);
    EXPECT_EQ(selected(box), (std::vector<long>{3, 4, 5, 6, 7})) << "a selected cell keeps the selection to drag";
    // The messages of the earlier plain click on 5 were dropped before the ctrl click. A search is
    // used and not an exact list, because the clicks in between have spoken as well.
    const std::vector<std::string> said = heard();
    EXPECT_NE(std::find(said.begin(), said.end(), "selected 5"), said.end());
    EXPECT_NE(std::find(said.begin(), said.end(), "displayinfo 5"), said.end());

    // The box's attribute and the component's own flag are both set, so the two agree before the
    // click. Ctrl then no longer adds: cell 8 replaces the five others.
    object_attr_setlong(box, S("multiselect"), 0);
    content->setMultiselect(false);
    click(8, ctrl);
    EXPECT_EQ(selected(box), (std::vector<long>{8})) << "single selection";
}

TEST_F(PhotoGrid, DragImageOfSeveralCells) {
    object *box = grid("@kind imagefile", {100, 100, 320, 300});
    for (int i = 0; i < 8; ++i) object_method(box, S("additem"), S((folder_ + "/green.png").c_str()));
    PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
    // Eight cells of 80 in a width of 320 make 2 rows, 160 high in a window of 300. No scroll bar
    // takes any width, so all four columns fit.
    ASSERT_EQ(content->columns(), 4);
    select(box, {0, 4, 5});
    juce::Point<int> offset;
    // The same cells as in the geometry test, now drawn: the image covers the 2 by 2 block, 160 on
    // a side, and the offset is cell 5's place in it.
    const juce::Image image = content->getDragImageForSelectedItems(5, offset);
    EXPECT_EQ(image.getWidth(), 160);
    EXPECT_EQ(image.getHeight(), 160);
    EXPECT_EQ(offset, juce::Point<int>(80, 80));
    EXPECT_GT(image.getPixelAt(40, 40).getGreen(), 100) << "cell 0";
    // Cell 1 lies inside the block but is not selected, so its quarter stays transparent.
    EXPECT_EQ(image.getPixelAt(120, 40).getAlpha(), 0) << "no cell 1";
    EXPECT_GT(image.getPixelAt(120, 120).getGreen(), 100) << "cell 5";
    select(box, {6});
    const juce::Image one = content->getDragImageForSelectedItems(6, offset);
    EXPECT_EQ(one.getWidth(), 80);
    EXPECT_EQ(offset, juce::Point<int>(0, 0));
}

TEST_F(PhotoGrid, TwoGridsShareAPictureNotACell) {
    object *first = grid("@kind imagefile");
    object *second = grid("@kind imagefile", {400, 100, 250, 300});
    const std::string red = folder_ + "/red.png";
    object_method(first, S("additem"), S(red.c_str()));
    object_method(second, S("additem"), S(red.c_str()));
    window(0).repaint();
    window(1).repaint();
    pump(50);
    Photo2Component *a = photogrid_component(first)->content()->cell(0);
    Photo2Component *b = photogrid_component(second)->content()->cell(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getParentComponent(), photogrid_component(first)->content());
    EXPECT_EQ(b->getParentComponent(), photogrid_component(second)->content());
    ASSERT_TRUE(a->picture().isValid());
    // Both cells show the same file, so the cache holds it once, although each grid has a cell
    // component of its own.
    EXPECT_EQ(photogrid_picture_count(), 1u) << "one picture for both";

    // The budget bounds the pictures whatever the number of files.
    photogrid_picture_setbudget(2 * 200 * 200 * 4);
    // A picture takes 200 * 200 * 4 = 160000 bytes, and the budget is two of them. With these
    // three the first grid shows four files, so two pictures have to leave the cache.
    for (const char *name : {"green.png", "blue.png", "grey.png"})
        object_method(first, S("additem"), S((folder_ + "/" + name).c_str()));
    window(0).repaint();
    pump(50);
    EXPECT_EQ(photogrid_picture_count(), 2u);
    EXPECT_LE(photogrid_picture_bytes(), 2u * 200 * 200 * 4);
    // The budget outlives the test like the cache itself, so it is raised to 64 MiB again for
    // those that follow.
    photogrid_picture_setbudget(size_t{64} << 20);

    // Freeing a box leaves its view's cells to the view.
    object_free(first);
    pump();
    EXPECT_EQ(photogrid_component(second)->content()->count(), 1);
}

TEST_F(PhotoGrid, PictureOfHoverAndSelection) {
    // The placeholder's sign from the program's interface files.
    static const bool searched = [] {
        // Search paths stay for the whole process, so the static flag adds this one only once.
        path_addnamed(PATHPREF_SEARCH, QOR_TEST_SOURCE_DIR "/../resources/interfaces", 0);
        return true;
    }();
    (void)searched;
    object *box = grid("@kind imagefile @bgcolor 0.25 0.25 0.25 1.", {100, 100, 250, 170});
    // missing.png was not written, so additem adds nothing for it. The four pictures are cells 0
    // to 3, and the placeholder added next becomes cell 4.
    for (const char *name : {"red.png", "green.png", "blue.png", "grey.png", "missing.png"})
        object_method(box, S("additem"), S((folder_ + "/" + name).c_str()));
    PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
    content->addBogusItem("lost.png");
    select(box, {1, 2});
    Window &w = window();
    w.pointer(*content->cell(0), {40, 40}, {});
    // Each pump(40) serves three rounds of 40, so this leaves about 600 ms for the hover's fade to
    // reach its end.
    for (int i = 0; i < 5; ++i) pump(40);
    EXPECT_TRUE(content->cell(0)->hovered());
    EXPECT_FLOAT_EQ(content->cell(0)->overlayAlpha(), 0.4f) << "the fade stops at 0.4";
    EXPECT_TRUE(content->cell(4)->placeholder());
    // Keeps the drawing for a person to look at; nothing is compared here.
    qor::test::keep_png(w.picture(*photogrid_component(box)), "photo_grid", "grid_hover_selection.png");
}

// A user's road: 300 pictures and drawings in a window that can drag, the
// grid scrolled, a click and a Shift-click that select three cells, and a
// drag of the three onto a drop target beside the grid, which receives one
// drag of three items; pictures of the scrolled grid and of the selection.
struct drop_target : juce::Component, juce::DragAndDropTarget {
    // Gathers the items of all drops. The size after one gesture therefore shows both the number
    // of items and that no second drag came along.
    std::vector<std::string> dropped;
    bool isInterestedInDragSource(const SourceDetails &) override { return true; }
    void itemDropped(const SourceDetails &details) override {
        // The drag travels through JUCE as a string in the description, and is looked up again
        // from it. If that yields null, the loop's condition stops before the first item.
        t_jdrag *drag = jdrag_fromstring(details.description.toString().toRawUTF8());
        for (long i = 0; drag && i < jdrag_itemcount(drag); ++i) dropped.push_back(jdrag_getitemstring(drag, i, 0, 0));
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::lightgrey); }
};
// JUCE looks for the drag's container among the parents of the dragged component, so the window
// itself has to be one. A plain Window would leave the drag without a container.
struct drag_window : Window, juce::DragAndDropContainer {
    using Window::Window;
};

TEST_F(PhotoGrid, ThreeHundredPicturesScrolledSelectedAndDragged) {
    // Every fifth file, from pic4 on, is a drawing: 60 of the 300. The pictures vary from 60 to 99
    // wide and 40 to 69 high, so cropping meets many shapes.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "pic" + std::to_string(i) + (i % 5 == 4 ? ".svg" : ".png");
        if (i % 5 == 4)
            std::ofstream(folder_ + "/" + name) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                                                << "<circle cx=\"10\" cy=\"10\" r=\"8\" fill=\"#" << (i % 2 ? "cc3300" : "0033cc")
                                                << "\"/></svg>";
        else
            write_png(folder_ + "/" + name, juce::Colour::fromHSV(static_cast<float>(i % 30) / 30.0f, 0.7f, 0.9f, 1.0f),
                      60 + i % 40, 40 + i % 30);
        controller_->results->push_back(result(folder_, name.c_str()));
    }
    // Lets c_getdrag name real files. It points into the fixture, so it is put back to null when
    // the test is done.
    g_folder = &folder_;
    // This window is on the stack and of another type, so the view is put together by hand: a
    // view_handle would make and delete its own.
    drag_window window({100, 80, 600, 420});
    object *box = newobject_sprintf(patcher_, "@qorclass photogrid @controllername __photogrid_test__ @kind imagefile "
                                              "@bgcolor 0.2 0.2 0.2 1. @patching_rect 0 0 400 400");
    auto *v = static_cast<t_view *>(object_alloc(view_class()));
    v->window = &window;
    v->contained = nullptr;
    object_method(box, S("newpatcherview"), &v->ob);
    // setcontainedcomponent filled the whole window. The grid is cut back to 400 wide to leave
    // room for the target at x 420.
    v->contained->setBounds(0, 0, 400, 420);
    drop_target target;
    window.addAndMakeVisible(target);
    target.setBounds(420, 20, 160, 380);
    object_method(box, S("refresh"));
    // Stops as soon as all 300 cells are there; the 400 pumps are only an upper limit.
    for (int i = 0; i < 400 && photogrid_component(box)->content()->count() < 300; ++i) pump(1);
    PhotoGrid2Component *grid = photogrid_component(box);
    PhotoGrid2ContentComponent *content = grid->content();
    ASSERT_EQ(content->count(), 300);
    // Without a scroll bar 400 / 80 would give 5. The grid is far higher than its window, so the
    // bar takes some width and 4 remain.
    EXPECT_EQ(content->columns(), 4) << "400 wide less the scroll bar, cells of 80";

    // Scroll down with the wheel, then select cells 41 to 43.
    juce::MouseWheelDetails wheel{0, -1.0f, false, false, false};
    for (int i = 0; i < 6; ++i) {
        window.getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {200, 200},
                                           juce::Time::currentTimeMillis(), wheel);
        pump(5);
    }
    EXPECT_GT(grid->getViewPositionY(), 0) << "scrolled";
    // The wheel's exact distance does not matter above; the position is now set outright. At 4
    // cells of 80 in a row, 800 brings row 10 to the top, which starts with cell 40, so 41 to 43
    // are in view.
    grid->setViewPosition(0, 800);
    pump(20);
    // The middle across, but 60 down: the play button's place ends at 44, so a click here is meant
    // for the cell.
    auto centre = [&](int cell) { return content->cell(cell)->getLocalBounds().getCentre().withY(60); };
    // A plain click selects 41 and makes it the anchor from which the Shift-click on 43 extends.
    window.click(*content->cell(41), centre(41));
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    window.pointer(*content->cell(43), centre(43), shift.withoutMouseButtons());
    window.pointer(*content->cell(43), centre(43), shift);
    window.pointer(*content->cell(43), centre(43), shift.withoutMouseButtons());
    juce::ModifierKeys::currentModifiers = {};
    pump(20);
    EXPECT_EQ(selected(box), (std::vector<long>{41, 42, 43}));
    qor::test::keep_png(window.picture(*grid), "photo_grid", "grid_300_selected.png");

    // Drag the three from the middle one onto the target.
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    juce::Component &from = *content->cell(42);
    window.pointer(from, centre(42), {});
    window.pointer(from, centre(42), left);
    for (int step = 1; step <= 12; ++step) {
        // Both ends are turned into window coordinates, which pointer_at takes. Multiplying by
        // step before dividing by 12 keeps the whole-number path even, and step 12 lands exactly
        // on the target's centre.
        const juce::Point<int> at = window.getLocalPoint(&from, centre(42)) +
                                    (window.getLocalPoint(&target, target.getLocalBounds().getCentre()) -
                                     window.getLocalPoint(&from, centre(42))) * step / 12;
        // The button stays down on the way, and each step is dispatched, so the grid can see the
        // drag begin and the target can see it arrive.
        window.pointer_at(at.toFloat(), left);
        pump(10);
    }
    // The same place without a button is the release, which makes the drop.
    window.pointer(target, target.getLocalBounds().getCentre(), {});
    pump(50);
    ASSERT_EQ(target.dropped.size(), 3u) << "one drag of the three selected";
    // The items come in the order of the cells, not from the one grabbed: the drag began on 42,
    // yet 41 is first.
    EXPECT_EQ(target.dropped[0], folder_ + "/pic41.png");
    EXPECT_EQ(target.dropped[2], folder_ + "/pic43.png");
    const std::vector<std::string> said = heard();
    EXPECT_NE(std::find(said.begin(), said.end(), "clickscreen 0"), said.end()) << "the drag started";
    EXPECT_NE(std::find(said.begin(), said.end(), "clickscreen 1"), said.end()) << "and ended";

    // The window is a local and the component belongs to the view made here, so it is taken out
    // and deleted by hand, before its box is freed.
    window.removeChildComponent(v->contained);
    delete v->contained;
    object_free(&v->ob);
    object_free(box);
    g_folder = nullptr;
}

// An image supplier: a red picture and the progress it is told to report.
struct t_supplier {
    object ob;
    // Handed out with each picture, so a test changes what a cell shows by setting this and having
    // the cell painted again.
    double progress;
    std::vector<std::string> *heard;
};
// Answers each request with a new surface, the same red for any index or file. Pure red has no
// green in it, which the test of the ring makes use of.
void sup_supply(t_supplier *x, long, const char *, t_path, t_jsurface **out, double *progress) {
    *out = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
    if (t_jgraphics *g = jgraphics_create(*out)) {
        jgraphics_set_source_rgba(g, 1, 0, 0, 1);
        jgraphics_paint(g);
        jgraphics_destroy(g);
    }
    *progress = x->progress;
}
void sup_play(t_supplier *x, object *, long index, const char *, t_path, char on) {
    // A char has no to_string of its own and becomes an int, so a value of 1 is recorded as the
    // digit "1".
    x->heard->push_back("playpreview " + std::to_string(index) + " " + std::to_string(on));
}
t_supplier *supplier_new() {
    static qorclass *c = [] {
        qorclass *k = class_new("photogrid_test_supplier", nullptr, nullptr, sizeof(t_supplier), nullptr, 0, 0);
        class_addmethod(k, as_method(sup_supply), "supplyimage", ARG_DIRECT, 0);
        class_addmethod(k, as_method(sup_play), "playpreview", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_supplier *>(object_alloc(c));
    // object_alloc runs no constructor, so both fields are filled here. The test deletes the list
    // and frees the object when it is done.
    x->progress = 0;
    x->heard = new std::vector<std::string>;
    return x;
}

// Pixels that are clearly green.
int w_green(const juce::Image &image) {
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            // green.png has a green of 0xaa, 170, and no red, so it passes both limits; white and
            // greys bright enough in green fail on red.
            n += c.getGreen() > 120 && c.getRed() < 60 ? 1 : 0;
        }
    return n;
}

// Pixels near white in a region of a cell's picture.
int white_pixels(const juce::Image &image, juce::Rectangle<int> r) {
    int n = 0;
    // The region is in the image's own coordinates. Pixels beyond its edge read as transparent
    // black and are not counted.
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            n += c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240 ? 1 : 0;
        }
    return n;
}

TEST_F(PhotoGrid, TitlesNeedEightyPixelsButPlaceholdersAlwaysHaveOne) {
    for (t_dictionary *d : {result(folder_, "red.png"), result(folder_ + "/gone", "lost.png")})
        controller_->results->push_back(d);
    // 60 and 80 lie on either side of the limit for titles. Each pass makes another grid over the
    // same two results, hence the last window is the one to use.
    for (int item : {60, 80}) {
        object *box = controlled("@kind imagefile @itemsize " + std::to_string(item));
        object_method(box, S("refresh"));
        fetch_all();
        PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
        ASSERT_EQ(content->count(), 2);
        Window &w = window(views_.size() - 1);
        w.pointer(*content->cell(0), {item / 2, item / 2}, {});
        for (int i = 0; i < 4; ++i) pump(40);
        ASSERT_TRUE(content->cell(0)->hovered());
        const juce::Image hovered = w.picture(*content->cell(0));
        const juce::Image placeholder = w.picture(*content->cell(1));
        // Only the lower half is searched, since the title is there; for 60 that is y 30 to 60.
        const juce::Rectangle<int> lower(0, item / 2, item, item / 2);
        if (item < 80)
            EXPECT_EQ(white_pixels(hovered, lower), 0) << "no title under 80";
        else
            EXPECT_GT(white_pixels(hovered, lower), 5) << "the title in white";
        EXPECT_GT(white_pixels(placeholder, lower), 5) << "a placeholder's title at " << item;
        // Ends the hover before the next pass opens its window at the same place.
        w.pointer_at({-1000, -1000}, {});
        pump(1);
    }
}

TEST_F(PhotoGrid, PlayButtonStartsThePreviewAndTheRingShowsProgress) {
    t_supplier *supplier = supplier_new();
    object *box = grid("@canpreview 1 @itemsize 120", {100, 100, 250, 300});
    object_attr_setobj(box, S("imagesupplier"), &supplier->ob);
    object_method(box, S("additem"), S((folder_ + "/red.png").c_str()));
    object_method(box, S("additem"), S((folder_ + "/blue.png").c_str()));
    PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
    Photo2Component *cell = content->cell(0);
    Window &w = window();
    const juce::Rectangle<int> button = photogrid_playbutton(120);
    EXPECT_EQ(button, juce::Rectangle<int>(48, 20, 24, 24));
    // The pointer first enters the cell at (60, 90), below the button, so the cell is hovered
    // before the button at y 20 to 44 is clicked.
    w.pointer(*cell, {60, 90}, {});
    pump(20);
    w.click(*cell, button.getCentre());
    pump(20);
    // The exact list shows that one click makes one call, for row 0 and with preview on.
    EXPECT_EQ(*supplier->heard, (std::vector<std::string>{"playpreview 0 1"}));
    EXPECT_TRUE(cell->playing());
    EXPECT_TRUE(cell->loaded());
    EXPECT_TRUE(selected(box).empty()) << "the play button leaves the selection";
    // The ring's left point: drawn in full white for a progress of 0 or of 1
    // and above, half white (the track) for a quarter.
    const juce::Point<int> left(button.getX(), button.getCentreY());
    struct ring_case {
        double progress;
        bool full;
    };
    // 0 counts as a full ring, as do values past 1; only what lies between leaves part of the
    // track uncovered.
    for (const ring_case &c : {ring_case{0, true}, {0.25, false}, {1, true}, {1.5, true}}) {
        supplier->progress = c.progress;
        w.pointer(*cell, {60, 90}, {});
        cell->repaint();
        pump(20);
        // The picture under the ring is pure red, so the green channel measures the white alone:
        // near 255 for full white, about half of that for the track. The limits 240 and 200 lie
        // between.
        const juce::Colour at = w.picture(*cell).getPixelAt(left.x, left.y);
        if (c.full)
            EXPECT_GT(at.getGreen(), 240) << "progress " << c.progress;
        else
            EXPECT_LT(at.getGreen(), 200) << "progress " << c.progress;
    }
    // Another cell starts: the first is neither loaded nor playing.
    Photo2Component *second = content->cell(1);
    w.pointer(*second, {60, 90}, {});
    pump(20);
    w.click(*second, button.getCentre());
    pump(20);
    EXPECT_FALSE(cell->playing());
    EXPECT_FALSE(cell->loaded());
    // The grid previews one cell at a time, and starting cell 1 took over from cell 0 without a
    // click to stop it.
    EXPECT_EQ(content->previewing(), 1);
    supplier->progress = 0.4;
    w.pointer(*second, {60, 90}, {});
    for (int i = 0; i < 4; ++i) pump(40);
    qor::test::keep_png(w.picture(*second), "photo_grid", "cell_playing.png");
    delete supplier->heard;
    object_free(&supplier->ob);
}

// Picture files decode on other threads while the main thread goes on
// painting and scrolling: a cell shows the background until its picture
// arrives, a file that does not decode becomes a placeholder, and a grid
// freed while pictures decode leaves nothing behind.
TEST_F(PhotoGrid, PicturesDecodeOnOtherThreads) {
    // The file exists, so additem accepts it and the failure shows only when it is decoded.
    std::ofstream(folder_ + "/broken.png") << "not a picture at all";
    object *box = grid("@kind imagefile", {100, 100, 250, 300});
    // Cells 9, 19, 29 and 39 get the broken file. Cell 9 is near the top, among the first twelve
    // the test waits for.
    for (int i = 0; i < 40; ++i)
        object_method(box, S("additem"), S((folder_ + "/" + (i % 10 == 9 ? "broken.png" : "green.png")).c_str()));
    PhotoGrid2ContentComponent *content = photogrid_component(box)->content();
    // The order matters: the paint asks for the pictures, a short dispatch lets that paint happen,
    // and only then is there something for the decoders to finish.
    window().repaint();
    gui_session::dispatch_for(1);
    photogrid_wait_for_decoders();
    const bool arrived = gui_session::dispatch_until([&] {
        // Finished decoders do not change the cells by themselves; their results arrive through
        // dispatched messages, so the wait has to keep dispatching while it asks.
        for (int i = 0; i < 12; ++i)
            if (content->cell(i)->decoding()) return false;
        return true;
    });
    ASSERT_TRUE(arrived);
    pump(20);
    EXPECT_TRUE(content->cell(0)->picture().isValid());
    EXPECT_EQ(content->cell(0)->sourceSize(), juce::Point<int>(64, 48)) << "the size before scaling";
    EXPECT_TRUE(content->cell(9)->placeholder()) << "a file that does not decode";
    EXPECT_GT(w_green(window().picture(*content->cell(0))), 0);

    // Scrolling while decoding, then the box and its view go at once.
    photogrid_picture_clear();
    // With the cache just emptied, the cells that come into view must be decoded again. Steps of
    // half a cell with a dispatch of 1 leave little time, so work may still be running when the
    // box goes.
    for (int y = 0; y < 400; y += 40) {
        photogrid_component(box)->setViewPosition(0, y);
        window().repaint();
        gui_session::dispatch_for(1);
    }
    object_free(box);
    // Here the box goes before its view, the reverse of TearDown. The entry is then removed as
    // well, so that TearDown finds no trace of it.
    views_.back().reset();
    views_.pop_back();
    // Lets decoders that are still running finish, and the pump then delivers their results,
    // although the cells that asked for them are gone.
    photogrid_wait_for_decoders();
    pump(20);
}

}  // namespace
