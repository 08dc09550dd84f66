// The editor's messages of the patcher class: toolbar additions and
// exclusions (and what of them is saved), bar extensions, "selectbox" and
// "window" before the patcher has a view, the legacy font setting, and box
// prototype files with their preview image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_binarydata.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// A view that records the editing messages it is sent.
struct edit_view {
    object ob;
    std::vector<std::string> *heard;
};

long edit_view_note(edit_view *x, symbol *s, long ac, atom *av) {
    std::string line = s->name;
    for (long i = 0; i < ac; ++i)
        line += atom_gettype(av + i) == ATOM_LONG ? " " + std::to_string(atom_getlong(av + i))
                : atom_gettype(av + i) == ATOM_OBJ ? std::string(" <object>")
                                                    : " " + std::string(atom_getsym(av + i)->name);
    x->heard->push_back(line);
    return 0;
}

qorclass *edit_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.editview", nullptr, reinterpret_cast<method>(+[](edit_view *x) { delete x->heard; }),
                                sizeof(edit_view), nullptr, 0);
        for (const char *m : {"begineditbox", "seteditboxhighlightedregion"})
            class_addmethod(k, reinterpret_cast<method>(edit_view_note), m, ARG_ATOMS, 0);
        for (const char *m : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, reinterpret_cast<method>(+[](edit_view *, symbol *, long, atom *) {}), m, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<std::string> symbols(t_dictionary *d, const char *key) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0) return {"<absent>"};
    for (long i = 0; i < ac; ++i) out.push_back(atom_getsym(av + i)->name);
    return out;
}

class Extensions : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
    }
    void TearDown() override { object_free(patcher); }
    void send(const char *selector, std::vector<atom> a) {
        object_method_typed(patcher, gensym(selector), static_cast<long>(a.size()), a.data(), nullptr);
    }
    t_dictionary *mods() {
        t_dictionary *d = dictionary_new();
        interface_jpatcher_toolbarmods_appendtodictionary(patcher, d);
        return d;
    }
    object *patcher = nullptr;
};

TEST_F(Extensions, ExcludingAnAddedItemTakesTheAdditionBackThenExcludesIt) {
    send("includetoolbaritem", {S("grid")});
    send("includetoolbaritem", {S("grid")});
    t_dictionary *d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"grid"}));
    object_free(d);
    send("excludetoolbaritem", {S("grid")});
    d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"<absent>"}));
    EXPECT_EQ(symbols(d, "toolbarexclusions"), (std::vector<std::string>{"<absent>"}));
    object_free(d);
    send("excludetoolbaritem", {S("grid")});
    d = mods();
    EXPECT_EQ(symbols(d, "toolbarexclusions"), (std::vector<std::string>{"grid"}));
    object_free(d);
}

// The sidebar commentary item follows the patcher's commentary and bar
// extensions are the bars' own: neither is saved.
TEST_F(Extensions, CommentaryItemsAndBarExtensionsAreNotSaved) {
    object_attr_setsym(patcher, gensym("commentary"), gensym("a note"));
    send("includetoolbaritem", {S("lock")});
    object *ext = reinterpret_cast<object *>(dictionary_new());
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(patcher, gensym("storebarextension"), gensym("meters"), ext)), 1);
    send("includetoolbaritem", {S("meters")});
    t_dictionary *d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"lock"}));
    object_free(d);
    object_attr_setsym(patcher, gensym("commentary"), gensym(""));
    d = mods();
    EXPECT_EQ(symbols(d, "toolbarexclusions"), (std::vector<std::string>{"<absent>"}));
    object_free(d);
    // A name stored twice keeps the first object.
    object *other = reinterpret_cast<object *>(dictionary_new());
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(patcher, gensym("storebarextension"), gensym("meters"), other)), 0);
    EXPECT_EQ(object_method(patcher, gensym("lookupbarextension"), gensym("meters")), ext);
    EXPECT_EQ(object_method(patcher, gensym("lookupbarextension"), gensym("none")), nullptr);
    object_free(other);
    object_free(ext);
    // Read back from a document, each name once.
    t_dictionary *doc = dictionary_fromjson(R"({"toolbaradditions": ["lock", "zoom", "zoom"]})");
    interface_jpatcher_toolbarmods_fromdictionary(patcher, doc);
    object_free(doc);
    d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"lock", "zoom"}));
    object_free(d);
}

TEST_F(Extensions, ASelectboxBeforeTheFirstViewTakesEffectWhenItIsMade) {
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 10);
    ASSERT_NE(b, nullptr);
    send("selectbox", {O(b), L(2), L(5)});
    auto *view = static_cast<edit_view *>(object_alloc(edit_view_class()));
    view->heard = new std::vector<std::string>;
    jpatcher_linkview(patcher, &view->ob);
    EXPECT_TRUE(view->heard->empty()) << "not while the view is being made";
    sched_dequeue();
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"begineditbox <object>", "seteditboxhighlightedregion 2 5"}));
    // With the view there, at once; without a range, all the text.
    view->heard->clear();
    send("selectbox", {O(b)});
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"begineditbox <object>", "seteditboxhighlightedregion 0 -1"}));
    jpatcher_unlinkview(patcher, &view->ob);
    object_free(view);
}

TEST_F(Extensions, WindowMessagesWithoutAView) {
    // "getsize" outside a thispatcher's delivery has nowhere to go and is
    // not kept for a view.
    send("window", {S("getsize")});
    object *kept = nullptr;
    EXPECT_NE(object_obex_lookup(patcher, gensym("##pendingviews##"), &kept), 0);
    // The legacy font setting: boxes of legacy lines take its size.
    send("window", {S("setfont"), S("Sans Serif"), L(12)});
    double size = 0;
    symbol *name = nullptr;
    jpatcher_getboxfont(patcher, 0, &size, &name);
    EXPECT_EQ(size, 12);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name, jpatcher_get_default_fontname(patcher));
    // Anything else waits for the view.
    send("window", {S("flags"), S("nogrow")});
    EXPECT_EQ(object_obex_lookup(patcher, gensym("##pendingviews##"), &kept), 0);
}

TEST_F(Extensions, APrototypeFileHoldsTheBoxAndItsPreviewAsPng) {
    using write_fn = long (*)(object *, t_jbox *, t_jsurface *, const char *, t_path);
    auto write = reinterpret_cast<write_fn>(gensym("jpatcher_writeprototype")->binding);
    ASSERT_NE(write, nullptr);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 10);
    const std::string root = scratch_folder("prototypes");
    t_path folder = 0;
    char ignored[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(root.c_str(), &folder, ignored), 0);
    t_jsurface *image = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 3);
    ASSERT_EQ(write(patcher, b, image, "passing", folder), 0);
    jgraphics_surface_destroy(image);
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictionary_read("passing.qorproto", folder, &d), 0);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("boxes")));
    object *preview = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("preview_image"), &preview), 0);
    char *bytes = nullptr;
    long n = 0;
    symbol *type = nullptr;
    ASSERT_EQ(atomarray_decodebinarydata(reinterpret_cast<t_atomarray *>(preview), &bytes, &n, &type), 0);
    EXPECT_EQ(type, gensym("png"));
    ASSERT_GT(n, 8);
    EXPECT_EQ(std::string(bytes + 1, 3), "PNG");
    sysmem_freeptr(bytes);
    object_free(d);
}

}  // namespace
