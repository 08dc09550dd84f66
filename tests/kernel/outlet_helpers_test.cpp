// Sending values of any kind: the outlet helpers, reference sends of arrays
// and strings with their casts, and grabbed messages. Receivers record each
// message as "selector|atom|atom...".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

using qor::test::as_method;
using qor::test::F;
using qor::test::L;
using qor::test::log_count;
using qor::test::O;
using qor::test::posts_of;
using qor::test::S;
using testing::HasSubstr;

namespace {

using strings = std::vector<std::string>;

// Floats go through "%g", so 2.5 reads "2.5" and 0.5 reads "0.5". An object is written as its
// class name in angle brackets, since its address would differ from run to run, and a null symbol
// or object still gives text that can be compared.
std::string atom_text(const atom &a) {
    char buf[64];
    switch (a.type) {
        case ATOM_LONG:
            return std::to_string(a.value.w_long);
        case ATOM_FLOAT:
            std::snprintf(buf, sizeof buf, "%g", a.value.w_float);
            return buf;
        case ATOM_SYM:
            return a.value.w_sym ? a.value.w_sym->name : "(null)";
        case ATOM_OBJ:
            return std::string("<") + (a.value.w_obj ? object_classname(a.value.w_obj)->name : "null") + ">";
        default:
            return "?";
    }
}

// --- Receivers ---------------------------------------------------------------------------

// What a receiver class answers to.
enum recv_bits : unsigned {
    R_NUMBERS = 1,    // int, float, bang
    R_LIST = 2,       // list
    R_ANYTHING = 4,   // anything
    R_ARRAY = 8,      // explicit "array", "string" and "dictionary" methods
    R_REFERENCE = 16  // the class passes references through its generic method
};

// The object header must stay the first member: the tests cast between a recorder pointer and an
// object pointer. The log is borrowed from the test, so it has to outlive any message the recorder
// receives.
struct recorder {
    object ob;
    strings *log;
    object *resolved;  // what the last reference named, looked up while it was being delivered
};

// A null log drops the entry, which lets a recorder serve merely as the owner of an outlet.
void record(recorder *x, const std::string &entry) {
    if (x->log) x->log->push_back(entry);
}

void rec_bang(recorder *x) { record(x, "bang"); }
void rec_int(recorder *x, long n) { record(x, "int|" + std::to_string(n)); }
// The float method formats through atom_text, so a lone float and a float inside a list read alike
// in the log.
void rec_float(recorder *x, double f) { record(x, "float|" + atom_text(F(f))); }

// One method serves "list", "anything" and the three reference selectors, so the selector leads
// the entry: a list of 1 and 2 is logged as "list|1|2", and a message foo without arguments as
// "foo".
void rec_message(recorder *x, symbol *s, long argc, atom *argv) {
    std::string entry = s ? s->name : "(null)";
    for (long i = 0; i < argc; ++i) entry += "|" + atom_text(argv[i]);
    record(x, entry);
    // The lookup has to happen here, inside the delivery, because a name made just for a send is
    // gone once the send returns. Only a message of exactly one symbol under one of the three name
    // spaces is looked up; after another message resolved keeps what it had.
    if (argc == 1 && argv[0].type == ATOM_SYM && s) {
        for (const char *space : {"dictionary", "array", "string"})
            if (s == gensym(space)) x->resolved = static_cast<object *>(object_findregistered(s, argv[0].value.w_sym));
    }
}

// Returns one class per combination of bits, built on first use and kept for the life of the
// process. Five bits give 32 combinations, so bits must stay below 32 to index the table.
qorclass *recorder_class(unsigned bits) {
    static qorclass *classes[32] = {};
    if (!classes[bits]) {
        // The bits are part of the class name, so different combinations get different names:
        // R_LIST | R_ANYTHING is 2 + 4 and gives "oh_recorder_6".
        std::string name = "oh_recorder_" + std::to_string(bits);
        qorclass *c = class_new(name.c_str(), nullptr, nullptr, sizeof(recorder), nullptr, 0);
        if (bits & R_NUMBERS) {
            class_addmethod(c, as_method(rec_bang), "bang", 0);
            class_addmethod(c, as_method(rec_int), "int", ARG_LONG, 0);
            class_addmethod(c, as_method(rec_float), "float", ARG_FLOAT, 0);
        }
        if (bits & R_LIST) class_addmethod(c, as_method(rec_message), "list", ARG_ATOMS, 0);
        if (bits & R_ANYTHING) class_addmethod(c, as_method(rec_message), "anything", ARG_ATOMS, 0);
        if (bits & R_ARRAY) {
            for (const char *sel : {"array", "string", "dictionary"})
                class_addmethod(c, as_method(rec_message), sel, ARG_ATOMS, 0);
        }
        // This bit adds no method of its own; it matters only in combination with R_ANYTHING,
        // which supplies the generic method.
        if (bits & R_REFERENCE) c->flags |= CLASS_FLAG_REFERENCE;
        class_register(gensym("nobox"), c);
        classes[bits] = c;
    }
    return classes[bits];
}

// The caller owns the result and must free it, either by hand or by handing it to a pool.
recorder *make_recorder(unsigned bits, strings *log) {
    auto *x = static_cast<recorder *>(object_alloc(recorder_class(bits)));
    x->log = log;
    return x;
}

// Objects freed when the test ends, newest first; declared before the
// senders, so that every sender goes before its receivers.
struct pool {
    std::vector<object *> objects;
    template <class T>
    T *keep(T *x) {
        // The cast holds only for types whose first member is the object header. The same pointer
        // is returned, so an object can be made and handed over in one expression.
        objects.push_back(reinterpret_cast<object *>(x));
        return x;
    }
    recorder *rec(unsigned bits, strings *log) { return keep(make_recorder(bits, log)); }
    ~pool() {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) freeobject(*it);
    }
};

// A sender with one untyped outlet connected to the given receivers (the
// last one given is served first).
struct sender {
    recorder *owner;
    void *out;
    // The owner's bits matter for some sends: an owner whose class passes references makes "array"
    // messages go out differently, which the reference tests use. An empty receiver list leaves
    // the outlet unconnected, for tests that connect it to an inlet or another outlet.
    explicit sender(std::initializer_list<recorder *> receivers, unsigned owner_bits = R_NUMBERS) {
        // The owner has no log, so whatever might reach it leaves no trace in the results.
        owner = make_recorder(owner_bits, nullptr);
        out = outlet_new(owner, nullptr);
        for (recorder *r : receivers) outlet_add(out, &r->ob);
    }
    ~sender() { freeobject(&owner->ob); }
};

// What a recorder of numbers, lists, messages and references receives while
// `send` sends through an outlet connected to it alone.
template <class Send>
strings received(Send &&send) {
    strings log;
    // Everything but R_REFERENCE is set, so numbers, lists, other messages and the three reference
    // selectors each find a method, and an empty log means that nothing was sent.
    recorder *rec = make_recorder(R_NUMBERS | R_LIST | R_ANYTHING | R_ARRAY, &log);
    {
        // The inner block destroys the sender, and with it the outlet's owner, before the receiver
        // is freed below.
        sender s({rec});
        send(s.out);
    }
    freeobject(&rec->ob);
    return log;
}

// Makes values for a test and frees them, newest first, when the test ends. A value made here must
// not be freed by anything else, such as a registration that finds its name taken.
struct values {
    std::vector<object *> owned;
    ~values() {
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) freeobject(*it);
    }
    t_dictionary *dictionary() {
        t_dictionary *d = dictionary_new();
        owned.push_back(reinterpret_cast<object *>(d));
        return d;
    }
    t_atomarray *array(std::vector<atom> atoms) {
        // An empty vector is passed as a null pointer with a count of 0, not as whatever data()
        // returns for it.
        t_atomarray *a = atomarray_new(static_cast<long>(atoms.size()), atoms.empty() ? nullptr : atoms.data());
        owned.push_back(&a->ob);
        return a;
    }
    t_string *string(const char *text) {
        t_string *s = string_new(text);
        owned.push_back(&s->ob);
        return s;
    }
};

// The log lines written so far with the text, once the log has caught up.
int logged(const std::string &text) {
    // The serial number makes each marker new, so a marker left by an earlier call cannot end the
    // wait too soon.
    static int serial = 0;
    const std::string marker = "outlet_helpers_test marker " + std::to_string(++serial);
    qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "%s", marker.c_str());
    // Once the marker can be counted, lines written before it are taken to be there too. The wait
    // is at most 200 rounds of 10 ms, about two seconds; after that the count is returned even if
    // the marker never showed up.
    for (int i = 0; i < 200 && log_count(marker) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return log_count(text);
}

// Checks only the shape of a generated name, ten characters starting with 'u', and not that it is
// in fact unique.
bool looks_unique(const std::string &name) { return name.size() == 10 && name[0] == 'u'; }

// --- outlet_atoms ------------------------------------------------------------------------

TEST(OutletAtoms, TheFirstAtomDecidesHowTheListGoes) {
    values v;
    t_dictionary *d = v.dictionary();
    // The probe is not made by v, so the test frees it itself at the end.
    qor::test::probe *p = qor::test::make_probe(1);
    struct row {
        const char *what;
        std::vector<atom> atoms;
        strings expected;
    };
    // A single number travels as a message of its own type, while several atoms with a number in
    // front become a list. A leading symbol is taken as the selector, so {foo, 1, 2.5} arrives as
    // "foo|1|2.5". A leading object stops the send altogether, even with a number behind it.
    const row rows[] = {
        {"nothing", {}, {}},
        {"one int", {L(7)}, {"int|7"}},
        {"one float", {F(2.5)}, {"float|2.5"}},
        {"one symbol", {S("foo")}, {"foo"}},
        {"symbol then numbers", {S("foo"), L(1), F(2.5)}, {"foo|1|2.5"}},
        {"number then symbol", {L(1), S("foo")}, {"list|1|foo"}},
        {"float first", {F(1.5), L(2)}, {"list|1.5|2"}},
        {"one dictionary", {O(d)}, {}},
        {"one other object", {O(p)}, {}},
        {"object first", {O(d), L(1)}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The rows are const and the helper takes a pointer to atoms it could change, so each send
        // gets a copy.
        std::vector<atom> atoms = r.atoms;
        EXPECT_EQ(received([&](void *out) { outlet_atoms(out, static_cast<long>(atoms.size()), atoms.data()); }),
                  r.expected);
    }
    // Without wrapping, the dictionary was never given a name.
    EXPECT_EQ(dictobj_namefromptr(d), nullptr);
    freeobject(&p->ob);
}

TEST(OutletAtoms, AWrappedDictionaryTravelsByANameItHasOnlyForTheSend) {
    pool objs;
    values v;
    t_dictionary *d = v.dictionary();
    strings log;
    recorder *rec = objs.rec(R_ANYTHING, &log);
    sender s({rec});
    atom a = O(d);
    // The last argument turns wrapping on. The same single dictionary sent through outlet_atoms in
    // the test above delivers nothing.
    outlet_atoms_ext(s.out, 1, &a, 1);
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(log[0].rfind("dictionary|", 0), 0u) << log[0];
    // Skips "dictionary|", ten letters and the bar, to leave the generated name.
    std::string name = log[0].substr(11);
    EXPECT_TRUE(looks_unique(name)) << name;
    EXPECT_EQ(rec->resolved, reinterpret_cast<object *>(d));  // the name found the dictionary during the send
    // After the send the link is gone both ways: the dictionary has no name, and the name finds no
    // dictionary.
    EXPECT_EQ(dictobj_namefromptr(d), nullptr);
    EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym(name.c_str())), nullptr);

    // A named dictionary keeps its name, and stays registered.
    symbol *keep = gensym("oh_named_dictionary");
    // The name goes in by address because registering can hand back another symbol; getting d
    // itself back shows that this dictionary was the one registered.
    ASSERT_EQ(dictobj_register(d, &keep), d);
    log.clear();
    outlet_atoms_ext(s.out, 1, &a, 1);
    EXPECT_EQ(log, strings{"dictionary|oh_named_dictionary"});
    EXPECT_EQ(dictobj_namefromptr(d), keep);
    t_dictionary *found = dictobj_findregistered_retain(keep);
    EXPECT_EQ(found, d);
    // The lookup retained the dictionary, so that reference has to be given back.
    dictobj_release(found);
    // Takes away only the name; v still owns the dictionary and frees it when the test ends.
    dictobj_unregister(d);
    EXPECT_EQ(dictobj_findregistered_retain(keep), nullptr);
}

TEST(OutletAtoms, WrappedArraysAndStringsTravelAsReferences) {
    values v;
    t_atomarray *a = v.array({L(1), L(2), L(3)});
    t_string *str = v.string("some text");
    struct row {
        const char *what;
        object *value;
        unsigned receiver;
        std::string prefix;  // of the one message that arrives
        bool resolves;
    };
    // The receiver decides the form. With an "array" or "string" method it gets the generated
    // name, which resolves during the send. Without one the value is cast: the array becomes a
    // list of its atoms, and the string becomes a single selector, not split at its space.
    const row rows[] = {
        {"array to an array method", &a->ob, R_ARRAY, "array|", true},
        {"string to a string method", &str->ob, R_ARRAY, "string|", true},
        {"array cast for a list method", &a->ob, R_LIST, "list|1|2|3", false},
        {"string cast for an anything method", &str->ob, R_ANYTHING, "some text", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        strings log;
        // The recorder lives outside the inner block because its log and resolved are read after
        // the sender is gone.
        recorder *rec = make_recorder(r.receiver, &log);
        {
            sender s({rec});
            atom at = O(r.value);
            outlet_atoms_ext(s.out, 1, &at, 1);
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(r.prefix, 0), 0u) << log[0];
        if (r.resolves) {
            EXPECT_TRUE(looks_unique(log[0].substr(r.prefix.size()))) << log[0];
            EXPECT_EQ(rec->resolved, r.value);
        }
        // Holds for each row: whether the value went by name or was cast, it has no name left
        // afterwards.
        EXPECT_EQ(dictobj_namefromptr(r.value), nullptr);
        freeobject(&rec->ob);
    }
}

// --- outlet_atoms_prefix -----------------------------------------------------------------

TEST(OutletAtomsPrefix, ASelectorLeadsAndOneRegisteredValueGoesByName) {
    values v;
    t_dictionary *d = v.dictionary();
    t_atomarray *a = v.array({L(4)});
    t_string *str = v.string("hi");
    symbol *dn = gensym("oh_prefix_dict"), *an = gensym("oh_prefix_array"), *sn = gensym("oh_prefix_string");
    ASSERT_EQ(dictobj_register(d, &dn), d);
    ASSERT_EQ(arrayobj_register(a, &an), a);
    ASSERT_EQ(stringobj_register(str, &sn), str);
    struct row {
        const char *what;
        symbol *prefix;
        std::vector<atom> atoms;
        strings expected;
    };
    // An empty prefix symbol counts as no prefix, so {foo, 1} arrives as "foo|1". With a real
    // prefix an object stays an ordinary argument, logged as "<dictionary>"; only without one does
    // a single registered value turn into its reference.
    const row rows[] = {
        {"prefix with numbers", gensym("pre"), {L(1), L(2)}, {"pre|1|2"}},
        {"prefix with nothing", gensym("pre"), {}, {"pre"}},
        {"prefix with a value", gensym("pre"), {O(d)}, {"pre|<dictionary>"}},
        {"empty prefix", gensym(""), {S("foo"), L(1)}, {"foo|1"}},
        {"no prefix, one int", nullptr, {L(3)}, {"int|3"}},
        {"no prefix, number list", nullptr, {L(3), L(4)}, {"list|3|4"}},
        {"registered dictionary", nullptr, {O(d)}, {"dictionary|oh_prefix_dict"}},
        {"registered array", nullptr, {O(a)}, {"array|oh_prefix_array"}},
        {"registered string", gensym(""), {O(str)}, {"string|oh_prefix_string"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<atom> atoms = r.atoms;
        EXPECT_EQ(received([&](void *out) {
                      outlet_atoms_prefix(out, r.prefix, static_cast<long>(atoms.size()), atoms.data());
                  }),
                  r.expected);
    }
    EXPECT_EQ(dictobj_namefromptr(d), dn);  // still registered
}

TEST(OutletAtomsPrefix, AnUnregisteredOrForeignObjectIsLoggedAndNotSent) {
    values v;
    t_dictionary *d = v.dictionary();
    qor::test::probe *p = qor::test::make_probe(2);
    // The log level is shared by the whole process, so it is saved here and put back after the
    // loop. The rows use EXPECT checks only, which do not leave the test early, so a failing row
    // still reaches the restore.
    const t_qorlog_level level = logging_get_pref_loglevel();
    logging_set_pref_loglevel(QORLOG_LEVEL_DEBUG);
    struct row {
        atom value;
        const char *logged;
    };
    const row rows[] = {
        {O(d), "outlet_atoms_prefix: bad object: dictionary"},
        {O(p), "outlet_atoms_prefix: bad object: test_probe"},
        {O(nullptr), "outlet_atoms_prefix: bad object: NULL"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.logged);
        // The log may already hold the same text, so the count is taken before and after the send;
        // a difference of 1 means the refusal was logged exactly once.
        const int before = logged(r.logged);
        atom a = r.value;
        EXPECT_TRUE(received([&](void *out) { outlet_atoms_prefix(out, nullptr, 1, &a); }).empty());
        EXPECT_EQ(logged(r.logged) - before, 1);
    }
    logging_set_pref_loglevel(level);
    EXPECT_EQ(dictobj_namefromptr(d), nullptr);
    freeobject(&p->ob);
}

// --- outlet_atomarray --------------------------------------------------------------------

TEST(OutletAtomarray, SendsTheArraysAtomsByTheirFirstAtom) {
    values v;
    struct row {
        const char *what;
        std::vector<atom> atoms;
        strings expected;
    };
    // Unlike outlet_atoms, which sends a lone int as "int|7", an array holding one number still
    // arrives as a list: {9} gives "list|9".
    const row rows[] = {
        {"symbol first", {S("foo"), L(1), F(0.5)}, {"foo|1|0.5"}},
        {"one symbol", {S("foo")}, {"foo"}},
        {"number first", {L(1), S("x")}, {"list|1|x"}},
        {"one number", {L(9)}, {"list|9"}},
        {"empty", {}, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        strings log;
        recorder *rec = make_recorder(R_NUMBERS | R_LIST | R_ANYTHING, &log);
        {
            sender s({rec});
            outlet_atomarray(s.out, v.array(r.atoms));
        }
        EXPECT_EQ(log, r.expected);
        freeobject(&rec->ob);
    }
    // With no receivers connected, this last call checks only that a null array is tolerated.
    sender s({});
    outlet_atomarray(s.out, nullptr);  // nothing, and no crash
}

// Counts instead of recording text, which would be needlessly long for messages of tens of
// thousands of atoms.
struct counter {
    object ob;
    long lists;
    long count;
};
// lists adds up over the sends, while count holds the length of the latest one.
void count_list(counter *x, symbol *, long argc, atom *) {
    ++x->lists;
    x->count = argc;
}

TEST(OutletAtomarray, AnArrayLongerThanAMessageIsCutNotWrapped) {
    pool objs;
    // A static local, so the class is built and registered once even if the test is repeated in
    // the same process.
    static qorclass *c = [] {
        qorclass *k = class_new("oh_counter", nullptr, nullptr, sizeof(counter), nullptr, 0);
        class_addmethod(k, as_method(count_list), "list", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = objs.keep(static_cast<counter *>(object_alloc(c)));
    // 40000 does not fit a signed 16-bit count, whose greatest value is 32767. Wrapped, it would
    // become 40000 - 65536 = -25536; cut, it becomes 32767.
    std::vector<atom> many(40000, L(1));
    values v;
    t_atomarray *a = v.array(many);
    // Handed to the pool after the counter, so the outlet's owner is freed before the receiver it
    // is connected to.
    recorder *owner = objs.rec(0, nullptr);
    void *out = outlet_new(owner, nullptr);
    outlet_add(out, &x->ob);
    outlet_atomarray(out, a);
    outlet_atoms(out, static_cast<long>(many.size()), many.data());
    EXPECT_EQ(x->lists, 2);
    EXPECT_EQ(x->count, 32767);
}

// --- Reference sends ---------------------------------------------------------------------

struct named_values : values {
    std::vector<object *> registered;
    // Returns the symbol as it stands after registering, which is the name the array can be found
    // by. The array itself stays owned by the base struct.
    symbol *array_named(const char *name, std::vector<atom> atoms) {
        symbol *s = gensym(name);
        t_atomarray *a = array(std::move(atoms));
        EXPECT_EQ(arrayobj_register(a, &s), a);
        return s;
    }
    // The name must be free: registering a string under a taken one frees the new string and hands
    // back the earlier one, which the check would report.
    symbol *string_named(const char *name, const char *text) {
        symbol *s = gensym(name);
        t_string *str = string(text);
        EXPECT_EQ(stringobj_register(str, &s), str);
        return s;
    }
};

TEST(ReferenceSends, ReceiversWithoutSupportGetOneCastAndOneWarning) {
    pool objs;
    named_values v;
    symbol *name = v.array_named("oh_three", {L(1), L(2), L(3)});
    strings log;
    // Both receivers write to one log, so its two entries show that each of them got the cast
    // list.
    recorder *a = objs.rec(R_LIST, &log), *b = objs.rec(R_LIST, &log);
    sender s({a, b});
    // The switch is not tied to this outlet; the call returns the previous setting, which is put
    // back after the send so that other tests are not affected.
    char previous = outlet_postobjectcasts(1);
    std::string posted = posts_of([&] { EXPECT_EQ(outlet_array(s.out, name), reinterpret_cast<void *>(1)); });
    outlet_postobjectcasts(previous);
    EXPECT_EQ(log, (strings{"list|1|2|3", "list|1|2|3"}));
    size_t first = posted.find("casting array object to list");
    ASSERT_NE(first, std::string::npos) << posted;
    // Searching again from one character past the first match proves that two cast deliveries led
    // to a single warning.
    EXPECT_EQ(posted.find("casting array object to list", first + 1), std::string::npos) << posted;

    // With the switch off nothing is announced.
    log.clear();
    EXPECT_EQ(posts_of([&] { outlet_array(s.out, name); }), "");
    EXPECT_EQ(log.size(), 2u);
}

TEST(ReferenceSends, CastsForAReceiverWithOnlyAGenericMethod) {
    named_values v;
    t_dictionary *nested = v.dictionary();
    dictionary_appendlong(nested, gensym("k"), 5);
    symbol *dn = gensym("oh_cast_target");
    t_dictionary *target = v.dictionary();
    ASSERT_EQ(dictobj_register(target, &dn), target);
    struct row {
        const char *what;
        symbol *selector;
        symbol *name;
        strings expected;
    };
    // What a cast yields depends on the content. A leading symbol becomes the selector, an empty
    // array becomes "emptyarray", and a string becomes one symbol with its spaces kept. A string
    // element inside an array turns into a symbol of its text. A name that finds nothing is
    // delivered as the plain message, as in "array|oh_no_such_array".
    const row rows[] = {
        {"array with a symbol first", gensym("array"), v.array_named("oh_sym_first", {S("foo"), L(1), L(2)}),
         {"foo|1|2"}},
        {"empty array", gensym("array"), v.array_named("oh_empty", {}), {"emptyarray"}},
        {"string", gensym("string"), v.string_named("oh_text", "hello world"), {"hello world"}},
        {"empty string", gensym("string"), v.string_named("oh_empty_text", ""), {""}},
        {"array of a string element", gensym("array"),
         v.array_named("oh_nested_string", {S("say"), O(v.string("a b"))}), {"say|a b"}},
        {"unknown array", gensym("array"), gensym("oh_no_such_array"), {"array|oh_no_such_array"}},
        {"unknown string", gensym("string"), gensym("oh_no_such_string"), {"string|oh_no_such_string"}},
        // A symbol element that names someone else's registered value is just a symbol.
        {"array naming a dictionary", gensym("array"),
         v.array_named("oh_names_dict", {S("obj:dictionary:oh_cast_target"), L(1)}),
         {"obj:dictionary:oh_cast_target|1"}},
    };
    // Something that is not an array, registered in the array name space, is
    // never read as one: the receiver is told the registered reference instead.
    qor::test::probe *foreign = qor::test::make_probe(3);
    ASSERT_EQ(object_register(gensym("array"), gensym("oh_foreign"), foreign), foreign);
    // The table above is const and was built before the probe was registered, so the rows are
    // copied to a vector that can take one more.
    std::vector<row> all(std::begin(rows), std::end(rows));
    all.push_back({"not an array", gensym("array"), gensym("oh_foreign"), {"obj:array:oh_foreign"}});
    for (const row &r : all) {
        SCOPED_TRACE(r.what);
        strings log;
        recorder *rec = make_recorder(R_ANYTHING, &log);
        {
            sender s({rec});
            outlet_object(s.out, r.selector, r.name);
        }
        EXPECT_EQ(log, r.expected);
        freeobject(&rec->ob);
    }
    // The target named by the element is still there.
    EXPECT_EQ(object_findregistered(gensym("dictionary"), dn), target);
    EXPECT_EQ(dictobj_namefromptr(target), dn);
    // The probe belongs to no pool or values, so it is freed here, after the last row that looks
    // it up.
    freeobject(&foreign->ob);
}

// Keeps what the delivery showed, for checks after the send. By then the clone is freed, so found
// may be compared with other pointers but never followed.
struct clone_seen {
    object ob;
    object *found;
    symbol *selector;
};
void clone_seen_anything(clone_seen *x, symbol *s, long, atom *) {
    x->selector = s;
    symbol *ns = nullptr, *name = nullptr;
    object *o = nullptr;
    // The selector has the form "obj:array:name". A result of 0 means it was split and the object
    // found; otherwise found is left alone.
    if (reg_object_singlesym_split_resolve(s, &ns, &name, &o) == 0) x->found = o;
}

TEST(ReferenceSends, ANestedArrayTravelsAsARegisteredCloneThatTheSendFrees) {
    pool objs;
    static qorclass *c = [] {
        qorclass *k = class_new("oh_clone_seen", nullptr, nullptr, sizeof(clone_seen), nullptr, 0);
        class_addmethod(k, as_method(clone_seen_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    named_values v;
    t_atomarray *inner = v.array({L(5)});
    // The inner array is the first element, so its reference takes the place of the selector and
    // the 1 follows as an argument, which the receiver ignores.
    symbol *name = v.array_named("oh_nested_array", {O(inner), L(1)});
    auto *x = objs.keep(static_cast<clone_seen *>(object_alloc(c)));
    recorder *owner = objs.rec(0, nullptr);
    void *out = outlet_new(owner, nullptr);
    outlet_add(out, &x->ob);
    outlet_array(out, name);
    ASSERT_NE(x->selector, nullptr);
    std::string selector = x->selector->name;
    ASSERT_EQ(selector.rfind("obj:array:", 0), 0u) << selector;
    ASSERT_NE(x->found, nullptr);
    EXPECT_NE(x->found, &inner->ob);  // a clone, not the outer array's own element
    // After the send the clone is gone and its name resolves to nothing.
    symbol *ns = nullptr, *n = nullptr;
    object *o = nullptr;
    // The selector saved during the send is tried again; -1 now shows that the name went away
    // together with the clone.
    EXPECT_EQ(reg_object_singlesym_split_resolve(x->selector, &ns, &n, &o), -1);
    EXPECT_EQ(arrayobj_namefromptr(inner), nullptr);  // the element itself was never named
    // The original still holds its one atom, so freeing the clone did not touch it.
    EXPECT_EQ(atomarray_getsize(inner), 1);
}

TEST(ReferenceSends, ReceiversThatTakeReferencesGetThemAsTheyAre) {
    pool objs;
    named_values v;
    symbol *name = v.array_named("oh_as_is", {L(1), L(2)});
    strings log;
    recorder *flagged = objs.rec(R_ANYTHING | R_REFERENCE, &log);
    // This receiver could also take a list, but its "array" method comes first and no cast is
    // made.
    recorder *explicit_method = objs.rec(R_ARRAY | R_LIST, &log);
    sender s({flagged, explicit_method});
    char previous = outlet_postobjectcasts(1);
    // The announcement switch is on, so the empty post shows that neither delivery was a cast.
    EXPECT_EQ(posts_of([&] { outlet_array(s.out, name); }), "");
    outlet_postobjectcasts(previous);
    EXPECT_EQ(log, (strings{"array|oh_as_is", "array|oh_as_is"}));

    // An inlet of an owner whose class takes references passes the reference on.
    log.clear();
    recorder *owner = objs.rec(R_ANYTHING | R_REFERENCE, &log);
    void *in = inlet_new(owner, nullptr);
    // Starts unconnected because the destination is an inlet, not a recorder. It is declared after
    // the pool and is therefore gone before the inlet's owner is freed.
    sender s2({});
    outlet_add(s2.out, static_cast<object *>(in));
    outlet_array(s2.out, name);
    EXPECT_EQ(log, strings{"array|oh_as_is"});
}

TEST(ReferenceSends, OnlyArrayAndStringReferencesAreSent) {
    pool objs;
    named_values v;
    symbol *name = v.array_named("oh_selector_test", {L(1)});
    strings log;
    recorder *rec = objs.rec(R_ANYTHING | R_LIST, &log);
    sender s({rec});
    // The name is registered as an array and the outlet is enabled, so the selector alone is the
    // ground for refusal here and in the next check. Each refused send returns null.
    EXPECT_EQ(real_outlet_object(s.out, gensym("dictionary"), name), nullptr);
    EXPECT_EQ(outlet_object(s.out, gensym("foo"), name), nullptr);
    EXPECT_EQ(outlet_array(s.out, nullptr), nullptr);
    EXPECT_EQ(outlet_array(nullptr, name), nullptr);
    // Comes last, because the outlet is not enabled again; the same send would otherwise go
    // through.
    outlet_enable(s.out, 0);
    EXPECT_EQ(outlet_array(s.out, name), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(ReferenceSends, StringAndArrayMessagesFromAReferencePassingOwnerBecomeReferenceSends) {
    pool objs;
    named_values v;
    symbol *name = v.array_named("oh_rewritten", {L(1), L(2), L(3)});
    atom a = S("oh_rewritten");
    strings log;
    recorder *rec = objs.rec(R_LIST, &log);
    {
        // The owner's class decides here, not the receiver's. The message "array oh_rewritten"
        // becomes a reference send, which is then cast for a receiver that knows only lists.
        sender s({rec}, R_ANYTHING | R_REFERENCE);
        outlet_anything(s.out, gensym("array"), 1, &a);
    }
    EXPECT_EQ(log, strings{"list|1|2|3"});

    // From an ordinary owner the message is sent as it is.
    log.clear();
    // Same receiver and same message as before, but an owner with number methods only. No cast
    // takes place, so the receiver meets a selector it has no method for.
    sender plain({rec});
    std::string posted = posts_of([&] { outlet_anything(plain.out, gensym("array"), 1, &a); });
    EXPECT_THAT(posted, HasSubstr("doesn't understand \"array\""));
    EXPECT_TRUE(log.empty());
    (void)name;
}

// --- Grabbed messages --------------------------------------------------------------------

// A target whose "fire" method sends its index out of each of its outlets,
// and whose "bang" sends 5 out of its first.
struct target {
    object ob;
    long outlets;
};
void target_fire(target *x) {
    // The number sent is the index of the outlet, so a log entry tells which outlet it came from.
    for (long i = 0; i < x->outlets; ++i) outlet_int(outlet_nth(&x->ob, i), i);
}
void target_bang(target *x) { outlet_int(outlet_nth(&x->ob, 0), 5); }

qorclass *target_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("oh_grab_target", nullptr, nullptr, sizeof(target), nullptr, 0);
        class_addmethod(k, as_method(target_fire), "fire", 0);
        class_addmethod(k, as_method(target_bang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

target *make_target(long outlets) {
    auto *t = static_cast<target *>(object_alloc(target_class()));
    // The count must match the number of outlets made below, since target_fire walks the outlets
    // up to it.
    t->outlets = outlets;
    for (long i = 0; i < outlets; ++i) outlet_new(t, nullptr);
    return t;
}

// A grab object: its grab outlet x is made first, then `substitutes` outlets
// in front of it, so its chain runs from the leftmost outlet to x.
struct grabber {
    recorder *ob;
    void *x;
    // Outlets made later lie further left. With one substitute, x ends up at index 1 and the
    // substitute at index 0.
    explicit grabber(long substitutes) {
        ob = make_recorder(0, nullptr);
        x = outlet_new(ob, nullptr);
        for (long i = 0; i < substitutes; ++i) outlet_new(ob, nullptr);
    }
    // The leftmost outlet, passed as the start of the chain of substitutes.
    void *y() const { return outlet_nth(&ob->ob, 0); }
    // Valid from 0 up to the number of substitutes minus one; the next index is x itself.
    void *substitute(long i) const { return outlet_nth(&ob->ob, i); }
    ~grabber() { freeobject(&ob->ob); }
};

TEST(GrabbedMessages, TheTargetsOutputGoesToTheGrabberOnce) {
    pool objs;
    strings own_log, grab_log;
    recorder *own = objs.rec(R_NUMBERS, &own_log), *grabbed = objs.rec(R_NUMBERS, &grab_log);
    target *t = objs.keep(make_target(1));
    outlet_add(outlet_nth(&t->ob, 0), &own->ob);
    // Declared after the pool, so the grabber is destroyed while the target it is connected to
    // still exists.
    grabber g(1);
    outlet_add(g.substitute(0), &grabbed->ob);
    outlet_add(g.x, &t->ob);

    // x carries the message to the target, whose outlet uses the substitute's connections for the
    // length of the call. The 5 that its "bang" sends therefore lands in grab_log and not in
    // own_log.
    EXPECT_EQ(outlet_substmess(g.x, g.y(), gensym("bang"), 0, nullptr), reinterpret_cast<void *>(1));
    EXPECT_EQ(grab_log, strings{"int|5"});
    EXPECT_TRUE(own_log.empty());

    // The target's own connections are back.
    outlet_bang(g.x);
    EXPECT_EQ(own_log, strings{"int|5"});
    EXPECT_EQ(grab_log.size(), 1u);

    // Connected to a second inlet, the grab reaches the inlet's owner.
    own_log.clear();
    grab_log.clear();
    // The direct connection has to go first, or the target would be reached twice, once directly
    // and once through the inlet.
    outlet_rm(g.x, &t->ob);
    void *in = inlet_new(t, nullptr);
    outlet_add(g.x, static_cast<object *>(in));
    outlet_substmess(g.x, g.y(), gensym("bang"), 0, nullptr);
    EXPECT_EQ(grab_log, strings{"int|5"});
    EXPECT_TRUE(own_log.empty());

    // A message the target does not understand: an error, outlets restored.
    grab_log.clear();
    std::string posted = posts_of([&] { outlet_substmess(g.x, g.y(), gensym("oh_unknown"), 0, nullptr); });
    EXPECT_THAT(posted, HasSubstr("doesn't understand \"oh_unknown\""));
    // Calls the method directly, without x, so the result depends only on the target's own outlet
    // connections.
    target_bang(t);
    EXPECT_EQ(own_log, strings{"int|5"});
    EXPECT_TRUE(grab_log.empty());
}

TEST(GrabbedMessages, AtMostSixtyOutletsAreSubstituted) {
    pool objs;
    // Ten more than the limit, so that both sides of it show up in one send.
    constexpr long n = 70;
    strings own_log, grab_log;
    recorder *own = objs.rec(R_NUMBERS, &own_log), *grabbed = objs.rec(R_NUMBERS, &grab_log);
    target *t = objs.keep(make_target(n));
    for (long i = 0; i < n; ++i) outlet_add(outlet_nth(&t->ob, i), &own->ob);
    grabber g(n);
    for (long i = 0; i < n; ++i) outlet_add(g.substitute(i), &grabbed->ob);
    outlet_add(g.x, &t->ob);

    outlet_substmess(g.x, g.y(), gensym("fire"), 0, nullptr);
    strings first60, rest;
    // Outlets 0 to 59 are grabbed, ending with "int|59"; outlets 60 to 69 keep their own
    // connections, starting with "int|60".
    for (long i = 0; i < 60; ++i) first60.push_back("int|" + std::to_string(i));
    for (long i = 60; i < n; ++i) rest.push_back("int|" + std::to_string(i));
    EXPECT_EQ(grab_log, first60);
    EXPECT_EQ(own_log, rest);

    // Every outlet of the target has its own connections again.
    own_log.clear();
    grab_log.clear();
    target_fire(t);
    // All 70 entries in the target's own log show that the 60 borrowed outlets were restored and
    // the other ten left as they were.
    EXPECT_EQ(own_log.size(), static_cast<size_t>(n));
    EXPECT_TRUE(grab_log.empty());
}

TEST(GrabbedMessages, FanningOutGrabsThroughEachConnectedOutlet) {
    pool objs;
    strings grab_log, own_log;
    recorder *own = objs.rec(R_NUMBERS, &own_log), *grabbed = objs.rec(R_NUMBERS, &grab_log);
    target *t1 = objs.keep(make_target(1)), *t2 = objs.keep(make_target(1));
    outlet_add(outlet_nth(&t1->ob, 0), &own->ob);
    outlet_add(outlet_nth(&t2->ob, 0), &own->ob);
    // Two channel ends, each an outlet connected to its target, both fed by one channel outlet.
    recorder *ends = objs.rec(0, nullptr);
    void *end1 = outlet_new(ends, nullptr), *end2 = outlet_new(ends, nullptr);
    outlet_add(end1, &t1->ob);
    outlet_add(end2, &t2->ob);
    sender channel({});
    outlet_add(channel.out, static_cast<object *>(end1));
    outlet_add(channel.out, static_cast<object *>(end2));
    grabber g(1);
    outlet_add(g.substitute(0), &grabbed->ob);

    // Each end plays the part that x had in the tests above. The bang goes from the channel
    // through both ends to their targets, and both answers use the same substitute, hence two
    // entries of "int|5".
    outlet_fanmess(channel.out, g.y(), gensym("bang"), 0, nullptr);
    EXPECT_EQ(grab_log, (strings{"int|5", "int|5"}));
    EXPECT_TRUE(own_log.empty());
}

// --- Registries --------------------------------------------------------------------------

TEST(NamedValues, RegisteringFindingAndNamingByPointer) {
    values v;
    t_atomarray *a = v.array({L(1)});
    // A null symbol asks for a generated name, which is written back through the pointer.
    symbol *name = nullptr;
    ASSERT_EQ(arrayobj_register(a, &name), a);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(looks_unique(name->name)) << name->name;
    EXPECT_EQ(arrayobj_namefromptr(a), name);
    t_atomarray *found = arrayobj_findregistered_retain(name);
    EXPECT_EQ(found, a);
    arrayobj_release(found);
    // Other name spaces do not see it.
    EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
    EXPECT_EQ(stringobj_findregistered_retain(name), nullptr);
    // Each space hands out only its own kind of value.
    qor::test::probe *foreign = qor::test::make_probe(4);
    symbol *foreign_name = gensym("oh_foreign_value");
    for (const char *space : {"dictionary", "array", "string"}) {
        SCOPED_TRACE(space);
        // The probe takes the same name in one space after another and is unregistered before the
        // next round. All three lookups must refuse it, including the one for the space it is
        // registered in, because it is not a value of that kind.
        ASSERT_EQ(object_register(gensym(space), foreign_name, foreign), foreign);
        EXPECT_EQ(dictobj_findregistered_retain(foreign_name), nullptr);
        EXPECT_EQ(arrayobj_findregistered_retain(foreign_name), nullptr);
        EXPECT_EQ(stringobj_findregistered_retain(foreign_name), nullptr);
        object_unregister(foreign);
    }
    freeobject(&foreign->ob);
    arrayobj_unregister(a);
    EXPECT_EQ(arrayobj_namefromptr(a), nullptr);
    EXPECT_EQ(arrayobj_findregistered_retain(name), nullptr);

    // A name taken by a value of the same kind hands back the registered one.
    t_string *first = v.string("one");
    symbol *shared = gensym("oh_shared_string");
    ASSERT_EQ(stringobj_register(first, &shared), first);
    // Made with string_new and not through v, because registering it under the taken name frees
    // it; v would free it a second time.
    t_string *second = string_new("two");
    EXPECT_EQ(stringobj_register(second, &shared), first);  // second was freed
    stringobj_release(first);                                // the reference handed back
    long count = 0;
    atom *atoms = nullptr;
    char found_flag = 0;
    // Fills in the count and hands over an array of atoms that the caller must free, as is done
    // below.
    ASSERT_EQ(stringobj_toatomlist(shared, &count, &atoms, &found_flag), 0);
    EXPECT_EQ(found_flag, 1);
    ASSERT_EQ(count, 1);
    // The text is that of the first string, so the failed registration of "two" changed nothing
    // under the shared name.
    EXPECT_EQ(atom_getsym(atoms), gensym("one"));
    sysmem_freeptr(atoms);
    stringobj_unregister(first);
    // After the failure only the return value and the flag are looked at; the atoms pointer was
    // freed above and must not be used.
    EXPECT_EQ(stringobj_toatomlist(shared, &count, &atoms, &found_flag), -1);
    EXPECT_EQ(found_flag, 0);
}

}  // namespace
