// The command-line box as it paints itself through the drawing API into an
// image: its frame, the prompt, the shortcut bar with one shortcut
// highlighted, and the typed text of its text field. The picture is kept in
// build/tests/artefacts/repler/ for people to look at.
#include <gtest/gtest.h>

#include <string>

#include "editor/console/repler.h"
#include "image_view.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using qor::editor::console::t_repler;
using qor::editor::console::t_shortcut;
using qor::test::image_view;

symbol *S(const char *s) { return gensym(s); }

bool near(const t_jrgba &a, const t_jrgba &b) {
    return std::abs(a.red - b.red) < 0.08 && std::abs(a.green - b.green) < 0.08 && std::abs(a.blue - b.blue) < 0.08;
}

TEST(ReplerPaint, FramePromptBarAndText) {
    constexpr long W = 520, H = 80;
    auto *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    auto *b = reinterpret_cast<t_jbox *>(newobject_sprintf(
        patcher,
        "@qorclass repler @patching_rect 0 0 %ld %ld @fontname Arial @fontsize 13 @bgcolor 0.16 0.17 0.19 1. "
        "@textcolor 0.85 0.85 0.85 1. @buttoncolor 0.7 0.7 0.72 1. @framecolor 0.45 0.47 0.5 1.",
        W, H));
    ASSERT_TRUE(b);
    auto *x = reinterpret_cast<t_repler *>(jbox_get_object(&b->b_ob));
    object_method(&x->box.b_ob, S("init"), nullptr, 0, nullptr);
    object_attr_setobj(x, S("controllee"), patcher);
    object_method(&x->box.b_ob, S("resized"));
    // "qor" highlighted, as a click on it leaves it.
    t_shortcut *qor = nullptr;
    for (t_shortcut *s : *x->shortcuts)
        if (s->key == S("qor")) qor = s;
    ASSERT_TRUE(qor);
    using mousefn = void (*)(object *, object *, t_pt, long);
    reinterpret_cast<mousefn>(zgetfn(&x->box.b_ob, S("mousedown")))(
        &x->box.b_ob, nullptr, t_pt{qor->x + 1, qor->y + 1}, 0);
    textfield_settext(jbox_get_textfield(&x->box), "qor ::osc::frequency 440");

    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, W, H);
    t_jgraphics *g = jgraphics_create(surface);
    image_view *view = qor::test::image_view_new(g);
    object_method(&x->box.b_ob, S("paint"), view);
    // The view paints a text field in its margins.
    double margins[4] = {};
    object_attr_getdouble_array(jbox_get_textfield(&x->box), S("textmargins"), 4, margins);
    jgraphics_save(g);
    jgraphics_translate(g, margins[0], margins[1]);
    object_method(jbox_get_textfield(&x->box), S("paint"), view);
    jgraphics_restore(g);
    jgraphics_destroy(g);

    const std::string folder = qor::test::artefact_folder("repler");
    t_path path = 0;
    char name[512] = {};
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    jgraphics_image_surface_writepng(surface, "repler.png", path, 72);

    // The frame's top edge along y = 5 (drawn across two rows of pixels),
    // the background inside and out.
    t_jrgba px{};
    long frame = 0;
    for (long i = 20; i < W - 20; ++i) {
        jgraphics_image_surface_get_pixel(surface, i, 4, &px);
        t_jrgba below{};
        jgraphics_image_surface_get_pixel(surface, i, 5, &below);
        frame += !near(px, x->bgcolor) && !near(below, x->bgcolor);
    }
    EXPECT_GT(frame, W / 2);
    jgraphics_image_surface_get_pixel(surface, 2, 2, &px);
    EXPECT_TRUE(near(px, x->bgcolor));
    // Text-coloured pixels where the prompt and the typed text go.
    long lit = 0;
    for (long yy = H / 2; yy < H - 8; ++yy)
        for (long xx = 8; xx < W - 8; ++xx) {
            jgraphics_image_surface_get_pixel(surface, xx, yy, &px);
            lit += px.red > 0.6;
        }
    EXPECT_GT(lit, 100);
    // The highlighted shortcut is drawn in another colour than the others.
    auto inked = [&](t_shortcut *s, bool want_button) {
        long n = 0;
        for (long yy = static_cast<long>(s->y); yy < s->y + s->height; ++yy)
            for (long xx = static_cast<long>(s->x); xx < s->x + s->width; ++xx) {
                jgraphics_image_surface_get_pixel(surface, xx, yy, &px);
                n += near(px, x->buttoncolor) == want_button && !near(px, x->bgcolor);
            }
        return n;
    };
    EXPECT_GT(inked(x->shortcuts->front(), true), 3);
    EXPECT_GT(inked(qor, false), 3);
    jgraphics_surface_destroy(surface);
    object_free(view);
    object_free(patcher);
}

}  // namespace
