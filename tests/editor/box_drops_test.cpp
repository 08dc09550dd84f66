// Drags over a box: attributes and messages get a connected box, colours
// set one of the box's colour attributes, a locked box asks its object, and
// a box its own drop deletes is left alone afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// Hands boxes drags filled by the test, then checks which actions they offer and what performing
// one does to the patcher. Each test puts items into the current drag and sends "acceptsdrag",
// which adds the actions to that drag; "dragdrop" then carries one out, so the two must come in
// that order. A fresh drag has to be stored in the fixture's drag before items are added, because
// the helpers work on that pointer. Undo is used to show that a drop is a single step.
symbol *S(const char *s) { return gensym(s); }

// "bd.swatch": a box with two colour attributes, one labelled, and a
// method "pulse"; "vanish" as a drop action deletes the box.
struct swatch {
    // First in the struct, so a t_jbox pointer and a swatch pointer to the same object can be cast
    // into each other, as the tests do to read the colours.
    t_jbox box;
    t_jrgba fill;
    t_jrgba edge;
    long pulses;
};

void swatch_pulse(swatch *x) { ++x->pulses; }
// Offers its action without looking at what is dragged. The lists expected for attributes,
// messages and colours have no "Vanish" entry, so those tests also show that this method adds
// nothing for such roles.
long swatch_acceptsdrag_unlocked(swatch *x, t_jdrag *drag, object *) {
    jdrag_add(drag, &x->box.b_ob, S("drag_vanish"), "Vanish", nullptr);
    return 1;
}
// Removes the box while its own drop is still running. After the controller call x may be gone, so
// nothing here or in the caller may use it.
void swatch_vanish(swatch *x, t_jdrag *, long, object *, void *) {
    atom a;
    atom_setobj(&a, x);
    jpatchercontroller_removeobjects(jpatcher_get_controller(x->box.b_patcher), 1, &a);
}

void swatch_extra(qorclass *k) {
    // Four float64 values laid over the t_jrgba member. This attribute has a label and edgecolor
    // has none, which is why the menu shows "Set Fill" for one and the plain "Set edgecolor" for
    // the other.
    class_addattr(k, attr_offset_array_new("fillcolor", S("float64"), 4, 0, nullptr, nullptr, 0, offsetof(swatch, fill)));
    class_attr_addattr_parse(k, "fillcolor", "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(k, "fillcolor", "label", S("symbol"), 0, "Fill");
    class_addattr(k, attr_offset_array_new("edgecolor", S("float64"), 4, 0, nullptr, nullptr, 0, offsetof(swatch, edge)));
    class_attr_addattr_parse(k, "edgecolor", "style", S("symbol"), 0, "rgba");
    class_addmethod(k, as_method(swatch_pulse), "pulse", 0);
    class_addmethod(k, as_method(swatch_acceptsdrag_unlocked), "acceptsdrag_unlocked", ARG_DIRECT, 0);
    // The name must equal the selector given to jdrag_add above, since the drop finds the method
    // to call by it.
    class_addmethod(k, as_method(swatch_vanish), "drag_vanish", ARG_DIRECT, 0);
}

void *swatch_new(symbol *, long argc, atom *argv);
qorclass *swatch_class() {
    static qorclass *c = [] {
        // jbox_free can serve directly as the free function because the struct begins with a
        // t_jbox and its own fields hold no memory.
        qorclass *k = class_new("bd.swatch", as_method(swatch_new), as_method(jbox_free), sizeof(swatch), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        swatch_extra(k);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *swatch_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(swatch_class(), 0, argc, argv);
    return b;
}

// The message box a dropped message makes: a box with one outlet (the
// program keeps only a placeholder of it so far).
void *message_new(symbol *, long argc, atom *argv);
qorclass *message_class() {
    static qorclass *c = [] {
        // A class already registered under this name is reused instead of being registered twice.
        // In that case its own constructor makes the boxes and message_new is not used.
        if (qorclass *there = class_findbyname(S("box"), S("message"), nullptr)) return there;
        qorclass *k = class_new("message", as_method(message_new), as_method(jbox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *message_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(message_class(), 0, argc, argv);
    // The outlet is where the cord to the target starts, so without it a dropped message could not
    // be connected. self_box_new may return null, hence the check.
    if (b) outlet_new(b, nullptr);
    return b;
}

// A dragged attribute, message or colour.
struct dragged {
    // What a drag source has to answer: its role, colour and label are read as attributes, while
    // its name comes from the "getname" method.
    object ob;
    symbol *dragrole;
    symbol *name;
    t_jrgba color;
    symbol *label;
};
void dragged_getname(dragged *x, symbol **name) {
    if (name) *name = x->name;
}
qorclass *dragged_class() {
    static qorclass *c = [] {
        // No free function is needed: the fields are plain values and shared symbols, which the
        // item does not own.
        qorclass *k = class_new("test_boxdropitem", nullptr, nullptr, sizeof(dragged), nullptr, 0);
        class_addattr(k, attr_offset_new("dragrole", S("symbol"), 0, nullptr, nullptr, offsetof(dragged, dragrole)));
        class_addattr(k, attr_offset_array_new("color", S("float64"), 4, 0, nullptr, nullptr, 0, offsetof(dragged, color)));
        class_addattr(k, attr_offset_new("label", S("symbol"), 0, nullptr, nullptr, offsetof(dragged, label)));
        class_addmethod(k, as_method(dragged_getname), "getname", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

struct lock_view {
    object ob;
    object *patcher;
    char locked;
};
qorclass *lock_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_boxdropview", nullptr, nullptr, sizeof(lock_view), nullptr, 0);
        class_addattr(k, attr_offset_new("patcher", S("object"), 0, nullptr, nullptr, offsetof(lock_view, patcher)));
        class_addattr(k, attr_offset_new("locked", S("char"), 0, nullptr, nullptr, offsetof(lock_view, locked)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class BoxDrops : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        // The drag class must exist before jdrag_new at the end of SetUp can make one.
        jdrag_initclass();
        swatch_class();
        message_class();
        patcher = make_patcher();
        controller = jpatcher_get_controller(patcher);
        auto *v = static_cast<lock_view *>(object_alloc(lock_view_class()));
        v->patcher = patcher;
        view = &v->ob;
        box = make_box_from_json(patcher, "bd.swatch",
                                 R"({"qorclass": "bd.swatch", "patching_rect": [100.0, 200.0, 40.0, 40.0]})");
        ASSERT_NE(box, nullptr);
        drag = jdrag_new();
        // Clears the menu callback, so a drop cannot reach one set elsewhere and is performed
        // without anyone choosing.
        jdrag_setmenufn(nullptr);
    }
    void TearDown() override {
        // A new drag is started before the items are freed, because the test's drag was given
        // pointers to them. The box is not freed here; it goes with its patcher, or has already
        // gone when a test deleted it.
        jdrag_new();
        jdrag_setmenufn(nullptr);
        for (dragged *d : items) object_free(d);
        object_free(view);
        object_free(patcher);
    }
    dragged *add_item(const char *name, const char *role) {
        auto *d = static_cast<dragged *>(object_alloc(dragged_class()));
        d->name = S(name);
        d->dragrole = S(role);
        // The fixture owns the item from here on. Items from earlier drags in the same test stay
        // alive until TearDown.
        items.push_back(d);
        jdrag_addsource(drag, &d->ob);
        return d;
    }
    // Not a plain question: the box also writes its actions into the drag, so offered() has
    // something to list only after this call.
    long accepts() { return object_method(box, S("acceptsdrag"), drag, view) ? 1 : 0; }
    std::vector<std::string> offered() {
        std::vector<std::string> out;
        for (long i = 0; i < jdrag_actioncount(drag); ++i) {
            symbol *sel = nullptr;
            const char *text = nullptr;
            jdrag_getaction(drag, i, &text, &sel, nullptr, nullptr, nullptr);
            // Written as "selector: text" in the drag's own order, so comparing lists checks the
            // order too. A missing selector or text becomes an empty part.
            out.push_back(std::string(sel ? sel->name : "") + ": " + (text ? text : ""));
        }
        return out;
    }
    long box_count() {
        long n = 0;
        for (object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
            ++n;
        return n;
    }

    object *patcher = nullptr;
    object *controller = nullptr;
    object *view = nullptr;
    t_jbox *box = nullptr;
    t_jdrag *drag = nullptr;
    std::vector<dragged *> items;
};

TEST_F(BoxDrops, AttributesAndMessagesOfferAConnectedBox) {
    struct row {
        const char *name;
        const char *role;
        std::vector<std::string> offered;
    };
    const std::string connect = "Connect a message box to this object";
    // The name decides the action more than the role does. "fillcolor" is an attribute of the box
    // and gets the attribute form; "pulse" is only a method, so even in the role of an attribute
    // it gets the message form; a name that is neither offers nothing and the drag is refused.
    const row rows[] = {
        {"fillcolor", "attribute", {"drag_attr_connectmessage: " + connect}},
        {"pulse", "attribute", {"drag_connectmessage: " + connect}},
        {"nosuchthing", "attribute", {}},
        {"pulse", "message", {"drag_connectmessage: " + connect}},
    };
    for (const row &r : rows) {
        // Each row needs a fresh drag, or the actions offered for the row before would still be
        // listed.
        jdrag_new();
        drag = jdrag_new();
        add_item(r.name, r.role);
        EXPECT_EQ(accepts(), r.offered.empty() ? 0 : 1) << r.name;
        EXPECT_EQ(offered(), r.offered) << r.name;
    }
}

TEST_F(BoxDrops, AMessageDroppedMakesABoxConnectedAbove) {
    t_jbox *pass = make_newobj(patcher, "pt.pass", 100, 200);
    add_item("int", "message");
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(object_method(pass, S("acceptsdrag"), drag, view));
    object_method(pass, S("dragdrop"), drag, view, nullptr, 0L, 0L);
    // Three boxes: the swatch from SetUp, the "pt.pass" target and the new message box. After the
    // undo two are left.
    EXPECT_EQ(box_count(), 3);
    auto *cord = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher));
    ASSERT_NE(cord, nullptr);
    EXPECT_EQ(jpatchline_get_box2(cord), pass);
    t_rect r{};
    jbox_get_patching_rect(jpatchline_get_box1(cord), &r);
    EXPECT_EQ(r.x, 100);
    // The message box keeps the target's x and is placed 40 above it: 200 - 40 = 160.
    EXPECT_EQ(r.y, 160);
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(box_count(), 2) << "box and cord are one step";
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
}

TEST_F(BoxDrops, AColourLabelledLikeAnAttributePreselectsIt) {
    dragged *c = add_item("c", "color");
    // The label is the attribute's name, not its displayed label. The match puts edgecolor ahead
    // of "Fill" and leaves forcemenu at 0, so the drop applies the first action without asking.
    c->label = S("edgecolor");
    c->color = {1, 0, 0, 1};
    ASSERT_TRUE(accepts());
    ASSERT_EQ(offered().size(), 2u);
    EXPECT_EQ(offered()[0], "drag_applycolor: Set edgecolor");
    EXPECT_EQ(offered()[1], "drag_applycolor: Set Fill");
    EXPECT_EQ(object_attr_getlong(drag, S("forcemenu")), 0);
    object_method(box, S("dragdrop"), drag, view, nullptr, 0L, 0L);
    EXPECT_DOUBLE_EQ(reinterpret_cast<swatch *>(box)->edge.red, 1);
    EXPECT_EQ(jpatchercontroller_undo(controller), 0);
    // The undo brings back the old value, so setting a colour by a drop is recorded like any other
    // edit.
    EXPECT_DOUBLE_EQ(reinterpret_cast<swatch *>(box)->edge.red, 0);
    // Any other colour always asks.
    jdrag_new();
    drag = jdrag_new();
    add_item("c", "color")->label = S("somethingelse");
    ASSERT_TRUE(accepts());
    EXPECT_EQ(object_attr_getlong(drag, S("forcemenu")), 1);
}

// "bd.palette": a box with six colours; the attribute names come to the
// drop from a hash table, whose order is not the order of their labels.
struct palette {
    t_jbox box;
    // One array behind six attributes. Attribute i starts i * sizeof(t_jrgba) into it; with four
    // 8-byte values per colour, "mcolor" (i = 2) lies 64 bytes from the start.
    t_jrgba colours[6];
};
void *palette_new(symbol *, long argc, atom *argv);
qorclass *palette_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bd.palette", as_method(palette_new), as_method(jbox_free), sizeof(palette), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        const char *names[] = {"zcolor", "acolor", "mcolor", "qcolor", "bcolor", "kcolor"};
        // Runs parallel to names. The null leaves "mcolor" without a label, so it has to be listed
        // and sorted by its name.
        const char *labels[] = {"Zinc", "Amber", nullptr, "Quartz", "Brass", "Khaki"};
        for (int i = 0; i < 6; ++i) {
            class_addattr(k, attr_offset_array_new(names[i], S("float64"), 4, 0, nullptr, nullptr, 0,
                                                   offsetof(palette, colours) + i * sizeof(t_jrgba)));
            class_attr_addattr_parse(k, names[i], "style", S("symbol"), 0, "rgba");
            if (labels[i]) class_attr_addattr_parse(k, names[i], "label", S("symbol"), 0, labels[i]);
        }
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *palette_new(symbol *, long argc, atom *argv) { return self_box_new(palette_class(), 0, argc, argv); }

TEST_F(BoxDrops, TheColoursOfferedAreListedByTheirLabelsWithTheDraggedOnesFirst) {
    palette_class();
    t_jbox *pal = make_box_from_json(patcher, "bd.palette",
                                     R"({"qorclass": "bd.palette", "patching_rect": [10.0, 20.0, 40.0, 40.0]})");
    ASSERT_NE(pal, nullptr);
    auto offered_by = [&](const char *label) {
        jdrag_new();
        drag = jdrag_new();
        add_item("c", "color")->label = S(label);
        EXPECT_TRUE(object_method(pal, S("acceptsdrag"), drag, view));
        return offered();
    };
    // "mcolor" is expected between "Khaki" and "Quartz", so the sorting ignores case; in plain
    // byte order a small m would come after "Zinc".
    const std::string set = "drag_applycolor: Set ";
    EXPECT_EQ(offered_by(""), (std::vector<std::string>{set + "Amber", set + "Brass", set + "Khaki", set + "mcolor",
                                                        set + "Quartz", set + "Zinc"}));
    // Only the matching entry moves to the front. The other five keep their sorted order.
    EXPECT_EQ(offered_by("qcolor"), (std::vector<std::string>{set + "Quartz", set + "Amber", set + "Brass",
                                                              set + "Khaki", set + "mcolor", set + "Zinc"}));
}

TEST_F(BoxDrops, ABoxItsOwnDropDeletesIsLeftAlone) {
    // A "file" is neither attribute, message nor colour, so the box's own acceptsdrag_unlocked is
    // asked and "Vanish" becomes the action to perform.
    add_item("anything", "file");
    ASSERT_TRUE(accepts());
    object_method(box, S("dragdrop"), drag, view, nullptr, 0L, 0L);
    // The fixture's box pointer is dangling by now, so the result is read from the patcher. The
    // swatch was its only box.
    EXPECT_EQ(box_count(), 0);
}

TEST_F(BoxDrops, LockedBoxesWithoutATargetRefuseAndUnlockedRolesStartWithBox) {
    // The swatch has a method for unlocked drags only. Locked, even "fillcolor" as an attribute
    // and the "file" that would otherwise offer "Vanish" are refused.
    reinterpret_cast<lock_view *>(view)->locked = 1;
    for (const char *role : {"attribute", "color", "file"}) {
        jdrag_new();
        drag = jdrag_new();
        add_item("fillcolor", role);
        EXPECT_EQ(accepts(), 0) << role;
    }
    jpatcher_set_locked(patcher, 0);
    long ac = 0;
    atom *av = nullptr;
    // Set by hand because no drag is running over the box here; the role is asked for as if this
    // view were the one being dropped on.
    box->b_dropview = view;
    reinterpret_cast<lock_view *>(view)->locked = 0;
    ASSERT_EQ(object_attr_getvalueof(box, S("droprole"), &ac, &av), 0);
    // With ac at 0 and av null the getter allocates the atoms itself, and the caller has to
    // release them with sysmem_freeptr.
    ASSERT_GE(ac, 1);
    EXPECT_EQ(atom_getsym(av), S("box"));
    sysmem_freeptr(av);
    // TearDown frees the view before the patcher and its boxes, so the box must not keep pointing
    // to it.
    box->b_dropview = nullptr;
}

}  // namespace
