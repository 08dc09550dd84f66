// The style menu of a style cell and its choices: the checked position and
// section by what the tables hold, the ids of each section, a library style
// merged into the patcher under its own or a numbered name; and the colour
// of a fill at a position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;

namespace {

std::vector<symbol *> factory() {
    long n = 0;
    symbol **names = nullptr;
    style_getfactorynames(&n, &names);
    std::vector<symbol *> out(names, names + n);
    if (names) sysmem_freeptr(names);
    return out;
}

class StyleMenus : public ::testing::Test {
protected:
    void SetUp() override {
        install_style_classes();
        patcher = make_patcher();
        box = &style_box(patcher)->b_ob;
    }
    void TearDown() override {
        for (symbol *name : stored) drop(nullptr, name);
        object_free(patcher);
    }
    // Removing a style hands it back to the caller, who frees it.
    static void drop(object *context, symbol *name) {
        object *st = style_lookup(context, name);
        style_remove(context, name, 0);
        if (st) style_free(st);
    }
    // Where the menu checks the item for the current style.
    std::pair<long, long> checked(symbol *current) {
        long pos = -2, section = -2;
        t_jpopupmenu *menu = style_getmenu(box, current, 0, &pos, &section);
        EXPECT_NE(menu, nullptr);
        if (menu) jpopupmenu_destroy(menu);
        return {pos, section};
    }
    void library(const char *name, double red) {
        style_store(nullptr, gensym(name), style_with(name, "bgcolor", colour(red, 0, 0)));
        stored.push_back(gensym(name));
    }
    object *patcher = nullptr;
    object *box = nullptr;
    std::vector<symbol *> stored;
};

TEST_F(StyleMenus, WithOnlyFactoryStylesNoStyleIsFirstAndTheFirstStyleAtThree) {
    // A factory style of the test's own when the program shipped none here.
    t_hashtab *table = style_getfactorytab(0);
    object *own = nullptr;
    if (factory().empty() && table) {
        own = style_new(gensym("factory_one"));
        hashtab_store(table, gensym("factory_one"), own);
    }
    const std::vector<symbol *> names = factory();
    ASSERT_FALSE(names.empty());
    long n = 0;
    symbol **lib = nullptr;
    style_getnames(nullptr, &n, &lib);
    if (lib) sysmem_freeptr(lib);
    if (n) GTEST_SKIP() << "the user's library holds styles";
    EXPECT_EQ(checked(gensym("")), std::make_pair(0L, 0L)) << "No Style";
    EXPECT_EQ(checked(names[0]), std::make_pair(3L, 1L)) << "No Style, separator, header, first";
    EXPECT_EQ(checked(gensym("no such style")).first, -1);
    long pos = 0, section = 0;
    EXPECT_EQ(style_getmenu(nullptr, gensym(""), 0, &pos, &section), nullptr);
    if (own) hashtab_delete(table, gensym("factory_one"));
}

TEST_F(StyleMenus, LocalStylesComeFirstAndLibraryItemsAreNeverChecked) {
    style_store(patcher, gensym("b"), style_with("b", "bgcolor", colour(0, 1, 0)));
    style_store(patcher, gensym("a"), style_with("a", "bgcolor", colour(0, 0, 1)));
    library("zz_lib", 0.3);
    // No Style 0, separator 1, "Local Styles:" 2, a 3, b 4.
    EXPECT_EQ(checked(gensym("b")), std::make_pair(4L, 1L));
    EXPECT_EQ(checked(gensym("zz_lib")).first, -1) << "a library style is copied in, never checked";
    if (!factory().empty()) {
        const auto [pos, section] = checked(factory()[0]);
        EXPECT_EQ(section, 3) << "after the local and library sections";
        EXPECT_GT(pos, 6);
    }
}

TEST_F(StyleMenus, ChoicesGiveNamesAndALibraryStyleIsMergedIntoThePatcher) {
    symbol *result = gensym("unset");
    style_handlemenu(box, -1, &result);
    EXPECT_EQ(result, nullptr);
    style_handlemenu(box, 1, &result);
    EXPECT_EQ(result, gensym("")) << "No Style";
    if (!factory().empty()) {
        style_handlemenu(box, 6000, &result);
        EXPECT_EQ(result, factory()[0]);
    }
    style_handlemenu(box, 2000, &result);
    EXPECT_EQ(result, nullptr) << "no local style";

    // A library style with no twin keeps its name; a twin with equal values
    // gives the same name; a different twin makes "-1", then "-2".
    library("merge_me", 0.5);
    long n = 0;
    symbol **lib = nullptr;
    style_getnames(nullptr, &n, &lib);
    long index = -1;
    for (long i = 0; i < n; ++i)
        if (lib[i] == gensym("merge_me")) index = i;
    std::vector<symbol *> sorted_names(lib, lib + n);
    if (lib) sysmem_freeptr(lib);
    std::sort(sorted_names.begin(), sorted_names.end(),
              [](symbol *a, symbol *b) { return std::string(a->name) < b->name; });
    index = std::find(sorted_names.begin(), sorted_names.end(), gensym("merge_me")) - sorted_names.begin();
    ASSERT_LT(index, static_cast<long>(sorted_names.size()));
    style_handlemenu(box, 4000 + index, &result);
    EXPECT_EQ(result, gensym("merge_me"));
    EXPECT_NE(style_lookup(patcher, gensym("merge_me")), nullptr) << "copied into the patcher";
    style_handlemenu(box, 4000 + index, &result);
    EXPECT_EQ(result, gensym("merge_me")) << "an equal twin";
    drop(patcher, gensym("merge_me"));
    style_store(patcher, gensym("merge_me"), style_with("merge_me", "bgcolor", colour(0, 0.9, 0)));
    style_handlemenu(box, 4000 + index, &result);
    EXPECT_EQ(result, gensym("merge_me-1"));
    style_handlemenu(box, 4000 + index, &result);
    EXPECT_EQ(result, gensym("merge_me-2")) << "the first number the patcher does not hold";
}

TEST(FillColour, SolidOrBetweenTheTwoColoursOnWholeBytes) {
    t_fillspec f{};
    f.color = {0.2, 0.4, 0.6, 1};
    f.color1 = {0, 0, 0, 1};
    f.color2 = {1, 1, 1, 1};
    t_jrgba c{};
    qorpatcher_fillspec_getfillcolor_atposition(&f, 0.5, &c);
    EXPECT_DOUBLE_EQ(c.red, 0.2) << "a solid fill is its colour";
    f.gradient = 1;
    qorpatcher_fillspec_getfillcolor_atposition(&f, 0.5, &c);
    EXPECT_NEAR(c.red, 128 / 255.0, 1e-9);
    EXPECT_DOUBLE_EQ(c.red * 255, std::round(c.red * 255)) << "a multiple of 1/255";
    EXPECT_DOUBLE_EQ(c.alpha, 1);
    qorpatcher_fillspec_getfillcolor_atposition(&f, -3, &c);
    EXPECT_DOUBLE_EQ(c.green, 0) << "clamped to colour 1";
    qorpatcher_fillspec_getfillcolor_atposition(&f, 7, &c);
    EXPECT_DOUBLE_EQ(c.blue, 1) << "clamped to colour 2";
}

}  // namespace
