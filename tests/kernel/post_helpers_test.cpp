// The posting helpers: what each hands to the console, of which kind, and
// from which thread.
#include <cstdarg>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "probe_objects.h"
#include "quiet_core_table.h"
#include "qor/qor.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using qor::test::console;
using qor::test::core_table_scope;

namespace {

// Calls the posting helpers while a recording console stands in for the real one, then compares
// the text, kind, flags and source of what arrived. Posts reach that console as long as a
// core_table_scope for it is alive: the fixture keeps one for the whole test, the table test makes
// one per row. Ordinary texts carry flags 7, while whole strings, arrays and dictionaries carry
// 23. Symbol posts from a second thread arrive only after the main thread has run its queue.
void post_va(object *x, long kind, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The function takes a started va_list, which has to be opened and ended in the same variadic
    // function, hence this wrapper.
    object_post_va(x, kind, fmt, args);
    va_end(args);
}

object *source() {
    // Made at the first call and never freed, so its address stays the same and can be compared
    // across tests and threads.
    static object *x = static_cast<object *>(object_alloc(qor::test::probe_class()));
    return x;
}

// A post's text, kind and source (flags 7: an ordinary text).
void expect_post(const console::post &p, const std::string &text, long kind, object *from) {
    EXPECT_EQ(p.text, text);
    EXPECT_EQ(p.kind, kind);
    EXPECT_EQ(p.flags, 7);
    EXPECT_EQ(p.source, from);
}

class Posting : public ::testing::Test {
protected:
    void SetUp() override { scope_ = std::make_unique<core_table_scope>(&console_); }
    // Ends the redirection while the console it points to still exists.
    void TearDown() override { scope_.reset(); }
    // The one post the call made.
    console::post only() {
        // Works on a copy of the posts. The size check doesn't stop the test, so an empty list
        // gives a default post instead of an index out of range. Call it before a second post is
        // made.
        auto posts = console_.posts();
        EXPECT_EQ(posts.size(), 1u);
        return posts.empty() ? console::post{} : posts[0];
    }
    console console_;
    // Declared after the console and so destroyed before it.
    std::unique_ptr<core_table_scope> scope_;
};

TEST(PostingTexts, FormattedTextsGoOutWithTheirKind) {
    struct row {
        const char *name;
        // A plain function pointer, so the lambdas capture nothing and build their atoms and look
        // up the source inside the call.
        void (*call)();
        std::string text;
        long kind;
        bool from_source;
    };
    // The atom helper adds one blank after the value, so 42 is posted as "42 ". Formatted text is
    // cut at 2047 characters: of 5000 x's, 2047 arrive, still as one post.
    const row rows[] = {
        {"error", [] { error("bad %s %d", "thing", 3); }, "bad thing 3", POST_ERROR, false},
        {"object_bug", [] { object_bug(source(), "odd %ld", 7L); }, "odd 7", POST_BUG, true},
        {"object_post_va", [] { post_va(source(), POST_WARNING, "careful %s", "now"); }, "careful now", POST_WARNING,
         true},
        {"xsetpost", [] { xsetpost(); }, "\n", POST_PLAIN, false},
        {"postatom long", [] {
             atom a;
             atom_setlong(&a, 42);
             postatom(&a);
         }, "42 ", POST_PLAIN, false},
        {"postatom symbol", [] {
             atom a;
             atom_setsym(&a, gensym("hello"));
             postatom(&a);
         }, "hello ", POST_PLAIN, false},
        {"long text", [] { error("%s", std::string(5000, 'x').c_str()); }, std::string(2047, 'x'), POST_ERROR, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        console posts;
        core_table_scope scope(&posts);
        r.call();
        ASSERT_EQ(posts.posts().size(), 1u);
        expect_post(posts.posts()[0], r.text, r.kind, r.from_source ? source() : nullptr);
    }
}

// Not even the trailing blank is posted.
TEST_F(Posting, NothingForNoAtom) {
    postatom(nullptr);
    EXPECT_TRUE(console_.posts().empty());
}

// The symbol's text must not be used as a format: "%s" and "%d" would then ask for arguments that
// nobody passed.
TEST_F(Posting, SymbolsArePostedAsTheyAre) {
    error_dosym(source(), gensym("100% %s %d"));
    post_dosym(nullptr, gensym("50%"));
    auto posts = console_.posts();
    ASSERT_EQ(posts.size(), 2u);
    expect_post(posts[0], "100% %s %d", POST_ERROR, source());
    expect_post(posts[1], "50%", POST_PLAIN, nullptr);
}

TEST_F(Posting, SymbolPostsRunAtOnceOnTheMainThreadAndAreQueuedFromOthers) {
    error_sym(source(), gensym("now %d"));
    ASSERT_EQ(console_.lines(), std::vector<std::string>{"now %d"});
    // Joining shows only that the thread has made its calls; the count of 1 after it shows that
    // both posts are still queued.
    std::thread([] {
        error_sym(source(), gensym("later %s"));
        post_sym(nullptr, gensym("later too"));
    }).join();
    EXPECT_EQ(console_.lines().size(), 1u);  // waiting for the main thread
    // One round may not deliver both posts, so up to five are run. The limit lets a lost post fail
    // at the size check below instead of looping forever.
    for (int i = 0; i < 5 && console_.lines().size() < 3; ++i) sched_dequeue();
    auto posts = console_.posts();
    ASSERT_EQ(posts.size(), 3u);
    // Index 0 is the post made at once; the queued ones follow in the order they were sent.
    expect_post(posts[1], "later %s", POST_ERROR, source());
    expect_post(posts[2], "later too", POST_PLAIN, nullptr);
}

// --- Whole values ----------------------------------------------------------------------------

TEST_F(Posting, StringsShowTheirNameAndTheWholeText) {
    t_string *s = string_new("hello");
    // The string is not registered yet, so it is shown as <unknown>.
    object_poststringobj(source(), s, POST_WARNING);
    console::post p = only();
    EXPECT_EQ(p.text, "string <unknown> = \"hello\"");
    EXPECT_EQ(p.kind, POST_WARNING);
    EXPECT_EQ(p.flags, 23);
    EXPECT_EQ(p.source, source());

    // Longer than the 2047 characters at which formatted texts are cut, to show that a string's
    // text is posted whole.
    const std::string text(5000, 'y');
    t_string *named = string_new_lock(text.c_str());
    // Registration supplies the name that the next post shows.
    object_register(gensym("string"), gensym("posted_string"), named);
    object_poststringobj(nullptr, named, POST_PLAIN);
    auto posts = console_.posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].text, "string posted_string = \"" + text + "\"");
    // The name is given up before the string is freed, so it never leads to a dead object.
    object_unregister(named);
    object_free(named);
    object_free(s);
}

TEST_F(Posting, ArraysShowTheirNameAndTheirJson) {
    atom av[3];
    atom_setlong(av, 1);
    atom_setfloat(av + 1, 2.5);
    atom_setsym(av + 2, gensym("three"));
    t_atomarray *a = atomarray_new(3, av);
    object_postatomarray(source(), a, POST_ERROR);
    console::post p = only();
    // Only the opening and two of the elements are checked, which leaves the spacing and number
    // format of the JSON free.
    EXPECT_THAT(p.text, StartsWith("array <unknown> = "));
    EXPECT_THAT(p.text, HasSubstr("\"three\""));
    EXPECT_THAT(p.text, HasSubstr("2.5"));
    EXPECT_EQ(p.kind, POST_ERROR);
    EXPECT_EQ(p.flags, 23);

    object_register(gensym("array"), gensym("posted_array"), a);
    object_postatomarray(nullptr, a, POST_PLAIN);
    ASSERT_EQ(console_.posts().size(), 2u);
    EXPECT_THAT(console_.posts()[1].text, StartsWith("array posted_array = "));
    object_unregister(a);
    object_free(a);
}

TEST_F(Posting, DictionariesShowTheirTextUnlessEmpty) {
    t_dictionary *d = dictionary_new();
    // An empty dictionary makes no post at all, so the later call to only() still finds exactly
    // one.
    object_postdictionary(source(), d, POST_PLAIN);
    EXPECT_TRUE(console_.posts().empty());
    dictionary_appendlong(d, gensym("count"), 12);
    dictionary_appendsym(d, gensym("name"), gensym("box"));
    object_postdictionary(source(), d, POST_WARNING);
    console::post p = only();
    // The expected text comes from the library's own stringify call, so the layout isn't fixed
    // here; the search for "count" makes sure that the text has content. The buffer belongs to the
    // caller, who frees it below.
    char *expected = nullptr;
    ASSERT_EQ(dictionary_stringify(d, &expected), 0);
    EXPECT_EQ(p.text, expected);
    EXPECT_THAT(p.text, HasSubstr("count"));
    EXPECT_EQ(p.kind, POST_WARNING);
    EXPECT_EQ(p.flags, 23);
    sysmem_freeptr(expected);
    object_free(d);
}

// A null value ends in silence even with a valid source, with no <unknown> line as for an unnamed
// value.
TEST_F(Posting, NullValuesPostNothing) {
    object_poststringobj(source(), nullptr, POST_PLAIN);
    object_postatomarray(source(), nullptr, POST_PLAIN);
    object_postdictionary(source(), nullptr, POST_PLAIN);
    EXPECT_TRUE(console_.posts().empty());
}

}  // namespace
