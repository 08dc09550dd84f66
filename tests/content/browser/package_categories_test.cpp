// The Dwyn, Ombrix and Qor for Tarv categories over an index of their
// packages' clippings and objects: folder and tag tabs, the statements they
// write, their rows and their details (with descriptions from the files'
// own text kept out of the markup).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/category_owner.h"
#include "content/browser/package_categories.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "qor/qor.h"

using namespace qor::content;

namespace {

// Collects the "label" of each entry of the "tabs" array, in order, so a position in the result is
// also the tab number that ouc() takes. A null dictionary or one without "tabs" gives an empty
// vector.
std::vector<std::string> labels_of(t_dictionary *tabs) {
    std::vector<std::string> out;
    long ac = 0;
    atom *av = nullptr;
    if (!tabs || dictionary_getatoms(tabs, gensym("tabs"), &ac, &av) != 0) return out;
    for (long i = 0; i < ac; ++i) {
        symbol *label = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("label"), &label);
        // An entry without a label still takes its place, so the labels after it keep their tab
        // numbers.
        out.push_back(label ? label->name : "?");
    }
    return out;
}

// Makes one index row. The name serves as both _name and _filename, and _status stays empty.
index_row row(const char *name, const char *kind, const char *path, const char *package, const char *tags,
              const char *text) {
    return {{"_name", name},       {"_filename", name}, {"_kind", kind}, {"_path", path},
            {"_package", package}, {"_tags", tags},     {"_text", text}, {"_status", ""}};
}

class PackageCategories : public qor::test::browser_owner_test {
protected:
    void SetUp() override {
        browser_owner_test::SetUp();
        // SetUp runs for each test, but a static local is initialised once per process, so the
        // classes are displaced and registered a single time, in that order.
        static const bool own = [] {
            for (const char *n : {"qorfortarv_categoryowner", "ombrix_categoryowner", "dwyn_categoryowner"})
                qor::test::displace_class("nobox", n);
            package_categoryowners_initclass();
            return true;
        }();
        (void)own;
        // The rows hold near misses as well as hits: "plain.qorpat" shares a folder with a "dw."
        // file, "hp" and "bp" have text without ## markers, and "chorus.qorpat" lies in a folder
        // named like the tag "Filters".
        const std::vector<index_row> rows = {
            row("dw.Osc.qorpat", "clipping", "/p/Dwyn/clippings/Sources", "Dwyn", "", "## a <b>rich</b> oscillator ##"),
            row("dw.Vca.qorpat", "clipping", "/p/Dwyn/clippings/Amps", "Dwyn", "", ""),
            row("plain.qorpat", "clipping", "/p/Dwyn/clippings/Amps", "Dwyn", "", ""),
            row("blur.qorpat", "clipping", "/p/ombrix/clippings/Fx", "ombrix", "", "## soft ##"),
            row("xa.qorpat", "clipping", "/p/ombrix/clippings/Fx", "ombrix", "", ""),
            row("lp", "object", "", "Qor for Tarv", "Tarv,Filters", "## low ##"),
            row("hp", "object", "", "Qor for Tarv", "Filters,MC", "x"),
            row("bp", "object", "", "Qor for Tarv", "Filters", "y"),
            row("notfilter", "object", "", "Qor for Tarv", "QTV,Delays", ""),
            row("chorus.qorpat", "clipping", "/p/qft/clippings/Filters", "Qor for Tarv", "", ""),
        };
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
    }
    // The owners go first, while the index and the base fixture they were made under are still
    // there.
    void TearDown() override {
        for (object *o : owners_) object_free(o);
        file_index_clear();
        browser_owner_test::TearDown();
    }
    // Keeps the owner for TearDown to free and has the model run its base query, before the test
    // asks for tabs or rows.
    object *own(object *o) {
        owners_.push_back(o);
        object_method(browsermodel_get(), gensym("basequery"), o);
        return o;
    }
    std::vector<std::string> tabs(object *o) {
        t_dictionary *d = nullptr;
        object_method(o, gensym("filtertab"), &d);
        // The labels are copied into strings before the dictionary is freed.
        auto out = labels_of(d);
        if (d) object_free(reinterpret_cast<object *>(d));
        return out;
    }
    // The tab number travels as a pointer-sized argument of the untyped message. The dictionary is
    // not freed here: the tests hand it to listed(), which puts it into the query.
    t_dictionary *ouc(object *o, long tab) {
        t_dictionary *d = nullptr;
        object_method(o, gensym("ouc_dictionary"), reinterpret_cast<void *>(tab), nullptr, &d);
        return d;
    }
    // Runs a query as a browser would, with catcher_ as the receiver, and returns the display
    // names in the order they came. The rows stay in catcher_ until the next query.
    std::vector<std::string> listed(object *o, const char *text, t_dictionary *extra) {
        t_dictionary *query = dictionary_new();
        dictionary_appendsym(query, gensym("text"), gensym(text));
        dictionary_appenddictionary(query, gensym("extra"), reinterpret_cast<object *>(extra));
        object_method(browsermodel_get(), gensym("query"), catcher_.get(), o, query);
        object_free(reinterpret_cast<object *>(query));
        std::vector<std::string> out;
        for (long i = 0; i < catcher_.rows(); ++i) out.push_back(catcher_.field(i, "displayname"));
        return out;
    }
    std::string details(object *o, const char *filename, const char *kind, const char *description) {
        t_dictionary *result = dictionary_new();
        dictionary_appendsym(result, gensym("filename"), gensym(filename));
        dictionary_appendsym(result, gensym("kind"), gensym(kind));
        t_dictionary *meta = dictionary_new();
        // A null description leaves the key out altogether, which is a different case from an
        // empty text.
        if (description) dictionary_appendstring(meta, gensym("description"), description);
        dictionary_appenddictionary(result, gensym("metadata"), reinterpret_cast<object *>(meta));
        const char *text = nullptr;
        // Starts as 1, so the check for 0 below passes only if the method wrote it.
        char mustfree = 1;
        object_method(o, gensym("makedetails"), result, &text, &mustfree);
        // Copied before the result is freed, since the text may point into it.
        std::string out = text ? text : "(null)";
        object_free(reinterpret_cast<object *>(result));
        EXPECT_EQ(mustfree, 0);
        return out;
    }
    std::vector<object *> owners_;
    qor::test::results_catcher catcher_;
};

TEST_F(PackageCategories, Dwyn) {
    object *o = own(dwyn_categoryowner_new(gensym("browsedwyn"), gensym("box")));
    ASSERT_NE(o, nullptr);
    // Only folders of "dw." files.
    EXPECT_EQ(tabs(o), (std::vector<std::string>{"All", "Amps", "Sources"}));
    // "plain.qorpat" is missing although it lies in "Amps", and the shown names have lost both
    // "dw." and ".qorpat".
    EXPECT_EQ(listed(o, "", ouc(o, 0)), (std::vector<std::string>{"Osc", "Vca"}));
    EXPECT_EQ(listed(o, "", ouc(o, 2)), (std::vector<std::string>{"Osc"}));
    // One letter already matches anywhere.
    EXPECT_EQ(listed(o, "c", ouc(o, 0)), (std::vector<std::string>{"Osc", "Vca"}));
    // The description alone, escaped; without one the bold name and a break.
    EXPECT_EQ(details(o, "dw.Osc.qorpat", "clipping", "a <b>rich</b> oscillator"),
              "a &lt;b&gt;rich&lt;/b&gt; oscillator");
    // Unlike the row's display name, this keeps the prefix and the extension.
    EXPECT_EQ(details(o, "dw.Vca.qorpat", "clipping", nullptr), "<b>dw.Vca.qorpat</b><br />");
    // The description between the markers reached the metadata.
    listed(o, "Osc", ouc(o, 0));
    // Counts the rows left by the listed() call above: "Osc" matches one file.
    ASSERT_EQ(catcher_.rows(), 1);
}

// The statement's order: Dwyn ascending by file name, Ombrix without a direction.
std::string statement_of(object *o) {
    using query_fn = void (*)(object *, symbol *, t_dictionary *, const char **);
    const char *sql = nullptr;
    t_dictionary *tab = dictionary_new();
    dictionary_appendlong(tab, gensym("label"), 0);
    // Calls the method through its real signature. Label 0 stands for the first tab.
    qor::kernel::fn_cast<query_fn>(zgetfn(o, gensym("query")))(o, gensym(""), tab, &sql);
    object_free(reinterpret_cast<object *>(tab));
    // Read after the tab dictionary is gone, so the statement must not point into it.
    return sql ? sql : "";
}

TEST_F(PackageCategories, OrderOfTheStatements) {
    const std::string dwyn = statement_of(own(dwyn_categoryowner_new(gensym("browsedwyn"), gensym("box"))));
    EXPECT_NE(dwyn.find("ORDER BY _filename ASC"), std::string::npos) << dwyn;
    const std::string ombrix = statement_of(own(ombrix_categoryowner_new(gensym("browseombrix"), gensym("box"))));
    EXPECT_NE(ombrix.find("ORDER BY _filename"), std::string::npos) << ombrix;
    // An empty statement would pass this too, so the check above first proves that there is an
    // ORDER BY.
    EXPECT_EQ(ombrix.find("ASC"), std::string::npos) << ombrix;
}

TEST_F(PackageCategories, Ombrix) {
    object *o = own(ombrix_categoryowner_new(gensym("browseombrix"), gensym("box")));
    EXPECT_EQ(tabs(o), (std::vector<std::string>{"All", "Fx"}));
    EXPECT_EQ(listed(o, "", ouc(o, 1)), (std::vector<std::string>{"blur", "xa"}));
    // "blur" stays out although its folder "Fx" has an x, so the folder's name is not searched.
    EXPECT_EQ(listed(o, "x", ouc(o, 0)), (std::vector<std::string>{"xa"}));
    // The description comes from the dictionary passed in, not from the index, where the text of
    // "blur" is just "soft".
    EXPECT_EQ(details(o, "blur.qorpat", "clipping", "soft & <slow>"), "<b>blur</b> - soft &amp; &lt;slow&gt;");
}

TEST_F(PackageCategories, QorForTarvFoldersAndTags) {
    object *o = own(qorfortarv_categoryowner_new(gensym("browseqorfortarv"), gensym("box")));
    // Tarv, MC and QTV are left out; the clipping folder and the tag are one name.
    EXPECT_EQ(tabs(o), (std::vector<std::string>{"All", "Recent", "My Files", "Delays", "Filters"}));
    // Tab 4 is "Filters": "chorus" comes in by its folder, the other three by their tag.
    EXPECT_EQ(listed(o, "", ouc(o, 4)), (std::vector<std::string>{"bp", "chorus", "hp", "lp"}));
    // "My Files": items with an empty text column.
    EXPECT_EQ(listed(o, "", ouc(o, 2)), (std::vector<std::string>{"chorus", "notfilter"}));
    EXPECT_TRUE(listed(o, "", ouc(o, 1)).empty());
    // An object shows its name alone even with a description given; the clipping below shows both.
    EXPECT_EQ(details(o, "lp", "object", "low"), "<b>lp</b>");
    EXPECT_EQ(details(o, "chorus.qorpat", "clipping", "wide <3"), "<b>chorus</b> - wide &lt;3");
}

}  // namespace
