// The Collections category over recording collections: its tabs, the rows
// of a file list and of a stored search narrowed by the search text, the
// kinds the file index gives them, drags, and changes of the collections.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "browser_owner_fixture.h"
#include "content/browser/categories/collections_category.h"
#include "content/database/browser_model.h"
#include "content/database/file_index.h"
#include "content/search/search_services.h"

using namespace qor::content;
using qor::test::results_catcher;

namespace {

// Drives the category owner through the messages a browser sends and compares its answers with
// collections held in plain members. SetUp swaps the process-wide search services for lambdas that
// read order_ and collections_ and puts five rows into the file index, so a test fills those two
// members before it first asks for tabs. The owner is made on first use, and rows() passes a tab's
// selection and a search text through the browser model and gathers what comes back. TearDown
// frees the owner while the test's services still stand, then restores the services and clears the
// index.
symbol *S(const char *s) { return gensym(s); }

struct stored {
    std::string type, contents;
};

class CollectionsCategory : public qor::test::browser_owner_test {
protected:
    static void SetUpTestSuite() {
        static const bool once = [] {
            qor::test::displace_class("nobox", "collections_categoryowner");
            collections_categoryowner_initclass();
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        browser_owner_test::SetUp();
        // The services are one process-wide set and the lambdas below capture this, so the saved
        // copy must go back before the fixture is destroyed.
        saved_ = search_services_get();
        search_services services = saved_;
        services.collection_names = [this](long flags) {
            std::vector<std::string> names;
            if (flags & 1)
                for (const auto &c : order_) names.push_back(c);
            return names;
        };
        services.package_collection_names = [] { return std::vector<std::pair<std::string, std::vector<std::string>>>{}; };
        services.find_collection = [this](const std::string &, const std::string &name, std::string &type,
                                          std::string &contents) {
            // A name in order_ without an entry here is listed but cannot be opened, which is how
            // "Missing" is left out of the tabs in the first test.
            auto found = collections_.find(name);
            if (found == collections_.end()) return false;
            type = found->second.type;
            contents = found->second.contents;
            return true;
        };
        set_search_services(services);
        std::vector<index_row> rows;
        for (const char *name : {"abc.wav", "xabcx.txt", "ab.maxpat", "it's.wav", "zzab.wav"})
            rows.push_back({{"_name", name}, {"_filename", name}, {"_kind", std::string(name).find(".wav") !=
                                                                           std::string::npos ? "audiofile" : "file"},
                            {"_path", "/somewhere"}, {"_status", ""}, {"_factory", "0"}});
        ASSERT_EQ(file_index_build({}, {}, rows), 0);
    }
    void TearDown() override {
        if (owner_) object_free(owner_);
        set_search_services(saved_);
        file_index_clear();
        browser_owner_test::TearDown();
    }
    object *owner() {
        // A test that wants fresh tabs frees the owner and sets owner_ to null; the null brings a
        // new owner here and keeps TearDown from freeing the old one again.
        if (!owner_) owner_ = categoryowner_findcreator(S("browsecollections"))(S("browsecollections"), S("box"));
        return owner_;
    }
    std::vector<std::string> tabs() { return qor::test::scanned_tab_labels(owner()); }
    // "name|kind" of the rows of a tab (or of a made-up selection).
    std::vector<std::string> rows(long tab, const char *text = "", t_dictionary *selection = nullptr) {
        // The labels are thrown away; the call has the owner read its tabs before one of them is
        // asked for by number.
        tabs();
        if (!selection) {
            using ouc_fn = void (*)(object *, long, long, t_dictionary **);
            reinterpret_cast<ouc_fn>(zgetfn(owner(), S("ouc_dictionary")))(owner(), tab, 0, &selection);
        }
        results_catcher catcher;
        t_dictionary *q = dictionary_new();
        dictionary_appendsym(q, S("text"), S(text));
        // The selection goes into q and is not freed on its own, so a caller that makes one, like
        // the "Nope" case, gives it up here. With no selection the query goes without "extra".
        if (selection) dictionary_appenddictionary(q, S("extra"), reinterpret_cast<object *>(selection));
        object_method(browsermodel_get(), S("query"), catcher.get(), owner(), q);
        object_free(reinterpret_cast<object *>(q));
        std::vector<std::string> out;
        for (long i = 0; i < catcher.rows(); ++i)
            out.push_back(catcher.field(i, "displayname") + "|" + catcher.field(i, "kind"));
        return out;
    }
    search_services saved_;
    std::vector<std::string> order_;
    std::map<std::string, stored> collections_;
    object *owner_ = nullptr;
};

TEST_F(CollectionsCategory, OneTabPerCollectionInListedOrderWithoutALimit) {
    order_ = {"Zeta", "Alpha", "Missing"};
    collections_ = {{"Zeta", {"filelist", "abc.wav"}}, {"Alpha", {"filelist", "ab.maxpat"}}};
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Zeta", "Alpha"})) << "one that cannot be opened is left out";
    object_free(owner_);
    owner_ = nullptr;
    order_.clear();
    for (int i = 0; i < 130; ++i) {
        order_.push_back("c" + std::to_string(i));
        collections_[order_.back()] = {"filelist", "abc.wav"};
    }
    EXPECT_EQ(tabs().size(), 130u);
}

TEST_F(CollectionsCategory, SearchTextBeginsOrHoldsIgnoringCase) {
    struct row {
        const char *name, *text;
        bool kept;
    };
    // The length of the text decides the rule: two letters must begin the name, so "ab" drops
    // zzab.wav, while three may stand anywhere, so "abc" keeps xabcx.txt. An empty text keeps the
    // name.
    const row cases[] = {{"abc.wav", "ab", true},   {"zzab.wav", "ab", false}, {"xabcx.txt", "abc", true},
                         {"XABCX.txt", "abc", true}, {"ABc.wav", "aB", true},  {"b.wav", "", true}};
    for (const row &c : cases) EXPECT_EQ(collections_name_matches(c.name, c.text), c.kept) << c.name << " " << c.text;

    order_ = {"Mine"};
    collections_ = {{"Mine", {"filelist", "abc.wav, xabcx.txt, ab.maxpat, it's.wav, zzab.wav, gone.wav"}}};
    // The rows follow the order of the stored list, not the alphabet: abc.wav comes before
    // ab.maxpat because it is listed first.
    EXPECT_EQ(rows(0, "ab"), (std::vector<std::string>{"abc.wav|audiofile", "ab.maxpat|file"}));
    EXPECT_EQ(rows(0, "ABC"), (std::vector<std::string>{"abc.wav|audiofile", "xabcx.txt|file"}));
    EXPECT_EQ(rows(0, "it's"), (std::vector<std::string>{"it's.wav|audiofile"})) << "a quote still finds its kind";
    EXPECT_EQ(rows(0, "gone"), (std::vector<std::string>{"gone.wav|"})) << "a file the index lacks";
}

TEST_F(CollectionsCategory, StoredSearchRowsAndRowlessSelections) {
    order_ = {"Search", "Empty", "Other", "Blank"};
    // One collection of each sort: a search with a condition, an empty file list, a type that is
    // neither "filelist" nor "query", and a search without text. The last three must give no rows.
    collections_ = {{"Search", {"query", "kind:audio"}}, {"Empty", {"filelist", ""}},
                    {"Other", {"bundle", "abc.wav"}},   {"Blank", {"query", ""}}};
    const std::vector<std::string> found = rows(0);
    // Without this check the loop below would pass on an empty result.
    EXPECT_FALSE(found.empty());
    for (const std::string &r : found) EXPECT_NE(r.find(".wav|"), std::string::npos) << r;
    EXPECT_TRUE(rows(1).empty());
    EXPECT_TRUE(rows(2).empty());
    EXPECT_TRUE(rows(3).empty());
    t_dictionary *unknown = dictionary_new();
    dictionary_appendstring(unknown, S("category"), "Nope");
    EXPECT_TRUE(rows(0, "", unknown).empty());
    EXPECT_TRUE(rows(9).empty()) << "no tab there";
}

TEST_F(CollectionsCategory, AFileListDragCarriesTheBrowsersDefaultName) {
    order_ = {"Mine"};
    collections_ = {{"Mine", {"filelist", "abc.wav"}}};
    ASSERT_EQ(rows(0).size(), 1u);
    using getname_fn = void (*)(object *, object *, long, symbol *, symbol **);
    symbol *name = nullptr;
    // The default name goes in as a symbol and must come back as the same pointer, since equal
    // strings give one symbol.
    reinterpret_cast<getname_fn>(zgetfn(owner(), S("getname")))(owner(), nullptr, 0, S("the default"), &name);
    EXPECT_EQ(name, S("the default"));
}

}  // namespace
