// The command line's dispatcher: a typed line reaches the object its first
// word names and values read back reach a result receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corpus_replay.h"
#include "fuzz/repl_exec_checks.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::as_method;
using qor::test::message_recorder;
using qor::test::posts_of;

symbol *S(const char *s) { return gensym(s); }

// Both helpers read the symbol's binding afresh at each call and don't check it, so the dispatcher
// and its table must be bound before a test uses them.
object *dispatcher() { return static_cast<object *>(S("##genericrepl##")->binding); }
t_hashtab *globaltargets() { return static_cast<t_hashtab *>(S("##repler_globaltargets##")->binding); }

// Sends one typed line as the dispatcher's "exec" message. Without a patcher no "::" path can be
// followed, and without a receiver a value that is read back goes nowhere.
void exec(const char *text, object *patcher = nullptr, object *receiver = nullptr) {
    object_method(dispatcher(), S("exec"), patcher, nullptr, text, receiver, nullptr, nullptr);
}

// A recorder that also answers a value ("getvalueof") and has a "frequency"
// attribute, as a box of a patcher.
struct valued {
    // The object header comes first, so a pointer to the struct is also a pointer to the object;
    // the casts in this file rely on that.
    object ob;
    std::vector<std::string> *log;
    double frequency;
};

// One log shared by every valued object. A box made from text in a patcher is built by valued_new
// alone, so the test gets no chance to hand it a log of its own. Tests clear it between checks,
// and TearDown empties it.
std::vector<std::string> &osc_log() {
    static std::vector<std::string> log;
    return log;
}

// Answers the single integer 7, which shows up as "int|7" wherever a value read back is delivered.
// A failed allocation returns -1 before the atom array is touched.
long valued_getvalueof(valued *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    atom_setlong(*av, 7);
    *ac = 1;
    return 0;
}

// Serves "anything" and "list" alike: the selector comes first, then each atom after a bar, so the
// line "detune 1" is recorded as "detune|1".
void valued_anything(valued *x, symbol *s, long argc, atom *argv) {
    std::string e = s->name;
    for (long i = 0; i < argc; ++i) e += "|" + qor::test::recorded_atom(argv[i]);
    if (x->log) x->log->push_back(e);
}
void valued_int(valued *x, t_atom_long n) { x->log->push_back("int|" + std::to_string(n)); }

// Declared ahead because the class setup takes its address, while its body in turn needs the
// class.
void *valued_new(symbol *, long, atom *);
qorclass *valued_class() {
    // The static initialiser runs on the first call only, so the class is registered once however
    // many objects are made. It goes under "box", where a patcher can create it by the name
    // "repltest_osc".
    static qorclass *c = [] {
        qorclass *k = class_new("repltest_osc", as_method(valued_new), nullptr, sizeof(valued), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(valued_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addmethod(k, as_method(valued_anything), "anything", ARG_ATOMS, 0);
        class_addmethod(k, as_method(valued_anything), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(valued_int), "int", ARG_LONG, 0);
        // The attribute is tied straight to the struct field by its offset. Setting it goes
        // through none of the recording methods, so it leaves no entry in the log.
        class_addattr(k, attr_offset_new("frequency", S("float64"), 0, nullptr, nullptr, offsetof(valued, frequency)));
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *valued_new(symbol *, long, atom *) {
    auto *x = static_cast<valued *>(object_alloc(valued_class()));
    x->log = &osc_log();
    // The starting value differs from the 220 the path test writes, so reading 220 later proves
    // that the typed line changed it.
    x->frequency = 440;
    return x;
}

// A target of the "repl" protocol: it records what it is called with.
struct repl_target {
    object ob;
    std::vector<std::string> *log;
};
// Records word, whole line, atom count and first atom, then a mark for each optional argument that
// was given. The count includes the word itself: "repltest_js" alone gives
// "repltest_js|repltest_js|1|repltest_js|disp". Reading argv[0] needs at least one atom, which the
// target's own word supplies.
void repl_target_repl(repl_target *x, symbol *word, object *, object *box, object *disp, const char *text, long argc,
                      atom *argv, object *receiver, symbol *selector, object *) {
    std::string e = std::string(word->name) + "|" + text + "|" + std::to_string(argc) + "|" +
                    qor::test::recorded_atom(argv[0]) + (box ? "|box" : "") + (receiver ? "|receiver" : "") +
                    (selector ? std::string("|") + selector->name : "") + (disp == dispatcher() ? "|disp" : "");
    x->log->push_back(e);
}
// Each target gets its own log, so a test with two of them can tell which one a line reached.
repl_target *make_repl_target(std::vector<std::string> *log) {
    static qorclass *c = [] {
        qorclass *k = class_new("repltest_target", nullptr, nullptr, sizeof(repl_target), nullptr, 0);
        class_addmethod(k, as_method(repl_target_repl), "repl", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<repl_target *>(object_alloc(c));
    x->log = log;
    return x;
}

message_recorder *make_recorder(std::vector<std::string> *log) {
    auto *r = static_cast<message_recorder *>(object_alloc(qor::test::message_recorder_class()));
    r->log = log;
    r->tag = nullptr;
    return r;
}

// Binds a word to an object for the test's length.
struct bound_word {
    symbol *word;
    void *was;
    // The old binding is read in the initialiser list, before the body overwrites it; the
    // destructor puts it back, so nested or repeated use of a word unwinds correctly.
    bound_word(const char *w, void *x) : word(S(w)), was(S(w)->binding) { word->binding = x; }
    ~bound_word() { word->binding = was; }
};

struct registered_target {
    symbol *word;
    registered_target(const char *w, void *x) : word(S(w)) {
        hashtab_store(globaltargets(), word, static_cast<object *>(x));
    }
    // Only the table entry goes away here. The tests free the target themselves after the scope
    // ends, so removal has to leave the object alive.
    ~registered_target() { hashtab_chuckkey(globaltargets(), word); }
};

class ReplDispatch : public ::testing::Test {
protected:
    // The order of these members matters: the recorder is given the log's address, and the binding
    // is given the recorder, so each must be built after the one it uses.
    std::vector<std::string> log;
    message_recorder *foo = make_recorder(&log);
    bound_word binding{"repltest_foo", foo};
    void TearDown() override {
        object_free(foo);
        osc_log().clear();
    }
};

// One number arrives as "int" or "float" by its type, several numbers as "list", and a leading
// word becomes the selector. The lower rows must send nothing: no message after the word, a number
// where the target belongs, blank text, or a word bound to nothing.
TEST_F(ReplDispatch, BoundWordGetsTypedMessage) {
    struct row {
        const char *line;
        std::vector<std::string> sent;
    } rows[] = {
        {"repltest_foo 5", {"int|5"}},
        {"repltest_foo 2.5", {"float|2.5"}},
        {"repltest_foo 1 2", {"list|1|2"}},
        {"repltest_foo bang", {"bang"}},
        {"repltest_foo set 3 4", {"set|3|4"}},
        {"repltest_foo", {}},  // no atoms and no result receiver
        {"5 repltest_foo", {}},
        {"", {}},
        {"   ", {}},
        {"repltest_nobody 5", {}},
    };
    for (const row &r : rows) {
        log.clear();
        exec(r.line);
        EXPECT_EQ(log, r.sent) << r.line;
    }
}

TEST_F(ReplDispatch, ReplTargetGetsEveryLineAndDottedWordsReachTheirHead) {
    std::vector<std::string> js_log, whole_log;
    repl_target *js = make_repl_target(&js_log);
    repl_target *whole = make_repl_target(&whole_log);
    {
        // With both words registered, the head "repltest_js" takes the dotted line, although the
        // full word "repltest_js.eval" has an entry too. The entries vanish at the end of the
        // block, so the next block can show the dotted word alone being found.
        registered_target a("repltest_js", js), b("repltest_js.eval", whole);
        exec("repltest_js.eval x", nullptr, &foo->ob);
        exec("repltest_js");
        EXPECT_EQ(js_log, (std::vector<std::string>{"repltest_js.eval|repltest_js.eval x|2|repltest_js.eval|receiver|disp",
                                                    "repltest_js|repltest_js|1|repltest_js|disp"}));
        EXPECT_TRUE(whole_log.empty());
    }
    {
        registered_target b("repltest_js.eval", whole);
        // The head has no entry now, so the full dotted word is matched.
        exec("repltest_js.eval x");
        EXPECT_EQ(whole_log.size(), 1u);
    }
    object_free(js);
    object_free(whole);
}

TEST_F(ReplDispatch, PathsReachNamedBoxesAndRedirectsReadValues) {
    // Registers the class first; otherwise the box text below would name a class that does not
    // exist yet.
    valued_class();
    auto *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_TRUE(patcher);
    ASSERT_TRUE(newobject_sprintf(patcher, "@qorclass newobj @text repltest_osc @varname osc"));

    // The path names the box, but messages and attributes belong to the object inside it, so the
    // checks look at that object.
    object *osc = jbox_get_object(&jpatcher_getnamedbox(patcher, S("osc"))->b_ob);
    exec("::osc::frequency 220", patcher);  // reaches the attribute
    EXPECT_EQ(object_attr_getfloat(osc, S("frequency")), 220);
    // The object has no attribute "detune", so the last part of the path becomes a message
    // selector instead.
    exec("::osc::detune 1", patcher);
    EXPECT_EQ(osc_log(), (std::vector<std::string>{"detune|1"}));
    osc_log().clear();
    exec("::osc 3", patcher);
    EXPECT_EQ(osc_log(), (std::vector<std::string>{"int|3"}));
    osc_log().clear();
    exec("::osc.left 3", patcher);  // a dotted name falls back on its head
    EXPECT_EQ(osc_log(), (std::vector<std::string>{"int|3"}));
    osc_log().clear();
    // Neither line may leave a trace: the first reads a value with no receiver to take it, the
    // second has a path but no patcher to follow it in.
    exec("::osc::frequency", patcher);
    exec("::osc 3");  // no patcher: no path
    EXPECT_TRUE(osc_log().empty());
    EXPECT_TRUE(log.empty());

    // The part after the sign is read and its value is sent to the target before it. A value read
    // through an attribute path carries the attribute's name as selector, hence "frequency|220".
    exec("repltest_foo < ::osc::frequency", patcher);
    EXPECT_EQ(log, (std::vector<std::string>{"frequency|220"}));
    log.clear();
    exec("::osc::frequency", patcher, &foo->ob);  // read back to a result receiver
    exec("::osc frequency", patcher, &foo->ob);
    EXPECT_EQ(log, (std::vector<std::string>{"frequency|220", "float|220"}));  // no path attribute: typed by the value
    object_free(patcher);
}

TEST_F(ReplDispatch, RedirectWordMayHoldTheSignAndValuesComeFromGetvalueof) {
    auto *value = static_cast<valued *>(valued_new(nullptr, 0, nullptr));
    bound_word v("repltest_value", value);
    // This word contains the redirect sign without being one. Only the "<" that stands alone in
    // the line splits it, so the whole word "<p>" must still be found as the target.
    registered_target p("<p>", foo);
    exec("<p> < repltest_value");
    EXPECT_EQ(log, (std::vector<std::string>{"int|7"}));
    object_free(value);
}

// Without a selector the text is typed like a command line's remainder: "set 3" becomes a "set"
// message. A given selector heads the atoms instead, so "1 2" with "frequency" arrives as
// "frequency|1|2" and not as a list.
TEST_F(ReplDispatch, TextResultsReachTheReceiver) {
    struct row {
        const char *text;
        const char *selector;
        std::vector<std::string> sent;
    } rows[] = {
        {"2.5", nullptr, {"float|2.5"}}, {"set 3", nullptr, {"set|3"}},     {"4", nullptr, {"int|4"}},
        {"1 2", nullptr, {"list|1|2"}},  {"1 2", "frequency", {"frequency|1|2"}}, {"", nullptr, {}},
    };
    for (const row &r : rows) {
        log.clear();
        object_method(dispatcher(), S("sendtextresulttoreceiver"), nullptr, nullptr, r.text, foo,
                      r.selector ? S(r.selector) : nullptr, nullptr);
        EXPECT_EQ(log, r.sent) << r.text;
    }
    // A null receiver has nowhere to deliver to; the call only has to return.
    object_method(dispatcher(), S("sendtextresulttoreceiver"), nullptr, nullptr, "5", nullptr, nullptr, nullptr);
}

// The number of executions is one more than the number of redirects: 2 gives "repltest_value <
// repltest_value < repltest_value", which is three.
std::string nested_line(int redirects) {
    std::string line = "repltest_value";
    for (int i = 0; i < redirects; ++i) line += " < repltest_value";
    return line;
}

TEST_F(ReplDispatch, RedirectsNestAtMostSixteenExecutions) {
    auto *value = static_cast<valued *>(valued_new(nullptr, 0, nullptr));
    bound_word v("repltest_value", value);
    exec(nested_line(15).c_str());  // sixteen executions
    EXPECT_EQ(osc_log(), (std::vector<std::string>{"int|7"}));
    osc_log().clear();
    // Seventeen executions exceed the limit. The line is refused with an error and no target
    // receives anything, not even the first ones in the chain.
    std::string posted = posts_of([] { exec(nested_line(16).c_str()); });
    EXPECT_NE(posted.find("more than 16 redirections"), std::string::npos) << posted;
    EXPECT_TRUE(osc_log().empty());
    // The limit has to stop the nesting early; following this line to its end would mean 100,001
    // nested executions.
    posted = posts_of([] { exec(nested_line(100000).c_str()); });
    EXPECT_NE(posted.find("more than 16 redirections"), std::string::npos);
    object_free(value);
}

// A message carries at most 32767 atoms: a longer line (a pasted list, say)
// is refused with an error, not sent with a count that wrapped (40000
// atoms arrived as none, 70000 as 4464). The same holds for a text result.
TEST_F(ReplDispatch, ALineWithMoreAtomsThanAMessageCarriesIsRefused) {
    auto atoms = [](const char *head, int n) {
        std::string line = head;
        for (int i = 0; i < n; ++i) line += " 1";
        return line;
    };
    // The limit counts the atoms after the selector. 32767 ones after "set" make 32768 recorded
    // parts, and so do 32767 bare ones, whose selector is "list"; one more atom and nothing is
    // sent.
    const struct {
        const char *head;
        int count;
        size_t logged;  // the atoms the recorder got, with the selector
    } rows[] = {
        {"repltest_foo set", 32767, 32768}, {"repltest_foo set", 32768, 0},
        {"repltest_foo set", 40000, 0},     {"repltest_foo set", 70000, 0},
        {"repltest_foo", 32767, 32768},     {"repltest_foo", 40000, 0},
    };
    for (const auto &r : rows) {
        log.clear();
        const std::string line = atoms(r.head, r.count);
        const std::string posted = posts_of([&] { exec(line.c_str()); });
        // Each atom is preceded by one bar, so bars plus one gives the parts of the first message,
        // selector included. An empty log counts as zero.
        const size_t got = log.empty() ? 0 : 1 + static_cast<size_t>(std::count(log[0].begin(), log[0].end(), '|'));
        EXPECT_EQ(got, r.logged) << r.head << " " << r.count;
        // The error must appear exactly when nothing was logged, so a silent refusal fails as much
        // as an error beside a delivered message. The output is cut because the posted text may be
        // very long.
        EXPECT_EQ(posted.find("at most 32767 atoms") != std::string::npos, r.logged == 0) << posted.substr(0, 200);
    }
    log.clear();
    const std::string text = atoms("set", 40000);
    const std::string posted = posts_of([&] {
        object_method(dispatcher(), S("sendtextresulttoreceiver"), nullptr, nullptr, text.c_str(), foo, nullptr,
                      nullptr);
    });
    EXPECT_TRUE(log.empty());
    EXPECT_NE(posted.find("at most 32767 atoms"), std::string::npos);
}

// A service bound to a name, as the application binds its functions.
void bound_service() {}

TEST_F(ReplDispatch, NamesBoundToFunctionsAreNoTargets) {
    // The binding is the address of code, not of an object, so treating it as one would read
    // garbage as its header. The two lines try it as a target and as the source of a redirect;
    // getting through both is the whole check.
    bound_word w("repltest_service", reinterpret_cast<void *>(&bound_service));
    exec("repltest_service 5");
    exec("repltest_service < repltest_foo");
    SUCCEED();
}

}  // namespace

namespace {

// "free" from a typed line would free the object under every holder of it:
// the typed dispatch refuses it.
TEST(ReplDispatchSafety, FreeIsNeverSentFromALine) {
    qor::test::probe *p = qor::test::make_probe(4711);
    // Empties the record of freed probes, so entries left by earlier tests can't be taken for this
    // one.
    qor::test::probes_freed().take();
    S("repltest_victim")->binding = p;
    // Tries both ways in: the typed line and a text result whose first word is "free".
    const std::string posted = posts_of([] {
        exec("repltest_victim free");
        object_method(dispatcher(), S("sendtextresulttoreceiver"), nullptr, nullptr, "free", S("repltest_victim")->binding,
                      nullptr, nullptr);
    });
    // The word is unbound before the probe is freed, so it doesn't keep a pointer to a dead
    // object. The test's own free comes after the check, or it would be counted as well.
    S("repltest_victim")->binding = nullptr;
    EXPECT_TRUE(qor::test::probes_freed().take().empty());
    EXPECT_NE(posted.find("free"), std::string::npos) << posted;
    object_free(p);
}

}  // namespace

namespace {

// Runs the stored "replexec" inputs through the check declared in the fuzz header, so what they
// cover is tested in an ordinary run too.
TEST(ReplDispatchCorpus, EveryLineHolds) { qor::test::replay_corpus("replexec", qor::fuzz::repl_exec_check); }

}  // namespace

