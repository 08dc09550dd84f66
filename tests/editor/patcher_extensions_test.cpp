// The editor's messages of the patcher class: toolbar additions and
// exclusions (and what of them is saved), bar extensions, the toolbar id,
// "selectbox" and "window" before the patcher has a view, the legacy font
// setting, box prototype files with their preview image, the transforms of
// a patcher in a box and its box context menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_binarydata.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_menus.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// A view that records the editing messages it is sent.
struct edit_view {
    // It must stay the first member, because the tests pass &view->ob to the patcher and the
    // class's methods cast that address back to edit_view.
    object ob;
    // Set by the test after object_alloc and deleted by the class's free method, so it has to come
    // from new.
    std::vector<std::string> *heard;
};

// Writes one message as one line, the selector followed by its arguments:
// "seteditboxhighlightedregion" with 2 and 5 becomes "seteditboxhighlightedregion 2 5". An object
// shows only as "<object>", as its address differs from run to run. Whatever is neither a long nor
// an object is read as a symbol, so a message with floats would need a branch of its own.
long edit_view_note(edit_view *x, symbol *s, long ac, atom *av) {
    std::string line = s->name;
    for (long i = 0; i < ac; ++i)
        line += atom_gettype(av + i) == ATOM_LONG ? " " + std::to_string(atom_getlong(av + i))
                : atom_gettype(av + i) == ATOM_OBJ ? std::string(" <object>")
                                                    : " " + std::string(atom_getsym(av + i)->name);
    x->heard->push_back(line);
    return 0;
}

// The static local builds and registers the class on the first call and returns the same one
// afterwards. The class has no constructor: a test allocates the view with object_alloc and fills
// in heard itself.
qorclass *edit_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.editview", nullptr, reinterpret_cast<method>(+[](edit_view *x) { delete x->heard; }),
                                sizeof(edit_view), nullptr, 0);
        // One function serves both selectors, since an ARG_ATOMS method is handed the selector it
        // was called by as its first argument after the object.
        for (const char *m : {"begineditbox", "seteditboxhighlightedregion"})
            class_addmethod(k, reinterpret_cast<method>(edit_view_note), m, ARG_ATOMS, 0);
        // Notifications are accepted and dropped. If they were noted too, the exact comparisons of
        // heard would depend on how many the patcher happens to send.
        for (const char *m : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, reinterpret_cast<method>(+[](edit_view *, symbol *, long, atom *) {}), m, ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Reads the entry as a list of symbols. A missing key gives the single word "<absent>", so that it
// can't be mistaken for an entry that is there but empty, which gives an empty vector.
std::vector<std::string> symbols(t_dictionary *d, const char *key) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0) return {"<absent>"};
    for (long i = 0; i < ac; ++i) out.push_back(atom_getsym(av + i)->name);
    return out;
}

// A child of this program started with it runs as the host-sequencer edition.
constexpr const char *kHostChild = "QOR_EXTENSIONS_HOST_CHILD";
// Runs while the program's globals are initialised, before main and so before any test body. The
// value 1 is of no interest; the constant exists for its initialiser. The flags 0x0E include the
// bit 0x08 that the host edition test checks first.
const int kHostTarget = [] {
    if (std::getenv(kHostChild)) setenv("QOR_TEST_TARGET_FLAGS", "0x0E", 1);
    return 1;
}();

// Each test gets a patcher of its own, so additions, kept messages and attributes set by one test
// don't reach the next.
class Extensions : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
    }
    void TearDown() override {
        object_free(patcher);
        close_orphan_views();  // the views its tests opened go with it
    }
    // The vector is taken by value because the typed call wants a pointer to atoms it may write
    // to. The result of the message is dropped.
    void send(const char *selector, std::vector<atom> a) {
        object_method_typed(patcher, gensym(selector), static_cast<long>(a.size()), a.data(), nullptr);
    }
    // Returns a new dictionary that the caller frees. It is a picture of the moment, so a test
    // calls it again after each change it wants to look at.
    t_dictionary *mods() {
        t_dictionary *d = dictionary_new();
        interface_jpatcher_toolbarmods_appendtodictionary(patcher, d);
        return d;
    }
    object *patcher = nullptr;
};

TEST_F(Extensions, ExcludingAnAddedItemTakesTheAdditionBackThenExcludesIt) {
    send("includetoolbaritem", {S("grid")});
    // The repeat must not add a second entry: the list below still holds "grid" once.
    send("includetoolbaritem", {S("grid")});
    t_dictionary *d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"grid"}));
    object_free(d);
    // This only cancels the addition, which leaves both keys absent. The same message at the next
    // exclusion finds nothing to cancel and is then recorded as an exclusion.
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
    // A plain dictionary serves as the extension, since the patcher is only asked to store the
    // object and give it back.
    object *ext = reinterpret_cast<object *>(dictionary_new());
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(patcher, gensym("storebarextension"), gensym("meters"), ext)), 1);
    // "meters" was stored as an extension just before, so this inclusion must be missing from the
    // saved additions, where "lock", an ordinary item, is expected alone.
    send("includetoolbaritem", {S("meters")});
    t_dictionary *d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"lock"}));
    object_free(d);
    // Taking the commentary away again must not leave a trace either: the removal of its item
    // isn't to be saved as an exclusion.
    object_attr_setsym(patcher, gensym("commentary"), gensym(""));
    d = mods();
    EXPECT_EQ(symbols(d, "toolbarexclusions"), (std::vector<std::string>{"<absent>"}));
    object_free(d);
    // A name stored twice keeps the first object.
    object *other = reinterpret_cast<object *>(dictionary_new());
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(patcher, gensym("storebarextension"), gensym("meters"), other)), 0);
    EXPECT_EQ(object_method(patcher, gensym("lookupbarextension"), gensym("meters")), ext);
    EXPECT_EQ(object_method(patcher, gensym("lookupbarextension"), gensym("none")), nullptr);
    // Both objects are released by the test: the refused one was never stored, and the stored one
    // is freed here as well.
    object_free(other);
    object_free(ext);
    // Read back from a document, each name once.
    t_dictionary *doc = dictionary_fromjson(R"({"toolbaradditions": ["lock", "zoom", "zoom"]})");
    // "lock" is already an addition at this point and "zoom" stands twice in the document, so the
    // expected pair covers both kinds of duplicate. The document is freed before the additions are
    // read, so they must not depend on it.
    interface_jpatcher_toolbarmods_fromdictionary(patcher, doc);
    object_free(doc);
    d = mods();
    EXPECT_EQ(symbols(d, "toolbaradditions"), (std::vector<std::string>{"lock", "zoom"}));
    object_free(d);
}

// An empty id or a toolbar that does not show the status bar turns the
// default status bar (2) off; an id set again changes nothing.
TEST_F(Extensions, TheToolbarIdDecidesTheDefaultStatusBar) {
    EXPECT_EQ(object_attr_getsym(patcher, gensym("toolbarid")), gensym(""));  // the runtime's default
    // The two toolbars differ only in flags: with 1 the toolbar shows the status bar, with 0 it
    // does not.
    jtoolbar_new(gensym("pt.bar.status"), 0, nullptr)->flags = 1;
    jtoolbar_new(gensym("pt.bar.plain"), 0, nullptr)->flags = 0;
    struct change {
        const char *id;
        long statusbar;
    };
    // An id for which no toolbar was made leaves the status bar at 2. It is turned off only by the
    // empty id and by the known toolbar whose flags are 0.
    for (const change &c : {change{"", 0}, change{"pt.bar.status", 2}, change{"pt.bar.plain", 0},
                            change{"pt.bar.unknown", 2}}) {
        SCOPED_TRACE(c.id);
        object *p = make_patcher();
        // Moves the patcher off its default id first. That default is already the empty id, so
        // without this step the first case would set the same id again and test no change at all.
        object_attr_setsym(p, gensym("toolbarid"), gensym("pt.bar.first"));
        // Set after the first id and before the second, so that the value read below is the work
        // of the second change alone.
        object_attr_setlong(p, gensym("statusbarvisible"), 2);
        object_attr_setsym(p, gensym("toolbarid"), gensym(c.id));
        EXPECT_EQ(object_attr_getsym(p, gensym("toolbarid")), gensym(c.id));
        EXPECT_EQ(object_attr_getlong(p, gensym("statusbarvisible")), c.statusbar);
        // Set again, nothing happens.
        object_attr_setlong(p, gensym("statusbarvisible"), 2);
        // The status bar was just put back to 2. If the same id were acted on again, the cases ""
        // and "pt.bar.plain" would bring it down to 0 here.
        object_attr_setsym(p, gensym("toolbarid"), gensym(c.id));
        EXPECT_EQ(object_attr_getlong(p, gensym("statusbarvisible")), 2);
        // A call with no atoms must be refused with an error code instead of being taken for the
        // empty id.
        EXPECT_NE(object_attr_setvalueof(p, gensym("toolbarid"), 0, nullptr), 0);
        object_free(p);
    }
}

// The call allocates both arrays and leaves them to the caller, so both are freed although only
// the labels are used. The texts are copied out first.
std::vector<std::string> transform_labels(t_jbox *b) {
    long n = 0;
    symbol **names = nullptr, **labels = nullptr;
    jbox_get_transforms(b, &n, &names, &labels);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.push_back(labels[i]->name);
    if (names) sysmem_freeptr(names);
    if (labels) sysmem_freeptr(labels);
    return out;
}

// The method takes its own selector as first argument and hands the dictionary back through the
// pointer. The result stays null if nothing is made; otherwise the caller frees it.
t_dictionary *transformed(object *sub, const char *name) {
    t_dictionary *d = nullptr;
    object_method(sub, gensym(name), gensym(name), &d);
    return d;
}

bool has_label(const std::vector<std::string> &labels, const char *label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// An embedded subpatcher becomes a bpatcher holding its contents; an
// abstraction becomes a bpatcher of its file or an embedded subpatcher.
TEST_F(Extensions, APatcherInABoxTransformsToABpatcherOrAnEmbeddedSubpatcher) {
    t_jbox *b = make_newobj(patcher, "p inner 3", 10, 10);
    ASSERT_NE(b, nullptr);
    object *sub = jbox_getobject(b);
    // One box inside, so that the "boxes" of the transformed contents can be checked to hold
    // exactly one entry.
    make_newobj(sub, "pt.pass", 5, 5);
    std::vector<std::string> labels = transform_labels(b);
    EXPECT_TRUE(has_label(labels, "Patcher to Bpatcher"));
    EXPECT_FALSE(has_label(labels, "Abstraction to Embedded Subpatcher"));
    t_dictionary *d = transformed(sub, "transform_tobpatcher");
    ASSERT_NE(d, nullptr);
    symbol *cls = nullptr;
    dictionary_getsym(d, gensym("qorclass"), &cls);
    EXPECT_EQ(cls, gensym("bpatcher"));
    t_atom_long embed = 0;
    dictionary_getlong(d, gensym("embed"), &embed);
    EXPECT_EQ(embed, 1);
    object *contents = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("patcher"), &contents), 0);
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(contents), gensym("boxes"), &ac, &av), 0);
    EXPECT_EQ(ac, 1);
    ASSERT_EQ(dictionary_getatoms(d, gensym("args"), &ac, &av), 0);
    // The arguments are the words after "p": the symbol "inner" and the number 3, which must still
    // be a long.
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), gensym("inner"));
    EXPECT_EQ(atom_getlong(av + 1), 3);
    object_free(d);

    // Given a file, it is an abstraction.
    const std::string root = scratch_folder("transforms");
    t_path folder = 0;
    char ignored[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(root.c_str(), &folder, ignored), 0);
    // Being told its file name is enough to make the subpatcher count as an abstraction; the test
    // writes no such file. The folder goes through intptr_t because the untyped call passes
    // pointer-sized arguments.
    object_method(sub, gensym("filename"), "inner.qorpat", reinterpret_cast<void *>(static_cast<intptr_t>(folder)));
    ASSERT_EQ(jpatcher_get_filename(sub), gensym("inner.qorpat"));
    // Asked for again because the list on offer depends on what the patcher is at the time of the
    // call.
    labels = transform_labels(b);
    EXPECT_TRUE(has_label(labels, "Abstraction to Embedded Subpatcher"));
    d = transformed(sub, "transform_tobpatcher");
    ASSERT_NE(d, nullptr);
    symbol *name = nullptr;
    dictionary_getsym(d, gensym("name"), &name);
    EXPECT_EQ(name, gensym("inner.qorpat"));
    // The bpatcher refers to the file by name, so a copy of the contents must not be in the
    // dictionary as well.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("patcher")));
    object_free(d);
    d = transformed(sub, "transform_tosubpatcher");
    ASSERT_NE(d, nullptr);
    const char *text = nullptr;
    dictionary_getstring(d, gensym("text"), &text);
    // The whole box text, its "p" included, is kept behind the word "patcher".
    EXPECT_STREQ(text ? text : "", "patcher p inner 3");
    EXPECT_TRUE(dictionary_hasentry(d, gensym("patcher")));
    object_free(d);

    // Arguments in quotes and escapes are the box's own words.
    t_jbox *quoted = make_newobj(patcher, R"(p inner2 \"a b\" c\\\\ d)", 10, 60);
    ASSERT_NE(quoted, nullptr);
    object *sub2 = jbox_getobject(quoted);
    object_method(sub2, gensym("filename"), "inner2.qorpat", reinterpret_cast<void *>(static_cast<intptr_t>(folder)));
    d = transformed(sub2, "transform_tosubpatcher");
    ASSERT_NE(d, nullptr);
    text = nullptr;
    dictionary_getstring(d, gensym("text"), &text);
    // One level of escaping is gone compared with the text given: \" has become a plain quote and
    // four backslashes have become two. Both literals are raw strings, so the backslashes are
    // counted as they stand.
    EXPECT_STREQ(text ? text : "", R"(patcher p inner2 "a b" c\\ d)");
    object_free(d);
}

// Asked for its items, an abstraction offers its original; a subpatcher
// whose box shows no view of it offers nothing.
TEST_F(Extensions, TheContextMenuOfAPatcherInABox) {
    t_jbox *b = make_newobj(patcher, "p inner", 10, 10);
    ASSERT_NE(b, nullptr);
    object *sub = jbox_getobject(b);
    using menu_fn = void (*)(object *, long *, symbol **);
    // The function is called directly because it has output parameters: it advances item and fills
    // in labels. The cast isn't checked, so menu_fn has to match the method's real signature.
    auto menu = reinterpret_cast<menu_fn>(reinterpret_cast<void *>(zgetfn(sub, gensym("contextmenu"))));
    ASSERT_NE(menu, nullptr);
    symbol *labels[2] = {};
    long item = 0;
    menu(sub, &item, labels);
    EXPECT_EQ(item, 0);
    EXPECT_EQ(labels[0], nullptr);
    object_attr_setsym(sub, gensym("name"), gensym("[inner]"));
    object_attr_setlong(sub, gensym("abstraction"), 1);
    menu(sub, &item, labels);
    EXPECT_EQ(item, 1);
    ASSERT_NE(labels[0], nullptr);
    // The name was set as "[inner]", and the label shows it without the brackets.
    EXPECT_STREQ(labels[0]->name, "Open Original \"inner\"");
    // An abstraction being edited in place is not offered.
    object_attr_setlong(sub, gensym("editedabstraction"), 1);
    // Both are cleared, since the previous call left 1 and a label in them, which would hide
    // whether this call added something.
    item = 0;
    labels[0] = nullptr;
    menu(sub, &item, labels);
    EXPECT_EQ(item, 0);
    object_attr_setlong(sub, gensym("abstraction"), 0);
    object_attr_setlong(sub, gensym("editedabstraction"), 0);
}

// "newboxgroup" groups the boxes it names in the first view; without a view
// or without boxes nothing is made.
TEST_F(Extensions, NewboxgroupGroupsTheNamedBoxesInTheFirstView) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 60);
    ASSERT_TRUE(a && b);
    // The boxes are good but there is no view. The next attempt has a view but a name that matches
    // no box, so each missing condition is tried by itself.
    send("newboxgroup", {O(a), O(b)});
    EXPECT_EQ(jboxgroup_groupcount(patcher), 0);
    object *view = make_view(patcher);
    ASSERT_NE(view, nullptr);
    send("newboxgroup", {S("no-such-box")});
    EXPECT_EQ(jboxgroup_groupcount(patcher), 0);
    send("newboxgroup", {O(a), O(b)});
    EXPECT_EQ(jboxgroup_groupcount(patcher), 1);
    EXPECT_TRUE(jboxgroup_boxisgrouped(&a->b_ob));
    EXPECT_TRUE(jboxgroup_boxisgrouped(&b->b_ob));
}

TEST_F(Extensions, ASelectboxBeforeTheFirstViewTakesEffectWhenItIsMade) {
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 10);
    ASSERT_NE(b, nullptr);
    send("selectbox", {O(b), L(2), L(5)});
    // heard has to be set before the view is linked, as each noted message is written through it.
    auto *view = static_cast<edit_view *>(object_alloc(edit_view_class()));
    view->heard = new std::vector<std::string>;
    jpatcher_linkview(patcher, &view->ob);
    EXPECT_TRUE(view->heard->empty()) << "not while the view is being made";
    // Runs the deferred work, in which the kept "selectbox" is carried out. The box is opened for
    // editing first and its text range from 2 to 5 set after that.
    sched_dequeue();
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"begineditbox <object>", "seteditboxhighlightedregion 2 5"}));
    // With the view there, at once; without a range, all the text.
    view->heard->clear();
    send("selectbox", {O(b)});
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"begineditbox <object>", "seteditboxhighlightedregion 0 -1"}));
    // Unlinked before it is freed, so that the patcher, which lives until TearDown, doesn't keep a
    // pointer to a view that is gone.
    jpatcher_unlinkview(patcher, &view->ob);
    object_free(view);
}

TEST_F(Extensions, WindowMessagesWithoutAView) {
    // "getsize" outside a thispatcher's delivery has nowhere to go and is
    // not kept for a view.
    send("window", {S("getsize")});
    object *kept = nullptr;
    // A result other than 0 means nothing is stored under this key. The same lookup at the end
    // must give 0, once "flags" has been kept.
    EXPECT_NE(object_obex_lookup(patcher, gensym("##pendingviews##"), &kept), 0);
    // The legacy font setting: boxes of legacy lines take its size.
    send("window", {S("setfont"), S("Sans Serif"), L(12)});
    double size = 0;
    symbol *name = nullptr;
    jpatcher_getboxfont(patcher, 0, &size, &name);
    EXPECT_EQ(size, 12);
    ASSERT_NE(name, nullptr);
    // Only the size follows the message; the name reported must be the patcher's default font.
    EXPECT_EQ(name, jpatcher_get_default_fontname(patcher));
    // Anything else waits for the view.
    send("window", {S("flags"), S("nogrow")});
    EXPECT_EQ(object_obex_lookup(patcher, gensym("##pendingviews##"), &kept), 0);
}

TEST_F(Extensions, APrototypeFileHoldsTheBoxAndItsPreviewAsPng) {
    using write_fn = long (*)(object *, t_jbox *, t_jsurface *, const char *, t_path);
    // The writer is reached through the binding of a symbol, so the compiler can't compare its
    // parameters with write_fn; the alias must be changed along with the function.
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
    // The writer was given "passing" and adds the ending itself.
    ASSERT_EQ(dictionary_read("passing.qorproto", folder, &d), 0);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("boxes")));
    object *preview = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("preview_image"), &preview), 0);
    char *bytes = nullptr;
    long n = 0;
    symbol *type = nullptr;
    ASSERT_EQ(atomarray_decodebinarydata(reinterpret_cast<t_atomarray *>(preview), &bytes, &n, &type), 0);
    EXPECT_EQ(type, gensym("png"));
    // A PNG file begins with an 8-byte signature whose second to fourth bytes are the letters
    // "PNG"; more than 8 bytes means that something follows it.
    ASSERT_GT(n, 8);
    EXPECT_EQ(std::string(bytes + 1, 3), "PNG");
    sysmem_freeptr(bytes);
    object_free(d);
}

TEST_F(Extensions, APrototypeNameThatLeavesTheFolderWritesNothing) {
    using write_fn = long (*)(object *, t_jbox *, t_jsurface *, const char *, t_path);
    auto write = reinterpret_cast<write_fn>(gensym("jpatcher_writeprototype")->binding);
    ASSERT_NE(write, nullptr);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 10);
    const std::string root = scratch_folder("prototypes_named");
    // The target is a folder within the scratch folder, so a file written for "../escaped" would
    // land in root, where the test can look for it.
    std::filesystem::create_directories(root + "/inner");
    t_path folder = 0;
    char ignored[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname((root + "/inner").c_str(), &folder, ignored), 0);
    for (const char *name : {"", "../escaped", "sub/dir", "back\\slash", "..", "tab\there", "line\nbreak"}) {
        EXPECT_NE(write(patcher, b, nullptr, name, folder), 0) << name;
    }
    // Nothing was written in the folder or beside it.
    EXPECT_TRUE(std::filesystem::is_empty(root + "/inner"));
    EXPECT_FALSE(std::filesystem::exists(root + "/escaped.qorproto"));
    // A plain name with spaces and dots inside is kept.
    EXPECT_EQ(write(patcher, b, nullptr, "my look v1.2", folder), 0);
    EXPECT_TRUE(std::filesystem::exists(root + "/inner/my look v1.2.qorproto"));
}

// --- The host edition's colour link ---------------------------------------------------------------

// The colour each colour attribute of the patcher class takes from the host,
// or "<none>".
std::string host_colour(const char *attribute) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
    long ac = 0;
    atom *av = nullptr;
    // The link is an attribute of the colour attribute, not of the class, hence the lookup by two
    // names.
    if (!c || class_attr_attr_getvalueof(c, gensym(attribute), gensym("dynamiccolor_default"), &ac, &av) != 0 ||
        ac < 1)
        return "<none>";
    std::string name = atom_gettype(av) == ATOM_SYM ? atom_getsym(av)->name : "<not a symbol>";
    // The list was allocated for this call; the name has been copied into a string by now.
    sysmem_freeptr(av);
    return name;
}

TEST(HostColourLink, TheHostEditionTiesCordsAndInletsToTheHostsColours) {
    if (!std::getenv(kHostChild)) GTEST_SKIP() << "runs in the host-edition child";
    // Makes sure the flags took effect in this process before the colours are judged by them.
    ASSERT_EQ(qor_target_flags_get() & 0x08, 0x08);
    const std::string cords = std::string("tarv_") + tarv_default_color_symbol(3)->name;
    const std::string inlets = std::string("tarv_") + tarv_default_color_symbol(13)->name;
    // If both names were equal, a mix-up of cords and inlets could not show in the checks below.
    ASSERT_NE(cords, inlets);
    EXPECT_EQ(host_colour("default_plcolor"), cords);
    EXPECT_EQ(host_colour("locked_iocolor"), inlets);
    EXPECT_EQ(host_colour("unlocked_iocolor"), inlets);
}

TEST(HostColourLink, OutsideTheHostEditionNothingIsTied) {
    if (std::getenv(kHostChild)) GTEST_SKIP();
    for (const char *attribute : {"default_plcolor", "locked_iocolor", "unlocked_iocolor"})
        EXPECT_EQ(host_colour(attribute), "<none>") << attribute;
    // The flags are set at program start, so the other edition needs a process of its own: this
    // program is started again with the variable set and a filter that picks the host test alone.
    const auto r = run_program("/proc/self/exe", {"--gtest_filter=HostColourLink.TheHost*"},
                               {std::string(kHostChild) + "=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // A skipped test also exits with 0, so the output must state that one test really passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

}  // namespace
