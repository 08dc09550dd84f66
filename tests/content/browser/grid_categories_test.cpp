// The Videos, Images and Snippets categories over the file index: their
// statements and the rows they keep, the snippets a patcher's language sees,
// the grid or list choice kept per class, thumbnails of pictures and vector
// pictures, removing a snippet, collection changes, and the video preview
// over a movie double with its cached thumbnails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "browser_owner_fixture.h"
#include "content/browser/categories/grid_categories.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "content/search/search_services.h"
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
            for (const char *n : {"radiogroup", "comment", "slider"}) qor::test::audio::valuebox_class(n);
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        browser_owner_test::SetUp();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = qor::test::scratch_folder(std::string("grid150-") + info->name());
        char name[QOR_PATH_CHARS];
        ASSERT_EQ(path_frompathname(root_.c_str(), &folder_, name), 0);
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
    object *make(const char *key, const char *ns = "box") {
        categoryowner_creator creator = categoryowner_findcreator(S(key));
        object *o = creator ? creator(S(key), S(ns)) : nullptr;
        if (o) owners_.push_back(o);
        return o;
    }
    void index(const std::vector<index_row> &rows, object *owner) {
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
        object_method(browsermodel_get(), S("basequery"), owner);
    }
    static index_row row(const char *file, const char *kind, const char *path = "/media", const char *package = "",
                         const char *meta = nullptr, const char *factory = "0") {
        index_row r{{"_filename", file}, {"_name", file},       {"_kind", kind},         {"_path", path},
                    {"_status", ""},     {"_package", package}, {"_factory", factory}};
        if (meta) r.push_back({"_meta", meta});
        return r;
    }
    // "displayname|filename|kind" of each kept row.
    std::vector<std::string> query(object *owner, const char *text = "", long label = 0) {
        results_catcher catcher;
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, S("text"), S(text));
        t_dictionary *extra = dictionary_new();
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
        return out ? out : "";
    }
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
        EXPECT_NE(sql(o).find(c.condition), std::string::npos) << sql(o);
    }

    for (auto [file, shown] : {std::pair{"a.b.png", "a.b"}, std::pair{"photo.jpg", "photo"}, std::pair{"plain", "plain"}})
        EXPECT_EQ(grid_displayname(file), shown);
    object *images = make("browser_images");
    index({row("sun.set.png", "imagefile"), row("logo.svg", "vectorimagefile"), row("clip.mov", "moviefile"),
           row("it's.png", "imagefile"), row("a_b.png", "imagefile"), row("axb.png", "imagefile"),
           row("pkg.png", "imagefile", "/media", "pk")},
          images);
    EXPECT_EQ(query(images), (std::vector<std::string>{"a_b|a_b.png|imagefile", "axb|axb.png|imagefile",
                                                      "it's|it's.png|imagefile", "logo|logo.svg|vectorimagefile",
                                                      "pkg|pkg.png|imagefile", "sun.set|sun.set.png|imagefile"}));
    EXPECT_EQ(query(images, "a_b"), (std::vector<std::string>{"a_b|a_b.png|imagefile"}));
    EXPECT_EQ(query(images, "it's"), (std::vector<std::string>{"it's|it's.png|imagefile"}));
    EXPECT_EQ(query(images, "", 2).size(), 5u) << "My Files: rows without package";
}

TEST_F(GridCategories, BuiltInSwitchKeptAndTabsRefreshedFirst) {
    object *videos = make("browser_video");
    index({row("mine.mov", "moviefile"), row("factory.mov", "moviefile", "/media", "", nullptr, "1")}, videos);
    EXPECT_EQ(query(videos).size(), 2u);
    EXPECT_EQ(sql(videos).find("_factory"), std::string::npos);

    // The switch in the option band: its change asks the browser for tabs,
    // then for the query.
    struct t_browser {
        object ob;
        std::vector<std::string> *heard;
    };
    static qorclass *browser_class = [] {
        qorclass *k = class_new("test150_gridbrowser", nullptr, nullptr, sizeof(t_browser), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b) { b->heard->push_back("updatefiltertabs"); }),
                        "updatefiltertabs", 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b) { b->heard->push_back("sendquery"); }),
                        "sendquery", 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_browser *b, double size) {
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
    const grid_owner_view v = grid_categoryowner_state(videos);
    EXPECT_EQ(v.browser, &browser->ob);
    ASSERT_NE(v.builtin_box, nullptr);
    ASSERT_NE(v.slider, nullptr);
    EXPECT_EQ(qor::test::audio::valuebox_first(v.builtin_box), 1) << "the switch shows the setting";
    EXPECT_DOUBLE_EQ(qor::test::audio::valuebox_first(v.slider), 0.55);
    qor::test::audio::valuebox_change(v.builtin_box, {0});
    EXPECT_EQ(heard, (std::vector<std::string>{"updatefiltertabs", "sendquery"}));
    heard.clear();
    qor::test::audio::valuebox_change(v.slider, {0.25});
    EXPECT_EQ(heard, (std::vector<std::string>{"setgridsize 0.25"}));
    EXPECT_DOUBLE_EQ(grid_categoryowner_state(videos).size, 0.25);
    EXPECT_FALSE(grid_categoryowner_state(videos).builtin);
    EXPECT_NE(sql(videos).find("AND (_factory != 1)"), std::string::npos);
    EXPECT_EQ(query(videos), (std::vector<std::string>{"mine|mine.mov|moviefile"}));
    object_method(videos, S("close"));
    EXPECT_EQ(grid_categoryowner_state(videos).builtin_box, nullptr) << "the options go with the category";
    object_free(patcher);
    object_free(&browser->ob);

    // The switch is a saved preference: a restart keeps it; the size is the
    // session's.
    grid_category_restart();
    EXPECT_FALSE(grid_categoryowner_state(make("browser_video")).builtin);
    EXPECT_TRUE(grid_categoryowner_state(make("browser_images")).builtin) << "each class its own";
    EXPECT_DOUBLE_EQ(grid_categoryowner_state(make("browser_images")).size, 0.55);
}

TEST_F(GridCategories, SnippetsSeenByThePatchersLanguage) {
    const char *tresk = R"({ "kind" : "treskaudio" })";
    const char *brz = R"({ "kind" : "treskbrizel" })";
    const std::vector<index_row> rows = {
        row("plain.qorsnip", "snippetfile"), row("dsp.qorsnip", "snippetfile", "/media", "", tresk),
        row("brz.qorsnip", "snippetfile", "/media", "", brz),
        row("builtin.qorsnip", "snippetfile", "Yorv:/snippets/basic")};
    struct ns_case {
        const char *ns;
        std::vector<std::string> kept;
    };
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
    object_attr_setsym(images, S("results_classname"), S("photogrid"));
    EXPECT_EQ(object_attr_getlong(images, S("detailsheight")), 60);
    EXPECT_EQ(object_attr_getlong(images, S("detailsimage")), 0);
    // A new owner of the class (as after a restart) reads the choice back.
    EXPECT_EQ(object_attr_getsym(make("browser_images"), S("results_classname")), S("photogrid"));
    EXPECT_EQ(object_attr_getsym(make("browser_video"), S("results_classname")), S("results"));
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
    dictionary_appendstring(meta, S("path"), root_.c_str());
    dictionary_appenddictionary(result, S("metadata"), reinterpret_cast<object *>(meta));
    t_jsurface *details = nullptr;
    object_method(images, S("getdetailsimage"), result, &details);
    ASSERT_NE(details, nullptr);
    jgraphics_surface_destroy(details);
    dictionary_appendstring(meta, S("path"), (root_ + "/gone").c_str());
    object_method(images, S("getdetailsimage"), result, &details);
    EXPECT_EQ(details, nullptr) << "a folder that does not resolve";
    object_free(reinterpret_cast<object *>(result));
}

// A browser of one result, answering "getnthresult".
struct t_onerow {
    object ob;
    t_dictionary *row;
};
object *onerow_browser(t_dictionary *row) {
    static qorclass *c = [] {
        qorclass *k = class_new("test150_onerow", nullptr, nullptr, sizeof(t_onerow), nullptr, 0, 0);
        class_addmethod(k, qor::kernel::as_method(+[](t_onerow *b, long) { return b->row; }), "getnthresult",
                        ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *b = static_cast<t_onerow *>(object_alloc(c));
    b->row = row;
    return &b->ob;
}

short g_answer = 0;
std::vector<std::string> g_asked;
short answerer(const t_alert_request *request, void *) {
    g_asked.push_back(request->message ? request->message : "");
    return g_answer;
}

TEST_F(GridCategories, RemovingASnippetAsksAndRefusesReadOnlyOnes) {
    object *snippets = make("browser_snippet");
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
    object_method(snippets, S("getcontextmenu"), browser, reinterpret_cast<void *>(0), &count, &items);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0], S("Remove mine"));
    sysmem_freeptr(items);

    const search_services saved = search_services_get();
    bool readonly = true;
    search_services services = saved;
    services.snippet_pathisreadonly = [&readonly](t_path) { return readonly; };
    set_search_services(services);
    wind_advise_setanswerer(answerer, nullptr);
    g_asked.clear();
    auto remove = [&] { object_method(snippets, S("contextmenu"), browser, reinterpret_cast<void *>(0), 0L); };
    const std::string file = root_ + "/mine.qorsnip";
    remove();
    EXPECT_TRUE(std::filesystem::exists(file)) << "read-only: kept";
    EXPECT_TRUE(g_asked.empty()) << "and not asked";
    readonly = false;
    g_answer = 3;  // Cancel
    remove();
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
        qorclass *k = class_new("collectionmanager", nullptr, nullptr, sizeof(t_manager), nullptr, 0, 0);
        return k;  // not registered: only its name counts
    }();
    auto *manager = static_cast<t_manager *>(object_alloc(manager_class));
    object *images = make("browser_images");
    index({row("a.png", "imagefile", "/media", "pk")}, images);
    EXPECT_TRUE(grid_categoryowner_state(images).built);
    EXPECT_FALSE(grid_categoryowner_state(images).closed);
    int data = 1;
    object_method(images, S("notify"), S("collection"), S("changed"), &manager->ob, &data);
    EXPECT_TRUE(grid_categoryowner_state(images).built) << "open: the tabs stay";
    EXPECT_TRUE(grid_categoryowner_state(images).changed);
    object_method(images, S("close"));
    EXPECT_FALSE(grid_categoryowner_state(images).built) << "dropped on closing";
    EXPECT_FALSE(grid_categoryowner_state(images).changed);
    index({row("a.png", "imagefile", "/media", "pk")}, images);
    object_method(images, S("close"));
    object_method(images, S("notify"), S("collection"), S("changed"), &manager->ob, &data);
    EXPECT_FALSE(grid_categoryowner_state(images).built) << "closed: dropped at once";
    object_free(&manager->ob);
}

}  // namespace
