// Controller banks of a hub: numbering with placeholders, insertion and
// renumbering, verification of slots, the two edit syntaxes, automapping,
// the host's queries, the saved dictionary, undo through the edit
// controller and the deferred change notification.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/parameters/hub/param_banks.h"
#include "param_hub_support.h"
#include "plugdevice_standin.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"

using namespace hubtest;
using namespace qor::parameters;
using strings = std::vector<std::string>;

namespace {

symbol *S(const char *s) { return gensym(s); }

// Makes symbol atoms only, so a test that needs an int or float in a slot has to build that atom
// itself. Names such as "@buttons" and "-" pass through as ordinary symbols.
std::vector<atom> syms(const strings &names) {
    std::vector<atom> out(names.size());
    for (size_t i = 0; i < names.size(); ++i) atom_setsym(&out[i], S(names[i].c_str()));
    return out;
}

// A recorder standing for the banks window and the host owner.
struct t_recorder {
    // Must stay the first member: the tests hand out the address of this field as the object and
    // later free the recorder through it.
    object ob;
    // Borrowed from the test, which sets it straight after allocation. The methods dereference it
    // unchecked, so no message may arrive before that or after the vector is gone.
    strings *heard;
};
// SetUp calls this for each test, so the class is looked up first and registered only when the
// lookup finds nothing.
qorclass *recorder_class() {
    if (qorclass *c = class_findbyname(S("nobox"), S("pbanks.recorder"), nullptr)) return c;
    qorclass *c = class_new("pbanks.recorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0, 0);
    class_addmethod(c, qor::kernel::as_method(+[](t_recorder *x) { x->heard->push_back("bankschanged"); }),
                    "bankschanged", ARG_DIRECT, 0);
    // The row count is taken when the message arrives, so "addsomerows 3" means the list held
    // three banks at that moment, placeholders included.
    class_addmethod(c, qor::kernel::as_method(+[](t_recorder *x, t_linklist *l) {
                        x->heard->push_back("addsomerows " + std::to_string(linklist_getsize(l)));
                    }),
                    "addsomerows", ARG_DIRECT, 0);
    // Recorded although no expected list contains it, so an unexpected "clear" makes the
    // comparisons fail.
    class_addmethod(c, qor::kernel::as_method(+[](t_recorder *x) { x->heard->push_back("clear"); }), "clear",
                    ARG_DIRECT, 0);
    // Accepted but not recorded, so these three messages leave no trace in the lists the tests
    // compare.
    for (const char *name : {"newbank", "editbank", "deletebank"})
        class_addmethod(c, qor::kernel::as_method(+[](t_recorder *) {}), name, ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    return c;
}

// Gives each test a patcher with four parameters and the hub that belongs to it. Cutoff, Mute and
// Mode can sit in a bank; Blob is there to be refused. The helpers edit through the hub's
// messages, while some tests call the bank functions directly because their return values or atom
// types differ.
class ParamBanks : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        owner_class();
        recorder_class();
        patcher = qor::test::make_patcher();
        add_parameter(patcher, {"Cutoff", type_float, 1});
        add_parameter(patcher, {"Mute", type_int, 2, 0, 0, 1});
        add_parameter(patcher, {"Mode", type_enum, 3, 0, 0, 1, {"a", "b"}});
        add_parameter(patcher, {"Blob", type_blob, 4});
        hub = hub_of(patcher);
        ASSERT_NE(hub, nullptr);
        // Set up after the parameters and the hub exist, so the console collects what the test
        // body causes and not what was posted while building.
        scope = std::make_unique<qor::test::core_table_scope>(&heard);
    }
    void TearDown() override {
        // The scope goes before the patcher, so freeing the patcher no longer runs under this
        // test's console. The dequeue comes last and runs work still queued, which would otherwise
        // turn up in the next test.
        scope.reset();
        object_free(patcher);
        sched_dequeue();
    }

    // Goes through the hub's "newbank" message with a null first argument. The atoms live in a
    // local vector, which lasts exactly as long as the call.
    long newbank(long index, const char *name, const strings &slots) {
        std::vector<atom> a = syms(slots);
        return call<long>(hub, "newbank", static_cast<object *>(nullptr), index, S(name),
                          static_cast<long>(a.size()), a.data());
    }
    long editbank(long index, const char *name, std::vector<atom> a) {
        return call<long>(hub, "editbank", static_cast<object *>(nullptr), index, S(name),
                          static_cast<long>(a.size()), a.data());
    }
    long deletebank(long index) { return call<long>(hub, "deletebank", static_cast<object *>(nullptr), index); }

    // Each bank as "index:name:params|buttons", "*" marking placeholders.
    strings banks() {
        strings out;
        t_linklist *l = param_banks_getbanks(hub);
        for (long i = 0; i < linklist_getsize(l); ++i) {
            auto *b = static_cast<t_param_bank *>(linklist_getindex(l, i));
            // Prints the index stored in the bank, not its place in the list, so a renumbering
            // that forgot to update a bank shows up in the comparison.
            std::string s = std::to_string(b->index) + ":" + b->name->name + ":";
            for (symbol *p : b->parameters) s += std::string(p->name) + " ";
            s += "|";
            for (symbol *p : b->buttons) s += std::string(" ") + p->name;
            if (b->placeholder) s += " *";
            out.push_back(s);
        }
        return out;
    }
    // Takes a list position, which equals the bank index as long as gaps are filled. With too few
    // banks, at() throws and the test fails instead of reading past the end.
    std::string bank(long i) { return banks().at(static_cast<size_t>(i)); }
    std::string names_of(long index, long count) {
        // Four atoms more than the hub is told about, all prefilled with a marker. With a count of
        // 3 there are 7 atoms, and the last four must still read "untouched", so a write past the
        // count is visible.
        std::vector<atom> a(static_cast<size_t>(count) + 4);
        for (atom &x : a) atom_setsym(&x, S("untouched"));
        call<long>(hub, "getbankparamnames", index, count, a.data());
        std::string s;
        for (const atom &x : a) s += std::string(atom_getsym(&x)->name) + " ";
        return s;
    }

    object *patcher = nullptr;
    t_param_hub *hub = nullptr;
    // Declared before the scope that points to it: members are destroyed in reverse order, so the
    // console outlives the scope even if TearDown did not reset it.
    qor::test::console heard;
    std::unique_ptr<qor::test::core_table_scope> scope;
};

// Eight parameter slots and eight button slots, spaced exactly as banks() prints them after
// "index:name:".
const std::string kEmpty = "- - - - - - - - | - - - - - - - -";

TEST_F(ParamBanks, GapsAreFilledWithPlaceholdersThatALaterBankReplaces) {
    // A hub with parameters but no automapping index starts with bank 0.
    ASSERT_EQ(banks().size(), 1u);
    // Only bank 0 exists, so asking for index 3 also creates 1 and 2 as placeholders: 1 + 2 + 1 =
    // 4 banks.
    EXPECT_EQ(newbank(3, "Three", {"Cutoff"}), 0);
    ASSERT_EQ(banks().size(), 4u);
    EXPECT_EQ(bank(1), "1::" + kEmpty + " *");
    EXPECT_EQ(bank(2), "2::" + kEmpty + " *");
    EXPECT_EQ(bank(3), "3:Three:Cutoff - - - - - - - | - - - - - - - -");
    EXPECT_EQ(newbank(1, "One", {"Mute"}), 0);
    ASSERT_EQ(banks().size(), 4u) << "the placeholder is replaced, nothing renumbered";
    EXPECT_EQ(bank(1), "1:One:Mute - - - - - - - | - - - - - - - -");
    EXPECT_EQ(bank(3).substr(0, 8), "3:Three:");
    // The count includes bank 2, which is still a placeholder at this point.
    EXPECT_EQ(call<long>(hub, "getbankcount"), 4);
    // Appending takes the next index.
    EXPECT_EQ(newbank(-1, "Last", {}), 0);
    EXPECT_EQ(bank(4).substr(0, 7), "4:Last:");
}

TEST_F(ParamBanks, InsertingOverARealBankAndDeletingRenumber) {
    newbank(1, "B1", {});
    newbank(2, "B2", {});
    // Bank 1 is a real bank here, so the new one is inserted before it and B1 and B2 move up to 2
    // and 3. Over a placeholder the same call would move nothing.
    EXPECT_EQ(newbank(1, "New", {}), 0);
    strings names;
    // Searching from position 2 skips the colon after a one-digit index and finds the one that
    // ends the name. "1:New:..." is cut to "1:New", and the unnamed "0::..." to "0:".
    for (const std::string &b : banks()) names.push_back(b.substr(0, b.find(':', 2)));
    EXPECT_EQ(names, (strings{"0:", "1:New", "2:B1", "3:B2"}));
    EXPECT_EQ(deletebank(1), 0);
    names.clear();
    for (const std::string &b : banks()) names.push_back(b.substr(0, b.find(':', 2)));
    EXPECT_EQ(names, (strings{"0:", "1:B1", "2:B2"}));
    // A runtime deletion answers 0 even for a missing bank, and says so.
    EXPECT_EQ(deletebank(7), 0);
    EXPECT_TRUE(heard.heard("cannot delete missing bank 7"));
    EXPECT_EQ(deletebank(0), 0);
    // For newbank -1 means append, but a deletion has no such reading and refuses it.
    EXPECT_EQ(deletebank(-1), -1);
}

TEST_F(ParamBanks, DeletingAMissingBestOfBankSaysSo) {
    // Emptied first: bank 0 removed, then the other two.
    while (!banks().empty()) ASSERT_EQ(param_banks_deletebank_fromcontroller(hub, nullptr, 0), 0);
    // The direct function reports the missing bank with -1, where the hub's "deletebank" message
    // answers 0.
    EXPECT_EQ(param_banks_deletebank_fromcontroller(hub, nullptr, 0), -1);
    EXPECT_TRUE(heard.heard("cannot delete Best of Bank"));
}

TEST_F(ParamBanks, SlotsNamingBlobsOrUnknownParametersAreClearedButTheBankKept) {
    // A refused name leaves "-" in its own slot and the later names do not close up: Mode stays in
    // slot 3. After "@buttons" the counting restarts, so Mute is button 0.
    EXPECT_EQ(newbank(1, "Mixed", {"Cutoff", "Blob", "Nobody", "Mode", "@buttons", "Mute", "Blob"}), 0);
    EXPECT_EQ(bank(1), "1:Mixed:Cutoff - - Mode - - - - | Mute - - - - - - -");
    EXPECT_TRUE(heard.heard("parameter 'Blob' cannot be automated (nor in a bank)"));
    EXPECT_TRUE(heard.heard("parameter 'Nobody' not found"));
    // Numbers become names; a last "@buttons" is a name; extra atoms are dropped.
    std::vector<atom> a(10);
    // The list becomes 5, eight times Cutoff, then "@buttons". The 5 is looked up as a name and
    // cleared, Cutoff fills slots 1 to 7, and the eighth Cutoff and the final "@buttons" find no
    // slot left.
    for (long i = 0; i < 9; ++i) atom_setsym(&a[static_cast<size_t>(i)], S("Cutoff"));
    atom_setlong(&a[0], 5);
    atom_setsym(&a[9], S("@buttons"));
    heard.clear();
    EXPECT_EQ(param_banks_newbank_fromcontroller(hub, nullptr, 2, S("N"), 10, a.data()), 0);
    EXPECT_TRUE(heard.heard("parameter '5' not found"));
    EXPECT_EQ(bank(2), "2:N:- Cutoff Cutoff Cutoff Cutoff Cutoff Cutoff Cutoff | - - - - - - - -");
    // Refusals: no name, a bad index.
    EXPECT_EQ(param_banks_newbank_fromcontroller(hub, nullptr, 1, nullptr, 0, nullptr), -1);
    EXPECT_EQ(param_banks_editbank_fromcontroller(hub, nullptr, -3, S("x"), 0, nullptr), -1);
    EXPECT_EQ(banks().size(), 3u);
    // An index far past the end would fill every number below it with a
    // placeholder: past 4095 it is refused, from a message or a saved file.
    heard.clear();
    EXPECT_EQ(newbank(4096, "Far", {"Cutoff"}), -1);
    EXPECT_TRUE(heard.heard("bad index for parameter bank"));
    t_dictionary *saved = dictionary_fromjson(
        R"({"0":{"index":0,"name":"A","parameters":["Cutoff"]},"1":{"index":2000000000,"name":"Far","parameters":["Cutoff"]}})");
    // Loading replaces the three banks made above. Entry "0" is accepted and entry "1" is refused
    // for its index, so one bank remains and no placeholders are made for the refused one.
    param_banks_fromdictionary(hub, saved);
    object_free(saved);
    EXPECT_EQ(banks().size(), 1u);
    // The highest index accepted. Bank 0 exists, indexes 1 to 4094 become placeholders and 4095 is
    // the new bank, which makes 4096 in all.
    EXPECT_EQ(newbank(4095, "Last", {"Cutoff"}), 0);
    EXPECT_EQ(banks().size(), 4096u);
}

TEST_F(ParamBanks, EditArgumentsInPairsAndPositionally) {
    newbank(1, "Edit", {"Mode"});
    // One edit applied to a bank named Edit that holds Mode in slot 0. The expected text is what
    // follows "1:Edit:".
    struct row {
        std::vector<atom> args;
        std::string expected;
        const char *error;  // posted, or null
    };
    // The type of the atoms matters here: a list starting with a number is read as index/name
    // pairs, one starting with a symbol fills slots from 0 upwards.
    auto L = [](long v) {
        atom a;
        atom_setlong(&a, v);
        return a;
    };
    auto F = [](double v) {
        atom a;
        atom_setfloat(&a, v);
        return a;
    };
    auto Y = [](const char *s) {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    };
    // Edits touch only the slots they name, so Mode survives where slot 0 is not mentioned. Pairs
    // are applied as they are read: with 1 Mute 2.5 x, Mute is already in slot 1 when the float
    // stops the reading, and it stays. Naming Blob clears the slot instead of keeping Mode.
    const row rows[] = {
        {{L(0), Y("Cutoff"), Y("@buttons"), L(2), Y("Mute")}, "Cutoff - - - - - - - | - - Mute - - - - -", nullptr},
        {{L(0), Y("Cutoff"), L(5)},
         "Cutoff - - - - - - - | - - - - - - - -",
         "edit bank: incorrect number of arguments, expected a multiple of 2 (index/name pairs)"},
        {{L(9), Y("Cutoff")}, "Mode - - - - - - - | - - - - - - - -", "edit bank: bad argument, index must be between 0 and 7"},
        {{L(1), L(2)}, "Mode - - - - - - - | - - - - - - - -", "edit bank: bad argument, expected symbol, got int"},
        {{L(1), Y("Mute"), F(2.5), Y("x")}, "Mode Mute - - - - - - | - - - - - - - -",
         "edit bank: bad argument, expected int, got float"},
        {{Y("Mute"), Y("Cutoff"), Y("@buttons"), Y("Mode")}, "Mute Cutoff - - - - - - | Mode - - - - - - -", nullptr},
        {{Y("@buttons"), Y("Cutoff")}, "Mode - - - - - - - | Cutoff - - - - - - -", nullptr},
        {{Y("Blob")}, "- - - - - - - - | - - - - - - - -", "cannot be automated"},
    };
    for (const row &r : rows) {
        // Each row starts from the same bank.
        param_banks_editbank_fromcontroller(hub, nullptr, 1, S("Edit"), 0, nullptr);
        // Eight names, "@buttons" and eight more make 17 atoms, so each slot is written. A shorter
        // list would let slots set by the previous row show through.
        std::vector<atom> reset = syms({"Mode", "-", "-", "-", "-", "-", "-", "-", "@buttons", "-", "-", "-", "-",
                                        "-", "-", "-", "-"});
        param_banks_editbank_fromcontroller(hub, nullptr, 1, S("-"), 17, reset.data());
        // Cleared after the reset, so a message found below was posted by this row's edit.
        heard.clear();
        std::vector<atom> a = r.args;
        // The answer is 0 for the rows with bad arguments too; such errors are only posted. A
        // missing bank, checked further down, is what gives -1.
        EXPECT_EQ(param_banks_editbank_fromcontroller(hub, nullptr, 1, S("-"), static_cast<long>(a.size()), a.data()), 0);
        EXPECT_EQ(bank(1), "1:Edit:" + r.expected) << r.expected;
        if (r.error) {
            EXPECT_TRUE(heard.heard(r.error)) << r.error;
        }
    }
    // "-" keeps the name, another renames; a missing bank is refused.
    EXPECT_EQ(param_banks_editbank_fromcontroller(hub, nullptr, 1, S("Renamed"), 0, nullptr), 0);
    EXPECT_EQ(bank(1).substr(0, 10), "1:Renamed:");
    EXPECT_EQ(param_banks_editbank_fromcontroller(hub, nullptr, 6, S("x"), 0, nullptr), -1);
}

TEST_F(ParamBanks, AutomappingIndexesFillBanksOfEight) {
    object *p2 = qor::test::make_patcher();
    object *a = add_parameter(p2, {"One", type_float, 1});
    object *b = add_parameter(p2, {"Two", type_float, 2});
    object *c = add_parameter(p2, {"Ten", type_float, 3});
    // Mapping indexes count from 1 and run through banks of eight: index 10 is the tenth place, so
    // bank 1, slot 1. Nobody has index 9, so slot 0 of that bank stays "-". They are set before
    // the banks are first asked for.
    companion(a)->mapping_index = 1;
    companion(b)->mapping_index = 2;
    companion(c)->mapping_index = 10;
    t_param_hub *h = hub_of(p2);
    t_linklist *l = param_banks_getbanks(h);
    ASSERT_EQ(linklist_getsize(l), 2);
    auto *b0 = static_cast<t_param_bank *>(linklist_getindex(l, 0));
    auto *b1 = static_cast<t_param_bank *>(linklist_getindex(l, 1));
    EXPECT_EQ(b0->parameters[0], S("One"));
    EXPECT_EQ(b0->parameters[1], S("Two"));
    EXPECT_EQ(b0->parameters[2], S("-"));
    EXPECT_EQ(b1->parameters[1], S("Ten"));
    EXPECT_EQ(b1->parameters[0], S("-"));
    object_free(p2);
    // A hub without parameters has no bank.
    object *p3 = qor::test::make_patcher();
    t_param_hub *h3 = reinterpret_cast<t_param_hub *>(parameter_get_hub_for_patcher(p3, 1));
    EXPECT_EQ(param_banks_getbankcount(h3), 0);
    // No banks gives null, not an empty dictionary, so a caller has to check before using the
    // result.
    EXPECT_EQ(param_banks_todictionary(h3), nullptr);
    object_free(p3);
}

TEST_F(ParamBanks, QueriesFillNoMoreThanTheCallerAsked) {
    newbank(1, "Q", {"Cutoff", "Mode", "@buttons", "-", "Mute"});
    // The full layout is 17 names: eight parameters, the word "@buttons" and eight buttons. A
    // count of 10 therefore ends with button 0, and a count of 3 never reaches the separator.
    EXPECT_EQ(names_of(1, 17),
              "Cutoff Mode - - - - - - @buttons - Mute - - - - - - untouched untouched untouched untouched ");
    EXPECT_EQ(names_of(1, 10), "Cutoff Mode - - - - - - @buttons - untouched untouched untouched untouched ");
    EXPECT_EQ(names_of(1, 3), "Cutoff Mode - untouched untouched untouched untouched ");
    std::string dashes;
    for (int i = 0; i < 17; ++i) dashes += "- ";
    // A missing bank fills the whole count with "-", including position 8, where an existing bank
    // would have "@buttons".
    EXPECT_EQ(names_of(9, 17), dashes + "untouched untouched untouched untouched ") << "a missing bank";
    EXPECT_EQ(names_of(1, 0), "untouched untouched untouched untouched ");
    // Indexes: -1 for empty slots; never past the count.
    param_hub_gatherandswap(hub);
    int32_t idx[12];
    for (int32_t &v : idx) v = 99;
    // Same layout as the names. Cell 8 is the separator and cell 9 the empty button 0, both -1;
    // cell 10 is past the count and keeps its 99.
    call<long>(hub, "getbankparameters", 1L, 10L, idx);
    EXPECT_NE(idx[0], -1);
    EXPECT_NE(idx[1], -1);
    EXPECT_EQ(idx[2], -1);
    EXPECT_EQ(idx[8], -1);
    EXPECT_EQ(idx[9], -1);
    EXPECT_EQ(idx[10], 99);
    // This query covers the buttons alone, without separator, so Mute is found in cell 1 and not
    // in cell 10.
    call<long>(hub, "getbankbuttonparameters", 1L, 2L, idx);
    EXPECT_EQ(idx[0], -1);
    EXPECT_NE(idx[1], -1);
    EXPECT_EQ(idx[2], -1);
    // Always hands over all eight button slots. The caller frees the array, so its atoms are read
    // before that.
    auto *arr = call<t_atomarray *>(hub, "getbankbuttonparameters_array", S("getbankbuttonparameters_array"), 1L);
    ASSERT_NE(arr, nullptr);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(arr, &ac, &av);
    ASSERT_EQ(ac, 8);
    EXPECT_EQ(atom_getlong(av + 1), idx[1]);
    object_free(arr);
    // An index out of range answers the empty symbol, so the caller gets a name it can print
    // instead of null.
    EXPECT_EQ(call<symbol *>(hub, "getbankname", -4L), S(""));
    EXPECT_EQ(call<symbol *>(hub, "getbankname", 1L), S("Q"));
}

TEST_F(ParamBanks, TheSavedDictionaryRoundTripsAndEmptyEntriesAreNotLoaded) {
    newbank(1, "Saved", {"Cutoff", "@buttons", "Mute"});
    t_dictionary *d = param_banks_todictionary(hub);
    ASSERT_NE(d, nullptr);
    t_dictionary *entry = nullptr;
    object *o = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, S("1"), &o), 0);
    entry = reinterpret_cast<t_dictionary *>(o);
    symbol *name = nullptr;
    dictionary_getsym(entry, S("name"), &name);
    EXPECT_EQ(name, S("Saved"));
    // Loaded back through the hidden attribute: bank 0 (all "-") is not
    // loaded, so bank 1 gets a placeholder before it.
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(d));
    // Added after the dictionary was made. Its absence after loading shows that the saved banks
    // replace the current ones and are not merged into them.
    newbank(5, "Gone", {});
    ASSERT_EQ(object_attr_setvalueof(hub, S("parameterbanks_state"), 1, &a), 0);
    EXPECT_EQ(banks(), (strings{"0::" + kEmpty + " *", "1:Saved:Cutoff - - - - - - - | Mute - - - - - - -"}));
    object_free(d);
    // A non-dictionary is refused.
    atom n;
    atom_setlong(&n, 3);
    EXPECT_NE(object_attr_setvalueof(hub, S("parameterbanks_state"), 1, &n), 0);
    EXPECT_EQ(banks().size(), 2u);
    // Malformed entries are skipped without harm.
    t_dictionary *bad = dictionary_new();
    dictionary_appendlong(bad, S("0"), 7);
    t_dictionary *noindex = dictionary_new();
    dictionary_appendsym(noindex, S("name"), S("x"));
    dictionary_appenddictionary(bad, S("1"), reinterpret_cast<object *>(noindex));
    t_dictionary *ok = dictionary_new();
    dictionary_appendlong(ok, S("index"), 0);
    dictionary_appendsym(ok, S("name"), S("Zero"));
    atom one;
    atom_setsym(&one, S("Mode"));
    dictionary_appendatoms(ok, S("buttons"), 1, &one);
    dictionary_appenddictionary(bad, S("2"), reinterpret_cast<object *>(ok));
    param_banks_fromdictionary(hub, bad);
    EXPECT_EQ(banks(), (strings{"0:Zero:" + std::string("- - - - - - - - | Mode - - - - - - -")}));
    object_free(bad);
}

TEST_F(ParamBanks, APatcherSavesItsBanksAndANewHubReadsThemOnFirstUse) {
    // Writes the hub into a fresh document and returns a clone of the bank part, because the
    // original dies with the document. Returns null when either level is missing, which is how
    // "nothing saved" is seen.
    auto saved_banks = [&](t_param_hub *h) {
        t_dictionary *doc = dictionary_new();
        param_hub_appendtodictionary(h, doc);
        object *params = nullptr, *banks = nullptr;
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(doc), S("parameters"), &params);
        t_dictionary *copy = nullptr;
        if (params && dictionary_getdictionary(reinterpret_cast<t_dictionary *>(params), S("parameterbanks"), &banks) == 0)
            copy = dictionary_clone(reinterpret_cast<t_dictionary *>(banks));
        object_free(doc);
        return copy;
    };
    EXPECT_EQ(saved_banks(hub), nullptr) << "only the empty automapped bank 0: nothing saved";
    newbank(2, "Kept", {"Mode"});
    t_dictionary *banks = saved_banks(hub);
    ASSERT_NE(banks, nullptr);
    object *p2 = qor::test::make_patcher();
    add_parameter(p2, {"Mode", type_enum, 1, 0, 0, 1, {"a", "b"}});
    t_param_hub *h2 = hub_of(p2);
    t_dictionary *parameters = dictionary_new();
    // The clone now belongs to the outer dictionary and is freed with it, so it gets no free of
    // its own.
    dictionary_appenddictionary(parameters, S("parameterbanks"), reinterpret_cast<object *>(banks));
    param_hub_restorefromdictionary(h2, parameters);
    // Freed before the banks are first asked for, so the hub must have taken what it needs during
    // the restore.
    object_free(parameters);
    EXPECT_EQ(param_banks_getbankcount(h2), 3);
    EXPECT_EQ(param_banks_getbankname(h2, 2), S("Kept"));
    object_free(p2);
}

// The test program runs as a runtime: the editor's road is the edit
// controller's bank steps, which call the bank functions bound by name.
TEST_F(ParamBanks, EditorEditsAreUndoableStepsAndNotifyLaterOnTheMainThread) {
    strings seen;
    auto *rec = static_cast<t_recorder *>(object_alloc(recorder_class()));
    rec->heard = &seen;
    hub->banks_window = &rec->ob;
    // The host owner hears of the change too.
    auto *host = static_cast<t_recorder *>(object_alloc(recorder_class()));
    host->heard = &seen;
    // Kept so the hub can be given its former owner back before the recorder is freed.
    object *const owner_before = hub->plugdevice;
    hub->plugdevice = &host->ob;
    object *c = jpatcher_get_controller(patcher);
    ASSERT_NE(c, nullptr);
    // Delivers what was queued so far and then empties the list, so the checks below see only what
    // the edits cause.
    sched_dequeue();
    seen.clear();
    std::vector<atom> cutoff = syms({"Cutoff"}), mute = syms({"Mute"});
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(c, nullptr, 2, S("Undoable"), 1, cutoff.data()), 0);
    EXPECT_TRUE(seen.empty()) << "nothing is told before the main thread's turn";
    sched_dequeue();
    // Both recorders write into one list, so this is the total for window and host together. Index
    // 2 after bank 0 brings a placeholder at 1, hence three rows.
    EXPECT_EQ(seen, (strings{"bankschanged", "addsomerows 3"}));
    ASSERT_EQ(banks().size(), 3u);
    EXPECT_EQ(jpatchercontroller_parameterbanks_editbank(c, nullptr, 2, S("Renamed"), 1, mute.data()), 0);
    EXPECT_EQ(bank(2), "2:Renamed:Mute - - - - - - - | - - - - - - - -");
    EXPECT_EQ(jpatchercontroller_parameterbanks_deletebank(c, nullptr, 2), 0);
    EXPECT_EQ(banks().size(), 2u);
    // A refused edit leaves no step.
    EXPECT_EQ(jpatchercontroller_parameterbanks_deletebank(c, nullptr, 5), -1);
    EXPECT_EQ(jpatchercontroller_parameterbanks_editbank(c, nullptr, 9, S("x"), 0, nullptr), -1);
    // Restores the bank deleted above. Had the two refused edits left steps, this undo would have
    // been spent on one of them and the count would still be 2.
    jpatchercontroller_undo(c);
    ASSERT_EQ(banks().size(), 3u);
    EXPECT_EQ(bank(2), "2:Renamed:Mute - - - - - - - | - - - - - - - -");
    jpatchercontroller_undo(c);
    EXPECT_EQ(bank(2), "2:Undoable:Cutoff - - - - - - - | - - - - - - - -");
    jpatchercontroller_undo(c);
    // Only the bank itself is taken back; the placeholder made for index 1 stays, which leaves two
    // banks.
    EXPECT_EQ(banks().size(), 2u) << "undoing the new bank deletes it";
    seen.clear();
    sched_dequeue();
    EXPECT_EQ(seen, (strings{"bankschanged", "addsomerows 2"})) << "one notification for what was queued";
    // Both pointers are taken out of the hub before the recorders are freed, since the hub lives
    // on until TearDown.
    hub->banks_window = nullptr;
    hub->plugdevice = owner_before;
    object_free(&rec->ob);
    object_free(&host->ob);
}

// A device patcher run by the host: the hub finds the host's device in the
// patcher and tells it of bank changes, once for what was queued before the
// main thread's turn; the button support is asked of it once a run.
TEST_F(ParamBanks, TheHostDeviceHearsOfBankChangesLaterOnTheMainThread) {
    qor::test::install_plugdevice_standins();
    auto &host = qor::test::plugdevice_standins();
    object *device = qor::test::make_plugdevice("tarvowner");
    object *output = qor::test::make_automation_output();
    object *iface = qor::test::make_plug_interface(output);
    object *p = qor::test::make_patcher();
    object_obex_storeflags(p, S("##plugdevice##"), device, OWNFLAG_DATA);
    object_obex_storeflags(p, S("##pluginterface##"), iface, OWNFLAG_DATA);
    add_parameter(p, {"Gain", type_float, 1});
    t_param_hub *h = hub_of(p);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->plugdevice, device);
    sched_dequeue();
    host.calls.clear();
    std::vector<atom> gain = syms({"Gain"});
    const auto newbank_of = [&](long index, const char *name) {
        return call<long>(h, "newbank", static_cast<object *>(nullptr), index, S(name),
                          static_cast<long>(gain.size()), gain.data());
    };
    // Three changes in a row, two new banks and a deletion, must end in a single message to the
    // device.
    EXPECT_EQ(newbank_of(1, "One"), 0);
    EXPECT_EQ(newbank_of(2, "Two"), 0);
    EXPECT_EQ(call<long>(h, "deletebank", static_cast<object *>(nullptr), 2L), 0);
    EXPECT_TRUE(host.calls.empty()) << "nothing is told before the main thread's turn";
    sched_dequeue();
    EXPECT_EQ(host.calls, (strings{"tarvowner bankschanged"}));
    // A refused edit tells nothing.
    host.calls.clear();
    // The answer is 0 although bank 7 is missing, but nothing changed, so no notification is
    // queued.
    EXPECT_EQ(call<long>(h, "deletebank", static_cast<object *>(nullptr), 7L), 0);
    sched_dequeue();
    EXPECT_TRUE(host.calls.empty());
    // The button support, asked of the host once.
    EXPECT_EQ(tarv_has_buttonsupport(h), 1);
    // Answered without asking again: the host's record below holds one request for the two calls.
    EXPECT_EQ(tarv_has_buttonsupport(h), 1);
    EXPECT_EQ(host.calls, (strings{"tarvowner tarv_requested_api GetBankButtonParameters"}));
    object_obex_chuck(p, S("##plugdevice##"));
    object_obex_chuck(p, S("##pluginterface##"));
    h->plugdevice = h->pluginterface = nullptr;
    object_free(p);
    sched_dequeue();
    for (object *o : {device, iface, output}) object_free(o);
}

}  // namespace
