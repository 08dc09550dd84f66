// The inspector on screen: its value column shows each attribute with the
// editor its kind asks for (check box, menu, value with a unit, file
// chooser) and a frozen row's label in the frozen colour. The picture is
// kept in the build folder's artefacts/inspector.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <cstddef>

#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_cells.h"
#include "editor/dataview/dataview_component.h"
#include "editor/dataview/text_cell.h"
#include "editor/inspector/inspector.h"
#include "event_window.h"
#include "gui_session.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "test_support.h"
#include "theme_colour.h"

namespace qor::editor::inspector {
// An empty body satisfies the inspector's call to a font panel, so a font target handed over in
// this program is simply dropped. inspector_test.cpp defines the same function with a recording
// body, so the two files cannot be linked into one program.
void inspector_hand_font_target(long, atom *, object *) {}
}  // namespace qor::editor::inspector

namespace {

using qor::test::gui_session;
using namespace qor::editor::inspector;

symbol *S(const char *s) { return gensym(s); }

struct t_gear {
    // The object header has to stay the first member: the memory from object_alloc is cast to this
    // struct and &g->ob is handed out as the object itself.
    object ob;
    t_atom_long active;
    symbol *mode;
    atom delay[2];
    t_atom_long delaycount;
    symbol *sample;
    double size;
};

qorclass *gear_class() {
    // The lambda runs once, on the first call, so the class is built and registered a single time
    // however many objects are made. It has no maker; instances come from object_alloc in
    // make_gear.
    static qorclass *c = [] {
        qorclass *k = class_new("insp.gear", nullptr, nullptr, sizeof(t_gear), nullptr, 0);
        class_addattr(k, attr_offset_new("active", S("long"), 0, nullptr, nullptr, offsetof(t_gear, active)));
        class_attr_addattr_parse(k, "active", "style", S("symbol"), 0, "onoff");
        class_addattr(k, attr_offset_new("mode", S("symbol"), 0, nullptr, nullptr, offsetof(t_gear, mode)));
        class_attr_addattr_parse(k, "mode", "style", S("symbol"), 0, "enum");
        // The string is parsed into atoms, so its spaces separate three menu items.
        class_attr_addattr_parse(k, "mode", "enumvals", S("atom"), 0, "linear exponential stepped");
        // An array attribute needs two offsets, first the count in use and then the atoms. The 2
        // is its capacity and has to match the length of t_gear::delay.
        class_addattr(k, attr_offset_array_new("delay", S("atom"), 2, 0, nullptr, nullptr,
                                               offsetof(t_gear, delaycount), offsetof(t_gear, delay)));
        class_attr_addattr_parse(k, "delay", "style", S("symbol"), 0, "time");
        class_attr_addattr_parse(k, "delay", "units", S("atom"), 0, "ms hz s");
        class_addattr(k, attr_offset_new("sample", S("symbol"), 0, nullptr, nullptr, offsetof(t_gear, sample)));
        class_attr_addattr_parse(k, "sample", "style", S("symbol"), 0, "file");
        class_addattr(k, attr_offset_new("size", S("float64"), 0, nullptr, nullptr, offsetof(t_gear, size)));
        class_attr_addattr_parse(k, "size", "label", S("symbol"), 0, "Size");
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

t_gear *make_gear() {
    auto *g = static_cast<t_gear *>(object_alloc(gear_class()));
    g->active = 1;
    g->mode = S("exponential");
    atom_setlong(g->delay, 500);
    atom_setsym(g->delay + 1, S("ms"));
    g->delaycount = 2;
    g->sample = S("drums.wav");
    g->size = 0.5;
    // Freezing while the value is 0.5 and then moving the field to 0.75 makes the frozen and the
    // live value differ, so a label showing 0.50 can only come from the frozen one.
    object_attr_freeze(&g->ob, S("size"), 1);
    g->size = 0.75;
    return g;
}

// An inspector of the object in a window of its own.
struct shown_inspector {
    object *tools = nullptr;
    t_jinspector *x = nullptr;
    std::unique_ptr<qor::test::event_window> window;
    // This pointer turns null when the component is deleted, which lets the destructor tell
    // whether a view is left to detach and delete.
    juce::Component::SafePointer<DataViewComponent> view;

    // Leaves x null when the inspector cannot be made, with window and view unset too, so a test
    // has to check x before using the rest. The inspected object stays the caller's and is not
    // freed here.
    explicit shown_inspector(object *inspected, int height = 200) {
        tools = qor::test::make_patcher();
        t_dictionary *d = dictionary_fromjson(R"({"qorclass": "inspector", "patching_rect": [0, 0, 360, 200]})");
        // Added by reference because the dictionary is freed a few lines down, while the patcher
        // has to last until the destructor.
        dictionary_appendobject_flags(d, S("#P"), tools, DICTIONARY_FLAG_REFERENCE);
        atom one;
        atom_setobj(&one, inspected);
        dictionary_appendatoms_flags(d, S("inspectees"), 1, &one, DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        x = static_cast<t_jinspector *>(object_new_typed(S("box"), S("inspector"), 1, &a));
        object_free(d);
        if (!x) return;
        // View 3 is the All view. It is chosen before the component exists, so the rows are
        // already listed when the view is attached.
        inspector_selectview(x, 3, nullptr);
        window = std::make_unique<qor::test::event_window>(juce::Rectangle<int>{40, 40, 360, height});
        auto *v = new DataViewComponent(x->dv);
        view = v;
        v->setBounds(window->getLocalBounds());
        v->patchervis(nullptr);
        window->addAndMakeVisible(v);
        qor::editor::dataview::jdataview_attachview(x->dv, v);
        // Lets pending messages run, so that layout can happen and cells can come to life before a
        // test looks for them.
        gui_session::dispatch_for(100);
    }
    ~shown_inspector() {
        // Taken down in reverse order of dependence: the view is detached while the data view
        // still exists, then deleted before its window, and the patcher goes last because the
        // inspector was made in it.
        if (view != nullptr) {
            if (x) qor::editor::dataview::jdataview_detachview(x->dv, view.getComponent());
            delete view.getComponent();
        }
        window.reset();
        if (x) object_free(x);
        object_free(tools);
    }
    // The value cell of an attribute.
    juce::Component *cell_of(const char *name) {
        t_jcolumn *value = jdataview_getnamedcolumn(x->dv, S("value"));
        t_attreditor *e = inspector_editor(x, S(name));
        t_jdv_section *section = nullptr;
        // A missing column or row gives -1 and so a null result. In the tests the dynamic_cast of
        // null is null again, and the assertion reports it instead of crashing.
        const t_atom_long index = e && value ? jdataview_row2id(x->dv, e, &section) : -1;
        if (!section || index < 0) return nullptr;
        return view->liveCell(section, static_cast<int>(index), static_cast<int>(jcolumn_getid(value)));
    }
};

class InspectorScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so without a display neither the registration below nor
        // the test body runs.
        if (!qor::test::shared_gui_session("1024x768x24").ready()) GTEST_SKIP() << "no Xvfb";
        qor::test::install_patcher_standins();
        ASSERT_TRUE(qor::test::register_own_copy("box", "inspector", jinspector_initclass));
    }
};

TEST_F(InspectorScreen, TheValueColumnShowsEachKindsEditor) {
    t_gear *g = make_gear();
    {
        // The inner block ends the inspector before its object is freed below.
        shown_inspector shown(&g->ob);
    t_jinspector *x = shown.x;
    ASSERT_TRUE(x);
    auto cell_of = [&](const char *name) { return shown.cell_of(name); };
    EXPECT_NE(dynamic_cast<CheckBoxCustomComponent *>(cell_of("active")), nullptr);
    EXPECT_NE(dynamic_cast<MenuCustomComponent *>(cell_of("mode")), nullptr);
    auto *delay = dynamic_cast<LabelCustomComponent *>(cell_of("delay"));
    ASSERT_NE(delay, nullptr);
    // The attribute holds two atoms, 500 and ms. The label shows the number alone and the unit is
    // kept apart from it.
    EXPECT_TRUE(delay->hasUnit());
    EXPECT_EQ(delay->label->getText(), "500");
    auto *sample = dynamic_cast<LabelCustomComponent *>(cell_of("sample"));
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample->button, nullptr);
    EXPECT_EQ(sample->button->getButtonText(), "choose");
    EXPECT_EQ(sample->label->getText(), "drums.wav");
    char text[64];
    jdataview_getcelltext(x->dv, S("name"), inspector_editor(x, S("size")), text, sizeof text);
    EXPECT_STREQ(text, "Size {0.50}");
    qor::test::keep_png(shown.window->picture(*shown.view), "inspector", "value_column.png");
    }
    object_free(&g->ob);
}

TEST_F(InspectorScreen, AnObjectFreedWhileItsValueIsDraggedEndsTheDragQuietly) {
    t_gear *g = make_gear();
    // No inner block here: the inspector is meant to outlive its object, which is freed in the
    // middle of the drag.
    shown_inspector shown(&g->ob);
    ASSERT_TRUE(shown.x);
    auto *size = dynamic_cast<LabelCustomComponent *>(shown.cell_of("size"));
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(size->label->dragEnabled);
    // Freeing the object may delete this label with its row, so a plain pointer could dangle by
    // the end of the test.
    juce::Component::SafePointer<BoxyLabel> label(size->label.get());
    auto &w = *shown.window;
    const juce::Point<int> at = label->getLocalBounds().getCentre();
    const auto held = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    // A move with no button, a press, then a drag of 3 pixels upwards; after the third event the
    // inspector has to be in a change.
    w.pointer(*label, at, {});
    w.pointer(*label, at, held);
    w.pointer(*label, at.translated(0, -3), held);
    EXPECT_TRUE(shown.x->changing);
    // Converted to window coordinates while the label still exists. The events after the free go
    // to this point of the window, 6 pixels above the label's centre, and need no component.
    const juce::Point<float> where = w.getLocalPoint(label.getComponent(), at.translated(0, -6)).toFloat();
    object_free(&g->ob);
    EXPECT_FALSE(shown.x->changing) << "the change ends with its object";
    w.pointer_at(where, held);
    w.pointer_at(where, {});
    gui_session::dispatch_for(50);
    EXPECT_EQ(inspector_editor(shown.x, S("size")), nullptr);
}

// An object with two attributes in each of three categories.
struct t_three {
    object ob;
    double width, height, speed;
    t_atom_long visible, looped, steps;
};

qorclass *three_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("insp.three", nullptr, nullptr, sizeof(t_three), nullptr, 0);
        struct attr {
            const char *name, *type, *category, *label;
            long offset;
        };
        // The table gives two attributes to each category. Each offset ties its attribute to the
        // field of the same name, so the order of the rows is free of the struct's layout.
        for (const attr &a : {attr{"width", "float64", "Appearance", "Width", offsetof(t_three, width)},
                              attr{"height", "float64", "Appearance", "Height", offsetof(t_three, height)},
                              attr{"visible", "long", "Behavior", "Visible", offsetof(t_three, visible)},
                              attr{"looped", "long", "Behavior", "Looped", offsetof(t_three, looped)},
                              attr{"speed", "float64", "Value", "Speed", offsetof(t_three, speed)},
                              attr{"steps", "long", "Value", "Steps", offsetof(t_three, steps)}}) {
            class_addattr(k, attr_offset_new(a.name, S(a.type), 0, nullptr, nullptr, a.offset));
            class_attr_addattr_parse(k, a.name, "category", S("symbol"), 0, a.category);
            class_attr_addattr_parse(k, a.name, "label", S("symbol"), 0, a.label);
        }
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The All view of an object of three categories: three open sections with
// their rows, the label column 160 wide, the value column taking the rest of
// the view within its limits, the attribute-name column hidden, rows 24
// high. The picture is kept.
TEST_F(InspectorScreen, TheAllViewOfThreeCategoriesHasThePartsColumnsAndRows) {
    // The theme colours the inspector follows, as the shipped colour file has them.
    struct shipped {
        const char *name;
        float grey;
    };
    for (const shipped &c : {shipped{"qorwindow_posttext", 0.1f}, shipped{"inspector_header_background", 0.866667f},
                             shipped{"inspector_headerline", 0.627451f}, shipped{"inspector_background", 0.93f},
                             shipped{"refbar_stripe2", 0.815686f}})
        qor::test::define_colour(c.name, juce::Colour::fromFloatRGBA(c.grey, c.grey, c.grey, 1.0f));
    qor::test::define_colour("inspector_selectedrow", juce::Colour::fromFloatRGBA(0.54902f, 0.705882f, 0.901961f, 1.0f));
    auto *o = static_cast<t_three *>(object_alloc(three_class()));
    o->width = 120, o->height = 40, o->speed = 0.5, o->visible = 1, o->looped = 0, o->steps = 16;
    {
        // Nine rows of 24 pixels need 216, so the default height of 200 would cut off the last
        // one; 260 shows the whole list.
        shown_inspector shown(&o->ob, 260);
        ASSERT_TRUE(shown.x);
        HierarchicalTableListBox *list = shown.view->getList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(shown.x->categories->size(), 3u);
        EXPECT_EQ(list->getNumRows(), 3 + 6) << "three headers and six rows";
        EXPECT_EQ(list->getRowHeight(), 24);
        auto width_of = [&](const char *name) {
            t_jcolumn *c = jdataview_getnamedcolumn(shown.x->dv, S(name));
            // A missing column gives -1, which fails the width checks instead of dereferencing
            // null.
            return c ? list->getHeader().getColumnWidth(static_cast<int>(jcolumn_getid(c))) : -1;
        };
        auto visible = [&](const char *name) {
            t_jcolumn *c = jdataview_getnamedcolumn(shown.x->dv, S(name));
            return c && list->getHeader().isColumnVisible(static_cast<int>(jcolumn_getid(c)));
        };
        EXPECT_FALSE(visible("attrname"));
        EXPECT_TRUE(visible("name"));
        EXPECT_TRUE(visible("value"));
        // Made 160 and 180 wide; stretched to the view's 360 pixels by the
        // header, the value column takes most of the rest.
        const int name = width_of("name"), value = width_of("value");
        EXPECT_EQ(shown.x->name_width, 160);
        EXPECT_EQ(shown.x->value_width, 180);
        // The widths 160 and 180 add up to 340, so the header has 20 pixels to hand out. The name
        // column may take up to 10 of them; 550 is the value column's upper limit.
        EXPECT_GE(name, 160) << name << " " << value;
        EXPECT_LE(name, 170);
        EXPECT_GE(value, 180);
        EXPECT_LE(value, 550);
        EXPECT_NEAR(name + value, list->getHeader().getWidth(), 2);
        // Rows 24 apart on screen: the first row of the second section is
        // three rows and one header below the first section's header.
        const juce::Rectangle<int> first = list->getRowPosition(0, true), fifth = list->getRowPosition(4, true);
        // Row 0 is the Appearance header, 1 and 2 its attributes, 3 the Behavior header and 4 that
        // section's first attribute, which puts row 4 at 96 pixels below row 0.
        EXPECT_EQ(fifth.getY() - first.getY(), 4 * 24);
        char text[64];
        jdataview_getcelltext(shown.x->dv, S("name"), inspector_editor(shown.x, S("speed")), text, sizeof text);
        EXPECT_STREQ(text, "Speed");
        // The data view follows the theme colours: the section titles are
        // drawn in the console's text colour on the header colour.
        t_jrgba ink{}, header{};
        jdataview_getheadertextcolor(shown.x->dv, &ink);
        jdataview_getheaderbgcolor(shown.x->dv, &header);
        EXPECT_NEAR(ink.red, 0.1, 0.01);
        EXPECT_NEAR(ink.alpha, 1, 1e-6);
        EXPECT_NEAR(header.red, 0.866667, 0.01);
        const juce::Image shot = shown.window->picture(*shown.view);
        int dark = 0;  // pixels of the first header's title and triangle
        // The header colour is about 0.87 bright and the text about 0.1, so a threshold of 0.4
        // counts the drawn ink and leaves out the background.
        for (int yy = 2; yy < 22; ++yy)
            for (int xx = 0; xx < 120; ++xx) dark += shot.getPixelAt(xx, yy).getBrightness() < 0.4f ? 1 : 0;
        EXPECT_GT(dark, 30) << "the first section's title is drawn";
        qor::test::keep_png(shown.window->picture(*shown.view), "inspector", "all_view_three_categories.png");
    }
    object_free(&o->ob);
}


// A box class of the tests: the box is its own object.
void *hinted_new(symbol *s, long argc, atom *argv);
void hinted_free(t_jbox *b) { jbox_free(b); }
qorclass *hinted_class() {
    // The class needs its maker and the maker needs the class, hence the declaration of hinted_new
    // above and its definition below.
    static qorclass *c = [] {
        qorclass *k =
            class_new("insp.hinted", qor::test::as_method(hinted_new), qor::test::as_method(hinted_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, JBOX_COLOR);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *hinted_new(symbol *, long argc, atom *argv) { return qor::test::self_box_new(hinted_class(), JBOX_COLOR, argc, argv); }

// A box's hint is one text: typed into its cell, every word is kept.
TEST_F(InspectorScreen, AHintTypedIntoItsCellKeepsAllItsWords) {
    object *patcher = qor::test::make_patcher();
    // Called for its effect: the class has to be registered before a box can be made from its
    // name.
    hinted_class();
    t_jbox *b = qor::test::make_box_from_json(patcher, "insp.hinted", R"({"patching_rect": [10, 10, 40, 40]})");
    ASSERT_NE(b, nullptr);
    {
        shown_inspector shown(&b->b_ob);
        ASSERT_TRUE(shown.x);
        // Narrowing the list to the searched rows brings the hint's row into view, so its cell is
        // live when cell_of asks for it.
        inspector_setfilter(shown.x, S("hint"));
        gui_session::dispatch_for(100);
        char text[64];
        jdataview_getcelltext(shown.x->dv, S("name"), inspector_editor(shown.x, S("hint")), text, sizeof text);
        EXPECT_STREQ(text, "Hint");
        auto *hint = dynamic_cast<LabelCustomComponent *>(shown.cell_of("hint"));
        ASSERT_NE(hint, nullptr);
        // Passes the text as if typed into the cell. The three words have to arrive as a single
        // symbol, not as three atoms of which the first is kept.
        hint->changeValue("my hint words");
        EXPECT_STREQ(object_attr_getsym(b, S("hint"))->name, "my hint words");
        jdataview_getcelltext(shown.x->dv, S("value"), inspector_editor(shown.x, S("hint")), text, sizeof text);
        EXPECT_STREQ(text, "my hint words");
    }
    // The patcher owns the box, so b gets no free of its own, and the patcher goes after the
    // inspector that refers to the box.
    object_free(patcher);
}

}  // namespace
