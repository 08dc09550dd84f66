// The console: posts from any thread become rows of the console object,
// merged into lines, counted, reported when the queue overflows, written
// once to the terminal, and leading back to their objects while they live.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/console/qorwindow.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "test_support.h"
#include "qor/qor.h"

namespace {

using qor::test::make_probe;
using qor::test::posts_of;
using qor::test::probe;
using qor::test::serve_posts;

symbol *S(const char *s) { return gensym(s); }

// Read from the binding at each call, because shutting the console down sets it to null.
object *console() { return static_cast<object *>(S("__qorwindow__")->binding); }
// The same object seen as its struct, for the counters and tables that no message hands out.
t_qorwindow *record() { return reinterpret_cast<t_qorwindow *>(console()); }

long stored() {
    // Starts at -1, which no real count can be, so a "getsize" that went unanswered isn't mistaken
    // for an empty store.
    long n = -1;
    object_method(console(), S("getsize"), &n);
    return n;
}

struct row_data {
    t_postrow *row = nullptr;
    object *referent = nullptr;
    const char *postname = nullptr;
    const char *text = nullptr;
    long type = -1;
};

row_data row_at(long index) {
    row_data d;
    // Starts as a pointer that is neither null nor real. When a test then finds null, "getdata"
    // must have written it, also for an index outside the store.
    d.referent = reinterpret_cast<object *>(1);
    object *loop = nullptr;
    // The index travels in a pointer-sized argument, and the values come back through the
    // addresses after it. The loop value is taken only to fill its place.
    object_method(console(), S("getdata"), reinterpret_cast<void *>(index), &d.row, &d.referent, &loop, &d.postname,
                  &d.text, &d.type);
    return d;
}

row_data last_row() { return row_at(stored() - 1); }

std::string all_text() {
    t_handle h = sysmem_newhandle(0);
    object_method(console(), S("getalltext"), h);
    // The text is copied out before the handle is freed; a handle without data counts as empty
    // text.
    std::string text = *h ? *h : "";
    sysmem_freehandle(h);
    return text;
}

// Posts and lets the main thread take the rows; what reached the terminal.
std::string post_and_serve(object *x, long type, long flags, const char *text) {
    return posts_of([&] { object_poststring(x, type, flags, text); });
}

// A poster with a name of its own, and one that posts on behalf of another.
// It gives its name as its answer, or only through the out-value.
struct poster {
    // The header stands first, so the address of this field and of the whole poster are the same,
    // which the casts here and in keep() depend on.
    object ob;
    symbol *name;
    object *other;
    t_atom_long badge;
    bool answers_through_out;
};
// Gives the name in one of two ways: as the returned symbol, or written to the out-value with null
// returned. A caller has to look at both.
symbol *poster_postname(poster *x, symbol **out) {
    if (!x->answers_through_out) return x->name;
    if (out) *out = x->name;
    return nullptr;
}
// Tells the console which object a post on behalf of another is about, and the badge for its row.
void poster_info(poster *x, object **named, t_atom_long *badge) {
    *named = x->other;
    *badge = x->badge;
}
qorclass *poster_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("console_test_poster", nullptr, nullptr, sizeof(poster), nullptr, 0);
        class_addmethod(k, qor::test::as_method(poster_postname), "postname", ARG_DIRECT, 0);
        class_addmethod(k, qor::test::as_method(poster_info), "info", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
// Sets every field after allocation. By default the poster speaks for no other object, has badge 0
// and gives its name as the answer.
poster *make_poster(const char *name, object *other = nullptr, t_atom_long badge = 0) {
    auto *p = static_cast<poster *>(object_alloc(poster_class()));
    p->name = S(name);
    p->other = other;
    p->badge = badge;
    p->answers_through_out = false;
    return p;
}

// A client of the console recording what it is told ("add", "clear",
// "qorwindow_updated" with its code).
struct listener {
    object ob;
    std::vector<std::string> *heard;
};
// The update code is carried in the data pointer itself, not behind it, so it is converted and not
// dereferenced. Other notifications are dropped, which lets the tests compare whole lists.
long listener_notify(listener *x, symbol *, symbol *msg, void *, void *data) {
    std::string note = msg->name;
    if (msg == S("qorwindow_updated")) note += " " + std::to_string(reinterpret_cast<intptr_t>(data));
    if (msg == S("add") || msg == S("clear") || msg == S("qorwindow_updated")) x->heard->push_back(note);
    return 0;
}
qorclass *listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("console_test_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, qor::test::as_method(listener_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows still queued from an earlier test are taken first and then cleared; in the other
        // order they would turn up in this test's store.
        serve_posts();
        posts_of([] { object_method(console(), S("clear")); });
    }
    void TearDown() override {
        // The client is detached before it is freed, so the console can't notify a dead listener
        // when the kept objects go. It is null in tests that never called listen().
        if (client) {
            object_detach_byptr(client, console());
            object_free(client);
        }
        for (object *o : made) object_free(o);
    }
    // Call this at most once in a test: the fixture holds a single client, and TearDown detaches
    // only that one. Notes begin with the attachment, so earlier posts aren't heard.
    std::vector<std::string> &listen() {
        client = static_cast<listener *>(object_alloc(listener_class()));
        client->heard = &heard;
        object_attach_byptr(client, console());
        return heard;
    }
    // Hands the object to TearDown, which frees it after the test, so the test itself must not.
    // The type has to begin with an object header.
    template <typename T>
    T *keep(T *o) {
        made.push_back(reinterpret_cast<object *>(o));
        return o;
    }
    listener *client = nullptr;
    std::vector<std::string> heard;
    std::vector<object *> made;
};

TEST_F(Console, TextsLoseTheirTrailingLineEndsAndFlagsZeroStoresNothing) {
    // Only line ends at the tail are cut, so an inner one stays, and a lone "\n" still stores an
    // empty row. Bytes that are not UTF-8 become the replacement character: one for each of the
    // two stray bytes, and one for the two-byte start of a character that was cut short.
    struct {
        const char *text;
        long flags;
        long rows;
        const char *stored;
    } cases[] = {{"a\r\n\r\n", 7, 1, "a"},
                 {"two\nlines", 7, 1, "two\nlines"},
                 {"\n", 7, 1, ""},
                 {"nothing", 0, 0, nullptr},
                 {"bad \xff\xfe byte \xe2\x82", 1, 1, "bad \xEF\xBF\xBD\xEF\xBF\xBD byte \xEF\xBF\xBD"}};
    for (const auto &c : cases) {
        // Rows pile up over the cases, so each case is judged by the difference it makes.
        const long before = stored();
        post_and_serve(nullptr, POST_PLAIN, c.flags, c.text);
        ASSERT_EQ(stored() - before, c.rows) << c.text;
        if (c.stored) { EXPECT_STREQ(last_row().text, c.stored); }
    }
}

TEST_F(Console, PartialPostsOfOnePosterMakeOneLineWrittenOnceToTheTerminal) {
    poster *p = keep(make_poster("pp"));
    // Flags 6 and 2 both lack bit 1, and the two posts share one poster, so they join into one row
    // with a space between them. The row can be read from the store already, while the terminal
    // waits for the whole line.
    std::string terminal = posts_of([&] {
        object_poststring(&p->ob, POST_PLAIN, 6, "first");
        object_poststring(&p->ob, POST_PLAIN, 2, "second");
    });
    ASSERT_EQ(stored(), 1);
    EXPECT_STREQ(row_at(0).text, "first second");
    EXPECT_EQ(terminal, "");  // not complete yet
    // Flags 7 include bit 1, which completes the row: the terminal gets the joined line once,
    // without the parts being repeated.
    terminal = post_and_serve(&p->ob, POST_PLAIN, 7, "third");
    EXPECT_EQ(stored(), 1);
    EXPECT_STREQ(row_at(0).text, "first second third");
    EXPECT_EQ(terminal, "first second third\n");
}

TEST_F(Console, APartialRowEndedByAnotherReferentStandsAsItsOwnRow) {
    poster *a = keep(make_poster("a")), *b = keep(make_poster("b"));
    // Each post comes from the other poster, so nothing joins: "again" doesn't continue "half",
    // though both are partial and from the same poster. The last post is written to the terminal
    // as a line of its own even though its flags lack bit 1.
    std::string terminal = posts_of([&] {
        object_poststring(&a->ob, POST_PLAIN, 2, "half");
        object_poststring(&b->ob, POST_PLAIN, 1, "whole");
        object_poststring(&a->ob, POST_PLAIN, 2, "again");
        object_poststring(&b->ob, POST_PLAIN, 8 | 2, "changed");
    });
    // A change of referent ends the partial row, and the row that ended it
    // stands on its own.
    ASSERT_EQ(stored(), 4);
    EXPECT_STREQ(row_at(0).text, "half");
    EXPECT_STREQ(row_at(1).text, "whole");
    EXPECT_STREQ(row_at(2).text, "again");
    EXPECT_STREQ(row_at(3).text, "changed");
    EXPECT_EQ(terminal, "half\nwhole\nagain\nchanged\n");
}

// The name a poster gives, as its answer or through the out-value, heads its
// rows and the errors the error listeners hear; without one, its class.
TEST_F(Console, APostersNameReachesTheRowAndTheErrorListenersEitherWay) {
    atom listening;
    atom_setlong(&listening, 1);
    // Made with the argument 1, the object listens for errors, and its first outlet is recorded
    // below.
    object *error = keep(static_cast<object *>(object_new_typed(S("box"), S("error"), 1, &listening)));
    ASSERT_NE(error, nullptr);
    qor::test::recorded_outlet heard(outlet_nth(error, 0));
    struct row {
        const char *name;
        bool through_out;
        const char *shown;
    } rows[] = {
        {"answered", false, "answered"},
        {"written", true, "written"},
        {"", true, "console_test_poster"},
        {"", false, "console_test_poster"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.through_out ? " through the out-value" : " as the answer"));
        poster *p = keep(make_poster(r.name));
        p->answers_through_out = r.through_out;
        post_and_serve(&p->ob, POST_ERROR, 7, "went wrong");
        EXPECT_STREQ(last_row().postname, r.shown);
        // The listener gets the name with a colon as one atom and the text split into words, as in
        // "error|answered:|went|wrong".
        EXPECT_EQ(heard.take(), std::vector<std::string>{std::string("error|") + r.shown + ":|went|wrong"});
    }
}

TEST_F(Console, APostOnBehalfOfAnotherObjectIsAPlainRowAboutIt) {
    probe *other = keep(make_probe(1));
    // The watcher's "info" method names the probe and badge 3. The row then refers to the probe
    // and not to the watcher, is stored as a plain one, and takes its name from the probe's class.
    poster *watch = keep(make_poster("watchpoint", &other->ob, 3));
    post_and_serve(&watch->ob, POST_ONBEHALF, 7, "seen");
    row_data d = last_row();
    EXPECT_EQ(d.type, POST_PLAIN);
    EXPECT_EQ(d.referent, &other->ob);
    EXPECT_EQ(d.row->badge, 3);
    EXPECT_STREQ(d.postname, "test_probe");
    post_and_serve(nullptr, POST_PLAIN, 7, "anonymous");
    // Without a poster the name is an empty string, not null, while the referent is null.
    EXPECT_STREQ(last_row().postname, "");
    EXPECT_EQ(last_row().referent, nullptr);
}

TEST_F(Console, ClientsHearNewRowsWithTheirKindAndTheClear) {
    std::vector<std::string> &notes = listen();
    // The code tells the kind of news: 1 for plain rows, -2 for warnings, -1 for errors and bugs
    // alike.
    struct {
        long type;
        std::vector<std::string> heard;
    } cases[] = {{POST_PLAIN, {"add", "qorwindow_updated 1"}},
                 {POST_WARNING, {"add", "qorwindow_updated -2"}},
                 {POST_ERROR, {"add", "qorwindow_updated -1"}},
                 {POST_BUG, {"add", "qorwindow_updated -1"}}};
    for (const auto &c : cases) {
        notes.clear();
        post_and_serve(nullptr, c.type, 7, "x");
        EXPECT_EQ(notes, c.heard) << c.type;
    }
    notes.clear();
    // Errors win over warnings that arrived in the same turn.
    posts_of([] {
        object_poststring(nullptr, POST_WARNING, 7, "w");
        object_poststring(nullptr, POST_ERROR, 7, "e");
    });
    // Two rows taken in one turn give one "add" and one update, with the code of the more serious
    // one.
    EXPECT_EQ(notes, (std::vector<std::string>{"add", "qorwindow_updated -1"}));
    notes.clear();
    object_method(console(), S("clear"));
    // Clearing reports code 0 before "clear", and it also resets the error count. The post after
    // it checks that a fresh error is reported again.
    EXPECT_EQ(notes, (std::vector<std::string>{"qorwindow_updated 0", "clear"}));
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(record()->errorcount.load(), 0);
    notes.clear();
    post_and_serve(nullptr, POST_ERROR, 7, "again");
    EXPECT_EQ(notes, (std::vector<std::string>{"add", "qorwindow_updated -1"}));
}

TEST_F(Console, AllTextNamesEachRowsPoster) {
    poster *p = keep(make_poster("print"));
    post_and_serve(&p->ob, POST_PLAIN, 7, "a");
    post_and_serve(&p->ob, POST_PLAIN, 7, "b");
    // The name is repeated on each row, with a colon; a row without a poster has its text alone.
    EXPECT_EQ(all_text(), "print: a\nprint: b\n");
    post_and_serve(nullptr, POST_PLAIN, 7, "c");
    EXPECT_EQ(all_text(), "print: a\nprint: b\nc\n");
    // One index before the first row and one past the last of three. Both must answer null instead
    // of reading outside the store.
    for (long index : {-1L, 3L}) EXPECT_EQ(row_at(index).referent, nullptr) << index;
}

TEST_F(Console, AFullQueueStoresWhatFitsCountsEveryErrorAndSaysSoOncePerBurst) {
    poster *p = keep(make_poster("flood"));
    std::string terminal = posts_of([&] {
        for (int i = 0; i < 10000; ++i) object_poststring(&p->ob, POST_ERROR, 7, "e");
        // Read before any row is taken. The last of the 10,000 posts doesn't fit, since 9,999 rows
        // fill the queue, yet it counts as an error like the others.
        EXPECT_EQ(record()->errorcount.load(), 10000);
        // At 128 rows a wake-up, 9,999 rows need 79 of them, so this many rounds leave ample room.
        for (int i = 0; i < 1000; ++i) serve_posts();
    });
    // 9,999 rows, then the notice as an error row of the poster (in no patcher).
    ASSERT_EQ(stored(), 10000);
    EXPECT_STREQ(row_at(9999).text,
                 "Too many lines (more than 10000) were posted to the Qor Console at once; output truncated.");
    EXPECT_EQ(row_at(9999).referent, &p->ob);
    EXPECT_EQ(row_at(9999).type, POST_ERROR);
    size_t notices = 0;
    // Each search resumes one character after the last hit, so the loop counts every occurrence
    // and ends at npos.
    for (size_t at = terminal.find("Too many lines"); at != std::string::npos; at = terminal.find("Too many", at + 1))
        ++notices;
    EXPECT_EQ(notices, 1u);
    // After the notice ran, the next refusal gives a new one.
    posts_of([&] {
        for (int i = 0; i < 10000; ++i) object_poststring(&p->ob, POST_PLAIN, 7, "p");
        for (int i = 0; i < 1000; ++i) serve_posts();
    });
    EXPECT_STREQ(last_row().text,
                 "Too many lines (more than 10000) were posted to the Qor Console at once; output truncated.");
}

// Threads flooding the queue while the main thread does not run: the rows
// that fit are each thread's first ones, in order; every refusal is counted
// and the burst gives one notice.
TEST_F(Console, ThreadsFloodingAFullQueueKeepEachThreadsFirstRowsInOrder) {
    constexpr int kThreads = 8, kRows = 2500;  // 20,000 posts into a queue of 10,000
    std::string terminal = posts_of([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                char text[32];
                for (int i = 0; i < kRows; ++i) {
                    std::snprintf(text, sizeof text, "%d %d", t, i);
                    object_poststring(nullptr, POST_ERROR, 7, text);
                }
            });
        for (std::thread &th : threads) th.join();
        // Each post counts, stored or refused: 8 times 2,500 is 20,000, about twice what the store
        // will hold.
        EXPECT_EQ(record()->errorcount.load(), kThreads * kRows);
        for (int i = 0; i < 1000; ++i) serve_posts();
    });
    ASSERT_EQ(stored(), 10000);
    // Holds the number expected next from each thread. Nothing is taken while the threads run, so
    // once the queue is full it stays full, and a thread's stored rows must be 0, 1, 2 and so on
    // without a gap.
    std::vector<int> next(kThreads, 0);
    // Stops before row 9999, which is the notice and has no thread number to parse.
    for (long i = 0; i < 9999; ++i) {
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(row_at(i).text, "%d %d", &t, &n), 2) << row_at(i).text;
        ASSERT_EQ(n, next[static_cast<size_t>(t)]++) << "thread " << t;
    }
    EXPECT_STREQ(last_row().text,
                 "Too many lines (more than 10000) were posted to the Qor Console at once; output truncated.");
    size_t notices = 0;
    for (size_t at = terminal.find("Too many lines"); at != std::string::npos; at = terminal.find("Too many", at + 1))
        ++notices;
    EXPECT_EQ(notices, 1u);
}

TEST_F(Console, TheQueueSettingsRefuseValuesOutOfRangeAndAResizeKeepsWaitingRows) {
    // Beyond an int the chunk turned negative and no row was taken again; a
    // ring of two thousand million rows took 16 GB and half a minute.
    const struct {
        // The values lie just outside the accepted ranges, such as 9999 below the smallest queue
        // of 10000 and 127 below the smallest chunk of 128, or past the largest int, 2147483647.
        // Each must return -1 and leave the setting as it was.
        const char *name;
        t_atom_long value;
    } refused[] = {{"qorwindow_queuesize", 9999},
                   {"qorwindow_queuesize", 10'000'001},
                   {"qorwindow_queuesize", 2147483648LL},
                   {"qorwindow_dequeuesize", 127},
                   {"qorwindow_dequeuesize", 2147483648LL},
                   {"qorwindow_dequeuesize", std::numeric_limits<t_atom_long>::max()}};
    for (const auto &r : refused) EXPECT_EQ(preferences_setlong(r.name, r.value), -1) << r.name << " " << r.value;
    EXPECT_EQ(preferences_getlong("qorwindow_queuesize"), 10000);
    EXPECT_EQ(preferences_getlong("qorwindow_dequeuesize"), 128);
    // A wake-up takes at most one chunk.
    posts_of([] {
        for (int i = 0; i < 300; ++i) object_poststring(nullptr, POST_PLAIN, 7, "r");
        // One pass takes a chunk of 128 from the 300 waiting rows; the call after the check takes
        // the other 172.
        sched_dequeue();
        EXPECT_EQ(stored(), 128);
        serve_posts();
    });
    EXPECT_EQ(stored(), 300);
    posts_of([] {
        // These five rows are still in the old queue when its size changes. They must move over to
        // the new one, giving 300 plus 5 stored rows.
        for (int i = 0; i < 5; ++i) object_poststring(nullptr, POST_PLAIN, 7, "waiting");
        EXPECT_EQ(preferences_setlong("qorwindow_queuesize", 20000), 0);
    });
    EXPECT_EQ(stored(), 305);
    // Settings outlast a test, and others here count on a queue of 10000, so the size is put back.
    EXPECT_EQ(preferences_setlong("qorwindow_queuesize", 10000), 0);
}

TEST_F(Console, RowsOfAFreedObjectLeadNowhereAndDeletingUncountsThem) {
    probe *device = make_probe(7), *patcher = make_probe(8);
    // The row's device is found in two steps: from the poster to its patcher under "#P", and from
    // there to the device. The links are stored with OWNFLAG_KEEP because the test frees the three
    // objects itself.
    object_obex_storeflags(patcher, S("##plugdevice##"), &device->ob, OWNFLAG_KEEP);
    probe *x = make_probe(9);
    object_obex_storeflags(x, S("#P"), &patcher->ob, OWNFLAG_KEEP);
    post_and_serve(&x->ob, POST_PLAIN, 7, "one");
    post_and_serve(&x->ob, POST_PLAIN, 7, "two");
    row_data first = row_at(0);
    EXPECT_EQ(first.row->device, &device->ob);
    t_atom_long count = 0;
    object *dev = nullptr;
    // The tables are keyed by the object's address, cast to the symbol type the call takes. Zero
    // means found, and the count is the number of stored rows about that object.
    EXPECT_EQ(hashtab_lookuplong(record()->referentcounts, reinterpret_cast<symbol *>(x), &count), 0);
    EXPECT_EQ(count, 2);
    t_postrow *doomed[] = {first.row};
    posts_of([&] { qorwindow_delete(console(), doomed, 1); });
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(hashtab_lookuplong(record()->referentcounts, reinterpret_cast<symbol *>(x), &count), 0);
    EXPECT_EQ(count, 1);
    // A result other than zero means that the table has no entry for this object.
    EXPECT_NE(hashtab_lookup(record()->referentdevices, reinterpret_cast<symbol *>(x), &dev), 0);

    // The row stays in the store when its object is freed, so this pointer remains good for the
    // checks below. Only the way back to the object is cut: the referent reads null and the row is
    // no longer alive.
    t_postrow *left = row_at(0).row;
    EXPECT_TRUE(postrow_alive(left));
    object_free(x);
    EXPECT_EQ(row_at(0).referent, nullptr);
    EXPECT_FALSE(postrow_alive(left));
    // A new object at the old address does not bring the row back.
    probe *again = keep(make_probe(10));
    post_and_serve(&again->ob, POST_PLAIN, 7, "new");
    EXPECT_FALSE(postrow_alive(left));
    postrow_reveal(left);  // nothing to reveal
    postrow_select(left);
    object_free(patcher);
    object_free(device);
}

TEST_F(Console, DeletingManyRowsOfOneObjectIsOnePassAndSkipsStrangers) {
    poster *p = keep(make_poster("many")), *q = keep(make_poster("others"));
    posts_of([&] {
        for (int i = 0; i < 3000; ++i) {
            object_poststring(&p->ob, POST_PLAIN, 7, "p");
            object_poststring(&q->ob, POST_PLAIN, 7, "q");
            // Rows are taken every 100 rounds, that is, every 200 posts, so the queue stays far
            // below its 10,000.
            if (i % 100 == 0) serve_posts();
        }
        serve_posts();
    });
    ASSERT_EQ(stored(), 6000);
    // The rows are gathered before anything is deleted, because a deletion would shift the indexes
    // that row_at() uses.
    std::vector<t_postrow *> doomed;
    for (long i = 0; i < stored(); ++i)
        if (row_at(i).text[0] == 'p') doomed.push_back(row_at(i).row);
    // A row that was never in the store. It goes in with the 3,000 real ones and must be passed
    // over without harm to the count.
    t_postrow stranger{};
    doomed.push_back(&stranger);
    std::vector<std::string> &notes = listen();
    qorwindow_delete(console(), doomed.data(), static_cast<long>(doomed.size()));
    EXPECT_EQ(stored(), 3000);
    EXPECT_EQ(all_text().find("many"), std::string::npos);
    // The listener was attached after the posts, so it heard only the deletion: one "clear" for
    // the whole batch, not one for each row.
    EXPECT_EQ(notes, std::vector<std::string>{"clear"});
}

TEST_F(Console, TheStoreDropsItsOldestTenthAtItsLimit) {
    std::vector<std::string> &notes = listen();
    posts_of([] {
        // The bound is inclusive, so one row more than the limit is posted. With a limit of 100,
        // say, 101 rows are posted, the oldest 10 are dropped, 91 remain and the first reads "10".
        for (size_t i = 0; i <= qor::app::kStoreRowLimit; ++i) {
            object_poststring(nullptr, POST_PLAIN, 1, std::to_string(i).c_str());
            if (i % 1000 == 0) serve_posts();
        }
        serve_posts();
    });
    EXPECT_EQ(stored(), static_cast<long>(qor::app::kStoreRowLimit - qor::app::kStoreRowLimit / 10 + 1));
    EXPECT_STREQ(row_at(0).text, std::to_string(qor::app::kStoreRowLimit / 10).c_str());
    // Dropping old rows is reported as "clear" as well, so a client can't take that message to
    // mean an empty store.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "clear"), notes.end());
}

TEST_F(Console, ObtrusiveErrorsGoToTheMessageBarInsideAPatcherAndTheConsoleOutside) {
    qor::test::install_patcher_standins();
    object *p = qor::test::make_patcher();
    probe *inside = keep(make_probe(11)), *outside = keep(make_probe(12));
    // The "#P" entry is what places the probe inside a patcher; the other probe has none, and its
    // error becomes a console row.
    object_obex_store(inside, S("#P"), p);
    posts_of([&] { object_error_obtrusive(&inside->ob, "obtrusive inside %d", 1); });
    EXPECT_EQ(stored(), 0);
    posts_of([&] { object_error_obtrusive(&outside->ob, "out %d", 2); });
    ASSERT_EQ(stored(), 1);
    EXPECT_STREQ(row_at(0).text, "out 2");
    EXPECT_EQ(row_at(0).type, POST_ERROR);
    // Waits for the log to catch up before counting, or the message might not have been written
    // yet.
    ASSERT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count("obtrusive inside 1"), 1);
    // The link is removed before the patcher is freed, as the probe lives on until TearDown and
    // would keep pointing to it.
    object_obex_store(inside, S("#P"), nullptr);
    object_free(p);
}

TEST_F(Console, ASecondInitialisationChangesNothing) {
    object *before = console();
    post_and_serve(nullptr, POST_PLAIN, 7, "kept");
    qorwindow_initclass();
    // The same object must still be bound, and it must still have its row; a console made anew
    // would start empty.
    EXPECT_EQ(console(), before);
    EXPECT_EQ(stored(), 1);
}

TEST_F(Console, EightThreadsPostingArriveWholeAndInOrderPerThread) {
    // The threads post 80,000 rows in total, so a queue of 100,000 refuses none, even if the main
    // thread takes no rows for a while.
    ASSERT_EQ(preferences_setlong("qorwindow_queuesize", 100000), 0);
    constexpr int kThreads = 8, kRows = 10000;
    std::atomic<int> done{0};
    posts_of([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &done] {
                char text[32];
                for (int i = 0; i < kRows; ++i) {
                    std::snprintf(text, sizeof text, "%d %d", t, i);
                    object_poststring(nullptr, t % 2 ? POST_ERROR : POST_PLAIN, 7, text);
                }
                done.fetch_add(1);
            });
        // The main thread takes rows while the others post, and goes on until the threads have
        // finished and each row has been stored.
        while (done.load() < kThreads || stored() < kThreads * kRows) {
            serve_posts();
            // More rows than were posted can't be right; leaving here lets the count check below
            // report it.
            if (stored() > kThreads * kRows) break;
        }
        for (std::thread &t : threads) t.join();
    });
    ASSERT_EQ(stored(), kThreads * kRows);
    std::vector<int> next(kThreads, 0);
    for (long i = 0; i < stored(); ++i) {
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(row_at(i).text, "%d %d", &t, &n), 2);
        ASSERT_EQ(n, next[static_cast<size_t>(t)]++) << "thread " << t;
    }
    // The four threads with odd numbers post errors, 10,000 each, so the count must be exactly
    // 40,000 even though they add to it at the same time.
    EXPECT_EQ(record()->errorcount.load(), kThreads / 2 * kRows);
    EXPECT_EQ(preferences_setlong("qorwindow_queuesize", 10000), 0);
}

// Threads post partial lines, errors and posts on behalf of others while the
// main thread takes rows, clears, deletes, resizes the queue and finally
// shuts the console down under them.
TEST_F(Console, PostsRaceTheMainThreadsChangesAndTheShutDown) {
    probe *other = keep(make_probe(20));
    poster *watch = keep(make_poster("watch", &other->ob, 1));
    std::atomic<bool> stop{false};
    posts_of([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t, watch, &stop] {
                // The kinds rotate with period 4 and the flags with period 3, so each kind is
                // posted both as a complete line and, on every third post, as a partial one.
                static const long kinds[] = {POST_PLAIN, POST_ERROR, POST_ONBEHALF, POST_WARNING};
                for (long i = 0; !stop.load(); ++i)
                    object_poststring(t % 2 ? &watch->ob : nullptr, kinds[i % 4], i % 3 ? 7 : 6, "race");
            });
        for (int round = 0; round < 50; ++round) {
            serve_posts();
            if (round % 10 == 3) object_method(console(), S("clear"));
            // Checks that there are enough rows before taking the first two, because the clear
            // three rounds earlier may have left the store almost empty.
            if (round % 10 == 6 && stored() > 2) {
                t_postrow *doomed[] = {row_at(0).row, row_at(1).row};
                qorwindow_delete(console(), doomed, 2);
            }
            if (round % 10 == 8)
                preferences_setlong("qorwindow_queuesize", preferences_getlong("qorwindow_queuesize") == 10000 ? 20000
                                                                                                     : 10000);
        }
        // The threads are still posting here and are stopped only afterwards, so some posts may
        // meet a console that is gone. Nothing in the fixture brings it back, so this test has to
        // stay the last one: SetUp of a later test would find no console.
        qorwindow_shutdown();
        EXPECT_EQ(console(), nullptr);
        stop.store(true);
        // The threads use the stop flag and the poster, so they must be joined before either goes
        // away; destroying a thread that was not joined ends the program.
        for (std::thread &t : threads) t.join();
    });
}

}  // namespace
