// The Videos, Images and Snippets categories over the file index: their
// statements and the rows they keep, the snippets a patcher's language sees,
// the grid or list choice kept per class, thumbnails of pictures and vector
// pictures, removing a snippet, collection changes, and the video preview
// over a movie double with its cached thumbnails.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixture.h"
#include "browser_owner_fixture.h"
#include "corpus_replay.h"
#include "fuzz/grid_thumbnail_checks.h"
#include "content/browser/categories/grid_categories.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "content/search/search_services.h"
#include "kernel/foundation/utilities.h"
#include "test_support.h"

using namespace qor::content;
using qor::test::results_catcher;

namespace {

symbol *S(const char *s) { return gensym(s); }

class GridCategories : public qor::test::browser_owner_test {
protected:
    static void SetUpTestSuite() {
        static const bool once = [] {
            for (const char *n : {"video_categoryowner", "image_categoryowner", "snippet_categoryowner"})
                qor::test::displace_class("nobox", n);
            grid_categoryowner_initclass();
            // The size slider is the program's own "slider".
            for (const char *n : {"radiogroup", "comment"}) qor::test::audio::valuebox_class(n);
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        browser_owner_test::SetUp();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder carries the test's name, so files one test writes, such as pic.png, are not
        // found by another.
        root_ = qor::test::scratch_folder(std::string("grid150-") + info->name());
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
        // The tests store preferences: one switches built-in videos off, another picks the photo
        // grid. Both sorts are put back here, and the restart comes after them so that the
        // category state starts from the reset values.
        for (const char *p : {"videobrowser_factorycontent", "imagebrowser_factorycontent", "snippetbrowser_factorycontent"})
            preferences_setchar(p, 1);
        if (t_dictionary *prefs = simpleprefs_dictionary())
            for (const char *k : {"video_categoryowner_resultsclass", "image_categoryowner_resultsclass"})
                dictionary_deleteentry(prefs, S(k));
        grid_category_restart();
    }
    void TearDown() override {
        for (object *o : owners_) object_free(o);
        owners_.clear();
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // The second argument is the namespace of the patcher's boxes; it matters to the snippet
    // owner, which picks its rows by it. A refused key gives null and is not kept.
    object *make(const char *key, const char *ns = "box") {
        categoryowner_creator creator = categoryowner_findcreator(S(key));
        object *o = creator ? creator(S(key), S(ns)) : nullptr;
        if (o) owners_.push_back(o);
        return o;
    }
    void index(const std::vector<index_row> &rows, object *owner) {
        // If the build fails, the ASSERT leaves only this helper; the test goes on without
        // "basequery" having been sent.
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
        object_method(browsermodel_get(), S("basequery"), owner);
    }
    static index_row row(const char *file, const char *kind, const char *path = "/media", const char *package = "",
                         const char *meta = nullptr, const char *factory = "0") {
        index_row r{{"_filename", file}, {"_name", file},       {"_kind", kind},         {"_path", path},
                    {"_status", ""},     {"_package", package}, {"_factory", factory}};
        // Without a meta text the field is left out entirely, so the row meets the snippet
        // condition "_meta IS NULL".
        if (meta) r.push_back({"_meta", meta});
        return r;
    }
    // "displayname|filename|kind" of each kept row.
    std::vector<std::string> query(object *owner, const char *text = "", long label = 0) {
        results_catcher catcher;
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, S("text"), S(text));
        t_dictionary *extra = dictionary_new();
        // The tab is given here by its number alone: 0 is All and 2 is My Files.
        dictionary_appendlong(extra, S("label"), label);
        dictionary_appenddictionary(q, S("extra"), reinterpret_cast<object *>(extra));
        object_method(browsermodel_get(), S("query"), catcher.get(), owner, q);
        object_free(reinterpret_cast<object *>(q));
        std::vector<std::string> rows;
        for (long i = 0; i < catcher.rows(); ++i)
            rows.push_back(catcher.field(i, "displayname") + "|" + catcher.field(i, "filename") + "|" +
                           catcher.field(i, "kind"));
        return rows;
    }
    static std::string sql(object *owner, const char *text = "") {
        using query_fn = void (*)(object *, symbol *, t_dictionary *, const char **);
        const char *out = nullptr;
        qor::kernel::fn_cast<query_fn>(zgetfn(owner, S("query")))(owner, S(text), nullptr, &out);
        // The statement is copied into a string at once, and an owner that gives none yields an
        // empty string instead of a null pointer.
        return out ? out : "";
    }
    // Asks for the picture of one result. The caller owns the surface and must destroy it; null
    // means there is none. For the video owner the row number matters, because the row that is
    // playing is answered from the movie and not from a thumbnail.
    t_jsurface *supply(object *owner, const char *file, long row = 0) {
        using supply_fn = void (*)(object *, long, const char *, t_path, t_jsurface **, double *);
        t_jsurface *out = nullptr;
        double position = -1;
        qor::kernel::fn_cast<supply_fn>(zgetfn(owner, S("supplyimage")))(owner, row, file, folder_, &out, &position);
        return out;
    }
    std::string root_;
    t_path folder_ = 0;
    std::vector<object *> owners_;
};

TEST_F(GridCategories, KindsStatementsAndNames) {
    EXPECT_EQ(make("browser_other"), nullptr);
    struct kind_case {
        const char *key, *condition, *label, *kind;
    };
    // The image condition needs its parentheses: AND binds tighter than OR, so without them vector
    // pictures would be listed whatever their status. The snippet condition is the one for the
    // namespace "box", which takes snippets without a meta text.
    const kind_case cases[] = {
        {"browser_video", "_kind IS 'moviefile'", "Videos", "videofile"},
        {"browser_images", "( _kind IS 'imagefile' OR _kind IS 'vectorimagefile' )", "Images", "imagefile"},
        {"browser_snippet", "_kind IS 'snippetfile' AND _path NOT LIKE 'Yorv:/snippets/%' AND (_meta IS NULL) ",
         "Snippets", "snippetfile"},
    };
    for (const kind_case &c : cases) {
        object *o = make(c.key);
        ASSERT_NE(o, nullptr) << c.key;
        EXPECT_EQ(object_attr_getsym(o, S("label")), S(c.label));
        EXPECT_EQ(object_attr_getsym(o, S("kind")), S(c.kind));
        using base_fn = void (*)(object *, long, const char **);
        const char *base = nullptr;
        qor::kernel::fn_cast<base_fn>(zgetfn(o, S("basequery")))(o, 0, &base);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(std::string(base),
                  std::string("SELECT DISTINCT _filename, _path, _package FROM _things WHERE _status = '' AND ") +
                      c.condition);
        // The search statement must hold the same condition as the base statement, or typing a
        // text could bring in rows of other kinds.
        EXPECT_NE(sql(o).find(c.condition), std::string::npos) << sql(o);
    }

    // Only the last suffix goes: "a.b.png" becomes "a.b", and a name without a dot stays as it is.
    for (auto [file, shown] : {std::pair{"a.b.png", "a.b"}, std::pair{"photo.jpg", "photo"}, std::pair{"plain", "plain"}})
        EXPECT_EQ(grid_displayname(file), shown);
    object *images = make("browser_images");
    // Rows chosen to trip the statement: clip.mov has the wrong kind, it's.png holds a quote, and
    // axb.png would match a search for "a_b" if the underscore were taken as the SQL wildcard.
    index({row("sun.set.png", "imagefile"), row("logo.svg", "vectorimagefile"), row("clip.mov", "moviefile"),
           row("it's.png", "imagefile"), row("a_b.png", "imagefile"), row("axb.png", "imagefile"),
           row("pkg.png", "imagefile", "/media", "pk")},
          images);
    EXPECT_EQ(query(images), (std::vector<std::string>{"a_b|a_b.png|imagefile", "axb|axb.png|imagefile",
                                                      "it's|it's.png|imagefile", "logo|logo.svg|vectorimagefile",
                                                      "pkg|pkg.png|imagefile", "sun.set|sun.set.png|imagefile"}));
    EXPECT_EQ(query(images, "a_b"), (std::vector<std::string>{"a_b|a_b.png|imagefile"}));
    EXPECT_EQ(query(images, "it's"), (std::vector<std::string>{"it's|it's.png|imagefile"}));
    // Of the six pictures pkg.png belongs to a package, which leaves five.
    EXPECT_EQ(query(images, "", 2).size(), 5u) << "My Files: rows without package";
}

// The drawing layer's start-up makes its picture suffixes known, so a fresh
// index of a real folder gives each picture its kind, the category lists
// them, and a search typed with the image types finds them.
TEST_F(GridCategories, PictureFilesInAFreshIndexHaveTheirKinds) {
    jgraphics_init();
    t_jsurface *png = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    ASSERT_EQ(jgraphics_image_surface_writepng(png, "pic.png", folder_, 72), 0);
    jgraphics_surface_destroy(png);
    // A few bytes are enough for these files: the test looks at the kind and type they get and
    // does not draw them.
    std::ofstream(root_ + "/photo.jpg") << "\xff\xd8\xff\xe0";
    std::ofstream(root_ + "/scan.jpeg") << "\xff\xd8\xff\xe0";
    std::ofstream(root_ + "/anim.gif") << "GIF89a";
    std::ofstream(root_ + "/logo.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
    std::ofstream(root_ + "/notes.txt") << "words";
    object *images = make("browser_images");
    // Here the index scans the real folder and gets no hand-made rows, so the kinds are its own
    // work.
    ASSERT_EQ(file_index_build({{folder_, false}}, {}, {}), 0);
    object_method(browsermodel_get(), S("basequery"), images);
    EXPECT_EQ(query(images), (std::vector<std::string>{"anim|anim.gif|imagefile", "logo|logo.svg|vectorimagefile",
                                                      "photo|photo.jpg|imagefile", "pic|pic.png|imagefile",
                                                      "scan|scan.jpeg|imagefile"}));

    long count = 0;
    t_fourcc *types = nullptr;
    char alloc = 0;
    jgraphics_getfiletypes(nullptr, &count, &types, &alloc);
    // The default folder is process-wide and is put back at the end. The checks in between are
    // EXPECTs, which do not leave the test, so a failed one cannot skip that.
    const t_path saved_default = path_getdefault();
    path_setdefault(folder_, 0);
    using qor::kernel::fourcc;
    struct typed_case {
        const char *file;
        t_fourcc type;
    };
    for (const typed_case &c : {typed_case{"pic.png", fourcc("PNG ")}, {"photo.jpg", fourcc("JPEG")},
                                {"scan.jpeg", fourcc("JPEG")}, {"anim.gif", fourcc("GIFf")},
                                {"logo.svg", fourcc("svg ")}}) {
        // The name is copied because the call takes a writable buffer and c.file points to a
        // literal.
        char name[QOR_FILENAME_CHARS];
        std::snprintf(name, sizeof name, "%s", c.file);
        t_path path = 0;
        t_fourcc type = 0;
        EXPECT_EQ(locatefile_extended(name, &path, &type, types, count), 0) << c.file;
        EXPECT_EQ(type, c.type) << c.file;
    }
    char text[QOR_FILENAME_CHARS] = "notes.txt";
    t_path path = 0;
    t_fourcc type = 0;
    // The same type list that found the pictures must turn the text file down, though it lies in
    // the same folder.
    EXPECT_NE(locatefile_extended(text, &path, &type, types, count), 0) << "text is no picture";
    path_setdefault(saved_default, 0);
}

TEST_F(GridCategories, BuiltInSwitchKeptAndTabsRefreshedFirst) {
    object *videos = make("browser_video");
    index({row("mine.mov", "moviefile"), row("factory.mov", "moviefile", "/media", "", nullptr, "1")}, videos);
    EXPECT_EQ(query(videos).size(), 2u);
    EXPECT_EQ(sql(videos).find("_factory"), std::string::npos);

    // The switch in the option band: its change asks the browser for tabs,
    // then for the query.
    struct t_browser {
        // The object header comes first, so that a pointer to the struct and one to its header can
        // stand for each other.
        object ob;
        // Held by pointer because the class system allocates by size and runs no C++ constructor;
        // the vector itself lives in the test.
        std::vector<std::string> *heard;
    };
    static qorclass *browser_class = [] {
        qorclass *k = class_new("test150_gridbrowser", nullptr, nullptr, sizeof(t_browser), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b) { b->heard->push_back("updatefiltertabs"); }),
                        "updatefiltertabs", 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b) { b->heard->push_back("sendquery"); }),
                        "sendquery", 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b, double size) {
                            // Cut to four characters, so 0.25, which prints as "0.250000", is
                            // noted as "setgridsize 0.25".
                            b->heard->push_back("setgridsize " + std::to_string(size).substr(0, 4));
                        }),
                        "setgridsize", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    std::vector<std::string> heard;
    auto *browser = static_cast<t_browser *>(object_alloc(browser_class));
    browser->heard = &heard;
    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    browser_rect band{0, 50, 300, 28};
    using layout_fn = void (*)(object *, object *, object *, object *, browser_rect *);
    auto layout = qor::kernel::fn_cast<layout_fn>(zgetfn(videos, S("option_layout")));
    layout(videos, &browser->ob, patcher, nullptr, &band);
    // A copy of the state at this moment. The pointers to the two boxes are used from it below,
    // but changed values such as the size are read with a new call.
    const grid_owner_view v = grid_categoryowner_state(videos);
    EXPECT_EQ(v.browser, &browser->ob);
    ASSERT_NE(v.builtin_box, nullptr);
    ASSERT_NE(v.slider, nullptr);
    EXPECT_EQ(qor::test::audio::valuebox_first(v.builtin_box), 1) << "the switch shows the setting";
    // Reads the knob from the slider itself, not from the owner's state. The atoms belong to the
    // caller and are freed here; -1 stands for no value, so a failed read cannot pass as a size.
    auto slider_value = [&v] {
        long ac = 0;
        atom *av = nullptr;
        const double value = object_getvalueof(v.slider, &ac, &av) == 0 && ac > 0 ? atom_getfloat(av) : -1.0;
        if (av) sysmem_freeptr(av);
        return value;
    };
    EXPECT_DOUBLE_EQ(slider_value(), 0.55);
    // Switching off must refresh the tabs before the query goes out; the list compares the order
    // as well as the messages.
    qor::test::audio::valuebox_change(v.builtin_box, {0});
    EXPECT_EQ(heard, (std::vector<std::string>{"updatefiltertabs", "sendquery"}));
    heard.clear();
    // The user moves the knob to a quarter: the slider takes the value and
    // tells its owner.
    {
        atom quarter;
        atom_setfloat(&quarter, 0.25);
        object_method_typed(v.slider, S("set"), 1, &quarter, nullptr);
        object_notify(v.slider, S("modified"), nullptr);
    }
    EXPECT_DOUBLE_EQ(slider_value(), 0.25);
    EXPECT_EQ(heard, (std::vector<std::string>{"setgridsize 0.25"}));
    // Moving the knob reaches both ends: the browser was told the new size and the owner keeps it
    // in its own state.
    EXPECT_DOUBLE_EQ(grid_categoryowner_state(videos).size, 0.25);
    EXPECT_FALSE(grid_categoryowner_state(videos).builtin);
    // The condition is in the statement only while the switch is off; earlier in the test, with
    // the switch on, the statement did not mention _factory.
    EXPECT_NE(sql(videos).find("AND (_factory != 1)"), std::string::npos);
    EXPECT_EQ(query(videos), (std::vector<std::string>{"mine|mine.mov|moviefile"}));
    // The category closes while the patcher with its option boxes still exists, and the owner
    // drops its pointer to them before the patcher is freed.
    object_method(videos, S("close"));
    EXPECT_EQ(grid_categoryowner_state(videos).builtin_box, nullptr) << "the options go with the category";
    object_free(patcher);
    object_free(&browser->ob);

    // The switch is a saved preference: a restart keeps it; the size is the
    // session's.
    grid_category_restart();
    // A new owner is made after the restart, so the value comes from what was stored and not from
    // the old owner.
    EXPECT_FALSE(grid_categoryowner_state(make("browser_video")).builtin);
    EXPECT_TRUE(grid_categoryowner_state(make("browser_images")).builtin) << "each class its own";
    EXPECT_DOUBLE_EQ(grid_categoryowner_state(make("browser_images")).size, 0.55);
}

TEST_F(GridCategories, SnippetsSeenByThePatchersLanguage) {
    const char *tresk = R"({ "kind" : "treskaudio" })";
    const char *brz = R"({ "kind" : "treskbrizel" })";
    // One snippet without a meta text, one for each of two kinds, and one in the built-in folder,
    // which has no meta text either and is kept out by its path alone.
    const std::vector<index_row> rows = {
        row("plain.qorsnip", "snippetfile"), row("dsp.qorsnip", "snippetfile", "/media", "", tresk),
        row("brz.qorsnip", "snippetfile", "/media", "", brz),
        row("builtin.qorsnip", "snippetfile", "Yorv:/snippets/basic")};
    struct ns_case {
        const char *ns;
        std::vector<std::string> kept;
    };
    // "box" takes the snippet without meta, "dsp.tresk" the one whose kind is "treskaudio",
    // "brz.tresk" the one of kind "treskbrizel". "velk" matches none and must not fall back to the
    // plain snippet.
    const ns_case cases[] = {{"box", {"plain|plain.qorsnip|snippetfile"}},
                             {"dsp.tresk", {"dsp|dsp.qorsnip|snippetfile"}},
                             {"brz.tresk", {"brz|brz.qorsnip|snippetfile"}},
                             {"velk", {}}};
    for (const ns_case &c : cases) {
        object *o = make("browser_snippet", c.ns);
        index(rows, o);
        EXPECT_EQ(query(o), c.kept) << c.ns;
    }
}

TEST_F(GridCategories, ListOrGridIsRememberedPerClass) {
    object *images = make("browser_images");
    EXPECT_EQ(object_attr_getsym(images, S("results_classname")), S("results"));
    EXPECT_EQ(object_attr_getlong(images, S("detailsheight")), 100);
    EXPECT_EQ(object_attr_getlong(images, S("detailsimage")), 1);
    // Setting the class name changes two other attributes with it: the list has details 100 high
    // with a picture, the grid 60 high without one.
    object_attr_setsym(images, S("results_classname"), S("photogrid"));
    EXPECT_EQ(object_attr_getlong(images, S("detailsheight")), 60);
    EXPECT_EQ(object_attr_getlong(images, S("detailsimage")), 0);
    // A new owner of the class (as after a restart) reads the choice back.
    EXPECT_EQ(object_attr_getsym(make("browser_images"), S("results_classname")), S("photogrid"));
    EXPECT_EQ(object_attr_getsym(make("browser_video"), S("results_classname")), S("results"));
    // Changes it back through another owner; the next one must read the list again, with the
    // list's details, so the stored value can be overwritten.
    object_attr_setsym(make("browser_images"), S("results_classname"), S("results"));
    object *again = make("browser_images");
    EXPECT_EQ(object_attr_getlong(again, S("detailsheight")), 100);
    EXPECT_EQ(object_attr_getlong(again, S("detailsimage")), 1);
}

TEST_F(GridCategories, ThumbnailsOfPicturesAndVectorPictures) {
    object *images = make("browser_images");
    // A PNG written by the drawing layer, a good and a broken SVG.
    t_jsurface *png = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 30, 20);
    ASSERT_EQ(jgraphics_image_surface_writepng(png, "pic.png", folder_, 72), 0);
    jgraphics_surface_destroy(png);
    std::ofstream(root_ + "/good.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                       << R"(<rect width="10" height="10" fill="#ff0000"/></svg>)";
    std::ofstream(root_ + "/broken.svg") << "<svg <<< not at all";
    struct thumb_case {
        const char *file;
        long width, height;  // 0: no surface
    };
    // A bitmap keeps its own 30 by 20, while a vector picture is drawn 200 by 200 even though this
    // one calls itself 10 by 10. The broken one also gives a surface of that size; a missing file
    // gives null.
    for (const thumb_case &c : {thumb_case{"pic.png", 30, 20}, {"good.svg", 200, 200}, {"broken.svg", 200, 200},
                                {"missing.png", 0, 0}}) {
        t_jsurface *s = supply(images, c.file);
        if (!c.width) {
            EXPECT_EQ(s, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.file;
        EXPECT_EQ(jgraphics_image_surface_get_width(s), c.width) << c.file;
        EXPECT_EQ(jgraphics_image_surface_get_height(s), c.height) << c.file;
        jgraphics_surface_destroy(s);
    }

    // The details image of a result resolves its folder first.
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, S("filename"), S("pic.png"));
    t_dictionary *meta = dictionary_new();
    // The folder is given as a path string inside the nested metadata, not as a path id as in
    // supply().
    dictionary_appendstring(meta, S("path"), root_.c_str());
    dictionary_appenddictionary(result, S("metadata"), reinterpret_cast<object *>(meta));
    t_jsurface *details = nullptr;
    object_method(images, S("getdetailsimage"), result, &details);
    ASSERT_NE(details, nullptr);
    jgraphics_surface_destroy(details);
    // The nested dictionary can still be changed after it was put in, so the result now names a
    // folder that does not exist.
    dictionary_appendstring(meta, S("path"), (root_ + "/gone").c_str());
    // The variable still holds the pointer of the surface destroyed above, so the null checked
    // next must have been written by this call.
    object_method(images, S("getdetailsimage"), result, &details);
    EXPECT_EQ(details, nullptr) << "a folder that does not resolve";
    object_free(reinterpret_cast<object *>(result));
}

// A browser of one result, answering "getnthresult".
struct t_onerow {
    object ob;
    // Borrowed: the test that made the row frees it, after it has freed the browser.
    t_dictionary *row;
};
object *onerow_browser(t_dictionary *row) {
    static qorclass *c = [] {
        qorclass *k = class_new("test150_onerow", nullptr, nullptr, sizeof(t_onerow), nullptr, 0, 0);
        // The index is ignored; the one row is the answer to any number.
        class_addmethod(k, qor::kernel::as_method(+[](t_onerow *b, long) { return b->row; }), "getnthresult",
                        ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *b = static_cast<t_onerow *>(object_alloc(c));
    b->row = row;
    return &b->ob;
}

// The alert answerer is a plain function and can capture nothing, so the answer to give and the
// questions asked are globals. A test sets the first and clears the second before use.
short g_answer = 0;
std::vector<std::string> g_asked;
short answerer(const t_alert_request *request, void *) {
    g_asked.push_back(request->message ? request->message : "");
    return g_answer;
}

TEST_F(GridCategories, RemovingASnippetAsksAndRefusesReadOnlyOnes) {
    object *snippets = make("browser_snippet");
    // A real file, since removal is judged by whether it still exists on disk.
    std::ofstream(root_ + "/mine.qorsnip") << "{}";
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, S("filename"), S("mine.qorsnip"));
    dictionary_appendsym(result, S("displayname"), S("mine"));
    t_dictionary *meta = dictionary_new();
    dictionary_appendstring(meta, S("path"), root_.c_str());
    dictionary_appenddictionary(result, S("metadata"), reinterpret_cast<object *>(meta));
    object *browser = onerow_browser(result);

    long count = 0;
    symbol **items = nullptr;
    // The row goes in as a pointer-sized zero. The item array comes back allocated and is freed by
    // the caller; the text shows the display name, "mine", not the file name.
    object_method(snippets, S("getcontextmenu"), browser, reinterpret_cast<void *>(0), &count, &items);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0], S("Remove mine"));
    sysmem_freeptr(items);

    const search_services saved = search_services_get();
    bool readonly = true;
    search_services services = saved;
    // The lambda refers to a local variable, so one switch turns the same snippet from read-only
    // to removable. The services must be put back before the variable goes out of scope.
    services.snippet_pathisreadonly = [&readonly](t_path) { return readonly; };
    set_search_services(services);
    wind_advise_setanswerer(answerer, nullptr);
    g_asked.clear();
    // Picks the one menu item, number 0, for the browser's one result. It runs three times: for a
    // read-only folder, for a cancelled question and for a confirmed one.
    auto remove = [&] { object_method(snippets, S("contextmenu"), browser, reinterpret_cast<void *>(0), 0L); };
    const std::string file = root_ + "/mine.qorsnip";
    remove();
    EXPECT_TRUE(std::filesystem::exists(file)) << "read-only: kept";
    EXPECT_TRUE(g_asked.empty()) << "and not asked";
    readonly = false;
    g_answer = 3;  // Cancel
    remove();
    // One question in all so far: the read-only attempt before it asked nothing.
    EXPECT_EQ(g_asked.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file)) << "cancelled";
    g_answer = 1;  // Remove
    remove();
    EXPECT_FALSE(std::filesystem::exists(file));
    wind_advise_setanswerer(nullptr, nullptr);
    set_search_services(saved);
    object_free(browser);
    object_free(reinterpret_cast<object *>(result));
}

TEST_F(GridCategories, CollectionChangesWaitForTheCategoryToClose) {
    struct t_manager {
        object ob;
    };
    static qorclass *manager_class = [] {
        // Created once and kept in the static. The owner is notified with an object of this class
        // as the sender, so the name is what tells it apart.
        qorclass *k = class_new("collectionmanager", nullptr, nullptr, sizeof(t_manager), nullptr, 0, 0);
        return k;  // not registered: only its name counts
    }();
    auto *manager = static_cast<t_manager *>(object_alloc(manager_class));
    object *images = make("browser_images");
    // Indexing sends "basequery", after which the owner counts as built and open.
    index({row("a.png", "imagefile", "/media", "pk")}, images);
    EXPECT_TRUE(grid_categoryowner_state(images).built);
    EXPECT_FALSE(grid_categoryowner_state(images).closed);
    int data = 1;
    object_method(images, S("notify"), S("collection"), S("changed"), &manager->ob, &data);
    EXPECT_TRUE(grid_categoryowner_state(images).built) << "open: the tabs stay";
    // While the category is open the change is only noted; closing then drops the tabs and clears
    // the note.
    EXPECT_TRUE(grid_categoryowner_state(images).changed);
    object_method(images, S("close"));
    EXPECT_FALSE(grid_categoryowner_state(images).built) << "dropped on closing";
    EXPECT_FALSE(grid_categoryowner_state(images).changed);
    // Builds the tabs again so that the second half starts from a built owner, this time closed
    // before the change arrives.
    index({row("a.png", "imagefile", "/media", "pk")}, images);
    object_method(images, S("close"));
    object_method(images, S("notify"), S("collection"), S("changed"), &manager->ob, &data);
    EXPECT_FALSE(grid_categoryowner_state(images).built) << "closed: dropped at once";
    object_free(&manager->ob);
}

// --- Video preview over a movie double --------------------------------------------------------------

// "brz.movie" as the video layer makes it: its attributes, its messages, the
// frame reader of its inner object (here the movie itself) and an output
// matrix registered under its output name.
struct t_movie {
    // First, as in the other doubles, so that a t_movie pointer can be handed on as an object.
    object ob;
    symbol *out_name, *engine;
    // These fields are reached by offset through "long" attributes, so their type has to fit what
    // that attribute writes.
    t_atom_long autostart, loop, vol, output_texture, adapt, movie_isplaying;
    t_atom_long dim[2], movie_dim[2];
    double time, position, duration;
    // How many entries of dim and movie_dim are in use; the array attributes are given these
    // fields by offset, and movie_new sets both to 2.
    long dimcount, moviedimcount;
    std::vector<std::string> *heard;
    // What the movie answers to "getvalueof". A test fills it to play the report of a finished
    // read.
    std::vector<atom> *report;
};
struct t_matrix {
    // No fields of its own: the matrix serves as a name to find and a picture to ask for.
    object ob;
};

std::vector<std::string> &movie_log() {
    static std::vector<std::string> log;
    return log;
}
// What the double reads: per file name its duration and size.
std::map<std::string, std::pair<double, std::pair<long, long>>> &movie_files() {
    // Maps a file name to its duration in seconds and its width and height. A name that is not in
    // the table reads as zero for all three.
    static std::map<std::string, std::pair<double, std::pair<long, long>>> files;
    return files;
}
int &frames_read() {
    // Counts requests for a single frame, so a thumbnail that came from the cache leaves it
    // unchanged.
    static int n = 0;
    return n;
}

// Made on first need and then kept; a later movie registers the same matrix under its own output
// name.
t_matrix *g_matrix = nullptr;

// Eight by eight on purpose: thumbnails are 160 by 120, so the width alone tells which source a
// surface came from. Each call makes a new surface, which the receiver destroys.
t_jsurface *matrix_image(t_matrix *) { return jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 8); }

qorclass *matrix_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test150_matrix", nullptr, nullptr, sizeof(t_matrix), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(matrix_image), "get_image_surface", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Replaces the plain store of the attribute, so it must keep the name itself. It also registers
// the matrix under that name, which lets the owner find the movie's output; a value that is no
// symbol is ignored.
t_qor_err movie_outname_set(t_movie *x, object *, long ac, atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return 0;
    x->out_name = atom_getsym(av);
    if (!g_matrix) g_matrix = static_cast<t_matrix *>(object_alloc(matrix_class()));
    object_register(S("brizel"), x->out_name, g_matrix);
    return 0;
}

// Serves both "read" and "asyncread"; the log line begins with the selector, so a test can tell
// them apart. Duration and size are filled in at once in both cases, and the end of an
// asynchronous read is played by the test through the report.
void movie_read(t_movie *x, symbol *s, long ac, atom *av) {
    const std::string file = ac > 0 && atom_gettype(av) == ATOM_SYM ? atom_getsym(av)->name : "";
    movie_log().push_back(std::string(s->name) + " " + file);
    auto found = movie_files().find(file);
    x->duration = found != movie_files().end() ? found->second.first : 0;
    x->movie_dim[0] = found != movie_files().end() ? found->second.second.first : 0;
    x->movie_dim[1] = found != movie_files().end() ? found->second.second.second : 0;
}
// Logs four messages with one function. Only "start" and "stop" change the playing flag; "dispose"
// and "outputmatrix" leave nothing but their log line.
void movie_plain(t_movie *x, symbol *s, long, atom *) {
    movie_log().push_back(s->name);
    if (s == gensym("start")) x->movie_isplaying = 1;
    if (s == gensym("stop")) x->movie_isplaying = 0;
}
t_qor_err movie_frame(t_movie *, symbol *, long ac, atom *av, atom *rv) {
    // Counted before the arguments are checked, so a refused request counts too.
    ++frames_read();
    // The second atom is the time, compared with a small tolerance because it is a float; the
    // third and fourth are the wanted width and height. A request for another moment gives no
    // frame, so a thumbnail also shows that 0.2 s was asked for.
    if (ac < 4 || std::abs(atom_getfloat(av + 1) - 0.2) > 1e-6) return -1;  // a frame at 0.2 s
    atom_setobj(rv, static_cast<object *>(static_cast<void *>(jgraphics_image_surface_create(
                        JGRAPHICS_FORMAT_ARGB32, atom_getlong(av + 2), atom_getlong(av + 3)))));
    return 0;
}
// Hands out a new copy of the report, which the caller frees. Room for at least one atom is
// allocated, so an empty report asks for no block of size zero.
t_qor_err movie_getvalueof(t_movie *x, long *ac, atom **av) {
    *ac = static_cast<long>(x->report->size());
    *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * (*ac > 0 ? *ac : 1)));
    for (long i = 0; i < *ac; ++i) (*av)[i] = (*x->report)[static_cast<size_t>(i)];
    return 0;
}
// The movie made last, through which the tests see what the video owner created. It goes back to
// null when that movie is freed.
t_movie *g_movie = nullptr;
// Declared ahead because the class needs its constructor and the constructor needs the class.
void *movie_new(symbol *, long, atom *);
void movie_free(t_movie *x) {
    // The vector was made with new in movie_new and is not known to the class system, so it is
    // deleted by hand.
    delete x->report;
    if (g_movie == x) g_movie = nullptr;
}

qorclass *movie_class() {
    static qorclass *c = [] {
        // The name is displaced before the double is created and registered under it, so that a
        // "brz.movie" made by the owner is this one.
        qor::test::displace_class("box", "brz.movie");
        qorclass *k = class_new("brz.movie", qor::kernel::as_method(movie_new), qor::kernel::as_method(movie_free),
                                sizeof(t_movie), nullptr, ARG_ATOMS, 0);
        for (const char *m : {"read", "asyncread"}) class_addmethod(k, qor::kernel::as_method(movie_read), m, ARG_ATOMS, 0);
        for (const char *m : {"dispose", "start", "stop", "outputmatrix"})
            class_addmethod(k, qor::kernel::as_method(movie_plain), m, ARG_ATOMS, 0);
        // Registered to return through an atom: the function's own result is the error code, and
        // the surface travels in rv.
        class_addmethod(k, qor::kernel::as_method(movie_frame), "frameasjsurface", ARG_ATOMSRET, 0);
        class_addmethod(k, qor::kernel::as_method(movie_getvalueof), "getvalueof", ARG_DIRECT, 0);
        // The one attribute with a setter of its own; the others below are read and written
        // straight at their offsets.
        class_addattr(k, attr_offset_new("out_name", S("symbol"), 0, nullptr, qor::kernel::as_method(movie_outname_set),
                                         offsetof(t_movie, out_name)));
        class_addattr(k, attr_offset_new("engine", S("symbol"), 0, nullptr, nullptr, offsetof(t_movie, engine)));
        for (auto [name, offset] :
             {std::pair{"autostart", offsetof(t_movie, autostart)}, std::pair{"loop", offsetof(t_movie, loop)},
              std::pair{"vol", offsetof(t_movie, vol)}, std::pair{"output_texture", offsetof(t_movie, output_texture)},
              std::pair{"adapt", offsetof(t_movie, adapt)},
              std::pair{"movie_isplaying", offsetof(t_movie, movie_isplaying)}})
            class_addattr(k, attr_offset_new(name, S("long"), 0, nullptr, nullptr, static_cast<long>(offset)));
        for (auto [name, offset] : {std::pair{"time", offsetof(t_movie, time)},
                                    std::pair{"position", offsetof(t_movie, position)},
                                    std::pair{"duration", offsetof(t_movie, duration)}})
            class_addattr(k, attr_offset_new(name, S("float64"), 0, nullptr, nullptr, static_cast<long>(offset)));
        // The array attribute takes two offsets, that of the count and that of the values, with
        // room for 2.
        class_addattr(k, attr_offset_array_new("dim", S("long"), 2, 0, nullptr, nullptr, offsetof(t_movie, dimcount),
                                               offsetof(t_movie, dim)));
        class_addattr(k, attr_offset_array_new("movie_dim", S("long"), 2, 0, nullptr, nullptr,
                                               offsetof(t_movie, moviedimcount), offsetof(t_movie, movie_dim)));
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *movie_new(symbol *, long, atom *) {
    auto *x = static_cast<t_movie *>(object_alloc(movie_class()));
    x->engine = S("");
    x->report = new std::vector<atom>;
    // Without the counts the two size attributes would stand for arrays of no entries.
    x->dimcount = x->moviedimcount = 2;
    g_movie = x;
    return x;
}

// The results view as the video owner drives it.
struct t_gridview {
    object ob;
    // Attributes the video owner sets on the view; the tests read the fields directly to see what
    // it wrote.
    t_atom_long itemsize, canpreview, readpending;
    object *imagesupplier;
    // A plain counter without an attribute, raised by each "refreshpreview".
    int refreshes;
};
void gv_refreshpreview(t_gridview *x) { ++x->refreshes; }
t_gridview *gridview_new() {
    static qorclass *c = [] {
        qorclass *k = class_new("test150_gridview", nullptr, nullptr, sizeof(t_gridview), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(gv_refreshpreview), "refreshpreview", ARG_DIRECT, 0);
        for (auto [name, offset] : {std::pair{"itemsize", offsetof(t_gridview, itemsize)},
                                    std::pair{"canpreview", offsetof(t_gridview, canpreview)},
                                    std::pair{"readpending", offsetof(t_gridview, readpending)}})
            class_addattr(k, attr_offset_new(name, S("long"), 0, nullptr, nullptr, static_cast<long>(offset)));
        class_addattr(k, attr_offset_new("imagesupplier", S("object"), 0, nullptr, nullptr,
                                         offsetof(t_gridview, imagesupplier)));
        class_register(S("nobox"), k);
        return k;
    }();
    return static_cast<t_gridview *>(object_alloc(c));
}

// Adds to the grid fixture what a preview needs: the movie double, a view, four movie files and a
// cache folder. The members are set up in an order that matters, since the owner finds the movie
// class and the cache folder by name.
class VideoPreview : public GridCategories {
protected:
    void SetUp() override {
        GridCategories::SetUp();
        // The double must be registered before the owner is made and customized, or the owner
        // would look for a movie class that is not there.
        movie_class();
        movie_log().clear();
        frames_read() = 0;
        // Four shapes: larger than the clip, smaller than it, upright, and one without duration
        // that cannot be played.
        movie_files() = {{"big.mov", {10, {1920, 1080}}}, {"small.mov", {5, {100, 80}}},
                         {"tall.mov", {5, {480, 960}}}, {"still.mov", {0, {0, 0}}}};
        cache_ = root_ + "/Cache";
        std::filesystem::create_directories(cache_);
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(cache_.c_str(), &cachefolder_, name), 0);
        // Kept in a static because the function bound to the symbol below is a plain pointer and
        // cannot capture the fixture.
        g_cachefolder = cachefolder_;
        S("qorcache_getpath")->binding = reinterpret_cast<void *>(+[]() -> t_path { return g_cachefolder; });
        // Each file holds its own name as its content, so it exists and has a size for the cache
        // key; what it plays comes from movie_files().
        for (const char *f : {"big.mov", "small.mov", "tall.mov", "still.mov"}) std::ofstream(root_ + "/" + f) << f;
        videos_ = make("browser_video");
        view_ = gridview_new();
        customize(&view_->ob);
    }
    void TearDown() override {
        // The binding would outlive the fixture and point the next test at a folder of this one.
        S("qorcache_getpath")->binding = nullptr;
        // The base frees the owner, and the view goes after it, because the owner was customized
        // with that view.
        GridCategories::TearDown();
        object_free(&view_->ob);
    }
    void customize(object *view) {
        using fn = void (*)(object *, object *);
        qor::kernel::fn_cast<fn>(zgetfn(videos_, S("results_customize")))(videos_, view);
    }
    void play(const char *file, long row, bool on) {
        using fn = void (*)(object *, object *, long, const char *, t_path, char);
        // Here on is 1 to play and 0 to stop; row and file together say which cell is meant.
        qor::kernel::fn_cast<fn>(zgetfn(videos_, S("playpreview")))(videos_, &view_->ob, row, file, folder_, on ? 1 : 0);
    }
    std::vector<std::string> log() {
        std::vector<std::string> out;
        // The swap empties the shared log, so each call returns what was heard since the call
        // before. Some tests call it just to drop the messages so far.
        out.swap(movie_log());
        return out;
    }
    static t_path g_cachefolder;
    std::string cache_;
    t_path cachefolder_ = 0;
    object *videos_ = nullptr;
    t_gridview *view_ = nullptr;
};
t_path VideoPreview::g_cachefolder = 0;

TEST_F(VideoPreview, ResultsViewAndClipSizes) {
    EXPECT_EQ(view_->itemsize, 120);
    EXPECT_EQ(view_->canpreview, 1);
    EXPECT_EQ(view_->imagesupplier, videos_);
    ASSERT_NE(g_movie, nullptr);
    EXPECT_EQ(g_movie->vol, 0) << "previews are silent";
    struct clip_case {
        long w, h, clip, pw, ph;
    };
    // The shorter side is brought down to the clip: 1080 becomes 120 and 1920 * 120 / 1080 = 213.3
    // is cut to 213. With 200 by 100 the shorter side already fits, so the width may stay above
    // 120. Both sides are packed into one number for the comparison, the width times 10000.
    for (const clip_case &c : {clip_case{1920, 1080, 120, 213, 120}, {100, 80, 120, 100, 80}, {480, 960, 120, 120, 240},
                               {200, 100, 120, 200, 100}})
        EXPECT_EQ(video_clip_dim(c.w, c.h, c.clip).w * 10000 + video_clip_dim(c.w, c.h, c.clip).h, c.pw * 10000 + c.ph)
            << c.w << "x" << c.h;

    play("big.mov", 2, true);
    EXPECT_EQ(g_movie->dim[0], 213);
    EXPECT_EQ(g_movie->dim[1], 120);
    EXPECT_EQ(g_movie->adapt, 0);
    // The old movie is disposed before the new one is read, and the start comes last.
    EXPECT_EQ(log(), (std::vector<std::string>{"dispose", "read big.mov", "start"}));
    EXPECT_TRUE(grid_categoryowner_state(videos_).previewing);
    play("small.mov", 3, true);
    EXPECT_EQ(g_movie->adapt, 1) << "no larger than the clip: its own size";
    EXPECT_EQ(grid_categoryowner_state(videos_).loaded, S("small.mov"));
    // Drops the messages of small.mov, so the next check sees those of still.mov alone.
    log();
    play("still.mov", 4, true);
    EXPECT_EQ(log(), (std::vector<std::string>{"dispose", "read still.mov"})) << "no duration: nothing starts";
    EXPECT_FALSE(grid_categoryowner_state(videos_).previewing);
}

TEST_F(VideoPreview, AsynchronousReadShowsThePendingStateUntilTheFirstFrame) {
    // The engine is named before the play, which makes the owner take the asynchronous way. It
    // does not wait for the size, so the movie gets 160 by 120 and not the 213 by 120 of the test
    // above.
    g_movie->engine = S("avf");
    play("big.mov", 0, true);
    EXPECT_EQ(g_movie->dim[0], 160);
    EXPECT_EQ(g_movie->dim[1], 120);
    EXPECT_EQ(view_->readpending, 1);
    t_jsurface *frame = supply(videos_, "big.mov", 0);
    EXPECT_EQ(frame, nullptr) << "no frame while the read is pending";
    // The movie reports its read.
    g_movie->report->resize(3);
    // The report is the message as atoms: the selector, the file read and a 1.
    atom_setsym(&(*g_movie->report)[0], S("read"));
    atom_setsym(&(*g_movie->report)[1], S("big.mov"));
    atom_setlong(&(*g_movie->report)[2], 1);
    object_notify(g_movie, S("typedmess"), g_movie->report->data());
    // Two flags end at different times: the owner's goes with the report, the view's stays until a
    // frame can be shown, so that the cell does not turn blank in between.
    EXPECT_FALSE(grid_categoryowner_state(videos_).readpending);
    EXPECT_EQ(view_->readpending, 1) << "until the first frame arrives";
    // This request delivers the first frame, and with it both the view's flag and the owner's
    // first-frame flag are cleared.
    frame = supply(videos_, "big.mov", 0);
    ASSERT_NE(frame, nullptr);
    jgraphics_surface_destroy(frame);
    EXPECT_EQ(view_->readpending, 0);
    EXPECT_FALSE(grid_categoryowner_state(videos_).firstframepending);
}

TEST_F(VideoPreview, ThumbnailsAreCachedPerMovieAndThePlayingRowNeverTouchesTheCache) {
    // No preview is running, so this takes the thumbnail path: one frame is read from the movie
    // and stored in the cache.
    t_jsurface *thumb = supply(videos_, "big.mov", 1);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(thumb), 160);
    EXPECT_EQ(jgraphics_image_surface_get_height(thumb), 120);
    jgraphics_surface_destroy(thumb);
    EXPECT_EQ(frames_read(), 1);
    std::vector<std::string> cached;
    for (const auto &e : std::filesystem::directory_iterator(cache_)) cached.push_back(e.path().filename().string());
    ASSERT_EQ(cached.size(), 1u) << "one thumbnail, no half-written file left";
    // The expected name is built from the same three parts, with the date in milliseconds; another
    // unit would give another key.
    EXPECT_EQ(cached[0], video_thumbnail_name((root_ + "/big.mov").c_str(), std::filesystem::file_size(root_ + "/big.mov"),
                                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::filesystem::last_write_time(root_ + "/big.mov").time_since_epoch())
                                                  .count()))
        << "keyed by path, size and date, not the bare name";

    // Again: from the cache.
    thumb = supply(videos_, "big.mov", 1);
    ASSERT_NE(thumb, nullptr);
    jgraphics_surface_destroy(thumb);
    EXPECT_EQ(frames_read(), 1);

    // A changed movie gets a thumbnail of its own.
    std::ofstream(root_ + "/big.mov", std::ios::app) << "more frames";
    // The appended text makes the file longer, so the key differs even if the date falls in the
    // same millisecond, and the old thumbnail no longer fits.
    thumb = supply(videos_, "big.mov", 1);
    if (thumb) jgraphics_surface_destroy(thumb);
    EXPECT_EQ(frames_read(), 2);
    // Same name, size and date in two folders: the full path alone must keep them apart.
    EXPECT_NE(video_thumbnail_name("/a/big.mov", 10, 1), video_thumbnail_name("/b/big.mov", 10, 1));

    // The playing row: the movie's current frame, never the cache.
    play("small.mov", 1, true);
    // Taken after the play and compared after the request, so a frame read for the playing row
    // would show.
    const int before = frames_read();
    thumb = supply(videos_, "small.mov", 1);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(thumb), 8) << "the output matrix's frame";
    jgraphics_surface_destroy(thumb);
    EXPECT_EQ(frames_read(), before);
    // Another cell plays: the first shows a thumbnail again.
    play("big.mov", 2, true);
    // Row 1 no longer plays, and its picture is 160 wide again instead of the matrix's 8.
    thumb = supply(videos_, "small.mov", 1);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(thumb), 160);
    jgraphics_surface_destroy(thumb);
}

TEST_F(VideoPreview, StoppedContinuesEndedRewindsAndTheClockRefreshesTheView) {
    play("big.mov", 0, true);
    log();
    // The clock's tick is called by hand, and the two queues are run so that what it armed can
    // take effect.
    video_categoryowner_tick(videos_);
    sched_dequeue();
    sysqelem_dequeue();
    // Called directly as well, so the view is refreshed whether or not the queues had anything to
    // run.
    video_categoryowner_refresh(videos_);
    EXPECT_GE(view_->refreshes, 1);
    play("big.mov", 0, false);
    EXPECT_EQ(log(), (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(grid_categoryowner_state(videos_).stopped);
    // Moves the movie's time as four seconds of playing would, to see that the next play leaves it
    // alone. The log then shows a bare "start", with no new read.
    g_movie->time = 4;
    play("big.mov", 0, true);
    EXPECT_EQ(log(), (std::vector<std::string>{"start"})) << "continues where it stopped";
    EXPECT_DOUBLE_EQ(g_movie->time, 4);
    // It ran to its end: the next frame request ends the preview, the next
    // play rewinds.
    g_movie->movie_isplaying = 0;
    // The owner learns of the end when it is asked for a frame and finds the movie no longer
    // playing, not through a message.
    EXPECT_EQ(supply(videos_, "big.mov", 0), nullptr);
    EXPECT_FALSE(grid_categoryowner_state(videos_).previewing);
    play("big.mov", 0, true);
    EXPECT_DOUBLE_EQ(g_movie->time, 0);
    object_method(videos_, S("close"));
    const grid_owner_view v = grid_categoryowner_state(videos_);
    // Closing forgets the row and the loaded file, so a later play of the same cell has to read
    // the movie again.
    EXPECT_EQ(v.previewing_row, -1);
    EXPECT_EQ(v.loaded, nullptr);
    EXPECT_FALSE(v.previewing);
}

// The frame clock fires on the scheduler thread and arms the refresh qelem
// while the main thread switches previews, runs the qelems and closes the
// category; the owner goes at the end.
TEST_F(VideoPreview, FrameClockOnTheSchedulerWhileTheMainThreadSwitches) {
    // Atomic because the main thread sets it while the scheduler thread reads it.
    std::atomic<bool> stop{false};
    std::thread scheduler([&] {
        while (!stop.load()) {
            // Runs the due clocks on this thread, as the scheduler would, with a short pause so
            // that the loop does not spin.
            sched_poll(0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const char *files[] = {"big.mov", "small.mov", "tall.mov"};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        // File, row and switch change with periods 3, 5 and 4, so the pairings repeat only after
        // 60 rounds. Every fourth call, where i % 4 is 3, is a stop.
        play(files[i % 3], i % 5, i % 4 != 3);
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Round 49 comes right after a play, since 49 % 4 is 1, so this close meets a running
        // preview; in round 99 it follows a stop.
        if (i % 50 == 49) object_method(videos_, S("close"));
    }
    // A last preview is left running for at least 200 ms while the queue is served, so the refresh
    // count below does not hang on the timing of the loop above.
    play("big.mov", 0, true);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sched_dequeue();
    }
    // The category closes while the other thread still polls, which is the overlap under test. The
    // thread is joined before the state is read and the owner is freed.
    object_method(videos_, S("close"));
    stop = true;
    scheduler.join();
    EXPECT_GE(view_->refreshes, 1) << "the clock reached the view through the qelem";
    EXPECT_FALSE(grid_categoryowner_state(videos_).previewing);
    // Taken off the list first, or TearDown would free the owner a second time.
    owners_.erase(std::find(owners_.begin(), owners_.end(), videos_));
    object_free(videos_);
    videos_ = nullptr;
}

// The fuzz corpus: any bytes as a picture, a vector picture, a snippet's
// preview and a cached movie thumbnail give a sensible surface or none.
TEST(GridThumbnailCorpus, BytesGiveASurfaceOrNone) {
    static const bool once = [] {
        // The fixture's suite may have set up the classes already in this process, so the init
        // runs only where a name is not found.
        for (const char *n : {"video_categoryowner", "image_categoryowner", "snippet_categoryowner"})
            if (!class_findbyname(gensym("nobox"), gensym(n), nullptr)) grid_categoryowner_initclass();
        return true;
    }();
    (void)once;
    qor::test::replay_corpus("gridthumbs", qor::fuzz::grid_thumbnail_check);
    // Both bindings belong to the whole process; they are emptied after the corpus so that no
    // later test calls through them.
    gensym("snippet_getimage")->binding = nullptr;
    gensym("qorcache_getpath")->binding = nullptr;
}

}  // namespace
