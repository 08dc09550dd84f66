// Parameters by long name in a patcher, and the "param.api" box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "param_hub_support.h"
#include "quiet_core_table.h"

using namespace hubtest;
using namespace qor::parameters;
using qor::kernel::bound_function;

namespace {

symbol *S(const char *s) { return gensym(s); }

using info_fn = long (*)(object *, symbol *, t_parameter_info *);
using name_fn = long (*)(object *, symbol *);
using box_fn = object *(*)(object *, symbol *);
using set_fn = long (*)(object *, symbol *, long, atom *);
using get_fn = long (*)(object *, symbol *, long *, atom **);
using isparam_fn = long (*)(object *, object *);
using mappable_fn = long (*)(object *, object *, long);
using paramname_fn = symbol *(*)(object *, object *);

// F has to be the exact signature of the function bound under that name, because the compiler
// can't check it against a string. The aliases above are those signatures.
template <typename F>
F fn(const char *name) {
    F f = bound_function<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// The entries of each dictionary named to it, as "key=value".
std::vector<std::string> described;

// Receives the name of a dictionary, not the dictionary itself, so it can be read only while it is
// registered. The retain is paired with the release at the end; the early return has nothing to
// release.
void reader_dictionary(object *, symbol *name) {
    t_dictionary *d = dictobj_findregistered_retain(name);
    if (!d) {
        described.emplace_back("(unregistered)");
        return;
    }
    long n = 0;
    symbol **keys = nullptr;
    // The ordered form matters, since the test compares the whole list, order included.
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        atom a;
        dictionary_getatom(d, keys[i], &a);
        char text[64];
        // Symbols are written as text and everything else as a number, so an integer 2 and a float
        // 2.0 both read "2".
        if (a.type == ATOM_SYM)
            std::snprintf(text, sizeof text, "%s", a.value.w_sym->name);
        else
            std::snprintf(text, sizeof text, "%g", atom_getfloat(&a));
        described.push_back(std::string(keys[i]->name) + "=" + text);
    }
    if (keys) dictionary_freekeys(d, n, keys);
    dictobj_release(d);
}

// Class and object are made at the first call and kept for the whole run, so the class is
// registered once. As the object outlives the boxes it listens to, a test has to unlink it from
// their outlets.
object *reader() {
    static object *r = [] {
        qorclass *c = class_new("papi.reader", nullptr, nullptr, sizeof(object), nullptr, 0, 0);
        class_addmethod(c, qor::kernel::as_method(reader_dictionary), "dictionary", ARG_SYM, 0);
        class_register(S("nobox"), c);
        return static_cast<object *>(object_alloc(c));
    }();
    return r;
}

class ParamApi : public ::testing::Test {
protected:
    void SetUp() override {
        qor::test::install_patcher_standins();
        patcher = qor::test::make_patcher();
    }
    void TearDown() override { object_free(patcher); }
    // An object made in a patcher keeps its box under "#B". Without such an entry b stays null,
    // and so does the result.
    static t_jbox *box_of(object *o) {
        object *b = nullptr;
        object_obex_lookup(o, S("#B"), &b);
        return reinterpret_cast<t_jbox *>(b);
    }
    // Gives -1 when the call fails or doesn't return exactly one value, so a test shouldn't expect
    // -1 as a real value. The call allocates the atoms and the caller frees them.
    double get(const char *name) {
        long ac = 0;
        atom *av = nullptr;
        double v = -1;
        if (fn<get_fn>("parameter_api_getvalue")(patcher, S(name), &ac, &av) == 0 && ac == 1) v = atom_getfloat(av);
        if (av) sysmem_freeptr(av);
        return v;
    }
    object *patcher = nullptr;
};

TEST_F(ParamApi, ValuesSetByNameSnapToAnIntegerOnlyWithinAFloatsRounding) {
    object *o = add_parameter(patcher, {"cutoff", type_float, 0, 0, -127, 127});
    ASSERT_NE(o, nullptr);
    auto set = fn<set_fn>("parameter_api_setvalue");
    // Just below 64 neighbouring floats are about 3.8e-6 apart, so 63.9999999 is 64 in a float and
    // snaps, while 63.9999 is too far off and is kept. Near -2 the step is about 2.4e-7, so
    // -2.00000001 snaps too. 500 is clipped to the maximum, 127.
    const struct {
        double set, expected;
    } rows[] = {{63.9999999, 64}, {63.9999, 63.9999}, {-2.00000001, -2}, {500, 127}};
    for (const auto &r : rows) {
        atom a;
        atom_setfloat(&a, r.set);
        EXPECT_EQ(set(patcher, S("cutoff"), 1, &a), 0);
        EXPECT_DOUBLE_EQ(get("cutoff"), r.expected) << r.set;
    }
    long ac = 0;
    atom *av = nullptr;
    // Relies on the last row having left the value at 127, the top of the range: (127 + 127) / 254
    // is 1. A row added after it would change this result.
    ASSERT_EQ(fn<get_fn>("parameter_api_getnormalizedvalue")(patcher, S("cutoff"), &ac, &av), 0);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 1.0);
    sysmem_freeptr(av);
}

TEST_F(ParamApi, UnknownNamesAndPatchersWithoutHubAnswerTheirCodes) {
    add_parameter(patcher, {"known"});
    atom a;
    atom_setfloat(&a, 1);
    t_parameter_info info{};
    // The kind of answer depends on the call: getinfo and setvalue report -1, the name check
    // answers 0 for no, and the box lookup gives null.
    EXPECT_EQ(fn<info_fn>("parameter_api_getinfo")(patcher, S("nobody"), &info), -1);
    EXPECT_EQ(fn<set_fn>("parameter_api_setvalue")(patcher, S("nobody"), 1, &a), -1);
    EXPECT_EQ(fn<name_fn>("parameter_api_verify_paramname")(patcher, S("nobody")), 0);
    EXPECT_EQ(fn<box_fn>("parameter_api_box_fromparamname")(patcher, S("nobody")), nullptr);
    // This patcher gets no parameters. Asking it for "known", which exists in the fixture's
    // patcher, also shows that a lookup stays within the patcher it is given.
    object *plain = qor::test::make_patcher();
    EXPECT_EQ(fn<info_fn>("parameter_api_getinfo")(plain, S("known"), &info), -1);
    EXPECT_EQ(fn<name_fn>("parameter_api_verify_paramname")(plain, S("known")), 0);
    EXPECT_EQ(fn<info_fn>("parameter_api_getinfo")(nullptr, S("known"), &info), -1);
    object_free(plain);
}

TEST_F(ParamApi, APlaceholderOfADeletedObjectYieldsToTheLiveParameter) {
    object *gone = add_parameter(patcher, {"twin", type_float, 0, 0, 0, 1});
    object *live = add_parameter(patcher, {"other", type_int, 0, 0, 0, 10});
    ASSERT_TRUE(gone && live);
    // The registry holds both under one name, the first a placeholder.
    companion(live)->longname = S("twin");
    // The placeholder was added first, so a lookup that took the first match would return it. The
    // two differ in type and maximum (float and 1 against int and 10), which lets the checks below
    // tell whose data was filled in.
    companion(gone)->bogus = bogus_freed;
    t_parameter_info info{};
    ASSERT_EQ(fn<info_fn>("parameter_api_getinfo")(patcher, S("twin"), &info), 0);
    EXPECT_EQ(info.owner, live);
    EXPECT_EQ(info.type, type_int);
    EXPECT_DOUBLE_EQ(info.max, 10);
    EXPECT_EQ(info.numeric, 1);
    // Put back before TearDown frees the patcher, so the object is taken down as a live parameter.
    companion(gone)->bogus = bogus_alive;
}

// Lookups by name are answered from an index of the hub's list: after names,
// the list's order and its members change, every name must still find the
// first parameter a walk of the list would find.
TEST_F(ParamApi, NamesStayFoundAfterRenamesReordersAndNewcomers) {
    std::vector<object *> owners;
    // The orders run from 1 to 4, which leaves 0 free for the step that moves "delta" to the
    // front.
    for (const char *name : {"alpha", "beta", "gamma", "delta"})
        owners.push_back(add_parameter(patcher, {name, type_float, static_cast<long>(owners.size()) + 1, 0, 0, 1}));
    for (object *o : owners) ASSERT_NE(o, nullptr);
    auto owner_named = [&](const char *name) -> object * {
        t_parameter_info info{};
        return fn<info_fn>("parameter_api_getinfo")(patcher, S(name), &info) == 0 ? info.owner : nullptr;
    };
    auto verified = [&](const char *name) { return fn<name_fn>("parameter_api_verify_paramname")(patcher, S(name)); };
    // These lookups must come before the changes: an index made only afterwards would be right
    // without ever having been updated.
    for (size_t i = 0; i < owners.size(); ++i)
        EXPECT_EQ(owner_named(companion(owners[i])->longname->name), owners[i]);  // the index is made

    // The expected owners are held by address because the table is built before any step runs. The
    // newcomer is still null at that point and gets its value in its own step.
    struct step {
        const char *what;
        std::function<void()> change;
        std::vector<std::pair<const char *, object *const *>> expected;  // null: not found
    };
    object *newcomer = nullptr;
    // The steps build on each other and can't be reordered: "beta" is free to be taken in the
    // fourth because the first renamed its holder to "bravo".
    const step steps[] = {
        {"renamed through its setting",
         [&] { object_attr_setsym(companion(owners[1]), S("parameter_longname"), S("bravo")); },
         {{"beta", nullptr}, {"bravo", &owners[1]}, {"alpha", &owners[0]}}},
        {"moved to the front by its order",
         [&] { object_attr_setlong(companion(owners[3]), S("parameter_order"), 0); },
         {{"delta", &owners[3]}, {"alpha", &owners[0]}, {"gamma", &owners[2]}}},
        {"a newcomer in the middle",
         [&] { newcomer = add_parameter(patcher, {"echo", type_float, 2, 0, 0, 1}); },
         {{"echo", &newcomer}, {"gamma", &owners[2]}, {"bravo", &owners[1]}}},
        {"a name taken from another by renaming",
         [&] { object_attr_setsym(companion(owners[2]), S("parameter_longname"), S("beta")); },
         {{"gamma", nullptr}, {"beta", &owners[2]}, {"bravo", &owners[1]}}},
        {"the first of a name turned placeholder yields to a later one",
         [&] {
             // Writing the field directly bypasses the setting, so the hub has to be told that
             // names changed. Both objects are now "zulu", and owners[3] comes first since it was
             // moved to order 0. It becomes a placeholder after that notice, so the lookup itself
             // has to notice the mark and pass on to owners[0].
             companion(owners[0])->longname = S("zulu");
             companion(owners[3])->longname = S("zulu");
             param_hub_names_changed();
             companion(owners[3])->bogus = bogus_freed;
         },
         {{"zulu", &owners[0]}, {"delta", nullptr}, {"alpha", nullptr}}},
    };
    for (const step &s : steps) {
        s.change();
        for (const auto &[name, held] : s.expected) {
            // A null entry means the name must not be found; otherwise the pointer is read now,
            // after the change.
            object *owner = held ? *held : nullptr;
            EXPECT_EQ(owner_named(name), owner) << s.what << ": " << name;
            // The name check has to agree with getinfo at every step.
            EXPECT_EQ(verified(name), owner ? 1 : 0) << s.what << ": " << name;
        }
    }
    companion(owners[3])->bogus = bogus_alive;
}

TEST_F(ParamApi, ABlobIsNoNumberButItsListIsRead) {
    object *o = add_parameter(patcher, {"blobby", type_blob});
    // Sets the value in the owner directly, without going through the parameter calls, so the read
    // below has to fetch it from there.
    reinterpret_cast<t_owner *>(o)->value = 42;
    // Both yes-or-no checks turn a blob down, yet its value and its box can still be reached by
    // name.
    EXPECT_EQ(fn<name_fn>("parameter_api_verify_paramname")(patcher, S("blobby")), 0);
    EXPECT_EQ(fn<isparam_fn>("parameter_api_objectisparameter")(patcher, &box_of(o)->b_ob), 0);
    long ac = 0;
    atom *av = nullptr;
    EXPECT_EQ(fn<get_fn>("parameter_api_getvalue_ext")(patcher, S("blobby"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 42);
    sysmem_freeptr(av);
    EXPECT_EQ(fn<box_fn>("parameter_api_box_fromparamname")(patcher, S("blobby")), &box_of(o)->b_ob);
}

TEST_F(ParamApi, MappableBoxesAndTheirNames) {
    object *o = add_parameter(patcher, {"mapped", type_float, 0, 0, 0, 1});
    object *box = &box_of(o)->b_ob;
    auto mappable = fn<mappable_fn>("parameter_api_objectismappable");
    EXPECT_EQ(fn<isparam_fn>("parameter_api_objectisparameter")(patcher, box), 1);
    // Without a patcher the answer is no, even for a box that does hold a parameter.
    EXPECT_EQ(fn<isparam_fn>("parameter_api_objectisparameter")(nullptr, box), 0);
    EXPECT_EQ(mappable(patcher, box, 0), 1);
    EXPECT_EQ(fn<paramname_fn>("parameter_api_getparamname")(patcher, box), S("mapped"));
    EXPECT_EQ(fn<isparam_fn>("parameter_api_getparameterenablestate")(patcher, box), 3);
    // "Visible to Mapping" off.
    object_attr_setlong(o, S("parameter_mappable"), 0);
    // Turning the attribute off on the owner is enough; the parameter itself stays in place.
    EXPECT_EQ(mappable(patcher, box, 1), 0);
}

// --- "param.api" ------------------------------------------------------------------------

TEST_F(ParamApi, TheBoxDescribesAParameterAsADictionaryAndWarnsOnce) {
    add_parameter(patcher, {"described", type_int, 0, 0, 2, 9});
    qor::test::console heard;
    std::vector<object *> boxes;
    {
        // Both boxes are made inside this scope, so the console hears whatever either of them
        // posts.
        qor::test::core_table_scope scope(&heard);
        void *was = S("#P")->binding;
        // A new box finds its patcher through the binding of "#P". The old binding is put back
        // before the first ASSERT, so a failure can't leave the symbol pointing at a freed
        // patcher.
        S("#P")->binding = patcher;
        atom name;
        atom_setsym(&name, S("described"));
        boxes.push_back(static_cast<object *>(object_new_typed(S("box"), S("param.api"), 1, &name)));
        // Made without a name, this box has none to fall back on when getinfo comes without one.
        boxes.push_back(static_cast<object *>(object_new_typed(S("box"), S("param.api"), 0, nullptr)));
        S("#P")->binding = was;
    }
    ASSERT_TRUE(boxes[0] && boxes[1]);
    // Two boxes but one warning: the second stays silent.
    EXPECT_EQ(heard.count("the param.api object is unsupported and subject to change."), 1);

    // What the first box sends, read while the dictionary is registered.
    described.clear();
    outlet_add(outlet_nth(boxes[0], 0), reader());
    outlet_add(outlet_nth(boxes[1], 0), reader());
    object_method(boxes[1], S("getinfo"));  // no name given or kept: nothing
    EXPECT_TRUE(described.empty());
    // A name in the message goes before the one the box was made with, so nothing is sent even
    // though "described" exists.
    object_method(boxes[0], S("getinfo"), S("nobody"));  // an unknown name: nothing
    EXPECT_TRUE(described.empty());
    object_method(boxes[0], S("getinfo"));
    // Without an argument the box uses its own name. The parameter was given no short name, and
    // its long name appears in that place; 2 and 9 are the range it was added with.
    EXPECT_EQ(described, (std::vector<std::string>{"longname=described", "shortname=described", "type=1", "min=2", "max=9"}));
    // The reader lives on after the boxes, so it is unlinked before they are freed.
    outlet_rm(outlet_nth(boxes[0], 0), reader());
    outlet_rm(outlet_nth(boxes[1], 0), reader());
    for (object *b : boxes) object_free(b);
}

}  // namespace
