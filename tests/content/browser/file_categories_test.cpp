// The Tresk-file and plug-in categories over the file index: the names the
// plug-in rows carry, the type-description tabs and their condition, the
// My Files tab, and what the Tresk categories answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "corpus_replay.h"
#include "fuzz/browser_rows_checks.h"
#include "content/browser/categories/file_categories.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"

using namespace qor::content;
using qor::test::results_catcher;

namespace {

// Fills the file index with hand-made rows and reads back what the plug-in and Tresk owners make
// of them. A test makes an owner, then calls index(), which replaces the rows and sends
// "basequery" for that owner, and after that asks for tabs and queries. A tab is chosen by its
// position: tab() fetches the selection dictionary for that number and query() sends it on to the
// browser model. Owners are gathered in owners_ and freed in TearDown before the index is cleared.
symbol *S(const char *s) { return gensym(s); }

class FileCategories : public qor::test::browser_owner_test {
protected:
    static void SetUpTestSuite() {
        // The static runs its lambda once per process, so a repeated run of the suite does not set
        // up the classes again. The three names are displaced before the two init calls.
        static const bool once = [] {
            for (const char *n : {"treskdsp_categoryowner", "treskbrz_categoryowner", "plugin_categoryowner"})
                qor::test::displace_class("nobox", n);
            query_categoryowner_initclass();
            plugin_categoryowner_initclass();
            return true;
        }();
        (void)once;
    }
    void TearDown() override {
        for (object *o : owners_) object_free(o);
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // Gives null when the key has no creator or the creator refuses it; such a null is not kept,
    // so TearDown frees real owners only.
    object *make(const char *command) {
        categoryowner_creator creator = categoryowner_findcreator(S(command));
        object *o = creator ? creator(S(command), S("box")) : nullptr;
        if (o) owners_.push_back(o);
        return o;
    }
    void index(const std::vector<index_row> &rows, object *owner) {
        // A failed ASSERT leaves this helper, not the test that called it, and "basequery" is then
        // not sent.
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
        object_method(browsermodel_get(), S("basequery"), owner);
    }
    // "displayname|filename|kind" of each kept row.
    std::vector<std::string> query(object *owner, const char *text, t_dictionary *extra) {
        results_catcher catcher;
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, S("text"), S(text));
        // Here extra passes into q, which is freed below, so the caller must not use it again.
        // That is why the tests fetch a new one with tab() for each query.
        dictionary_appenddictionary(q, S("extra"), reinterpret_cast<object *>(extra));
        object_method(browsermodel_get(), S("query"), catcher.get(), owner, q);
        object_free(reinterpret_cast<object *>(q));
        std::vector<std::string> rows;
        for (long i = 0; i < catcher.rows(); ++i)
            rows.push_back(catcher.field(i, "displayname") + "|" + catcher.field(i, "filename") + "|" +
                           catcher.field(i, "kind"));
        return rows;
    }
    // The caller owns the result: it either goes into query() or is freed by the test. For the
    // plug-in owner 0 is All, 1 Recent, 2 My Files, and the type descriptions start at 3.
    t_dictionary *tab(object *owner, long n) {
        t_dictionary *d = nullptr;
        using ouc_fn = void (*)(object *, long, long, t_dictionary **);
        reinterpret_cast<ouc_fn>(zgetfn(owner, S("ouc_dictionary")))(owner, n, 0, &d);
        return d;
    }
    std::vector<std::string> tabs(object *owner) {
        t_dictionary *d = nullptr;
        using tabs_fn = void (*)(object *, t_dictionary **);
        reinterpret_cast<tabs_fn>(zgetfn(owner, S("filtertab")))(owner, &d);
        std::vector<std::string> labels;
        long ac = 0;
        atom *av = nullptr;
        if (d && dictionary_getatoms(d, S("tabs"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) {
                // Declared inside the loop so that a tab without a label shows as "?" and not as
                // the label before it.
                symbol *l = nullptr;
                dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), S("label"), &l);
                labels.push_back(l ? l->name : "?");
            }
        if (d) object_free(reinterpret_cast<object *>(d));
        return labels;
    }
    // The description is written to both _typedesc and _type, and _status stays empty, as the rows
    // of the other tests here have it.
    static index_row plugin(const char *name, const char *path, const char *file, const char *typedesc,
                            const char *package = "", const char *kind = "audioplugin") {
        return {{"_name", name}, {"_path", path},         {"_filename", file}, {"_typedesc", typedesc},
                {"_type", typedesc}, {"_package", package}, {"_kind", kind},     {"_status", ""}};
    }
    std::vector<object *> owners_;
};

TEST_F(FileCategories, PluginRowNames) {
    struct row {
        const char *path, *name, *file, *expected;
    };
    // Under the three Yorv_ prefixes the row is named by the plug-in's name, in a folder by its
    // file name. A slash is put in where the path does not end with one, so "/devices" and
    // "/devices/" give the same result and an empty path gives "/lead.qordev".
    const row cases[] = {
        {"Yorv_VST3:/", "Reverb", "reverb.vst3", "Yorv_VST3:/Reverb"},
        {"Yorv_VST:/", "Delay", "delay.so", "Yorv_VST:/Delay"},
        {"Yorv_AU:/", "Comp", "comp.component", "Yorv_AU:/Comp"},
        {"/devices/", "Bass Dev", "bass.qordev", "/devices/bass.qordev"},
        {"/devices", "Bass Dev", "bass.qordev", "/devices/bass.qordev"},
        {"", "Lead", "lead.qordev", "/lead.qordev"},
    };
    for (const row &c : cases) EXPECT_EQ(plugin_row_filename(c.path, c.name, c.file), c.expected) << c.path;
    // Long paths are kept whole.
    const std::string deep(3000, 'd');
    // 3000 characters of path, one slash and the seven of "file.so" make 3008; a fixed buffer that
    // cut the path would show here.
    EXPECT_EQ(plugin_row_filename(deep.c_str(), "x", "file.so").size(), deep.size() + 1 + 7);
}

TEST_F(FileCategories, PluginTabsPerTypeDescriptionAndTheirCondition) {
    object *owner = make("browser_plugin");
    ASSERT_NE(owner, nullptr);
    // Six rows with four different descriptions, so four tabs follow the three fixed ones. They
    // come sorted by character code: "VST Instrument" before "VST3 Effect", because a space sorts
    // before 3, and the lower-case "it's" last.
    index({plugin("Reverb", "Yorv_VST3:/", "reverb.vst3", "VST3 Effect"),
           plugin("Delay", "Yorv_VST3:/", "delay.vst3", "VST3 Effect"),
           plugin("Synth", "Yorv_VST:/", "synth.so", "VST Instrument"),
           plugin("Quote", "Yorv_VST:/", "q.so", "it's 50%_fx"),
           plugin("Bass", "/dev/", "bass.qordev", "Tarv device", "", "qorfortarv"),
           plugin("Pkg Dev", "/pkg/", "pkg.qordev", "Tarv device", "somepackage", "qorfortarv")},
          owner);
    EXPECT_EQ(tabs(owner), (std::vector<std::string>{"All", "Recent", "My Files", "Tarv device", "VST Instrument",
                                                     "VST3 Effect", "it's 50%_fx"}));
    // Tab 5 is "VST3 Effect"; Delay comes before Reverb although it was indexed after it.
    EXPECT_EQ(query(owner, "", tab(owner, 5)),
              (std::vector<std::string>{"Delay|Yorv_VST3:/Delay|audioplugin", "Reverb|Yorv_VST3:/Reverb|audioplugin"}));
    EXPECT_EQ(query(owner, "", tab(owner, 6)), (std::vector<std::string>{"Quote|Yorv_VST:/Quote|audioplugin"}))
        << "a description with a quote and wildcards is one literal";
    // The quote is doubled so that the text stays inside its SQL literal, and an empty description
    // adds no condition at all.
    EXPECT_EQ(plugin_typedesc_condition(S("it's")), "AND _typedesc IS 'it''s'");
    EXPECT_EQ(plugin_typedesc_condition(S("")), "");
    // My Files: package-less rows that are Tarv devices.
    EXPECT_EQ(query(owner, "", tab(owner, 2)), (std::vector<std::string>{"Bass|/dev/bass.qordev|qorfortarv"}));
    EXPECT_EQ(query(owner, "", tab(owner, 0)).size(), 6u);
}

TEST_F(FileCategories, FirstTypeSeenForADescriptionStays) {
    object *owner = make("browser_plugin");
    // Two plug-ins share one description, which must give a single tab, not one per row.
    index({plugin("A", "Yorv_VST:/", "a.so", "Effect"), plugin("B", "Yorv_VST:/", "b.so", "Effect")}, owner);
    EXPECT_EQ(tabs(owner), (std::vector<std::string>{"All", "Recent", "My Files", "Effect"}));
    // This selection is not sent with a query, so the test frees it itself at the end.
    t_dictionary *d = tab(owner, 3);
    symbol *category = nullptr;
    dictionary_getsym(d, S("category"), &category);
    EXPECT_EQ(category, S("Effect"));
    object_free(reinterpret_cast<object *>(d));
}

TEST_F(FileCategories, TreskOwnersListTheirKindWithoutBuiltInCondition) {
    for (const char *command : {"browsetreskdsp", "browsetreskbrz"}) {
        object *owner = make(command);
        ASSERT_NE(owner, nullptr) << command;
        // The owner's own kind is "audiofile" for both commands, though the rows they list are of
        // kind treskdsp or treskbrz.
        EXPECT_EQ(object_attr_getsym(owner, S("kind")), S("audiofile"));
        EXPECT_EQ(object_attr_getsym(owner, S("omnistring")), S(""));
        const bool dsp = std::string(command) == "browsetreskdsp";
        EXPECT_EQ(object_attr_getsym(owner, S("label")), S(dsp ? "Tresk DSP" : "Tresk Brizel"));
        // Both kinds are indexed in each round, so a row of the other kind in the answer would
        // show a missing filter. The osc row is built-in and belongs to a package: it must appear
        // under All but not under My Files.
        index({{{"_name", "osc"}, {"_filename", "osc.gendsp"}, {"_kind", "treskdsp"}, {"_status", ""},
                {"_factory", "1"}, {"_package", "pk"}},
               {{"_name", "it's blur"}, {"_filename", "it's blur.genjit"}, {"_kind", "treskbrz"}, {"_status", ""}}},
              owner);
        using query_fn = void (*)(object *, symbol *, t_dictionary *, const char **);
        const char *sql = nullptr;
        // Asks the owner for its statement directly, without the browser model and without a
        // selection, to look at the SQL text itself.
        reinterpret_cast<query_fn>(zgetfn(owner, S("query")))(owner, S("x"), nullptr, &sql);
        EXPECT_EQ(std::string(sql).find("_factory"), std::string::npos);
        if (dsp) {
            EXPECT_EQ(query(owner, "", tab(owner, 0)), (std::vector<std::string>{"osc|osc.gendsp|treskdsp"}));
            EXPECT_EQ(query(owner, "", tab(owner, 2)).size(), 0u) << "My Files: no package";
            EXPECT_EQ(tabs(owner), (std::vector<std::string>{"All", "Recent", "My Files"}))
                << "package tabs come with collections";
        } else {
            EXPECT_EQ(query(owner, "it's", tab(owner, 0)),
                      (std::vector<std::string>{"it's blur|it's blur.genjit|treskbrz"}));
        }
    }
    categoryowner_creator creator = categoryowner_findcreator(S("browsetreskdsp"));
    ASSERT_NE(creator, nullptr);
    // The creator found under one key is called with another one: it checks the key itself and
    // does not rely on the lookup.
    EXPECT_EQ(creator(S("browser_other"), S("box")), nullptr) << "only the two Tresk keys";
}

// The fuzz corpus: "_meta" texts parse without harm, plug-in rows keep
// their whole names and their type descriptions stay literals.
TEST(BrowserRowsCorpus, MetaTextsAndPluginRows) { qor::test::replay_corpus("browserrows", qor::fuzz::browser_rows_check); }

}  // namespace
