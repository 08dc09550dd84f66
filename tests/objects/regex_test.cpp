// The regular-expression object "qorpcre": global matching with capture
// groups, the result kinds of each execute call, substitution texts, binary
// subjects, and the limits that keep patterns from patch data in bounds.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "kernel/model/dispatch.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace {


using qor::test::S;
using log = std::vector<std::string>;

symbol *K(const char *s) { return gensym(s); }

// Declared ahead because describe and describe_all call each other: a capture group met in a
// result list is written out by describing its own atoms in turn.
std::string describe(const atom &a, object *re);

// An atom array's atoms described one by one; a capture group in brackets.
log describe_all(t_atomarray *arr, object *re) {
    // A null array gives an empty log, so a result that an execute call did not fill in compares
    // equal to log{}.
    log out;
    long n = 0;
    atom *av = nullptr;
    if (arr) atomarray_getatoms(arr, &n, &av);
    for (long i = 0; i < n; ++i) out.push_back(describe(av[i], re));
    return out;
}

// The prefix keeps the kinds of result apart in the expected logs: the long 12 becomes "i:12", the
// symbol 12 "s:12" and a string object holding 12 "str:12".
std::string describe(const atom &a, object *re) {
    switch (a.type) {
        case ATOM_LONG: return "i:" + std::to_string(a.value.w_long);
        case ATOM_SYM: return std::string("s:") + a.value.w_sym->name;
        case ATOM_OBJ: {
            object *o = a.value.w_obj;
            symbol *cls = object_classname(o);
            if (cls == K("string")) return std::string("str:") + string_getptr(reinterpret_cast<t_string *>(o));
            if (cls == K("atomarray")) {
                std::string bytes = "bytes:";
                // The elements of a byte array are longs, so substr(2) drops their "i:" prefix. A
                // one-byte match of value 254 reads "bytes:254,", with the comma left after the
                // last byte.
                for (const std::string &b : describe_all(reinterpret_cast<t_atomarray *>(o), re)) bytes += b.substr(2) + ",";
                return bytes;
            }
            long count = 0;
            atom *groups = nullptr;
            // An object that is neither a string nor an atom array is taken for a capture group,
            // and re is asked for its atoms. The method is handed a pointer to a non-const atom,
            // hence the copy; a nonzero answer means the atom was no group and gives "?".
            atom copy = a;
            if (reinterpret_cast<intptr_t>(object_method(re, K("get_capturegroup_atoms"), &copy, &count, &groups)) != 0)
                return "?";
            std::string g = "[";
            for (long i = 0; i < count; ++i) g += (i ? " " : "") + describe(groups[i], re);
            return g + "]";
        }
        default: return "?";
    }
}

// The order of members matters: scope is given the address of heard, so heard must be constructed
// first and destroyed last. The destructor body frees re before either goes, so the object is
// released while the scope is still in place.
struct regex {
    qor::test::console heard;
    qor::test::core_table_scope scope{&heard};
    object *re;

    // Arguments are positional, so a substitution without a pattern is dropped; it would otherwise
    // be read as the pattern. A null pattern makes the object with no arguments.
    explicit regex(const char *pattern, const char *substitution = nullptr) {
        std::vector<atom> args;
        if (pattern) args.push_back(S(pattern));
        if (pattern && substitution) args.push_back(S(substitution));
        re = static_cast<object *>(
            object_new_typed(K("nobox"), K("qorpcre"), static_cast<long>(args.size()), args.data()));
    }
    ~regex() {
        if (re) freeobject(re);
    }
    regex(const regex &) = delete;
    regex &operator=(const regex &) = delete;

    struct outcome {
        long rc = 0;
        log results;
        // A flat list of start and end pairs with the end exclusive: "ab" at the start of the
        // subject gives 0 and 2.
        log offsets;
        std::string substituted;
        bool has_substituted = false;
    };

    // execute_string_offsets, or execute / execute_symout (kind 0 and 1).
    outcome run(const char *subject, const char *method = "execute_string_offsets", long flag = 0) {
        outcome o;
        t_atomarray *results = nullptr, *offsets = nullptr;
        t_string *subst = nullptr;
        // The method's name decides the argument list, as object_method cannot check it: the
        // offsets variant takes a third result pointer, execute_symout takes the flag by value in
        // that place, and the others stop after the substitution. For those, offsets stays null.
        const std::string m = method;
        void *rc;
        if (m == "execute_string_offsets")
            rc = object_method(re, K(method), subject, &results, &subst, &offsets);
        else if (m == "execute_symout")
            rc = object_method(re, K(method), subject, &results, &subst, reinterpret_cast<void *>(flag));
        else
            rc = object_method(re, K(method), subject, &results, &subst);
        o.rc = static_cast<long>(reinterpret_cast<intptr_t>(rc));
        // The lists are turned into text here because the arrays they are read from are freed
        // further down.
        o.results = describe_all(results, re);
        o.offsets = describe_all(offsets, re);
        // has_substituted tells a missing substitution from an empty one; both leave the text
        // empty.
        if (subst) {
            o.has_substituted = true;
            o.substituted = string_getptr(subst) ? string_getptr(subst) : "";
            freeobject(&subst->ob);
        }
        if (results) freeobject(&results->ob);
        if (offsets) freeobject(&offsets->ob);
        return o;
    }

    void set(const char *pattern) { object_method(re, K("set"), const_cast<char *>(pattern)); }
    void substitution(const char *text) { object_method(re, K("set_substitution_string"), const_cast<char *>(text)); }
    log errors() { return qor::test::error_texts(heard); }
};

TEST(Regex, GlobalMatchesWithCaptureGroups) {
    regex r("a(b)?");
    ASSERT_NE(r.re, nullptr);
    const auto o = r.run("ab a");
    EXPECT_EQ(o.rc, 0);
    // The second match took no "b", so its optional group leaves no bracketed entry behind
    // "str:a".
    EXPECT_EQ(o.results, (log{"str:ab", "[str:b]", "str:a"}));
    EXPECT_EQ(o.offsets, (log{"i:0", "i:2", "i:3", "i:4"}));
    EXPECT_FALSE(o.has_substituted);  // no substitution text set

    // The plain execute call returns symbols where execute_string_offsets returns string objects.
    EXPECT_EQ(r.run("ab a", "execute").results, (log{"s:ab", "[s:b]", "s:a"}));
    EXPECT_EQ(r.run("xyz").rc, -1);
}

TEST(Regex, NumbersByResultKind) {
    regex r("[0-9]+");
    EXPECT_EQ(r.run("x12y", "execute").results, log{"i:12"});
    EXPECT_EQ(r.run("x12y", "execute_symout", 1).results, log{"s:12"});
    EXPECT_EQ(r.run("x12y", "execute_symout", 0).results, log{"i:12"});
    EXPECT_EQ(r.run("x12y", "execute_string").results, log{"str:12"});

    regex g("(\\d+)-(\\d+)");
    // The whole match "7-08" is not a number and stays a symbol, while its groups are converted
    // one by one: "08" becomes the long 8 and loses its zero.
    EXPECT_EQ(g.run("7-08", "execute").results, (log{"s:7-08", "[i:7 i:8]"}));
}

TEST(Regex, EmptyMatchesAdvanceWithoutLooping) {
    // An empty match has equal start and end, and the search must then step on by a whole
    // character. "ab" matches at 0, 1 and at its end, 2; the two-byte character gives 0 and 2,
    // never 1; after "a\r\n" the next line start is 3.
    struct row {
        const char *pattern, *subject;
        log offsets;
    } rows[] = {
        {"x*", "ab", {"i:0", "i:0", "i:1", "i:1", "i:2", "i:2"}},
        {"x*", "", {"i:0", "i:0"}},
        {"(?m)^", "a\r\nb", {"i:0", "i:0", "i:3", "i:3"}},
        {"x*", "\xc3\xa9", {"i:0", "i:0", "i:2", "i:2"}},  // one UTF-8 character of two bytes
    };
    for (const row &r : rows) {
        regex re(r.pattern);
        EXPECT_EQ(re.run(r.subject).offsets, r.offsets) << r.pattern << " on " << r.subject;
    }
}

TEST(Regex, BadPatternKeepsThePreviousOne) {
    regex r("o");
    r.set("a(");
    ASSERT_EQ(r.errors().size(), 1u);
    // rfind with position 0 is a prefix test, which leaves the rest of the compile error open.
    EXPECT_EQ(r.errors()[0].rfind("PCRE compile error ", 0), 0u) << r.errors()[0];
    EXPECT_EQ(r.run("foo").offsets, (log{"i:1", "i:2", "i:2", "i:3"}));

    // With no pattern at all, execution gives the same -1 as a pattern that finds nothing.
    regex none(nullptr);
    EXPECT_EQ(none.run("foo").rc, -1);
}

TEST(Regex, SubstitutionTexts) {
    // A reference takes the digits that follow it, so "%01" is group 1, while braces end the
    // number early: "%{1}0" is group 1 and then a literal 0, turning "foo" into "fo0o0". A percent
    // sign that starts no reference stays as text.
    struct row {
        const char *pattern, *text, *result;
        const char *error;  // the start of the post, or null
    } rows[] = {
        {"(o)", "<%1>", "f<o><o>", nullptr},
        {"(o)", "%{1}0", "fo0o0", nullptr},
        {"(o)", "%01", "foo", nullptr},
        {"(o)", "%+1!", "fo!o!", nullptr},
        {"(o)", "100%%", "f100%100%", nullptr},
        {"(o)", "%x", "f%x%x", nullptr},
        {"(o)", "%0", "f", nullptr},
        {"(o)", "%", "f%%", nullptr},
        {"(o)", "a%", "fa%a%", nullptr},
        {"(o)", "%-1", "f%-1%-1", nullptr},
        {"(o)", "%{x", "f%x%x", nullptr},
        {"(o)", "%{", "f%%", nullptr},
        {"(o)", "%2", "f", "malformed substitution string (only 1 capture groups in result): try using curly braces"},
        {"(o)", "%{1", "f", "malformed substitution string (missing end brace after capture group)"},
        {"o", "%1", "f", "malformed substitution string (only 0 capture groups in result)"},
        {"(\\d)", "<%1>", "a<1>b<2>", nullptr},
    };
    for (const row &r : rows) {
        regex re(r.pattern, r.text);
        const auto o = re.run(std::string(r.pattern) == "(\\d)" ? "a1b2" : "foo");
        // A malformed substitution still returns 0: the matches stand, the error is posted, and
        // the matched text is replaced by nothing, which turns "foo" into "f".
        EXPECT_EQ(o.rc, 0) << r.text;
        EXPECT_EQ(o.substituted, r.result) << r.text;
        const log e = re.errors();
        if (r.error) {
            ASSERT_FALSE(e.empty()) << r.text;
            EXPECT_EQ(e[0].rfind(r.error, 0), 0u) << e[0];
        } else {
            // The streamed e[0] is evaluated only if the expectation fails, which is when e has an
            // entry.
            EXPECT_TRUE(e.empty()) << r.text << ": " << e[0];
        }
    }
}

TEST(Regex, SubstitutionCanBeReplacedAndRemoved) {
    regex r("o", "0");
    EXPECT_EQ(r.run("foo").substituted, "f00");
    r.substitution("[]");
    EXPECT_EQ(r.run("foo").substituted, "f[][]");
    // Null removes the substitution, so the next run hands back no string rather than an empty
    // one.
    object_method(r.re, K("set_substitution_string"), nullptr);
    EXPECT_FALSE(r.run("foo").has_substituted);
}

TEST(Regex, BinarySubjectsMatchByteByByte) {
    regex text(".");
    EXPECT_LT(text.run("\xff\xfe").rc, 0);  // not UTF-8

    // Made without a pattern so that binary is already on when set compiles one.
    regex bytes(nullptr);
    object_attr_setchar(bytes.re, K("binary"), 1);
    bytes.set("[\\x00\\xfe]");
    // The length goes along because the text has a zero byte in its middle, where a C string would
    // end.
    object_method(bytes.re, K("set_substitution_strbuffer"), const_cast<char *>("-\0-"), reinterpret_cast<void *>(3));
    const char subject[] = {'a', 0, '\xfe', 'b'};
    t_atomarray *results = nullptr, *subst = nullptr, *offsets = nullptr;
    const auto rc = reinterpret_cast<intptr_t>(object_method(bytes.re, K("execute_array_offsets"),
                                                             const_cast<char *>(subject), reinterpret_cast<void *>(4),
                                                             &results, &subst, &offsets));
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(describe_all(results, bytes.re), (log{"bytes:0,", "bytes:254,"}));
    EXPECT_EQ(describe_all(offsets, bytes.re), (log{"i:1", "i:2", "i:2", "i:3"}));
    // The bytes at 1 and 2 are each replaced by 45 0 45, between the untouched 97 and 98.
    EXPECT_EQ(describe_all(subst, bytes.re),
              (log{"i:97", "i:45", "i:0", "i:45", "i:45", "i:0", "i:45", "i:98"}));
    freeobject(&results->ob);
    freeobject(&subst->ob);
    freeobject(&offsets->ob);
}

TEST(Regex, CaptureGroupAtomsOnlyFromGroups) {
    regex r("o");
    atom a = S("x");
    // A plain symbol is refused with -1; describe relies on this nonzero answer to print "?".
    long count = 7;
    atom *atoms = nullptr;
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(r.re, K("get_capturegroup_atoms"), &a, &count, &atoms)), -1);
}

TEST(Regex, RunawayPatternsFailInsteadOfHanging) {
    // Exponential backtracking: stopped by the match limit.
    regex backtrack("(a+)+$");
    // The final "b" keeps "$" from matching, so the nested repeats would try about 2^27 ways of
    // splitting the 28 letters from the first position alone.
    const std::string subject = std::string(28, 'a') + "b";
    const auto o = backtrack.run(subject.c_str());
    EXPECT_LT(o.rc, 0);
    EXPECT_TRUE(o.results.empty());
    EXPECT_FALSE(backtrack.errors().empty());

    // Deep recursion on the C stack: stopped by the recursion limit.
    regex deep("(?:a|b)*x");
    const std::string long_subject(200000, 'a');
    EXPECT_LT(deep.run(long_subject.c_str()).rc, 0);
}

// Runs f on a new thread with a stack of the given size.
template <class F>
void on_small_stack(size_t bytes, F f) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t t;
    // A lambda without captures converts to the plain function pointer pthread_create wants, so f
    // travels through the void pointer. It is a local of this function, and the join below keeps
    // it alive until the thread is done.
    auto entry = [](void *p) -> void * {
        (*static_cast<F *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, entry, &f), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(Regex, RecursionStaysWithinTheStackOfTheCallingThread) {
    // The fixed recursion limit takes more stack than this thread has: the
    // limit follows the stack left, and the match fails instead of crashing.
    regex deep("(?:a|b)*x");
    const std::string runaway(200000, 'a');
    const std::string shallow = std::string(300, 'a') + "x";
    // Written on the other thread and read after on_small_stack has joined it, so no lock is
    // needed.
    regex::outcome failed, matched;
    on_small_stack(1 << 20, [&] {
        failed = deep.run(runaway.c_str());
        matched = deep.run(shallow.c_str());
    });
    EXPECT_LT(failed.rc, 0);
    EXPECT_TRUE(deep.heard.heard("match limit"));
    EXPECT_EQ(matched.rc, 0);
    // 300 letters and the "x" make one match from 0 to 301, found by the same object straight
    // after its failed run.
    EXPECT_EQ(matched.offsets, (log{"i:0", "i:301"}));
}

TEST(Regex, SubstitutionResultsStopAtTheCap) {
    const std::string big(1 << 20, 'z');  // 1 MiB per match
    regex r("x");
    object_method(r.re, K("set_substitution_strbuffer"), const_cast<char *>(big.data()),
                  reinterpret_cast<void *>(static_cast<intptr_t>(big.size())));
    const std::string subject(50, 'x');  // 50 MiB: past the cap
    const auto o = r.run(subject.c_str());
    EXPECT_LT(o.rc, 0);
    // Past the cap no shortened text is handed back: the substitution stays null.
    EXPECT_FALSE(o.has_substituted);
    EXPECT_TRUE(r.heard.heard("result larger than"));
}

TEST(Regex, SecondRegistrationKeepsTheFirst) {
    qorclass *before = class_findbyname(K("nobox"), K("qorpcre"), nullptr);
    ASSERT_NE(before, nullptr);
    // Registers a second time on purpose; the lookup must return the same class pointer as before.
    qorpcre_init();
    EXPECT_EQ(class_findbyname(K("nobox"), K("qorpcre"), nullptr), before);
    EXPECT_NE(class_findbyname(K("nobox"), K("qorpcre_capturegroup"), nullptr), nullptr);
    EXPECT_NE(class_findbyname(K("nobox"), K("qorpcre_binarystring"), nullptr), nullptr);
}

}  // namespace
