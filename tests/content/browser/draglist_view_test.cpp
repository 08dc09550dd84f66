// A drag list in a real patcher view: a locked patcher window of the editor
// edition on an Xvfb of the test's own holds a box whose view is the
// program's playlist, made by the box's "draglist" and handed to the view.
// The owner box's redraw is seen where the window takes it: the patcher arms
// its redraw pass only while a view shows it, the pass takes the box's
// request and tells the views, which counts in the patcher's box serial; the
// rows' height the playlist gives the owner's "paintitem" shows what the
// window painted. (What the owner paints is no sign of its own: the
// playlist covers the box, and a repaint of the playlist paints the box
// under it.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_display.h"
#include "probe_objects.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "test_support.h"
#include "ui_box_class.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::fn_cast;

symbol *S(const char *s) { return gensym(s); }

void serve_for(int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        qor::test::serve_posts();
        qorapplication_pumps_run(20);
    }
}

// The owner: a box that keeps a drag list, passes its views on to it and
// notes the height of every row it is asked to paint.
struct t_owner {
    t_jbox box;
    object *list;
    std::vector<long> *row_heights;
};

void *owner_new(symbol *, long argc, atom *argv) {
    static qorclass *k = class_findbyname(S("box"), S("draglistviewowner"), nullptr);
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !k) return nullptr;
    auto *x = static_cast<t_owner *>(object_alloc(k));
    if (!x || jbox_new(&x->box, JBOX_NODRAWBOX, argc, argv) != 0) return nullptr;
    x->box.b_firstin = &x->box.b_ob;
    x->row_heights = new std::vector<long>();
    atom a;
    atom_setobj(&a, &x->box.b_ob);
    x->list = static_cast<object *>(object_new_typed(S("nobox"), S("draglist"), 1, &a));
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}
void owner_free(t_owner *x) {
    if (x->list) object_free(x->list);
    delete x->row_heights;
    jbox_free(&x->box);
}
void owner_newpatcherview(t_owner *x, object *view) { object_method(x->list, S("newpatcherview"), view); }
void owner_freepatcherview(t_owner *x, object *view) { object_method(x->list, S("freepatcherview"), view); }
long owner_getnumitems(t_owner *) { return 3; }
void owner_paintitem(t_owner *x, object *, long, long, long, long height) { x->row_heights->push_back(height); }

void owner_methods(qorclass *k) {
    class_addmethod(k, as_method(owner_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
    class_addmethod(k, as_method(owner_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
    class_addmethod(k, as_method(owner_getnumitems), "getnumitems", 0);
    class_addmethod(k, as_method(owner_paintitem), "paintitem", ARG_DIRECT, 0);
}

const char *kPatcher = R"({"patcher": {"rect": [60, 60, 360, 300], "locked": 1, "boxes": [
    {"box": {"id": "owner", "qorclass": "draglistviewowner", "patching_rect": [20, 20, 240, 200]}}]}})";

class DragListView : public ::testing::Test {
protected:
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
        static qorclass *k = qor::test::register_ui_box_class("draglistviewowner", as_method(owner_new),
                                                              sizeof(t_owner), 0, owner_methods,
                                                              as_method(owner_free));
        ASSERT_NE(k, nullptr);
        t_dictionary *d = dictionary_fromjson(kPatcher);
        patcher_ = jpatcher_load_fromdictionary("draglistview.qorpat", 0, d, 0, nullptr);
        object_free(d);
        ASSERT_NE(patcher_, nullptr);
        object_method(patcher_, S("vis"));
        serve_for(400);
        ASSERT_NE(jpatcher_get_firstview(patcher_), nullptr);
        owner_ = reinterpret_cast<t_owner *>(jbox_get_object(jpatcher_get_firstobject(patcher_)));
        ASSERT_NE(owner_, nullptr);
        ASSERT_NE(owner_->list, nullptr);
    }
    void TearDown() override {
        if (patcher_) object_free(patcher_);
        serve_for(100);
    }
    void size(double rows) {
        fn_cast<void (*)(object *, double)>(zgetfn(owner_->list, S("size")))(owner_->list, rows);
    }
    uint64_t serial() const { return qor::patcher::as_patcher(patcher_)->boxserial; }
    object *patcher_ = nullptr;
    t_owner *owner_ = nullptr;
};

TEST_F(DragListView, SizeRedrawsTheOwnerBoxInItsWindowOnlyWhenTheRowHeightChanges) {
    // The window has painted the box's three rows, 30 high.
    ASSERT_FALSE(owner_->row_heights->empty());
    EXPECT_EQ(owner_->row_heights->back(), 30);

    // The height it has already: nothing is drawn again.
    owner_->row_heights->clear();
    uint64_t before = serial();
    size(30);
    EXPECT_EQ(owner_->box.b_redrawkind, 0);
    serve_for(300);
    EXPECT_EQ(serial(), before);
    EXPECT_TRUE(owner_->row_heights->empty());

    // A new height: the box asks to be drawn again, the window's redraw
    // pass takes it and tells the views, and the rows come 24 high.
    before = serial();
    size(24);
    EXPECT_EQ(owner_->box.b_redrawkind, 2);
    serve_for(300);
    EXPECT_EQ(owner_->box.b_redrawkind, 0);
    EXPECT_GT(serial(), before);
    ASSERT_FALSE(owner_->row_heights->empty());
    EXPECT_EQ(owner_->row_heights->back(), 24);
}

}  // namespace
