// The application receiver as the runtime program has it: its attributes,
// the placeholder of the matrix layer, the marks of its methods, the answers
// to queries by name, the scheduler and overdrive commands, and quitting
// (the runtime program has no windows: nothing can refuse to close).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "listeners.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "quit_standins.h"

namespace {

using namespace qor::test;

// The binding is looked up again on every call and returned unchecked. It is null if nothing is
// bound to the name, which the first test below asserts is not the case.
object *receiver() { return static_cast<object *>(gensym("qor")->binding); }

std::string text_of(long ac, const atom *av) {
    std::string out;
    // The separator goes before each atom except the first, so four zero atoms read "0 0 0 0" with
    // no trailing space. A count of zero gives an empty string.
    for (long i = 0; i < ac; ++i) out += (i ? " " : "") + recorded_atom(av[i]);
    return out;
}

// The getter is called with a zero count and a null pointer and hands back an array that this
// function must free. A failed read gives "(none)", so it can't be confused with an attribute
// whose text is empty.
std::string attribute_text(object *x, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) != 0) return "(none)";
    std::string out = text_of(ac, av);
    sysmem_freeptr(av);
    return out;
}

std::string attrattr_text(object *x, const char *name, const char *attrattr) {
    long ac = 0;
    atom *av = nullptr;
    // Unlike attribute_text, a successful read with no atoms also counts as "(none)", so a missing
    // attribute of the attribute and one without a value compare alike in the tables.
    if (object_attr_attr_getvalueof(x, gensym(name), gensym(attrattr), &ac, &av) != 0 || ac == 0) return "(none)";
    std::string out = text_of(ac, av);
    sysmem_freeptr(av);
    return out;
}

// Sends a message to the receiver as a patcher would.
void send(const char *selector, std::vector<atom> args = {}) {
    // The vector is taken by value because the message call wants a mutable atom array, which a
    // caller's temporary list can then supply. The answer is dropped; tests that need it call
    // typedmess or object_method themselves.
    typedmess(receiver(), gensym(selector), static_cast<short>(args.size()), args.data());
}

// A recorder bound to a name for as long as it lives: what a receive object
// of that name would hear.
struct named_recorder {
    // The recorder object writes into this vector through a pointer, so the vector must stay at
    // one address for as long as the recorder lives.
    std::vector<std::string> log;
    message_recorder *rec;
    symbol *name;
    // Whatever the name was bound to before is overwritten, not saved, and the destructor leaves
    // the name unbound. Use a name that nothing else in the program relies on.
    explicit named_recorder(const char *n) : name(gensym(n)) {
        rec = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
        rec->log = &log;
        name->binding = rec;
    }
    ~named_recorder() {
        // The name is unbound before the object is freed, so a lookup made during or after the
        // free can't reach a dead recorder.
        name->binding = nullptr;
        freeobject(&rec->ob);
    }
    // A copy would free the same recorder a second time, and its recorder would still write into
    // the first struct's log.
    named_recorder(const named_recorder &) = delete;
    named_recorder &operator=(const named_recorder &) = delete;
    // The answer to one query sent with this name.
    std::vector<std::string> ask(const char *selector) {
        // Clearing first means the result holds just the replies to this query. Callers compare it
        // with a one-element vector, so a missing or a doubled reply fails as well as a wrong one.
        // The log is read as soon as send returns, so the reply must arrive during the call.
        log.clear();
        send(selector, {atom{S(name->name)}});
        return log;
    }
};

long overdrive() { return object_attr_getlong(receiver(), gensym("overdrive")); }
// The number travels in a pointer-sized argument, since object_method passes untyped values, and
// the untyped answer is cast back to a long. The sequences below expect 0 from it.
long lock(long wanted) {
    return reinterpret_cast<long>(object_method(receiver(), gensym("lockoverdrive"), reinterpret_cast<void *>(wanted)));
}
// The flag matters only while an outer lock is still held: with 1 and overdrive on, an inner
// unlock turns overdrive off. The last unlock restores the saved value whatever the flag is.
long unlock(long flag) {
    return reinterpret_cast<long>(object_method(receiver(), gensym("unlockoverdrive"), reinterpret_cast<void *>(flag)));
}

// --- The record and its attributes ------------------------------------------------

TEST(ReceiverObject, AttributesStartAtTheirValuesAndAreAllInvisible) {
    // code_only says that a user can't set the attribute. declared_default is the text of its
    // "default" attribute, or "(none)" where it declares none.
    struct row {
        const char *name;
        const char *value;
        bool code_only;
        const char *declared_default;
    };
    // The values are those in force before anything has changed them, so tests that alter
    // "locked", "eventinterval" or "quitting" must put them back. A declared default is not the
    // starting value: fontpanelfontsize declares 12 but reads 0, and the font colour declares an
    // alpha of 1 but reads 0.
    const row rows[] = {
        {"activewindow", "<null>", true, "(none)"},
        {"activenonfloatingwindow", "<null>", true, "(none)"},
        {"fontpanelfontname", "(null)", true, "Arial"},
        {"fontpanelfontsize", "0", true, "12"},
        {"fontpanelfontface", "0", true, "0"},
        {"fontpanelfontcolor", "0 0 0 0", true, "0 0 0 1"},
        {"quitting", "0", true, "0"},
        {"eventinterval", "2", false, "(none)"},
        {"mixerlatency", "30", false, "(none)"},
        {"mixerramptime", "10", false, "(none)"},
        {"mixerparallel", "0", false, "(none)"},
        {"mixerasyncmode", "0", false, "(none)"},
        {"mixergbitmode", "0", false, "(none)"},
        {"openqorzip", "1", false, "(none)"},
        {"scrollbarmode", "2", false, "(none)"},
        {"arrowkeysscrollpatcher", "0", false, "(none)"},
        {"nativefontpanel", "0", false, "(none)"},
        {"qorurlproxy", "", false, "(none)"},
        {"isruntime", "1", false, "(none)"},
        {"islib", "0", false, "(none)"},
        {"quickrecord_state", "0", false, "(none)"},
        {"locked", "1", false, "(none)"},
        {"disablevirtualmidisources", "0", false, "(none)"},
        {"disablevirtualmididestinations", "0", false, "(none)"},
    };
    object *x = receiver();
    ASSERT_NE(x, nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(attribute_text(x, r.name), r.value);
        EXPECT_EQ(object_attr_attr_getlong(x, gensym(r.name), gensym("invisible")), 1);
        // The expectation is inverted: a code-only row must answer 0 here, the others 1.
        EXPECT_EQ(object_attr_usercanset(x, gensym(r.name)), r.code_only ? 0 : 1);
        EXPECT_EQ(attrattr_text(x, r.name, "default"), r.declared_default);
    }
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("fontpanelfontcolor"), gensym("paint")), 1);
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("disablevirtualmidisources"), gensym("documented")), 1);
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("disablevirtualmididestinations"), gensym("documented")), 1);
}

TEST(ReceiverObject, CodeOnlyAttributesIgnoreMessages) {
    object *x = receiver();
    // The refusal shows up as a posted complaint about the selector, so the attribute's name does
    // not work as a message at all. The next check makes sure the value did not change either.
    EXPECT_NE(posts_of([] { send("quitting", {L(1)}); }).find("doesn't understand \"quitting\""), std::string::npos);
    EXPECT_EQ(attribute_text(x, "quitting"), "0");
    // The counterpart: "locked" is not code-only, so the same kind of message does change it. It
    // is set back to 1 afterwards because the table of starting values expects that.
    send("locked", {L(0)});
    EXPECT_EQ(attribute_text(x, "locked"), "0");
    object_attr_setlong(x, gensym("locked"), 1);
    // Program code sets a window as the single object atom.
    probe *window = make_probe(1);
    EXPECT_EQ(object_attr_setobj(x, gensym("activewindow"), &window->ob), 0);
    EXPECT_EQ(object_attr_getobj(x, gensym("activewindow")), &window->ob);
    // Setting one window attribute must not touch the other, which still reads null.
    EXPECT_EQ(object_attr_getobj(x, gensym("activenonfloatingwindow")), nullptr);
    // The attribute is cleared before the probe is freed; otherwise the receiver would go on
    // holding a pointer to a freed object.
    object_attr_setobj(x, gensym("activewindow"), nullptr);
    EXPECT_EQ(object_attr_getobj(x, gensym("activewindow")), nullptr);
    freeobject(&window->ob);
}

TEST(ReceiverObject, IsRegisteredInNobox) {
    object *x = receiver();
    EXPECT_EQ(object_classname(x), gensym("qor"));
    // Finding the class by namespace and name must give the very class the live object has, not
    // merely one with the same name.
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("qor"), nullptr), object_class(x));
    symbol *name_space = nullptr, *name = nullptr;
    // This is the lookup in the other direction, from the pointer to its registration. It fills in
    // both the namespace and the name; the test goes on to compare the namespace.
    EXPECT_EQ(object_findregisteredbyptr(&name_space, &name, x), 0);
    EXPECT_EQ(name_space, gensym("nobox"));
}

TEST(ReceiverObject, NewestObjectIsReadableByName) {
    // The symbol is bound to the address of a pointer variable, not to an object. That takes one
    // more dereference than the other bindings here, and the variable can be read again after
    // newinstance to see the new value.
    auto **newest = static_cast<object **>(gensym("g_qor_newest")->binding);
    ASSERT_NE(newest, nullptr);
    auto *made = static_cast<object *>(newinstance(gensym("int"), 0, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(*newest, made);
    freeobject(made);
}

// --- The matrix layer's placeholder ------------------------------------------------------

TEST(MatrixPlaceholder, BrizelAndBrzShareOnePlaceholder) {
    auto *brizel = static_cast<object *>(gensym("brizel")->binding);
    ASSERT_NE(brizel, nullptr);
    EXPECT_EQ(gensym("brz")->binding, brizel);
    EXPECT_EQ(object_classname(brizel), gensym("brzdummy"));
}

TEST(MatrixPlaceholder, MessageWithoutTheLayerIsDroppedSilently) {
    auto *brz = static_cast<object *>(gensym("brz")->binding);
    const std::string posted = posts_of([&] {
        atom args[] = {L(1), S("two")};
        typedmess(brz, gensym("jit_anything"), 2, args);
    });
    EXPECT_EQ(posted, "");
    // The message must not replace or remove the placeholder: the other name still leads to the
    // same object.
    EXPECT_EQ(gensym("brizel")->binding, brz);
}

// --- Method marks ------------------------------------------------------------------------

TEST(ReceiverMethods, CarryTheirDocumentationMarks) {
    struct row {
        const char *selector;
        const char *mark;  // "1", "0" or "none"
    };
    const row rows[] = {
        // Scheduler, overdrive, quit and trace commands.
        {"v2", "1"}, {"int", "1"}, {"lockoverdrive", "1"}, {"quitnow", "1"}, {"loadbangsuspend", "1"},
        {"testschedulepurge", "1"}, {"quitonprocessclose", "1"},
        {"quit", "0"}, {"clean", "0"}, {"preempt", "0"}, {"checkpreempt", "0"}, {"setslop", "0"},
        {"getpollthrottle", "0"}, {"refreshrate", "0"}, {"getrefreshrate", "0"}, {"seteventinterval", "0"},
        {"setillustrationmode", "none"}, {"setautosteptime", "none"}, {"stopscheduler", "none"},
        {"resume", "none"}, {"traceenable", "none"}, {"traceautostep", "none"}, {"disablealldebugging", "none"},
        // Other families, before and after the sticky mark is cleared.
        {"usecontext", "1"}, {"objectfile", "0"}, {"fileformat", "0"}, {"enablepathcache", "0"},
        {"debug", "0"}, {"dumppathcache", "0"}, {"sendapppath", "0"},
        {"formats", "none"}, {"setcontext", "none"}, {"dict:instances", "none"}, {"setsearchpath", "none"},
        // A method added by a registration hook.
        {"showprefsfolder", "none"},
        // Rows of other subsystems' selectors.
        {"updatepath", "1"}, {"buildcollective", "0"}, {"takedump", "none"}, {"within_freeobject", "none"},
        {"fontinfo", "none"}, {"getshortcutinfo", "none"}, {"newobj_border", "none"}, {"listcolorfiles", "none"},
        {"lowprioritycollectives", "none"},
    };
    qorclass *c = object_class(receiver());
    for (const row &r : rows) {
        SCOPED_TRACE(r.selector);
        object *mo = class_getmethod_object(c, gensym(r.selector));
        ASSERT_NE(mo, nullptr);
        // "none" means that the method has no "undocumented" attribute, which differs from having
        // one set to 0. It has to be handled first, because std::stol throws on text that is not a
        // number.
        if (std::string(r.mark) == "none") {
            EXPECT_EQ(object_attr_get(mo, gensym("undocumented")), nullptr);
        } else {
            // This is an assertion, not an expectation, so that the value is not read from an
            // attribute that does not exist.
            ASSERT_NE(object_attr_get(mo, gensym("undocumented")), nullptr);
            EXPECT_EQ(object_attr_getlong(mo, gensym("undocumented")), std::stol(r.mark));
        }
    }
}

// --- Selectors of other subsystems' rows -------------------------------------------------

// The diagnostics, the legacy font table, the console's shortcut and the
// messages of older versions that are accepted without effect.
TEST(ReceiverRows, EachSelectorAnswersAsItsRowSays) {
    struct row {
        const char *selector;
        std::vector<atom> args;
        const char *posted;  // a part of what is posted, or "" for nothing
    };
    const row rows[] = {
        {"takedump", {}, "time "},
        {"printthreads", {}, ""},
        {"printqueue", {}, ""},
        {"updatepath", {S("somewhere")}, ""},
        {"fontinfomake", {S("fonts.txt")}, ""},
        {"fontinfomakecode", {S("fonts.c")}, ""},
        {"newobj_border", {L(1), L(2)}, ""},
        {"lowprioritycollectives", {L(1)}, ""},
        {"buildcollective", {S("my.qbf")}, "collectives cannot be built from the application"},
        {"fontinfo", {L(4321), S("Test Face")}, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.selector);
        // The rows are const while typedmess takes mutable atoms, so each call gets its own copy.
        std::vector<atom> args = r.args;
        void *answer = nullptr;
        const std::string posted = posts_of([&] {
            answer = typedmess(receiver(), gensym(r.selector), static_cast<short>(args.size()), args.data());
        });
        // Building a collective here is refused, not reported as done.
        if (std::string(r.selector) == "buildcollective") { EXPECT_EQ(reinterpret_cast<intptr_t>(answer), -1); }
        // An empty expectation needs the equality check in the other branch: find("") succeeds on
        // any text, so a stray post would go unnoticed.
        if (*r.posted)
            EXPECT_NE(posted.find(r.posted), std::string::npos) << posted;
        else
            EXPECT_EQ(posted, "");
    }
    // The legacy font table now knows the number.
    EXPECT_EQ(fontinfo_getnumber("test face"), 4321);
    // This relies on the "fontinfo" row having run in the loop above. The lookup by name finds the
    // number from lower-case text, while the lookup by number gives the name back with the
    // capitals it was registered with.
    EXPECT_EQ(fontinfo_getname(4321), gensym("Test Face"));
    // Direct calls.
    EXPECT_EQ(object_method(receiver(), gensym("within_freeobject")), nullptr) << "no object is being freed";
    // The icon starts as a symbol other than the expected one, the description as null and the
    // permanent flag as 0, so those three checks pass only if the call has written its answers
    // through the pointers.
    symbol *name = gensym("qor"), *icon = gensym("x");
    const char *description = nullptr;
    char permanent = 0;
    object_method(receiver(), gensym("getshortcutinfo"), gensym("qor"), &name, &icon, &description, &permanent);
    EXPECT_EQ(name, gensym("qor"));
    EXPECT_EQ(icon, gensym(""));
    EXPECT_STREQ(description, "Qor Object");
    EXPECT_EQ(permanent, 1);
}

// --- Queries answered by name ------------------------------------------------------------

TEST(ReceiverQueries, AnswerTheObjectBoundToTheName) {
    named_recorder r("receiver_test_reply");
    struct row {
        const char *query;
        const char *answer;
    };
    // Each answer is written as the message's selector, a bar and its argument. The slop and the
    // refresh rate come back as floats and the rest as ints. The numbers are the settings at
    // start, which the tests that change them restore.
    const row rows[] = {
        {"getpollthrottle", "int|40"},     {"getqueuethrottle", "int|100"},   {"getsysqelemthrottle", "int|1000"},
        {"getslop", "float|25"},           {"geteventinterval", "int|2"},     {"getrefreshrate", "float|30"},
        {"checkpreempt", "int|0"},         {"getenablepathcache", "int|1"},
    };
    for (const row &q : rows) EXPECT_EQ(r.ask(q.query), std::vector<std::string>{q.answer}) << q.query;
}

TEST(ReceiverQueries, UnboundNameGetsNothingAndNothingIsPosted) {
    // The test makes sense only while the name is unbound, so this is asserted before any query is
    // sent.
    ASSERT_EQ(gensym("receiver_test_nobody")->binding, nullptr);
    const std::string posted = posts_of([] {
        for (const char *query : {"getpollthrottle", "getslop", "getrefreshrate", "checkpreempt", "geteventinterval"})
            send(query, {S("receiver_test_nobody")});
        // A query with no name at all must be just as quiet.
        send("getrefreshrate");
    });
    EXPECT_EQ(posted, "");
}

// --- Scheduler settings ------------------------------------------------------------------

TEST(SchedulerCommands, OutOfRangeValuesChangeNothing) {
    named_recorder r("receiver_test_settings");
    struct row {
        const char *set;
        atom value;
        const char *get;
        const char *answer;
    };
    // The rows run in order and share the receiver's state, so each answer depends on the rows
    // before it. For the poll throttle, 0 and -3 leave 40 in place, 7 is taken, and a last row
    // puts 40 back. The event interval differs: -5 is not ignored but becomes 0, and 0 itself is
    // accepted. Keep the restoring row at the end of each group.
    const row rows[] = {
        {"setslop", F(0.5), "getslop", "float|25"},
        {"setslop", F(1.0), "getslop", "float|1"},
        {"setslop", F(25.0), "getslop", "float|25"},
        {"setpollthrottle", L(0), "getpollthrottle", "int|40"},
        {"setpollthrottle", L(-3), "getpollthrottle", "int|40"},
        {"setpollthrottle", L(7), "getpollthrottle", "int|7"},
        {"setpollthrottle", L(40), "getpollthrottle", "int|40"},
        {"setqueuethrottle", L(0), "getqueuethrottle", "int|100"},
        {"setqueuethrottle", L(3), "getqueuethrottle", "int|3"},
        {"setqueuethrottle", L(100), "getqueuethrottle", "int|100"},
        {"setsysqelemthrottle", L(-1), "getsysqelemthrottle", "int|1000"},
        {"setsysqelemthrottle", L(9), "getsysqelemthrottle", "int|9"},
        {"setsysqelemthrottle", L(1000), "getsysqelemthrottle", "int|1000"},
        {"seteventinterval", L(-5), "geteventinterval", "int|0"},
        {"seteventinterval", L(0), "geteventinterval", "int|0"},
        {"seteventinterval", L(5), "geteventinterval", "int|5"},
        {"seteventinterval", L(2), "geteventinterval", "int|2"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(std::string(c.set) + " " + recorded_atom(c.value));
        send(c.set, {c.value});
        EXPECT_EQ(r.ask(c.get), std::vector<std::string>{c.answer});
    }
}

// The interval and the refresh rate are followed by listeners of the
// receiver's attributes (the application object times its pumps by them).
TEST(SchedulerCommands, IntervalAndRefreshRateTellTheReceiversListeners) {
    named_recorder r("receiver_test_rate");
    std::vector<heard> log;
    listener *l = make_listener(1, &log);
    // From here on the listener hears changes to the receiver's attributes, so it must be detached
    // before it is freed.
    object_attach_byptr(O(l), receiver());
    object *rate_attr = object_attr_get(receiver(), gensym("refreshrate"));
    object *interval_attr = object_attr_get(receiver(), gensym("eventinterval"));
    ASSERT_NE(rate_attr, nullptr);

    // A rate of 0 is refused before anything is stored: no notification goes out and the old 30
    // still reads back.
    send("refreshrate", {F(0.0)});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(r.ask("getrefreshrate"), std::vector<std::string>{"float|30"});

    send("refreshrate", {F(60.0)});
    // An assertion, because the following lines index the first entry. It also shows that one
    // change gives one notification.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "attr_modified");
    EXPECT_EQ(log[0].data, rate_attr);
    EXPECT_EQ(r.ask("getrefreshrate"), std::vector<std::string>{"float|60"});
    EXPECT_DOUBLE_EQ(object_attr_getfloat(receiver(), gensym("refreshrate")), 60.0);

    // A rate below 1 is stored as given: the listener decides what it means.
    send("refreshrate", {F(0.5)});
    EXPECT_DOUBLE_EQ(object_attr_getfloat(receiver(), gensym("refreshrate")), 0.5);

    // The rate of 0.5 may have been logged too; the count below is to cover the interval alone.
    log.clear();
    send("seteventinterval", {L(4)});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, interval_attr);
    // Both settings go back to their starting values, 2 and 30, which other tests compare against.
    send("seteventinterval", {L(2)});
    send("refreshrate", {F(30.0)});
    // Detaching comes before freeing, so the receiver is not left with a freed listener to notify.
    object_detach_byptr(O(l), receiver());
    freeobject(O(l));
}

TEST(SchedulerCommands, LoadbangSuspendAnswersZero) {
    // The count is compared with its value at entry, so the test does not depend on it being zero.
    // The selectors must run in this order: suspend raises the count by one and resume brings it
    // back.
    const long depth = loadbang_suspendcount();
    for (const char *selector : {"loadbangsuspend", "loadbangresume"}) {
        // Starting from 99 makes an answer of 0 distinguishable from an answer that was not
        // written.
        atom rv = L(99);
        EXPECT_EQ(object_method_typed(receiver(), gensym(selector), 0, nullptr, &rv), 0) << selector;
        EXPECT_EQ(atom_gettype(&rv), ATOM_LONG) << selector;
        EXPECT_EQ(atom_getlong(&rv), 0) << selector;
        if (std::string(selector) == "loadbangsuspend") {
            EXPECT_EQ(loadbang_suspendcount(), depth + 1);
        }
    }
    EXPECT_EQ(loadbang_suspendcount(), depth);
}

// Legacy selectors and the developer check are accepted and leave no trace;
// the trace commands do nothing outside the editor.
TEST(SchedulerCommands, LegacyAndEditorOnlyCommandsDoNothingHere) {
    const std::string posted = posts_of([] {
        send("v2");
        send("qor", {L(1)});
        send("brz", {S("x")});
        send("dsp", {L(1)});
        send("int", {L(3)});
        send("stop");
        send("write", {L(1)});
        send("start");
        send("granularity", {L(5)});
        send("enabledspstatus");
        send("portenforce", {L(1)});
        send("setillustrationmode", {L(1), L(2)});
        send("testschedulepurge");
        send("traceenable", {L(1)});
        send("tracestep");
        send("traceautostep", {L(1)});
    });
    EXPECT_EQ(posted, "");
    EXPECT_EQ(msg_debug_gettraceflag(), 0);
    EXPECT_EQ(overdrive(), 0);
    // Unlike the trace commands above, this setting is stored even here: 1500 reads back. The 2000
    // sent afterwards keeps the change from lasting beyond the test.
    send("setautosteptime", {L(1500)});
    EXPECT_EQ(msg_debug_getautosteptime(), 1500);
    send("setautosteptime", {L(2000)});
}

// --- Overdrive and its lock ----------------------------------------------------------

TEST(Overdrive, PreemptSetsThePreferenceAndCheckpreemptReportsIt) {
    named_recorder r("receiver_test_overdrive");
    // The argument counts as on or off: 5 reads back as 1, not 5.
    send("preempt", {L(5)});
    EXPECT_EQ(overdrive(), 1);
    EXPECT_EQ(r.ask("checkpreempt"), std::vector<std::string>{"int|1"});
    send("preempt", {L(0)});
    EXPECT_EQ(overdrive(), 0);
    EXPECT_EQ(r.ask("checkpreempt"), std::vector<std::string>{"int|0"});
}

TEST(Overdrive, LockSequencesRestoreWhatWasInForce) {
    // The letter is lock or unlock and the digit is its argument: L0 is lock(0), U1 is unlock(1).
    enum op { L1, L0, U1, U0 };
    struct row {
        const char *name;
        long before;
        std::vector<op> ops;
        std::vector<long> after_each;
    };
    // Traced for the row that starts at 1 with L0, L1, U1, U1: the first lock saves 1 and turns
    // overdrive off; the nested lock turns it on without saving again; the inner unlock finds it
    // on with the flag set and turns it off; the last unlock restores 1. A nested lock(0), by
    // contrast, leaves overdrive on, as the third row shows.
    const row rows[] = {
        {"a lock forcing overdrive restores off", 0, {L1, U1}, {1, 0}},
        {"a lock wanting it off restores on", 1, {L0, U0}, {0, 1}},
        {"a nested lock keeps what is in force", 0, {L1, L0, U0, U0}, {1, 1, 1, 0}},
        // An inner unlock turns overdrive on unless it is on and the flag is set.
        {"the last unlock restores the first saved value", 1, {L0, L1, U1, U1}, {0, 1, 0, 1}},
        {"an inner unlock with flag 0 keeps overdrive on", 0, {L1, L1, U0, U0}, {1, 1, 1, 0}},
        {"an unlock without a lock changes nothing", 1, {U0, U1}, {1, 1}},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        // The starting value is set while no lock is held. That holds from row to row because
        // every lock in a row has its unlock, and unlocks without a lock do not count.
        send("preempt", {L(c.before)});
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            switch (c.ops[i]) {
                case L1: EXPECT_EQ(lock(1), 0); break;
                case L0: EXPECT_EQ(lock(0), 0); break;
                case U1: EXPECT_EQ(unlock(1), 0); break;
                case U0: EXPECT_EQ(unlock(0), 0); break;
            }
            EXPECT_EQ(overdrive(), c.after_each[i]) << "after step " << i;
        }
    }
    // Overdrive is left off, as the tests that read it without setting it expect.
    send("preempt", {L(0)});
}

// The count does not wrap below zero: after stray unlocks, one lock and its
// unlock still bring back what was in force.
TEST(Overdrive, StrayUnlocksLeaveTheCountAtZero) {
    send("preempt", {L(0)});
    // If these three took the count to -3, the lock below would not be seen as the first one and
    // would save nothing to restore.
    for (int i = 0; i < 3; ++i) unlock(0);
    lock(1);
    EXPECT_EQ(overdrive(), 1);
    unlock(1);
    EXPECT_EQ(overdrive(), 0);
    // A lock after the count went back to zero saves anew.
    send("preempt", {L(1)});
    // What is in force is now 1, while the earlier lock saved 0. Getting 1 back after the unlock
    // proves that this lock saved the current value and did not reuse the old one.
    lock(0);
    EXPECT_EQ(overdrive(), 0);
    unlock(0);
    EXPECT_EQ(overdrive(), 1);
    send("preempt", {L(0)});
}

// --- Quitting -----------------------------------------------------------------------------
// Each road ends in "quit" 1 to the application object, after the workspace
// heard might-quit and then will-quit; "quitting" stays 1 once it is decided.

void settle_after_quit() { object_attr_setchar(receiver(), gensym("quitting"), 0); }

void expect_decided_quit(const std::vector<quit_heard> &heard) {
    // A failed assertion returns from this helper only, not from the test that called it, so the
    // caller still goes on to settle_after_quit. It also protects the indexing below.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].flag, 1);
    EXPECT_TRUE(heard[0].on_main);
    EXPECT_EQ(heard[0].quitting, 1);
    EXPECT_FALSE(heard[0].might_quit);
    EXPECT_FALSE(heard[0].snapshot);
    // This is read now, after the quit was heard, whereas the fields above were recorded when it
    // arrived.
    EXPECT_EQ(qor_quitflag_get(), 1);
}

TEST(ReceiverQuit, QuitTakesTheRoadFromTheLowPriorityQueue) {
    install_application_standin();
    // The result is dropped on purpose: this empties the record, so a quit left from an earlier
    // test can't be counted in this one.
    take_quits();
    send("quit");
    // Deferred even when sent on the main thread.
    EXPECT_TRUE(take_quits().empty());
    expect_decided_quit(serve_until_quits(1));
    settle_after_quit();
}

TEST(ReceiverQuit, QuitnowOnTheMainThreadRunsAtOnce) {
    install_application_standin();
    take_quits();
    send("quitnow");
    // The record is taken without serving any queue, so the quit must have happened inside send
    // itself.
    expect_decided_quit(take_quits());
    settle_after_quit();
}

// A worker thread asks while the main thread serves its queue: the road runs
// once, on the main thread.
TEST(ReceiverQuit, QuitFromAnotherThreadRunsTheRoadOnTheMainThread) {
    install_application_standin();
    for (const char *selector : {"quit", "quitnow"}) {
        SCOPED_TRACE(selector);
        take_quits();
        // The worker writes this flag while the main thread polls it, hence the atomic. The worker
        // uses it by reference, which is sound because it is joined before the flag goes out of
        // scope.
        std::atomic<bool> sent{false};
        std::thread worker([&] {
            typedmess(receiver(), gensym(selector), 0, nullptr);
            sent.store(true);
        });
        // The main thread keeps serving until the worker's call has returned. Joining straight
        // away could block for ever if that call waits for work on the main thread.
        while (!sent.load()) {
            sched_dequeue();
            systhread_sleep(1);
        }
        worker.join();
        // The quit may have been heard already during the loop above or may still be queued;
        // either way exactly one must be found.
        expect_decided_quit(serve_until_quits(1));
        settle_after_quit();
    }
}

// The program started by another one quits when that one ends.
TEST(ReceiverQuit, QuitsWhenTheWatchedProcessEnds) {
    install_application_standin();
    take_quits();
    // The watched process lives for about 0.2 seconds, long enough for the message and the check
    // that nothing has quit yet, which must both come before it ends.
    const t_atom_long pid = sysprocess_launch("/bin/sleep", "0.2");
    ASSERT_GT(pid, 0);
    send("quitonprocessclose", {L(pid)});
    EXPECT_TRUE(take_quits().empty());
    // No quit message is sent in this test; the end of the process alone has to bring the quit
    // about.
    expect_decided_quit(serve_until_quits(1));
    settle_after_quit();
}

}  // namespace
