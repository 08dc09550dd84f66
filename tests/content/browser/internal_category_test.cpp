// The Tresk operator and Velk object categories over a class name space of
// the tests' own and dictionaries bound as the Tresk and Velk classes bind
// them: tabs, the rows the owner supplies, search, "Recent" and details.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/category_owner.h"
#include "content/browser/internal_category.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "qor/qor.h"

using namespace qor::content;

namespace {

// Drives category owners through the same messages a browser would send. "filtertab" returns the
// tabs, "ouc_dictionary" turns a tab number into a dictionary, and that dictionary goes under
// "extra" in a query which the shared browser model runs for the owner. The operator and reference
// dictionaries reach the owner through the binding of a symbol, so a test binds them before it
// makes the owner that is to see them. The fixture keeps owners and bound dictionaries until
// TearDown, which also unbinds the symbols, since symbols outlive a test.
std::vector<std::string> labels_of(t_dictionary *tabs) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (!tabs || dictionary_getatoms(tabs, gensym("tabs"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        symbol *label = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("label"), &label);
        out.push_back(label ? label->name : "?");
    }
    return out;
}

// A class name space with a few classes, and "newobj".
symbol *test_space() {
    // The static makes the classes once per process, as their registration outlives a single test.
    // The symbol returned is used twice over: it names the class name space, and its binding is
    // where the tests put the dictionary for that name space.
    static symbol *space = [] {
        symbol *ns = gensym("test151.tresk");
        for (const char *name : {"osc", "cos", "osc.sci", "noise", "newobj", "gain"}) {
            qorclass *c = class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0, 0);
            class_register(ns, c);
        }
        return ns;
    }();
    return space;
}

t_dictionary *dict_of(const char *json) { return dictionary_fromjson(json); }

class InternalCategory : public qor::test::browser_owner_test {
protected:
    void SetUp() override {
        browser_owner_test::SetUp();
        // Class set-up is process wide, so it runs for the first test only. The names are
        // displaced in "nobox" before internal_categoryowner_initclass runs.
        static const bool own = [] {
            for (const char *n : {"treskop_dsp_categoryowner", "treskop_brz_categoryowner", "velk_categoryowner"})
                qor::test::displace_class("nobox", n);
            internal_categoryowner_initclass();
            return true;
        }();
        (void)own;
        // The index is built empty, so the rows listed in these tests cannot come from files.
        ASSERT_EQ(file_index_build({}, {}, {}), 0);
    }
    // Owners go first, while the dictionaries bound for them still exist. The two bindings are
    // then cleared, because the symbols live on and would otherwise hand the next test a freed
    // dictionary; TreskWithoutOperatorDictionary counts on finding nothing bound.
    void TearDown() override {
        for (object *o : owners_) object_free(o);
        for (t_dictionary *d : bound_) object_free(reinterpret_cast<object *>(d));
        test_space()->binding = nullptr;
        gensym("##velk_refdict##")->binding = nullptr;
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // The symbol gets a bare pointer, while bound_ keeps the dictionary for TearDown to free. JSON
    // that doesn't parse fails the test here and leaves the binding as it was.
    void bind(symbol *s, const char *json) {
        t_dictionary *d = dict_of(json);
        ASSERT_NE(d, nullptr) << json;
        bound_.push_back(d);
        s->binding = d;
    }
    // The base query is sent straight after creation, so a test gets an owner that has already
    // been scanned. The Velk test makes a second owner after binding its dictionaries instead of
    // reusing the first.
    object *owner(const char *key) {
        object *o = internal_categoryowner_new(gensym(key), test_space());
        owners_.push_back(o);
        object_method(browsermodel_get(), gensym("basequery"), o);
        return o;
    }
    // The dictionary that "filtertab" hands out belongs to the caller. The labels are copied into
    // strings before it is freed.
    std::vector<std::string> tabs(object *o) {
        t_dictionary *d = nullptr;
        object_method(o, gensym("filtertab"), &d);
        auto out = labels_of(d);
        if (d) object_free(reinterpret_cast<object *>(d));
        return out;
    }
    // The numbers travel as pointer-sized arguments, and the nullptr stands for subcategory 0. The
    // caller owns the result and either frees it or hands it to listed().
    t_dictionary *ouc(object *o, long tab) {
        t_dictionary *d = nullptr;
        object_method(o, gensym("ouc_dictionary"), reinterpret_cast<void *>(tab), nullptr, &d);
        return d;
    }
    // Takes over extra: once appended it belongs to the query and goes when the query is freed.
    // Each call therefore needs a fresh dictionary, which is why the tests call ouc() again for
    // every listing.
    std::vector<std::string> listed(object *o, const char *text, t_dictionary *extra) {
        t_dictionary *query = dictionary_new();
        dictionary_appendsym(query, gensym("text"), gensym(text));
        dictionary_appenddictionary(query, gensym("extra"), reinterpret_cast<object *>(extra));
        qor::test::results_catcher catcher;
        object_method(browsermodel_get(), gensym("query"), catcher.get(), o, query);
        object_free(reinterpret_cast<object *>(query));
        std::vector<std::string> out;
        for (long i = 0; i < catcher.rows(); ++i) out.push_back(catcher.field(i, "displayname"));
        return out;
    }
    std::vector<object *> owners_;
    std::vector<t_dictionary *> bound_;
};

TEST_F(InternalCategory, TreskOperatorsByCategory) {
    // The outer keys become tabs and the inner keys their operators. "cos" and "osc.sci" are in no
    // category, so they can be found under "All" but not under a category tab.
    bind(test_space(), R"({ "Generators" : { "osc" : 1, "noise" : 1 }, "Math" : { "gain" : 1 } })");
    object *o = owner("browsetreskop_dsp");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(tabs(o), (std::vector<std::string>{"All", "Recent", "Generators", "Math"}));
    // Tabs 0 and 1 name an "enum", not a "label".
    t_dictionary *d = ouc(o, 1);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("enum")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("label")));
    object_free(reinterpret_cast<object *>(d));

    // "newobj" is never listed; a category lists its operators in their order.
    EXPECT_EQ(listed(o, "", ouc(o, 0)), (std::vector<std::string>{"cos", "gain", "noise", "osc", "osc.sci"}));
    // The dictionary has osc before noise and so has the listing, while "All" above is in name
    // order.
    EXPECT_EQ(listed(o, "", ouc(o, 2)), (std::vector<std::string>{"osc", "noise"}));
    // Short texts match at the start only, longer ones anywhere.
    EXPECT_EQ(listed(o, "os", ouc(o, 0)), (std::vector<std::string>{"osc", "osc.sci"}));
    EXPECT_EQ(listed(o, "sci", ouc(o, 0)), (std::vector<std::string>{"osc.sci"}));

    // Recent: only what was dragged from this category for this name space.
    EXPECT_TRUE(listed(o, "", ouc(o, 1)).empty());
    char *cmd = const_cast<char *>("browsetreskop_dsp"), *ns = const_cast<char *>("test151.tresk");
    categoryowner_addrecentdrag(&cmd, &ns, gensym("noise"), gensym("noise"), gensym("object"));
    char *other = const_cast<char *>("browsetreskop_brz");
    // The same name space but the other Tresk category: "gain" has to stay out of this owner's
    // "Recent".
    categoryowner_addrecentdrag(&other, &ns, gensym("gain"), gensym("gain"), gensym("object"));
    EXPECT_EQ(listed(o, "", ouc(o, 1)), (std::vector<std::string>{"noise"}));

    // Details: the bold name alone without class information.
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, gensym("filename"), gensym("osc"));
    const char *text = nullptr;
    char mustfree = 1;
    object_method(o, gensym("makedetails"), result, &text, &mustfree);
    EXPECT_STREQ(text, "<b>osc</b>");
    object_free(reinterpret_cast<object *>(result));
}

TEST_F(InternalCategory, TreskWithoutOperatorDictionary) {
    object *o = owner("browsetreskop_brz");
    ASSERT_NE(o, nullptr);
    // What reaches the console comes out on the terminal once the main
    // queue is served.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(tabs(o).empty());
    EXPECT_TRUE(listed(o, "", ouc(o, 0)).empty());
    // A fixed number of turns serves the queue, so the loop ends whether or not a message arrives.
    // It has to run before the capture is read.
    for (int i = 0; i < 16; ++i) sched_dequeue();
    const std::string posted = testing::internal::GetCapturedStderr();
    EXPECT_NE(posted.find("can't get operator dictionary"), std::string::npos) << posted;
    // Called directly and not through owner(), which would store the null and send it a base
    // query.
    EXPECT_EQ(internal_categoryowner_new(gensym("browse_unknown"), test_space()), nullptr);
}

TEST_F(InternalCategory, VelkObjectsByReferenceCategory) {
    object *bare = owner("browsevelk");
    // Without a reference dictionary: "All" and "Recent", "All" with every class.
    EXPECT_EQ(tabs(bare), (std::vector<std::string>{"All", "Recent"}));
    // Six classes are registered and "newobj" is left out, which gives 5.
    EXPECT_EQ(listed(bare, "", ouc(bare, 0)).size(), 5u);

    // Two classes share "Sources", which gives one tab, and the empty category of "gain" gives
    // none.
    bind(gensym("##velk_refdict##"),
         R"({ "osc" : { "category" : "Sources" }, "noise" : { "category" : "Sources" }, "gain" : { "category" : "" } })");
    // For Velk the dictionary bound to the name space is keyed by class and supplies the digest,
    // unlike the Tresk one, which is keyed by category.
    bind(test_space(), R"({ "osc" : { "digest" : "a <sine> wave" } })");
    object *o = owner("browsevelk");
    EXPECT_EQ(tabs(o), (std::vector<std::string>{"All", "Recent", "Sources"}));
    // In name order, although the reference dictionary has osc first.
    EXPECT_EQ(listed(o, "", ouc(o, 2)), (std::vector<std::string>{"noise", "osc"}));
    t_dictionary *result = dictionary_new();
    dictionary_appendsym(result, gensym("filename"), gensym("osc"));
    const char *text = nullptr;
    char mustfree = 1;
    object_method(o, gensym("makedetails"), result, &text, &mustfree);
    // The digest follows the name after a dash, with its angle brackets turned into entities so
    // that they show as text within the markup.
    EXPECT_STREQ(text, "<b>osc</b> - a &lt;sine&gt; wave");
    object_free(reinterpret_cast<object *>(result));
}

}  // namespace
