// Canvas items and box components: exact placement of zoomable items, the
// box layers, how a box component paints (layers, inlets and outlets, the
// selection outline, presentation), its overlays and its modes (contained
// components, tooltips, focus). Views of the test's own copy, painted into
// images, on an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_jbox.h"

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Locking works in the editor.
const int kEditorTarget = [] {
    // Runs from a static initialiser, so the flag is in the environment before main starts the
    // tests. The last argument replaces a value that is already there.
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::O;

// Symbols are interned: equal text gives the same pointer, so names in this file are compared with
// a plain ==.
symbol *S(const char *s) { return gensym(s); }

// --- Zoomable items ----------------------------------------------------------------------------------

// An item at a fixed canvas rectangle that notes what it is given to paint with.
class item final : public ZoomableComponent {
public:
    // The rectangle is in canvas units at zoom 1; the controller turns it into pixels.
    item(ZoomController &zc, juce::Rectangle<double> r) : ZoomableComponent(zc), rect(r) {}
    juce::Rectangle<double> getTargetBoundsCanvasRelative() const override {
        // Counts how often the item is asked for its place, which shows whether the controller
        // placed it again. It is mutable because the query is const.
        ++placed;
        return rect;
    }
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override {
        // Kept so that a test can read the sub-pixel offset the item was told to draw with.
        given = t;
        // Fills whatever the clip lets through, so the alpha of an edge pixel equals the share of
        // it that the clip covers.
        g.fillAll(juce::Colours::red);
    }
    juce::Rectangle<double> rect;
    mutable int placed = 0;
    juce::AffineTransform given;
};

// A root, the content inside it and a layer inside that, all with the same origin, so pixel
// positions in the layer are also positions in the root. Items are declared after the world in the
// tests and so are destroyed before the controller they refer to.
struct world {
    juce::Component root, content, layer;
    // Declared after the components because it is given their addresses; it is also destroyed
    // before them.
    ZoomController zc{&root, &content};
    world() {
        root.setBounds(0, 0, 2000, 2000);
        root.addAndMakeVisible(content);
        content.setBounds(0, 0, 2000, 2000);
        content.addAndMakeVisible(layer);
        layer.setBounds(0, 0, 2000, 2000);
    }
};

class ZoomableItems : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = &qor::test::shared_gui_session(); }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
    }
    static qor::test::gui_session *session_;
};
qor::test::gui_session *ZoomableItems::session_ = nullptr;

TEST_F(ZoomableItems, ExactRectanglesGetEnclosingBoundsAndPaintThroughTheirSubPixelOffset) {
    world w;
    // The pixel bounds are the floor of the near edges and the ceiling of the far ones. Across,
    // 10.25 to 40.75 becomes 10 to 41, a width of 31; down, 20.5 to 30.5 becomes 20 to 31, a
    // height of 11.
    item it(w.zc, {10.25, 20.5, 30.5, 10.0});
    w.layer.addAndMakeVisible(it);
    it.updateComponentBounds();
    EXPECT_EQ(it.getBounds(), juce::Rectangle<int>(10, 20, 31, 11));
    EXPECT_EQ(it.getBoundsFractional(), juce::Rectangle<float>(10.25f, 20.5f, 30.5f, 10.0f));
    EXPECT_TRUE(static_cast<bool>(it.getProperties()[ZoomableComponent::PROP_ZOOMABLECOMPONENT]));

    // Of the item's pixel size and cleared to transparent, so any alpha read back comes from the
    // item.
    juce::Image image(juce::Image::ARGB, 31, 11, true);
    {
        // The context lives in its own block, so it is closed before the pixels are read.
        juce::Graphics g(image);
        it.paintEntireComponent(g, true);
    }
    EXPECT_TRUE(it.hasBeenPainted());
    // What is left after the floor: 10.25 - 10 across and 20.5 - 20 down.
    EXPECT_FLOAT_EQ(it.given.getTranslationX(), 0.25f);
    EXPECT_FLOAT_EQ(it.given.getTranslationY(), 0.5f);
    // The clip is (0.25, 0.5, 30.5, 10): the edge pixels are partly covered.
    auto alpha = [&](int x, int y) { return image.getPixelAt(x, y).getFloatAlpha(); };
    EXPECT_NEAR(alpha(0, 5), 0.75f, 0.02f) << "left edge";
    EXPECT_NEAR(alpha(30, 5), 0.75f, 0.02f) << "right edge at 30.75";
    EXPECT_NEAR(alpha(10, 0), 0.5f, 0.02f) << "top edge";
    EXPECT_NEAR(alpha(10, 10), 0.5f, 0.02f) << "bottom edge at 10.5";
    EXPECT_NEAR(alpha(10, 5), 1.0f, 0.01f);

    // Moved by the toolkit behind the controller's back: the integer bounds hold.
    it.setTopLeftPosition(50, 60);
    // The move changed the integer position alone, so the exact rectangle stored earlier no longer
    // matches and must not be reported. The size stays at the enclosing 31 by 11.
    EXPECT_EQ(it.getBoundsFractional(), juce::Rectangle<float>(50, 60, 31, 11));
    // At zoom 1 and without an offset, canvas units and pixels are the same.
    EXPECT_EQ(it.getBoundsCanvasRelative(), juce::Rectangle<double>(50, 60, 31, 11));
}

TEST_F(ZoomableItems, OffsetsAndZoomsReplaceItemsAndConvertBack) {
    world w;
    item it(w.zc, {10, 10, 20, 10});
    w.layer.addAndMakeVisible(it);
    // Zooming places the items itself; no updateComponentBounds call is needed. The rectangle (10,
    // 10, 20, 10) doubles in all four values.
    w.zc.ZoomTo(2.0);
    EXPECT_EQ(it.getBounds(), juce::Rectangle<int>(20, 20, 40, 20));
    int before = it.placed;
    w.zc.setWorldOffset({0, 0}, true);
    EXPECT_EQ(it.placed, before) << "the same offset re-places nothing";
    w.zc.ZoomTo(2.0);
    EXPECT_GT(it.placed, before) << "the same zoom still re-places";
    w.zc.setWorldOffset({5, -3}, false);
    before = it.placed;
    EXPECT_EQ(it.placed, before);
    // The offset replaces the earlier (5, -3) and is in pixels, not scaled by the zoom: 10 * 2 + 7
    // = 27 and 10 * 2 + 9 = 29.
    w.zc.setWorldOffset({7, 9}, true);
    EXPECT_EQ(it.getBounds(), juce::Rectangle<int>(27, 29, 40, 20));
    // The way back takes the offset off before dividing by the zoom: (27 - 7) / 2 = 10 and (29 -
    // 9) / 2 = 10.
    const juce::Rectangle<double> back = it.getBoundsCanvasRelative();
    EXPECT_NEAR(back.getX(), 10, 1e-6);
    EXPECT_NEAR(back.getY(), 10, 1e-6);
    EXPECT_NEAR(back.getWidth(), 20, 1e-6);
    EXPECT_NEAR(back.getHeight(), 10, 1e-6);
}

TEST_F(ZoomableItems, HugeAndInvalidCoordinatesSaturate) {
    // The expected pixel position for a canvas rectangle that an int cannot hold. Converting such
    // a double directly is undefined in C++, so the placement has to clamp first; not a number
    // becomes 0.
    struct row {
        const char *name;
        juce::Rectangle<double> rect;
        int x, y;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const row rows[] = {
        {"far right and down", {1e12, 1e12, 10, 10}, INT_MAX, INT_MAX},
        {"far left and up", {-1e12, -1e12, 10, 10}, INT_MIN, INT_MIN},
        {"not a number", {nan, nan, 10, 10}, 0, 0},
    };
    for (const row &r : rows) {
        world w;
        item it(w.zc, r.rect);
        w.layer.addAndMakeVisible(it);
        it.updateComponentBounds();
        EXPECT_EQ(it.getX(), r.x) << r.name;
        EXPECT_EQ(it.getY(), r.y) << r.name;
        // Both edges may clamp to the same limit, so no exact width is asked for, just one that
        // has not overflowed into a negative number.
        EXPECT_GE(it.getWidth(), 0) << r.name;
    }
    // The two values lie half a unit outside the range of int and round back onto its limits, so
    // they test the boundary itself; infinity tests the clamp.
    EXPECT_EQ(floor_to_int_saturating(2147483647.5), INT_MAX);
    EXPECT_EQ(ceil_to_int_saturating(-2147483648.5), INT_MIN);
    EXPECT_EQ(ceil_to_int_saturating(std::numeric_limits<double>::infinity()), INT_MAX);
}

TEST_F(ZoomableItems, HidingWithAFadeBeforeTheFirstPaintHidesAtOnce) {
    world w;
    item it(w.zc, {0, 0, 10, 10});
    w.layer.addAndMakeVisible(it);
    auto &animator = juce::Desktop::getInstance().getAnimator();
    // The item has never been painted, so there is no picture to fade out. The 200 milliseconds
    // are ignored, it is hidden directly and the animator is left without a reference to it.
    it.updateComponentBoundsAndVisibility(false, 200);
    EXPECT_FALSE(it.isVisible());
    EXPECT_FALSE(animator.isAnimating(&it));
    // Showing with a duration of 0 has to bring back full opacity as well as visibility.
    it.updateComponentBoundsAndVisibility(true, 0);
    EXPECT_TRUE(it.isVisible());
    EXPECT_FLOAT_EQ(it.getAlpha(), 1.0f);
    animator.cancelAllAnimations(false);
}

// --- Box layers through a view of the test's own ----------------------------------------------------

// A view that keeps one layer per name for any box and says its zoom and scale.
struct layer_view {
    // First member, so that the struct can be passed wherever an object is expected.
    object ob;
    double zoom, scale;
    // A pointer and not a vector member, because object_alloc runs no C++ constructors.
    // new_layer_view creates the vector and lv_free deletes it.
    std::vector<std::pair<symbol *, object *>> *layers;
    long invalidations;
    t_jgraphics *graphics;
};
// The box is ignored, which is enough while a view of this kind serves a single box. A name not
// seen before gets a new layer, so the caller never has to create one.
object *lv_getboxlayer(layer_view *x, object *, symbol *name) {
    for (auto &l : *x->layers)
        if (l.first == name) return l.second;
    // Needs the boxlayer class, which SetUpTestSuite registers.
    auto *layer = static_cast<object *>(object_new(S("nobox"), S("boxlayer"), name));
    // The view owns the layer from here on; lv_free releases it.
    x->layers->emplace_back(name, layer);
    return layer;
}
void lv_getdevicescalefactor(layer_view *x, double *s) { *s = x->scale; }
// Serves both invalidation messages. It reads none of the arguments after the view, so it does not
// matter that the two messages may pass different ones.
long lv_invalidate(layer_view *x, object *, symbol *) { return ++x->invalidations; }
// The context is borrowed. Whoever sets it clears it again before destroying it.
void lv_set_jgraphics(layer_view *x, t_jgraphics *g) { x->graphics = g; }
t_jgraphics *lv_get_jgraphics(layer_view *x) { return x->graphics; }
void lv_free(layer_view *x) {
    for (auto &l : *x->layers) object_free(l.second);
    delete x->layers;
}
t_qor_err lv_zoom_get(layer_view *x, object *, long *ac, atom **av) {
    // A getter fills the caller's atom if there is one and otherwise allocates it with the
    // kernel's own allocator, since the caller is the one to release it.
    if (!*av) *av = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
    *ac = 1;
    atom_setfloat(*av, x->zoom);
    return 0;
}
qorclass *layer_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bc.layerview", nullptr, as_method(lv_free), sizeof(layer_view), nullptr, 0);
        // ARG_DIRECT hands the arguments over as they were passed, not packed into atoms, so the C
        // signatures above have to match what the callers send.
        class_addmethod(k, as_method(lv_getboxlayer), "getboxlayer", ARG_DIRECT, 0);
        class_addmethod(k, as_method(lv_getdevicescalefactor), "getdevicescalefactor", ARG_DIRECT, 0);
        class_addmethod(k, as_method(lv_invalidate), "invalidateboxlayer", ARG_DIRECT, 0);
        class_addmethod(k, as_method(lv_invalidate), "invalidateallboxlayers", ARG_DIRECT, 0);
        class_addmethod(k, as_method(lv_set_jgraphics), "set_jgraphics", ARG_DIRECT, 0);
        class_addmethod(k, as_method(lv_get_jgraphics), "get_jgraphics", ARG_DIRECT, 0);
        // The attribute has a getter but no setter and no offset: layer code reads the zoom
        // through it, while a test writes the field directly.
        class_addattr(k, attribute_new("zoomfactor", S("float64"), 0, as_method(lv_zoom_get), nullptr));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
layer_view *new_layer_view() {
    auto *x = static_cast<layer_view *>(object_alloc(layer_view_class()));
    // The fields are set one by one because no constructor does it. A zoom and scale of 1 make one
    // canvas unit one pixel, and the null context means that nothing is being painted.
    x->zoom = 1;
    x->scale = 1;
    x->layers = new std::vector<std::pair<symbol *, object *>>;
    x->invalidations = 0;
    x->graphics = nullptr;
    return x;
}

// --- Box components ----------------------------------------------------------------------------------

// An object with two inlets and one outlet, for object boxes.
struct io_object {
    object ob;
    // The proxy stores here which inlet a message came in by, so the field has to live as long as
    // the proxy does.
    long in;
    void *proxy;
};
void *io_new(symbol *, long, atom *);
void io_free(io_object *x) {
    // The object owns its proxy; the check covers an object whose constructor did not get as far
    // as making one.
    if (x->proxy) object_free(x->proxy);
}
void io_anything(io_object *, symbol *, long, atom *) {}
qorclass *io_class() {
    static qorclass *c = [] {
        qorclass *k =
            class_new("bc.io", as_method(io_new), as_method(io_free), sizeof(io_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(io_anything), "anything", ARG_ATOMS, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *io_new(symbol *, long, atom *) {
    auto *x = static_cast<io_object *>(object_alloc(io_class()));
    // The object brings its left inlet with it and the proxy adds inlet 1, which makes two.
    x->proxy = proxy_new(x, 1, &x->in);
    outlet_new(x, nullptr);
    return x;
}

// An object of three inlets whose assistance says which are cold: the
// middle one, or, once `lastcold` is set, the last one.
struct cold_object {
    object ob;
    long in;
    // Slot i holds the proxy of inlet i + 1; inlet 0 is the object's own.
    void *proxies[2];
    bool lastcold;
};
void *cold_new(symbol *, long, atom *);
void cold_free(cold_object *x) {
    for (void *p : x->proxies)
        if (p) object_free(p);
}
void cold_anything(cold_object *, symbol *, long, atom *) {}
void cold_assist(cold_object *, void *, long, long, char *s) { std::strcpy(s, "in"); }
// Inlets count from 0, so 1 is the middle one of the three and 2 the last. The answer is written
// for hot inlets too, so the caller's variable is always set.
void cold_inletinfo(cold_object *x, void *, long index, char *cold) { *cold = index == (x->lastcold ? 2 : 1) ? 1 : 0; }
qorclass *cold_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bc.cold", as_method(cold_new), as_method(cold_free), sizeof(cold_object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, as_method(cold_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(cold_assist), "assist", ARG_DIRECT, 0);
        class_addmethod(k, as_method(cold_inletinfo), "inletinfo", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *cold_new(symbol *, long, atom *) {
    auto *x = static_cast<cold_object *>(object_alloc(cold_class()));
    x->lastcold = false;
    // Made from the right to the left, inlet 2 before inlet 1, as inlets are in this kind of
    // object.
    x->proxies[1] = proxy_new(x, 2, &x->in);
    x->proxies[0] = proxy_new(x, 1, &x->in);
    outlet_new(x, nullptr);
    return x;
}

// A component placed in a box.
struct plain_component final : juce::Component {};

// The fixture keeps whatever a test creates in three lists and frees it in TearDown, so a test
// that stops at a failed assertion still cleans up.
class BoxComponents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        // The classes are registered before a test makes objects of them by name; bc.io and
        // bc.cold would otherwise not be found when a box is created from its text.
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        io_class();
        cold_class();
        layer_view_class();
        boxlayer_initclass();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
    }
    void TearDown() override {
        // An animation left running would go on referring to components that the next line
        // deletes.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // Views go first, the latest one first, because they display the patchers. The layer views
        // follow last, in others.
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // Unlocked before a view is opened on it, since most tests expect the editing state and
        // lock the view themselves.
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p) {
        atom a[2] = {O(p), qor::test::S("")};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        // The canvas is given a size but no window; the tests paint it into images.
        x->canvas->setBounds(0, 0, 400, 300);
        return x;
    }
    static BoxComponent *component(patcherview *x, t_jbox *b) {
        return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(&b->b_ob));
    }
    // The component painted whole into an image of its size.
    static juce::Image paint(BoxComponent *c) {
        // An image cannot have a width or height of 0, so an empty component still gets one pixel.
        juce::Image image(juce::Image::ARGB, std::max(1, c->getWidth()), std::max(1, c->getHeight()), true);
        juce::Graphics g(image);
        c->paintEntireComponent(g, true);
        return image;
    }
    // The layer's surface, held so that its address is not reused.
    static t_jsurface *held_surface(BoxComponent *c, const char *name) {
        // The false asks without creating, so null tells that the component has no such layer.
        object *layer = c->getLayer(S(name), false);
        auto *s = layer ? static_cast<t_jsurface *>(object_method(layer, S("getsurface"))) : nullptr;
        // Adds a reference that the caller has to give back with jgraphics_surface_destroy. Null
        // passes through for a layer that is absent or has no surface.
        return s ? jgraphics_surface_reference(s) : nullptr;
    }
    // Writes the patcher's fields directly, without going through its attributes, so no change is
    // announced. A component can notice the new values only by comparing them when it paints.
    static void set_params(object *p, double border, t_jrgba bordercolour, t_jrgba fill) {
        auto *x = qor::patcher::as_patcher(p);
        x->edgevalue = border;
        x->boxbordercolor = bordercolour;
        x->boxfillcolor = fill;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
};
qor::test::gui_session *BoxComponents::session_ = nullptr;

TEST_F(BoxComponents, LayersAreKeptUntilTheirSizeZoomOrScaleChanges) {
    object *p = patcher();
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    layer_view *v = new_layer_view();
    others.push_back(&v->ob);
    object *box = &b->b_ob, *view = &v->ob;
    symbol *name = S("art");
    // Returns whether the layer has to be drawn again. A null context means that the stored image
    // is still good, and then there is nothing to end.
    auto start = [&](double w, double h) {
        t_jgraphics *g = jbox_start_layer(box, view, name, w, h);
        if (g) {
            EXPECT_EQ(jbox_end_layer(box, view, name), 0);
        }
        return g != nullptr;
    };
    // Ending is an error while no start has opened a context for the layer.
    EXPECT_EQ(jbox_end_layer(box, view, name), -1) << "no context open";
    EXPECT_TRUE(start(40, 20));
    EXPECT_FALSE(start(40, 20)) << "the same size keeps the image";
    EXPECT_TRUE(start(41, 20));
    // The rows build on each other: rebuilt is judged against the layer as the row before left it.
    struct row {
        const char *name;
        double zoom, scale;
        bool rebuilt;
    };
    const row rows[] = {
        {"zoom 2", 2, 1, true},      {"zoom 2 again", 2, 1, false}, {"display scale 2", 2, 2, true},
        {"zoom 4", 4, 2, true},      {"zoom 6 draws at 4", 6, 2, false},
    };
    for (const row &r : rows) {
        v->zoom = r.zoom;
        v->scale = r.scale;
        EXPECT_EQ(start(41, 20), r.rebuilt) << r.name;
    }
    // One name has been used so far, so the view holds a single layer.
    object *layer = v->layers->front().second;
    auto *surface = static_cast<t_jsurface *>(object_method(layer, S("getsurface")));
    ASSERT_NE(surface, nullptr);
    // 41 units wide, drawn at zoom 4 on a display of scale 2, gives 328 pixels. The zoom of 6 is
    // held at 4, which is why the last row kept the image.
    EXPECT_EQ(jgraphics_image_surface_get_width(surface), 41 * 4 * 2);
    // The size, zoom and scale are unchanged here, so the rebuild can come from the invalidation
    // alone.
    object_method(layer, S("invalidate"));
    EXPECT_TRUE(start(41, 20)) << "invalidated";

    // Width and height 0: the box's own size.
    v->zoom = 1;
    v->scale = 1;
    EXPECT_TRUE(start(0, 0));
    // Fetched again because the rebuild may have replaced the surface; the earlier pointer belongs
    // to the old image.
    surface = static_cast<t_jsurface *>(object_method(layer, S("getsurface")));
    EXPECT_EQ(jgraphics_image_surface_get_width(surface), 60);
    EXPECT_EQ(jgraphics_image_surface_get_height(surface), 22);

    // Pasting needs a context to paint in; a layer without surface pastes nothing.
    EXPECT_EQ(jbox_paint_layer(box, view, name, 0, 0), -1);
    t_jsurface *target = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 80, 40);
    t_jgraphics *g = jgraphics_create(target);
    // From here the view has a context to paste into, which is what the failed paste above lacked.
    patcherview_set_jgraphics(view, g);
    EXPECT_EQ(jbox_paint_layer(box, view, name, 0, 0), 0);
    t_rect part{0, 0, 10, 10};
    EXPECT_EQ(jbox_paint_layer_rect(box, view, name, &part, 5, 5), 0);
    // A negative width leaves no pixels, so start gives no context and the layer loses its former
    // surface. The paste after it therefore fails although the view's context is open.
    EXPECT_FALSE(start(-5, 10)) << "no pixels: no surface";
    EXPECT_EQ(jbox_paint_layer(box, view, name, 0, 0), -1);
    // Cleared before the context is destroyed, because the view merely borrows the pointer.
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(target);

    EXPECT_EQ(jbox_start_layer(nullptr, view, name, 1, 1), nullptr);
    EXPECT_EQ(jbox_start_layer(box, view, nullptr, 1, 1), nullptr);
}

TEST_F(BoxComponents, InvalidatingWithoutAViewReachesEveryViewOfThePatcher) {
    object *p = patcher();
    // Both views show the same patcher, yet each has its own component for the box with its own
    // layers.
    patcherview *x = view(p), *y = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    BoxComponent *cx = component(x, b), *cy = component(y, b);
    ASSERT_TRUE(cx && cy);
    // With the outline on, the frame goes into a layer; the two paints below create it in either
    // view.
    b->b_outline = 1;
    paint(cx);
    paint(cy);
    // A box with a border keeps its frame in a layer, in each view.
    ASSERT_NE(cx->getLayer(S("#framelayer"), false), nullptr);
    ASSERT_NE(cy->getLayer(S("#framelayer"), false), nullptr);
    // The references keep the old surfaces alive, so a new surface cannot land on an old address
    // and pass for it in the comparison.
    t_jsurface *before[2] = {held_surface(cx, "#framelayer"), held_surface(cy, "#framelayer")};
    // A null view addresses the layer in all views of the box's patcher. The layers are redrawn at
    // the next paint, hence the two calls that follow.
    jbox_invalidate_layer(&b->b_ob, nullptr, S("#framelayer"));
    paint(cx);
    paint(cy);
    t_jsurface *after[2] = {held_surface(cx, "#framelayer"), held_surface(cy, "#framelayer")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(before[i], after[i]) << "view " << i << " rebuilt its frame";
        jgraphics_surface_destroy(before[i]);
        jgraphics_surface_destroy(after[i]);
    }
    // Removing in one view leaves the other's.
    EXPECT_EQ(jbox_remove_layer(&b->b_ob, &x->ob, S("#framelayer")), 0);
    EXPECT_EQ(cx->getLayer(S("#framelayer"), false), nullptr);
    EXPECT_NE(cy->getLayer(S("#framelayer"), false), nullptr);
    // The layer was removed a moment ago, so a second removal reports an error, as does
    // invalidating a name that was never used.
    EXPECT_EQ(cx->removeLayer(S("#framelayer")), -1);
    EXPECT_EQ(cx->invalidateLayer(S("nothing")), -1);
}

TEST_F(BoxComponents, BackgroundAndFrameLayersFollowTheirInputs) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    // Without this flag the box asks for no background, and the background layer would be missing
    // in all rows.
    b->b_drawbackground = 1;
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    const t_jrgba grey{0.5, 0.5, 0.5, 1}, clear{0, 0, 0, 0}, red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    struct row {
        // A layer is expected where there is something to keep in it: a fill that is not fully
        // transparent for the background, a border for the frame.
        const char *name;
        double border;
        t_jrgba fill;
        bool bglayer, framelayer;
    };
    const row rows[] = {
        {"border and fill", 1, grey, true, true},
        {"no border", 0, grey, true, false},
        {"transparent fill", 1, clear, false, true},
    };
    for (const row &r : rows) {
        set_params(p, r.border, grey, r.fill);
        b->b_outline = r.border > 0;
        // Layers of the row before are dropped, so what exists afterwards was made by this paint.
        c->removeLayer(S("#bglayer"));
        c->removeLayer(S("#framelayer"));
        paint(c);
        EXPECT_EQ(c->getLayer(S("#bglayer"), false) != nullptr, r.bglayer) << r.name;
        EXPECT_EQ(c->getLayer(S("#framelayer"), false) != nullptr, r.framelayer) << r.name;
    }
    b->b_drawbackground = 0;
    set_params(p, 1, grey, grey);
    c->removeLayer(S("#bglayer"));
    paint(c);
    EXPECT_EQ(c->getLayer(S("#bglayer"), false), nullptr) << "a box that draws no background";

    // What a change of colour rebuilds.
    b->b_drawbackground = 1;
    // Painted once before the comparison starts, so that both layers exist and the row "nothing"
    // has surfaces to find unchanged.
    paint(c);
    // The rows are cumulative: the last one keeps the red border of the row before it, so the fill
    // is the only thing that differs. A new border colour rebuilds both layers, a new fill the
    // background alone.
    struct change {
        const char *name;
        t_jrgba border, fill;
        bool bg, frame;
    };
    const change changes[] = {
        {"nothing", grey, grey, false, false},
        {"border colour", red, grey, true, true},
        {"fill colour", red, blue, true, false},
    };
    // The frame's inputs are compared after the background painted: its
    // invalidation of the background shows at the next paint.
    for (const change &ch : changes) {
        t_jsurface *bg = held_surface(c, "#bglayer"), *frame = held_surface(c, "#framelayer");
        set_params(p, 1, ch.border, ch.fill);
        paint(c);
        paint(c);
        t_jsurface *bg2 = held_surface(c, "#bglayer"), *frame2 = held_surface(c, "#framelayer");
        EXPECT_EQ(bg != bg2, ch.bg) << ch.name;
        EXPECT_EQ(frame != frame2, ch.frame) << ch.name;
        // Gives back the references taken by held_surface; a null stands for a layer that was
        // absent.
        for (t_jsurface *s : {bg, frame, bg2, frame2})
            if (s) jgraphics_surface_destroy(s);
    }
}

// Columns of the surface in [x0, x1) with ink in the rows [y0, y1).
int inked(t_jsurface *s, long x0, long x1, long y0, long y1) {
    int n = 0;
    for (long x = x0; x < x1; ++x) {
        bool any = false;
        // One inked pixel is enough for a column, so the result is the width of a mark and not its
        // area.
        for (long y = y0; y < y1 && !any; ++y) {
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(s, x, y, &c);
            // Half opacity is the limit, which leaves out the faint pixels of smoothed edges.
            any = c.alpha > 0.5;
        }
        n += any ? 1 : 0;
    }
    return n;
}

TEST_F(BoxComponents, InletsAndOutletsByHighlightLockAndPresentation) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 30, 30);
    t_jbox *source = qor::test::make_newobj(p, "bc.io", 30, 130);
    ASSERT_TRUE(b && source);
    ASSERT_EQ(jbox_numinlets(b), 2);
    ASSERT_EQ(jbox_numoutlets(b), 1);
    // Connects the right inlet, since connected and unconnected inlets are drawn differently
    // below.
    ASSERT_NE(qor::test::connect(p, source, 0, b, 1), nullptr) << "its right inlet is connected";
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    t_jboxdrawparams params{};
    jbox_getdrawparams(b, &x->ob, &params);
    // Without a border or rounded corners, the ink in the rows looked at comes from the inlets and
    // outlets.
    params.d_borderthickness = 0;
    params.d_cornersize = 0;
    // The frame painted into a surface a margin larger than the 60 x 22 box.
    auto frame = [&]() {
        // 60 + 2 * 7 by 22 + 2 * 7. The translation by 7 puts the box's corner at pixel (7, 7),
        // and the margin catches marks that reach over the edge.
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 74, 36);
        t_jgraphics *g = jgraphics_create(s);
        jgraphics_translate(g, 7, 7);
        c->paintFrame(g, params);
        jgraphics_destroy(g);
        return s;
    };
    // Inlets lie about the top edge (row 7), the left one in the left half,
    // the right one in the right half; the outlet about the bottom edge (row 29), above the border's line.
    auto left_inlet = [](t_jsurface *s) { return inked(s, 0, 37, 7, 11); };
    // Column 37 is the middle of the 74, so the two inlets are counted apart.
    auto right_inlet = [](t_jsurface *s) { return inked(s, 37, 74, 7, 11); };
    auto outlet = [](t_jsurface *s) { return inked(s, 0, 74, 25, 28); };

    struct row {
        const char *name;
        double zoom;
        // The index of the highlighted inlet, -1 for none.
        int hilited;
        int left, right;
    };
    // The highlighted inlet is 11 wide up to zoom 1.5, 7 wide above; the
    // connected one is a circle 7 wide while any is highlighted, a half disc
    // 7 wide otherwise.
    const row rows[] = {{"zoom 1.5", 1.5, 0, 11, 7}, {"zoom 2", 2.0, 0, 7, 7}, {"none", 1.0, -1, 7, 7}};
    for (const row &r : rows) {
        // The surface keeps its size at all zooms: the paint here is in box units, and the zoom
        // just chooses how large a highlighted mark is drawn.
        x->canvas->zoomController->ZoomTo(r.zoom);
        // The second argument is false for an inlet and true for an outlet.
        c->setHilitedInletOutlet(r.hilited, false);
        t_jsurface *s = frame();
        EXPECT_NEAR(left_inlet(s), r.left, 1) << r.name;
        EXPECT_NEAR(right_inlet(s), r.right, 1) << r.name;
        jgraphics_surface_destroy(s);
    }
    x->canvas->zoomController->ZoomTo(1.0);
    c->setHilitedInletOutlet(-1, false);

    // Locked, for a box that draws no inlets and outlets when locked: none,
    // unless one is highlighted; then the connected and the highlighted ones.
    b->b_drawiolocked = 0;
    object_attr_setchar(&x->ob, S("locked"), 1);
    ASSERT_TRUE(x->canvas->getLocked());
    t_jsurface *s = frame();
    // The sum is 0 only if all three areas are empty, because none of the counts can be negative.
    EXPECT_EQ(left_inlet(s) + right_inlet(s) + outlet(s), 0);
    jgraphics_surface_destroy(s);
    // Highlights the outlet, which makes the frame draw that outlet and the connected right inlet,
    // but not the free left one.
    c->setHilitedInletOutlet(0, true);
    s = frame();
    EXPECT_EQ(left_inlet(s), 0) << "unconnected";
    EXPECT_NEAR(right_inlet(s), 7, 1) << "connected";
    EXPECT_NEAR(outlet(s), 11, 1) << "highlighted";
    jgraphics_surface_destroy(s);
    c->setHilitedInletOutlet(-1, true);
    object_attr_setchar(&x->ob, S("locked"), 0);
    b->b_drawiolocked = 1;

    // In presentation: the border but no inlet, outlet or presentation frame.
    params.d_borderthickness = 1;
    // An opaque border, so that its columns pass the ink limit and can be counted exactly.
    params.d_bordercolor = t_jrgba{0, 0, 0, 1};
    b->b_presentation = 1;
    // The same size as the patching rectangle, so the surface and the areas above still fit the
    // box.
    jbox_setrect(b, S("presentation_rect"), 30, 30, 60, 22);
    object_attr_setchar(&x->ob, S("presentation"), 1);
    ASSERT_TRUE(x->canvas->getPresentation());
    s = frame();
    EXPECT_EQ(inked(s, 0, 74, 7, 8), 60) << "the border's top edge";
    // Below the top line just the left and the right side cross these rows, one column each; an
    // inlet would add more.
    EXPECT_EQ(inked(s, 0, 74, 9, 11), 2) << "only the border's sides";
    EXPECT_EQ(outlet(s), 2);
    jgraphics_surface_destroy(s);
    // Out of presentation again, while the box still belongs to it: that is the state in which the
    // presentation frame is drawn.
    object_attr_setchar(&x->ob, S("presentation"), 0);
    // Unlocked and out of presentation the presentation frame shows, 5 wide.
    s = frame();
    EXPECT_NEAR(inked(s, 0, 74, 14, 16), 2 * 5, 2) << "two sides 5 wide";
    jgraphics_surface_destroy(s);
    b->b_presentation = 0;
}

// A repaint of part of a box draws there what a paint of the whole box
// draws: the inlets and outlets it crosses, also when it takes only a sliver
// of one, at the zoom factors where they are placed between pixels.
TEST_F(BoxComponents, APartialRepaintDrawsWhatTheWholePaintDrawsThere) {
    object *p = patcher();
    patcherview *x = view(p);
    // No border: the frame is drawn straight into the component, not into its layer.
    set_params(p, 0, t_jrgba{0, 0, 0, 0}, t_jrgba{0.9, 0.9, 0.9, 1});
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 30, 30);
    t_jbox *source = qor::test::make_newobj(p, "bc.io", 30, 130);
    ASSERT_TRUE(b && source);
    // The right inlet is connected and the left one is not, so the areas below cross both kinds of
    // mark.
    ASSERT_NE(qor::test::connect(p, source, 0, b, 1), nullptr);
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    struct row {
        const char *name;
        double zoom;
        juce::Rectangle<int> area;  // in the component's pixels at zoom 1, scaled with it
    };
    const row rows[] = {
        {"the text area only", 1.0, {14, 12, 30, 10}},
        {"the top edge's row of pixels", 1.0, {0, 7, 74, 1}},
        {"a sliver of the left inlet's right edge", 1.0, {13, 5, 1, 6}},
        {"a sliver below the left inlet", 1.0, {7, 11, 8, 1}},
        {"the outlet's top edge", 1.0, {5, 27, 12, 1}},
        {"the right inlet's corner", 1.5, {60, 7, 3, 3}},
        {"the left inlet, half of it", 2.0, {14, 12, 6, 14}},
    };
    for (const row &r : rows) {
        // The zoom changes the component's size, so it is set before the whole picture is taken.
        x->canvas->zoomController->ZoomTo(r.zoom);
        const juce::Image whole = paint(c);
        // Scaled and then widened to whole pixels: the right inlet's corner (60, 7, 3, 3) at 1.5
        // is 90 to 94.5 by 10.5 to 15, which becomes 90 to 95 by 10 to 15.
        const juce::Rectangle<int> area = (r.area.toFloat() * static_cast<float>(r.zoom)).getSmallestIntegerContainer();
        // As large as the whole picture although little of it is painted, so the same coordinates
        // address the same spot in both.
        juce::Image part(juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
        {
            juce::Graphics g(part);
            // The clip limits the paint the way a partial repaint does, so marks that are skipped
            // for lying outside it are skipped here too.
            g.reduceClipRegion(area);
            c->paintEntireComponent(g, true);
        }
        // The clip's edges may round a glyph or an edge by a step; a mark left
        // out differs by far more.
        int differing = 0, inked = 0, worst = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int px = area.getX(); px < area.getRight(); ++px) {
                const juce::Colour a = whole.getPixelAt(px, y), b2 = part.getPixelAt(px, y);
                // The largest difference of the four channels, so a change in a single one is not
                // averaged away.
                const int d = std::max({std::abs(a.getRed() - b2.getRed()), std::abs(a.getGreen() - b2.getGreen()),
                                        std::abs(a.getBlue() - b2.getBlue()), std::abs(a.getAlpha() - b2.getAlpha())});
                worst = std::max(worst, d);
                differing += d > 4 ? 1 : 0;
                inked += a.getAlpha() > 0 ? 1 : 0;
            }
        EXPECT_EQ(differing, 0) << r.name << " (the largest difference " << worst << ")";
        // Without this an area that is blank in both pictures would pass and prove nothing.
        EXPECT_GT(inked, 0) << r.name << ": the area shows something";
    }
    x->canvas->zoomController->ZoomTo(1.0);
}

// Connected inlets are drawn in the hot or the cold inlet's colour as the
// object's assistance says, and again as it says once the box's inlets
// changed (the canvas invalidates the frame then).
TEST_F(BoxComponents, ConnectedInletsShowWhetherTheyAreCold) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.cold", 30, 30);
    t_jbox *source = qor::test::make_newobj(p, "bc.io", 30, 130);
    ASSERT_TRUE(b && source);
    ASSERT_EQ(jbox_numinlets(b), 3);
    // One outlet feeds all three inlets, because the hot and cold colours are given to connected
    // inlets.
    for (long i = 0; i < 3; ++i) ASSERT_NE(qor::test::connect(p, source, 0, b, i), nullptr) << i;
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    t_jboxdrawparams params{};
    jbox_getdrawparams(b, &x->ob, &params);
    // No border, so its colour cannot tip the balance of blue and red around an inlet.
    params.d_borderthickness = 0;
    // A red hot inlet and a blue cold one; afterwards the two greys the
    // frame takes when the theme has neither.
    const t_jrgba hot{0.85, 0.3, 0.3, 1}, cool{0.35, 0.55, 0.85, 1}, hotGrey{0.7, 0.7, 0.7, 1}, coolGrey{0.6, 0.6, 0.6, 1};
    jcolor_new(S("patcher_hot_inlet"), &hot, &hot, 1, "Hot Inlet", "Patcher Window", "normal");
    jcolor_new(S("patcher_cool_inlet"), &cool, &cool, 1, "Cold Inlet", "Patcher Window", "normal");
    // The colours are registered globally, so they are put back from a destructor, which also runs
    // when an assertion leaves the test early. It refers to the two greys, which are declared
    // before it and so outlive it.
    struct greys_again {
        const t_jrgba &h, &c;
        ~greys_again() {
            jcolor_new(S("patcher_hot_inlet"), &h, &h, 1, "Hot Inlet", "Patcher Window", "normal");
            jcolor_new(S("patcher_cool_inlet"), &c, &c, 1, "Cold Inlet", "Patcher Window", "normal");
        }
    } restore{hotGrey, coolGrey};
    // Which inlets look cold: those whose mark is more blue than red.
    auto cold_ones = [&] {
        t_rect box{};
        jbox_get_patching_rect(b, &box);
        // The margin of 7 on both sides adds 14 to the width and the height.
        const long w = static_cast<long>(box.width) + 14, h = static_cast<long>(box.height) + 14;
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
        t_jgraphics *g = jgraphics_create(s);
        jgraphics_translate(g, 7, 7);
        c->paintFrame(g, params);
        jgraphics_destroy(g);
        std::string out;
        for (long i = 0; i < 3; ++i) {
            t_rect r{};
            // The last argument 0 asks for an inlet. The rectangle is relative to the box, hence
            // the 7 added to it below to get surface pixels.
            EXPECT_EQ(jbox_ioplacement(b, nullptr, i, &r, nullptr, 0), 0);
            double lean = 0;
            for (long py = static_cast<long>(r.y) + 7; py < static_cast<long>(r.y) + 15; ++py)
                for (long px = static_cast<long>(r.x) + 7; px < static_cast<long>(r.x) + 15; ++px) {
                    t_jrgba pixel{};
                    jgraphics_image_surface_get_pixel(s, px, py, &pixel);
                    // Weighted by alpha, so empty pixels count for nothing. An opaque hot pixel
                    // adds 0.3 - 0.85 = -0.55 and a cold one 0.85 - 0.35 = 0.5; the sign of the
                    // sum over 8 by 8 pixels tells which colour the mark has.
                    lean += (pixel.blue - pixel.red) * pixel.alpha;
                }
            out += lean > 0 ? '1' : '0';
        }
        jgraphics_surface_destroy(s);
        return out;
    };
    EXPECT_EQ(cold_ones(), "010");
    EXPECT_EQ(cold_ones(), "010") << "painted again";
    // Reaches past the box to the object inside it and changes the flag silently, so the frame has
    // to be invalidated by hand before the new answer is sure to show.
    reinterpret_cast<cold_object *>(jbox_get_object(&b->b_ob))->lastcold = true;
    c->invalidateFrame();
    EXPECT_EQ(cold_ones(), "001");
}

TEST_F(BoxComponents, TheSelectionOutlineShowsInALockedViewButNotWhileMoving) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    // The outline lies 1 to 3 pixels outside the box: column 5 of the component.
    auto outlined = [&] {
        const juce::Image image = paint(c);
        // The box starts at column 7, so 1 to 3 pixels outside it are columns 4 to 6 and column 5
        // is the middle one. Half the height is clear of the corners. The limit of 60 of 255
        // ignores faint smoothing.
        return image.getPixelAt(5, c->getHeight() / 2).getAlpha() > 60;
    };
    EXPECT_FALSE(outlined());
    atom a = O(&b->b_ob);
    // Sets the view's selection to the box in the atom, through the same attribute that other code
    // would use.
    object_attr_setvalueof(&x->ob, S("selectedboxes"), 1, &a);
    ASSERT_TRUE(c->isSelected());
    EXPECT_TRUE(outlined());
    // Locking drops the view's selection; the outline itself does not look at the lock.
    x->canvas->selectedBoxes.addToSelection(c);
    // Written straight into the field: the attribute would drop the selection and the outline with
    // it, and the test could not tell the two apart.
    x->locked = 1;
    EXPECT_TRUE(outlined());
    x->locked = 0;
    x->canvas->isMovingBoxes = true;
    EXPECT_FALSE(outlined());
    x->canvas->isMovingBoxes = false;
    EXPECT_EQ(jbox_is_selected_in_view(&b->b_ob, &x->ob), 1);
    // Now by way of the attribute, which carries out everything that belongs to locking.
    object_attr_setchar(&x->ob, S("locked"), 1);
    EXPECT_EQ(jbox_is_selected_in_view(&b->b_ob, &x->ob), 0) << "never in a locked view";
}

TEST_F(BoxComponents, ProgressBarsAndImageBuffering) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    // A JUCE progress bar reads its value through a reference, so both variables have to outlive
    // the bar.
    double first = 0.25, second = 0.75;
    // Stopping without a bar has to be harmless; it leaves none behind.
    c->stopProgress();
    EXPECT_EQ(c->getProgressBar(), nullptr);
    c->startProgress(first);
    juce::ProgressBar *bar = c->getProgressBar();
    ASSERT_NE(bar, nullptr);
    c->startProgress(second);
    EXPECT_EQ(c->getProgressBar(), bar) << "the first bar stays";
    // The bar covers the box itself, which lies 7 pixels inside its component at zoom 1.
    EXPECT_EQ(bar->getBounds(), c->getLocalBounds().reduced(7));
    c->stopProgress();
    EXPECT_EQ(c->getProgressBar(), nullptr);

    // Above the limit the request is remembered but no picture is kept. Going back to 4.0 resizes
    // the component and creates the picture without a second request.
    x->canvas->zoomController->ZoomTo(4.5);
    c->setBufferedToImage(true);
    EXPECT_TRUE(c->getBufferedToImageRequest());
    EXPECT_EQ(c->getCachedComponentImage(), nullptr) << "not above zoom 4";
    x->canvas->zoomController->ZoomTo(4.0);
    EXPECT_NE(c->getCachedComponentImage(), nullptr) << "the new size applies the rule again";
    c->setBufferedToImage(false);
    EXPECT_EQ(c->getCachedComponentImage(), nullptr);
}

// A page put away under KeepPictures (hidden, as a window's tab is) keeps
// the pictures of its boxes: shown again, a box is drawn anew only when it
// asked for it meanwhile; a page hidden otherwise lets them go.
TEST_F(BoxComponents, PicturesOutlastAPagePutAwayUnlessTheBoxRepaintedMeanwhile) {
    // Counts real paints. A box drawn from its kept picture does not reach its children, so the
    // count stands still.
    struct counting final : juce::Component {
        int paints = 0;
        void paint(juce::Graphics &) override { ++paints; }
    };
    struct put_away {
        const char *name;
        // Whether a KeepPictures is alive during the hiding, whether the box asks for a repaint
        // while hidden, and whether a new paint is expected afterwards.
        bool keep, repaintMeanwhile, drawnAgain;
    };
    const put_away cases[] = {
        {"kept", true, false, false}, {"kept, repainted meanwhile", true, true, true}, {"let go", false, false, true}};
    for (const put_away &k : cases) {
        object *p = patcher();
        patcherview *x = view(p);
        t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
        ASSERT_NE(b, nullptr);
        BoxComponent *c = component(x, b);
        ASSERT_NE(c, nullptr);
        c->setBufferedToImage(true);
        ASSERT_NE(c->getCachedComponentImage(), nullptr);
        // Made visible first, so that hiding it later is a real change of state.
        x->canvas->setVisible(true);
        // What the box draws, children and all, goes through this child.
        auto inside = std::make_unique<counting>();
        object_method(&x->ob, S("setcontainedcomponent"), &b->b_ob, inside.get());
        auto draw = [&] {
            juce::Image image(juce::Image::ARGB, 400, 300, true);
            juce::Graphics g(image);
            // The canvas is painted and not the box component: JUCE uses a component's cached
            // image when its parent draws it, while painting the component directly would go round
            // it.
            x->canvas->paintEntireComponent(g, true);
        };
        draw();
        const int first = inside->paints;
        // The comparisons below mean nothing unless the first draw has reached the child.
        ASSERT_GT(first, 0) << k.name;
        draw();
        ASSERT_EQ(inside->paints, first) << k.name << ": drawn from its picture";
        {
            // The optional makes the scope conditional. If present, the object lives exactly
            // across the hiding and is gone at the end of the block, before the page is shown
            // again.
            std::optional<BoxComponent::KeepPictures> keep;
            if (k.keep) keep.emplace();
            x->canvas->setVisible(false);
        }
        // Marks the kept picture as out of date, so it may not be used again even though it was
        // kept.
        if (k.repaintMeanwhile) c->repaint();
        x->canvas->setVisible(true);
        draw();
        EXPECT_EQ(inside->paints > first, k.drawnAgain) << k.name;
    }
}

TEST_F(BoxComponents, ContainedComponentsTakeClicksOnlyWhenLockedAndFollowTheZoom) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    auto *inside = new plain_component;
    // The component's own settings, clicks for itself but not for its children, are the ones that
    // have to come back when the view is locked.
    inside->setInterceptsMouseClicks(true, false);
    object_method(&x->ob, S("setcontainedcomponent"), &b->b_ob, inside);
    ASSERT_EQ(c->getContainedComponent(), inside);
    EXPECT_EQ(static_cast<juce::Component *>(object_method(&x->ob, S("getcontainedcomponent"), &b->b_ob)), inside);
    auto clicks = [&] {
        // JUCE reports the two settings through references; the pair makes them comparable in one
        // check.
        bool self = false, children = false;
        inside->getInterceptsMouseClicks(self, children);
        return std::make_pair(self, children);
    };
    EXPECT_EQ(clicks(), std::make_pair(false, false)) << "unlocked: the box is selected and moved";
    object_attr_setchar(&x->ob, S("locked"), 1);
    EXPECT_EQ(clicks(), std::make_pair(true, false)) << "locked: its own settings";
    // Unlocking again shows that both switches are turned off anew, and not just when the
    // component is first placed.
    object_attr_setchar(&x->ob, S("locked"), 0);
    EXPECT_EQ(clicks(), std::make_pair(false, false));

    x->canvas->zoomController->ZoomTo(2.0);
    // The bounds stay in canvas units, behind the margin of 7; a transform does the scaling. The
    // box component around it is in pixels, 2 * 74 wide.
    EXPECT_EQ(inside->getBounds(), juce::Rectangle<int>(7, 7, 60, 22)) << "the box's canvas size";
    EXPECT_EQ(c->getBounds().getWidth(), 2 * 74);

    // Placed without the transform it covers the box's pixels.
    object_method(&x->ob, S("setcontainedcomponentnotransform"), &b->b_ob, inside);
    // Without a transform the bounds have to carry the zoom of 2 themselves: 7 becomes 14, 60
    // becomes 120 and 22 becomes 44.
    EXPECT_EQ(inside->getBounds(), juce::Rectangle<int>(14, 14, 120, 44));
    x->canvas->zoomController->ZoomTo(1.0);
}

TEST_F(BoxComponents, TooltipsComeFromHintsInLockedViews) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    object_attr_setsym(&b->b_ob, S("hint"), S("turn me"));
    EXPECT_EQ(c->getTooltip(), "") << "unlocked, without the automatic lock";
    object_attr_setchar(&x->ob, S("locked"), 1);
    EXPECT_EQ(c->getTooltip(), "turn me");
    EXPECT_EQ(c->getDelayBeforeTipAppears(), 0);
    // An empty hint gives an empty tooltip even in a locked view, so no empty tip window is asked
    // for.
    object_attr_setsym(&b->b_ob, S("hint"), S(""));
    EXPECT_EQ(c->getTooltip(), "");

    // Near the bottom of the area the tip moves up into it.
    x->canvas->setTopLeftPosition(0, 0);
    const juce::Rectangle<int> me = c->getScreenBounds();
    // Leaves 5 pixels below the box, while a tip needs its 10 pixels of distance and its height of
    // 20. It is therefore moved up until its bottom meets the area's, over the box if need be, and
    // stays centred on it.
    const juce::Rectangle<int> area(0, 0, 400, me.getBottom() + 5);
    const juce::Rectangle<int> tip = c->placeTip({0, 0, 40, 20}, area);
    EXPECT_EQ(tip.getBottom(), area.getBottom());
    EXPECT_EQ(tip.getCentreX(), me.getCentreX());
    // With enough room the tip keeps its distance of 10 pixels below the box.
    const juce::Rectangle<int> roomy = c->placeTip({0, 0, 40, 20}, {0, 0, 400, 1000});
    EXPECT_EQ(roomy.getY(), me.getBottom() + 10);
}

TEST_F(BoxComponents, TheCanvasAndWidgetsFindTheBoxComponentBothWays) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    BoxComponent *c = component(x, b);
    juce::Component *through = nullptr;
    // The component comes back twice, as the result and through the pointer; the call further down
    // leaves the pointer out and must give the same answer.
    auto *answer = static_cast<juce::Component *>(object_method(&x->ob, S("boxcomponent"), &b->b_ob, &through));
    EXPECT_EQ(answer, c);
    EXPECT_EQ(through, c);
    EXPECT_EQ(static_cast<juce::Component *>(object_method(&x->ob, S("boxcomponent"), &b->b_ob)), c);
    // The box at (10, 10) of 60 by 22 grows by 7 on all sides, which gives (3, 3, 74, 36).
    EXPECT_EQ(c->getTargetBoundsCanvasRelative(), juce::Rectangle<double>(3, 3, 74, 36)) << "the margin of 7";
    EXPECT_TRUE(static_cast<bool>(c->getProperties()[BoxComponent::PROP_BOXCOMPONENT]));
    // Drops over the box go to the box, with the view as the reference.
    auto *recipient = dynamic_cast<qor::desktop::DragRecipient *>(c);
    ASSERT_NE(recipient, nullptr);
    EXPECT_EQ(recipient->getDragReceiver(), &b->b_ob);
    EXPECT_EQ(recipient->getDragReference(), &x->ob);
}

}  // namespace

namespace {

TEST_F(BoxComponents, AnnotationHeadlinesNameTheObject) {
    // No view is opened: the headline comes from a static function that needs the box alone.
    object *p = patcher();
    t_jbox *b = qor::test::make_newobj(p, "bc.io", 10, 10);
    ASSERT_NE(b, nullptr);
    long kind = 0;
    EXPECT_EQ(BoxComponent::annotationHeadline(b, &kind), "bc.io") << "the description, without a scripting name";
    EXPECT_EQ(kind, 2);
    // A scripting name is added in brackets after the description and leaves the kind as it was.
    jbox_set_varname(b, S("knob"));
    EXPECT_EQ(BoxComponent::annotationHeadline(b, &kind), "bc.io (knob)");
    EXPECT_EQ(kind, 2);
}

// With the interface automation preference on, a box's component is titled
// by its scripting name from the start (the empty title without one); off,
// no box gets a title.
TEST_F(BoxComponents, AutomationTestingTitlesBoxesByScriptingName) {
    object *p = patcher();
    t_jbox *named = qor::test::make_newobj(p, "bc.io", 10, 10);
    t_jbox *unnamed = qor::test::make_newobj(p, "bc.io", 10, 60);
    ASSERT_TRUE(named && unnamed);
    // Named before a view exists, so the title has to come from the creation of the component and
    // not from a later change of name.
    jbox_set_varname(named, S("knob"));
    const struct {
        long preference;
        const char *named, *unnamed;
    } rows[] = {{1, "knob", ""}, {0, "", ""}};
    for (const auto &r : rows) {
        // Set before the view is made, and a new view is opened for each row, so that the
        // components are created under the preference being tested.
        preferences_setlong("uiautomationtesting", r.preference);
        patcherview *x = view(p);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(component(x, named)->getTitle(), r.named) << r.preference;
        EXPECT_EQ(component(x, unnamed)->getTitle(), r.unnamed) << r.preference;
    }
    // Preferences are shared by all tests in the process, so it is switched off again at the end.
    preferences_setlong("uiautomationtesting", 0);
}

}  // namespace

namespace {

TEST_F(BoxComponents, AnObjectBoxPaintsThroughItsClassInItsOwnColours) {
    object *p = patcher();
    patcherview *x = view(p);
    // The colours are given in the box's own record: a half green background and a full blue
    // border colour. They share no channel, so the pixels read below cannot be mistaken for each
    // other.
    t_jbox *b = qor::test::make_box_from_json(p, "newobj", R"({"qorclass": "newobj", "text": "bc.io",
        "patching_rect": [10.0, 10.0, 60.0, 22.0], "bgcolor": [0.0, 0.5, 0.0, 1.0], "color": [0.0, 0.0, 1.0, 1.0]})");
    ASSERT_NE(b, nullptr);
    BoxComponent *c = component(x, b);
    ASSERT_NE(c, nullptr);
    const juce::Image image = paint(c);
    // The box's rectangle starts 7 pixels into the component: its border
    // colour in the band along the top margin, its background below.
    const juce::Colour band = image.getPixelAt(7 + 55, 7 + 1), fill = image.getPixelAt(7 + 55, 7 + 11);
    // Full blue is exactly 255, while the half green below is 127.5 before rounding and gets a
    // tolerance.
    EXPECT_EQ(band.getBlue(), 255) << band.toString();
    EXPECT_EQ(band.getGreen(), 0) << band.toString();
    EXPECT_NEAR(fill.getGreen(), 128, 2) << fill.toString();
    EXPECT_EQ(fill.getRed(), 0) << fill.toString();
    // Nothing of the box's own drawing reaches the margin band.
    EXPECT_EQ(image.getPixelAt(2, 18).getAlpha(), 0);
}

}  // namespace
