// Colour records and their atom forms, the named theme colours (entries of
// the colour and theme files, links from attributes, the categorised label
// list, the set names) and the themecolor box that reports, sets and
// follows a named colour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "box_harness.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// --- Helpers -------------------------------------------------------------------------

// An object with one colour attribute, "bgcolor", that counts its sets.
struct colour_owner {
    // The base object has to stay the first member: the pointer from object_alloc is cast to this
    // struct, and the tests hand &x->ob back to freeobject.
    object ob;
    t_jrgba bgcolor;
    long sets;
};

// The result of atoms_to_jrgba is ignored, so a call with fewer than three atoms leaves bgcolor as
// it was but still raises sets. The count therefore measures calls of the setter, not changes of
// the colour.
t_qor_err owner_set_bgcolor(colour_owner *x, void *, long argc, atom *argv) {
    atoms_to_jrgba(argc, argv, &x->bgcolor);
    ++x->sets;
    return 0;
}

qorclass *owner_class() {
    // The initialiser of a function-local static runs once, so the class is made and registered on
    // the first call and later owners share it.
    static qorclass *c = [] {
        qorclass *k = class_new("h73.colour_owner", nullptr, nullptr, sizeof(colour_owner), nullptr, 0);
        // The attribute covers the four doubles of bgcolor. Giving it a setter is what lets a test
        // count the updates that reach it through a colour link.
        class_addattr(k, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr,
                                               as_method(owner_set_bgcolor), 0, offsetof(colour_owner, bgcolor)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

colour_owner *new_owner() {
    auto *x = static_cast<colour_owner *>(object_alloc(owner_class()));
    // Mid grey at half alpha differs from both all zero and opaque black, so a test can tell that
    // a link wrote to the attribute.
    x->bgcolor = t_jrgba{0.5, 0.5, 0.5, 0.5};
    x->sets = 0;
    return x;
}

// A notification client of the id table that notes each "color_modified".
struct modified_probe {
    object ob;
    // A pointer rather than a vector by value, because the memory comes from object_alloc and no
    // C++ constructor is run on it here. The modified_listener owns the vector.
    std::vector<std::string> *heard;
};

t_qor_err probe_notify(modified_probe *x, symbol *, symbol *msg, void *, void *data) {
    // The data of a "color_modified" message is read as the symbol of the colour's id. Other
    // messages, and a message without data, are passed over.
    if (msg == gensym("color_modified") && data) x->heard->push_back(static_cast<symbol *>(data)->name);
    return 0;
}

// Scoped recorder: it hears the id table from construction to the end of its block. It must not be
// copied or moved, since the probe keeps the address of this object's vector and a copied probe
// pointer would be freed twice.
struct modified_listener {
    std::vector<std::string> heard;
    modified_probe *probe;
    modified_listener() {
        static qorclass *c = [] {
            qorclass *k = class_new("h73.modified_probe", nullptr, nullptr, sizeof(modified_probe), nullptr, 0);
            class_addmethod(k, as_method(probe_notify), "notify", ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        probe = static_cast<modified_probe *>(object_alloc(c));
        probe->heard = &heard;
        // Notifications sent before this line are not recorded, so a test that wants to ignore the
        // creation of a colour makes the colour first and the listener afterwards.
        object_attach_byptr_register(probe, gensym("jcolor_id2color")->binding, gensym("nobox"));
    }
    // The destructor body runs before the members are destroyed, so the probe is gone while the
    // vector it points to still exists.
    ~modified_listener() { freeobject(&probe->ob); }
};

// The atom type matters as much as the value, because the entry reader scales integers and not
// floats: 255 as an integer atom means full intensity, 0.5 as a float atom is used directly. With
// integers set, the cast cuts off any fraction.
std::vector<atom> numbers(std::vector<double> v, bool integers) {
    std::vector<atom> out;
    for (double d : v) out.push_back(integers ? L(static_cast<t_atom_long>(d)) : F(d));
    return out;
}

// A colour or theme file entry.
t_dictionary *entry(const char *id, std::vector<atom> oncolor, std::vector<std::pair<const char *, const char *>> texts = {},
                    const std::vector<atom> *offcolor = nullptr) {
    // A null id, an empty oncolor or a null offcolor leaves its key out altogether, which is how
    // the tests build incomplete entries. The caller owns the dictionary; read_entry frees it.
    t_dictionary *d = dictionary_new();
    if (id) dictionary_appendsym(d, gensym("id"), gensym(id));
    if (!oncolor.empty()) dictionary_appendatoms(d, gensym("oncolor"), static_cast<long>(oncolor.size()), oncolor.data());
    if (offcolor) dictionary_appendatoms(d, gensym("offcolor"), static_cast<long>(offcolor->size()), offcolor->data());
    for (auto &[k, v] : texts) dictionary_appendsym(d, gensym(k), gensym(v));
    return d;
}

// Takes over the dictionary and frees it after the read, so an entry can be built right in the
// call but not used again. The tests pass 1 for replace to define a colour with its texts, and 0
// to read it as a theme does.
void read_entry(t_dictionary *d, long replace) {
    jcolor_fromdictionary(d, replace);
    freeobject(reinterpret_cast<object *>(d));
}

t_jrgba on_of(const char *id) {
    // Starts from -1, which none of the test colours uses, so a colour that was not filled in
    // fails the comparisons instead of looking like black.
    t_jrgba c{-1, -1, -1, -1};
    jcolor_getcolor(gensym(id), &c, nullptr);
    return c;
}

// --- Colour records ----------------------------------------------------------------

TEST(ColourRecords, AtomsToColourNeedsThreeAndConvertsWithoutScaling) {
    t_jrgba c{0.1, 0.2, 0.3, 0.4};
    const std::vector<atom> two{F(1), F(1)};
    EXPECT_EQ(atoms_to_jrgba(2, two.data(), &c), -1);
    EXPECT_TRUE(c.red == 0.1 && c.alpha == 0.4) << "left as it was";

    const std::vector<atom> ints{L(1), L(0), L(0)};
    EXPECT_EQ(atoms_to_jrgba(3, ints.data(), &c), 0);
    EXPECT_EQ(c.red, 1.0) << "integers are not read as bytes here";
    EXPECT_EQ(c.green, 0.0);
    EXPECT_EQ(c.alpha, 1.0) << "three atoms: opaque";

    const std::vector<atom> five{F(0.1), F(0.2), F(0.3), F(0.4), F(0.9)};
    // The fifth atom, 0.9, is ignored: alpha comes from the fourth.
    EXPECT_EQ(atoms_to_jrgba(5, five.data(), &c), 0);
    EXPECT_EQ(c.alpha, 0.4);

    t_jrgba d{0, 0, 0, 0};
    // The attribute setter is stricter than atoms_to_jrgba: it refuses the same three atoms that
    // were accepted above and leaves the colour untouched. With a count of 4 it takes the first
    // four of the five values.
    EXPECT_EQ(jrgba_attr_set(&d, 3, ints.data()), -1);
    EXPECT_EQ(d.red, 0.0);
    EXPECT_EQ(jrgba_attr_set(&d, 4, five.data()), 0);
    EXPECT_EQ(d.blue, 0.3);

    atom out[4];
    jrgbatoatoms(&d, out);
    EXPECT_EQ(out[0].type, ATOM_FLOAT);
    EXPECT_EQ(atom_getfloat(out + 3), 0.4);
}

TEST(ColourRecords, CompareIsExactAndNaNNeverEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The alpha of other is off by one millionth, so a comparison with a tolerance would wrongly
    // call it equal.
    const t_jrgba a{0.1, 0.2, 0.3, 1}, same{0.1, 0.2, 0.3, 1}, other{0.1, 0.2, 0.3, 0.999999}, n{nan, 0, 0, 1};
    EXPECT_EQ(jrgba_compare(&a, &same), 1);
    EXPECT_EQ(jrgba_compare(&a, &other), 0);
    // Both arguments are the same record, so a shortcut that compares addresses first would return
    // 1 here. Two null pointers do not count as equal either.
    EXPECT_EQ(jrgba_compare(&n, &n), 0);
    EXPECT_EQ(jrgba_compare(&a, nullptr), 0);
    EXPECT_EQ(jrgba_compare(nullptr, nullptr), 0);
    t_jrgba copy{0, 0, 0, 0};
    jrgba_copy(&copy, nullptr);
    EXPECT_EQ(copy.alpha, 0.0);
    jrgba_copy(&copy, &a);
    EXPECT_EQ(jrgba_compare(&copy, &a), 1);
}

// --- Colour and theme entries -----------------------------------------------------------

TEST(ColourEntries, IntegersAreBytesAndFloatsAreTakenAsTheyAre) {
    read_entry(entry("h73_bytes", numbers({255, 128, 0}, true)), 1);
    const t_jrgba bytes = on_of("h73_bytes");
    EXPECT_DOUBLE_EQ(bytes.red, 1.0);
    // Bytes are multiplied by 1/255: 128 gives about 0.50196, not 0.5, and 255 gives 1.0 within
    // rounding, hence the comparison that allows a few units in the last place.
    EXPECT_DOUBLE_EQ(bytes.green, 128 * 0.00392156862745098);
    EXPECT_NEAR(bytes.green, 0.50196, 1e-5);
    EXPECT_EQ(bytes.blue, 0.0);
    EXPECT_EQ(bytes.alpha, 1.0);

    read_entry(entry("h73_floats", numbers({1.0, 0.5, 0.0, 0.5}, false)), 1);
    const t_jrgba floats = on_of("h73_floats");
    EXPECT_TRUE(floats.red == 1.0 && floats.green == 0.5 && floats.blue == 0.0 && floats.alpha == 0.5);

    // Two floats are not used in part: red comes out as 0, not 0.3.
    read_entry(entry("h73_short", numbers({0.3, 0.3}, false)), 1);
    const t_jrgba shortc = on_of("h73_short");
    EXPECT_TRUE(shortc.red == 0 && shortc.alpha == 1) << "too few numbers: opaque black";

    read_entry(entry(nullptr, numbers({1, 1, 1}, true)), 1);  // no id: ignored, no crash
}

TEST(ColourEntries, WithoutAnOffColourTheOffOutputIsLeftAlone) {
    read_entry(entry("h73_single", numbers({0.2, 0.4, 0.6}, false)), 1);
    t_jcolor *c = jcolor_lookup(gensym("h73_single"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags & JCOLOR_FLAG_NO_OFFCOLOR, 1);
    // The nines are out of range for a colour, so any write to off would show. The call still
    // returns 0, because a missing off colour is not a failure.
    t_jrgba on{}, off{9, 9, 9, 9};
    EXPECT_EQ(jcolor_getcolor(gensym("h73_single"), &on, &off), 0);
    EXPECT_EQ(on.green, 0.4);
    EXPECT_EQ(off.red, 9.0);
    EXPECT_EQ(jcolor_getcolor(gensym("h73_not_a_colour"), &on, &off), -1);

    // The vector has a name because entry takes the off colour by address, with null meaning that
    // there is none.
    const std::vector<atom> offc = numbers({0.1, 0.1, 0.1, 0.5}, false);
    read_entry(entry("h73_pair", numbers({0.2, 0.4, 0.6}, false), {}, &offc), 1);
    EXPECT_EQ(jcolor_getcolor(gensym("h73_pair"), &on, &off), 0);
    EXPECT_EQ(off.alpha, 0.5);
}

TEST(ColourEntries, CategoriesAreRenamed) {
    // The renaming is done while the entry is read, so the stored record, and whatever later
    // groups colours by category, has the new name.
    read_entry(entry("h73_console", numbers({1, 1, 1}, true), {{"category", "Qor Window"}}), 1);
    read_entry(entry("h73_tarv", numbers({1, 1, 1}, true), {{"category", "Tarv"}}), 1);
    EXPECT_STREQ(jcolor_lookup(gensym("h73_console"))->category, "Qor Console");
    EXPECT_STREQ(jcolor_lookup(gensym("h73_tarv"))->category, "Tarv Theme Colors");
}

TEST(ColourEntries, AThemeChangesOnlyTheColoursOfAKnownIdAndNotifiesTwice) {
    // This first read happens before the listener exists, so its notifications do not enter the
    // counts below.
    read_entry(entry("h73_themed", numbers({0, 0, 0}, true),
                     {{"label", "Themed Label"}, {"category", "Patching"}, {"visibility", "essential"}}),
               1);
    modified_listener heard;
    // Read with replace 0 on a known id: the red byte 255 is stored as 1.0, while the label and
    // category given here are dropped in favour of the old ones.
    read_entry(entry("h73_themed", numbers({255, 0, 0}, true), {{"label", "Other"}, {"category", "Unused"}}), 0);
    t_jcolor *c = jcolor_lookup(gensym("h73_themed"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->oncolor.red, 1.0);
    EXPECT_STREQ(c->label, "Themed Label");
    EXPECT_STREQ(c->category, "Patching");
    EXPECT_STREQ(c->visibility, "essential");
    // One change of a known id is announced twice, whereas a new id is announced once further
    // down. Clients have to put up with the repeat; the themecolor box outputs twice for it.
    EXPECT_THAT(heard.heard, ElementsAre("h73_themed", "h73_themed"));

    heard.heard.clear();
    read_entry(entry("h73_theme_new", numbers({0, 255, 0}, true), {{"label", "Theme New"}, {"category", "Patching"}}),
               0);
    // The theme entry gave no visibility. A hidden colour works under its id but stays out of the
    // categorised label list.
    EXPECT_STREQ(jcolor_lookup(gensym("h73_theme_new"))->visibility, "hidden");
    EXPECT_THAT(heard.heard, ElementsAre("h73_theme_new"));
}

// Replacing a colour under its id frees the old record: the label must not
// lead to it any more (under ASan a stale entry is a use after free).
TEST(ColourEntries, ReplacingAColourLeavesNoLabelOnTheFreedRecord) {
    const t_jrgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // The record can be reached through two tables, by id and by label, and replacing it has to
    // update both.
    jcolor_new(gensym("h73_replaced"), &red, nullptr, 1, "Replaced Old", "Patching", nullptr);
    jcolor_new(gensym("h73_replaced"), &blue, nullptr, 1, "Replaced New", "Patching", nullptr);
    EXPECT_EQ(jcolor_lookup_label(gensym("Replaced Old")), nullptr);
    EXPECT_EQ(jcolor_lookup_label(gensym("Replaced New")), jcolor_lookup(gensym("h73_replaced")));
    // The same label again: the entry goes to the new record.
    jcolor_new(gensym("h73_replaced"), &red, nullptr, 1, "Replaced New", "Patching", nullptr);
    // The order of the steps inside the replacement shows here: if the old record's label were
    // removed after the new one was entered, this lookup would give null, and if it were not
    // updated, it would lead to the old record.
    t_jcolor *byLabel = jcolor_lookup_label(gensym("Replaced New"));
    ASSERT_EQ(byLabel, jcolor_lookup(gensym("h73_replaced")));
    EXPECT_EQ(byLabel->oncolor.red, 1.0);
}

// --- Links ----------------------------------------------------------------------------

TEST(ColourLinks, AnAttributeFollowsItsColourFromBeforeItExists) {
    colour_owner *x = new_owner();
    // Linking writes to the attribute at once: bgcolor goes from 0.5 to zero although the id has
    // no colour yet. The link then waits for the id to be defined.
    jcolor_linkcolor(&x->ob, gensym("h73_later"), gensym("bgcolor"));
    EXPECT_TRUE(x->bgcolor.red == 0 && x->bgcolor.alpha == 0) << "no colour yet: all zero";
    const t_jrgba green{0, 1, 0, 1};
    jcolor_newnotify(gensym("h73_later"), &green, nullptr, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(x->bgcolor.green, 1.0);
    EXPECT_EQ(x->bgcolor.alpha, 1.0);

    const t_jrgba grey{0.25, 0.25, 0.25, 1};
    // Taken after the link and the creation, both of which may already have raised the count, so
    // that just the two jcolor_setcolor calls below are measured.
    const long before = x->sets;
    EXPECT_EQ(jcolor_setcolor(gensym("h73_later"), &grey, nullptr), 0);
    EXPECT_EQ(x->bgcolor.red, 0.25);
    // With both colours null the stored colour is kept, but the attribute is set again. Red is
    // still 0.25 when it is checked after the unlink.
    EXPECT_EQ(jcolor_setcolor(gensym("h73_later"), nullptr, nullptr), 0);
    EXPECT_EQ(x->sets, before + 2) << "both colours null still notifies";
    EXPECT_EQ(jcolor_setcolor(gensym("h73_nowhere"), &grey, nullptr), -1);

    jcolor_unlinkcolor_fromdynamic(&x->ob, gensym("h73_later"), gensym("bgcolor"));
    const t_jrgba white{1, 1, 1, 1};
    // White would turn red into 1.0 if the link were still in place.
    jcolor_setcolor(gensym("h73_later"), &white, nullptr);
    EXPECT_EQ(x->bgcolor.red, 0.25) << "unlinked";
    freeobject(&x->ob);
}

TEST(ColourLinks, AFreedOwnerHearsNothingMore) {
    const t_jrgba c{0.5, 0, 0, 1};
    jcolor_new(gensym("h73_owned"), &c, nullptr, 1, nullptr, nullptr, nullptr);
    colour_owner *x = new_owner();
    colour_owner *y = new_owner();
    jcolor_linkcolor(&x->ob, gensym("h73_owned"), gensym("bgcolor"));
    jcolor_linkcolor(&y->ob, gensym("h73_owned"), gensym("bgcolor"));
    // There is no unlink before this: freeing the owner has to end its own link and leave that of
    // y, which follows the same id.
    freeobject(&x->ob);
    const t_jrgba d{0, 0.5, 0, 1};
    EXPECT_EQ(jcolor_setcolor(gensym("h73_owned"), &d, nullptr), 0);
    EXPECT_EQ(y->bgcolor.green, 0.5) << "the other owner still follows";
    freeobject(&y->ob);
    // Both owners are gone but the colour remains. A link left behind would make this call write
    // into freed memory.
    jcolor_setcolor(gensym("h73_owned"), &c, nullptr);
}

// --- Labels and set names ------------------------------------------------------------

TEST(ColourLabels, CategorisedInByteOrderWithTheThemeColoursLast) {
    const t_jrgba c{0, 0, 0, 1};
    // Labels are created out of order on purpose, so the sorted result cannot come from the order
    // of insertion. In bytes, "A" is 0x41, "b" is 0x62 and "z" is 0x7A.
    jcolor_new(gensym("h73_l1"), &c, nullptr, 1, "zeta", "Patching", "essential");
    jcolor_new(gensym("h73_l2"), &c, nullptr, 1, "Alpha", "Patching", "essential");
    jcolor_new(gensym("h73_l3"), &c, nullptr, 1, "beta", "Patching", "other");
    jcolor_new(gensym("h73_l4"), &c, nullptr, 1, "Theme One", "Qor Theme Colors", "essential");
    // "Zzz Special" sorts after "Qor Theme Colors", so finding the theme colours last shows that
    // they are moved there and not just sorted.
    jcolor_new(gensym("h73_l5"), &c, nullptr, 1, "Zzz Special", "Zzz Special", "essential");
    jcolor_new(gensym("h73_l6"), &c, nullptr, 1, "Not Used", "Unused", "essential");
    jcolor_new(gensym("h73_l7"), &c, nullptr, 1, "Hidden One", "Patching", "hidden");
    // An empty label and, below, a null category are cases the list builder has to get through
    // without failing.
    jcolor_new(gensym("h73_l8"), &c, nullptr, 1, "", "Patching", "essential");
    jcolor_new(gensym("h73_l9"), &c, nullptr, 1, "No Category", nullptr, "essential");

    auto keys = [](t_dictionary *d) {
        long n = 0;
        symbol **k = nullptr;
        // The key array belongs to the caller and is freed here, after the names have been copied
        // into strings.
        dictionary_getkeys_ordered(d, &n, &k);
        std::vector<std::string> out;
        for (long i = 0; i < n; ++i) out.push_back(k[i]->name);
        if (k) sysmem_freeptr(k);
        return out;
    };
    auto sub = [](t_dictionary *d, const char *category) {
        object *o = nullptr;
        // The inner dictionary is not freed by the test and is used only while its parent exists.
        // A missing category gives null.
        dictionary_getdictionary(d, gensym(category), &o);
        return reinterpret_cast<t_dictionary *>(o);
    };

    t_dictionary *all = jcolor_get_categorized_labels(0);
    ASSERT_NE(all, nullptr);
    std::vector<std::string> categories = keys(all);
    ASSERT_FALSE(categories.empty());
    EXPECT_EQ(categories.back(), "Qor Theme Colors");
    // The last entry is left out of the check because it is the theme category. The assertion that
    // the list is not empty has to come first, or end() - 1 would be invalid.
    EXPECT_TRUE(std::is_sorted(categories.begin(), categories.end() - 1));
    EXPECT_EQ(std::count(categories.begin(), categories.end(), "Unused"), 0);
    std::vector<std::string> patching = keys(sub(all, "Patching"));
    std::vector<std::string> ours;
    // The colour table is shared by the whole process and other tests also put labels under
    // "Patching", so just this test's labels are picked out before the order is compared.
    for (const std::string &k : patching)
        if (k == "Alpha" || k == "beta" || k == "zeta" || k == "Hidden One") ours.push_back(k);
    EXPECT_THAT(ours, ElementsAre("Alpha", "beta", "zeta")) << "byte order; hidden left out";
    const char *id = nullptr;
    EXPECT_EQ(dictionary_getstring(sub(all, "Patching"), gensym("Alpha"), &id), 0);
    // The list maps a label to the id of its colour. The string is compared before the dictionary
    // it came from is freed.
    EXPECT_STREQ(id, "h73_l2");
    freeobject(reinterpret_cast<object *>(all));

    // With 1 the filter works on two levels: "beta" drops out for its own visibility, while "Zzz
    // Special" drops out as a category although its one colour here is marked essential.
    t_dictionary *essential = jcolor_get_categorized_labels(1);
    ASSERT_NE(essential, nullptr);
    EXPECT_EQ(dictionary_hasentry(essential, gensym("Zzz Special")), 0) << "not an essential category";
    patching = keys(sub(essential, "Patching"));
    EXPECT_EQ(std::count(patching.begin(), patching.end(), "beta"), 0) << "not essential";
    EXPECT_EQ(std::count(patching.begin(), patching.end(), "Alpha"), 1);
    freeobject(reinterpret_cast<object *>(essential));
}

// Start-up has already collected the shipped themes ("default" at least):
// the sets added here come after what it found.
TEST(ColourSets, EnumerationTexts) {
    const auto take = [](void (*get)(char **)) {
        // A non-null start value shows whether the getter writes its output: if it did not,
        // reading this address would crash. A null result counts as an empty list, and other text
        // is freed by the caller.
        char *text = reinterpret_cast<char *>(1);
        get(&text);
        std::string out = text ? text : "";
        if (text) sysmem_freeptr(text);
        return out;
    };
    // The sets and themes are global, so both texts are captured first and the additions are
    // checked relative to them.
    const std::string sets_before = take(jcolor_syntaxcolorset_getenumstring);
    const std::string themes_before = take(jcolor_theme_getenumstring);
    // The padding makes the search match a whole name, wherever it stands in the list; a name that
    // merely contains "default" would not count.
    EXPECT_NE((" " + themes_before + " ").find(" default "), std::string::npos) << themes_before;
    // If the list was empty, the first addition also brings in the leading entry, giving "Theme
    // Default" Dusk Paper with quotes around the name that has a space. Otherwise the two names
    // are just appended.
    jcolor_syntaxcolorset_add(gensym("Dusk"), 0, gensym("Dusk.qorstx"));
    jcolor_syntaxcolorset_add(gensym("Paper"), 0, gensym("Paper.qorstx"));
    // "Theme Default" leads, once.
    EXPECT_EQ(take(jcolor_syntaxcolorset_getenumstring),
              (sets_before.empty() ? std::string("\"Theme Default\"") : sets_before) + " Dusk Paper");

    jcolor_theme_add(gensym("Night"), 0, gensym("Night.qortheme"));
    jcolor_theme_add(gensym("Day"), 0, gensym("Day.qortheme"));
    EXPECT_EQ(take(jcolor_theme_getenumstring), themes_before + " Night Day");
    symbol *file = nullptr;
    // The index in the list: one after "Night".
    const long night = jcolor_getnamedtheme(gensym("Night"), nullptr);
    ASSERT_GE(night, 0);
    EXPECT_EQ(jcolor_getnamedtheme(gensym("Day"), &file), night + 1);
    EXPECT_EQ(file, gensym("Day.qortheme"));
    EXPECT_EQ(jcolor_getnamedtheme(gensym("Dawn"), &file), -1);
    // A failed lookup clears the output: file still held "Day.qortheme" from the call before.
    EXPECT_EQ(file, nullptr);
}

// --- themecolor ----------------------------------------------------------------------

class ThemeColorBox : public ::testing::Test {
protected:
    void SetUp() override {
        const t_jrgba c{0.25, 0.5, 0.75, 1}, t{0, 0, 0, 1};
        // The box tests change this colour, so it is defined anew before each one and none depends
        // on what another left behind. The values are exact in binary, which keeps the expected
        // output text short.
        jcolor_new(gensym("h73_box_colour"), &c, nullptr, 1, "Box Colour", "Patching", "essential");
        // Defined just when it is absent, so an existing toolbar colour is not replaced.
        if (!jcolor_lookup(gensym("toolbar_background_active")))
            jcolor_new(gensym("toolbar_background_active"), &t, nullptr, 1, nullptr, nullptr, nullptr);
    }
};

TEST_F(ThemeColorBox, AssistTexts) {
    test_box b("themecolor");
    ASSERT_NE(b.x, nullptr);
    EXPECT_EQ(outlet_count(b.x), 2);
    char s[512] = "";
    // The first number selects inlet (1) or outlet (2) and the second is the index, counted from 0
    // and passed as a pointer value; nullptr is index 0.
    object_method(b.x, gensym("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, s);
    EXPECT_STREQ(s, "list Sets Color, bang Reports Color");
    object_method(b.x, gensym("assist"), nullptr, reinterpret_cast<void *>(2), nullptr, s);
    EXPECT_STREQ(s, "(list) Color Value");
    object_method(b.x, gensym("assist"), nullptr, reinterpret_cast<void *>(2), reinterpret_cast<void *>(1), s);
    EXPECT_STREQ(s, "bang When Color Changes");
}

TEST_F(ThemeColorBox, ReportsAndSetsByIdOrLabel) {
    test_box none("themecolor");
    none.send("bang");
    EXPECT_TRUE(none.take().empty()) << "no name: nothing";

    test_box byId("themecolor", "h73_box_colour");
    byId.send("bang");
    EXPECT_THAT(byId.take(), ElementsAre("0:list|0.25|0.5|0.75|1"));

    // The name goes in as one symbol atom, space included. The label leads to the same record as
    // the id, so a list sent here changes what on_of reads by id.
    test_box byLabel("themecolor", std::vector<atom>{S("Box Colour")});
    byLabel.send("list", {F(0.1), F(0.2), F(0.3)});
    EXPECT_EQ(on_of("h73_box_colour").red, 0.25) << "three numbers do nothing";
    // Empties what both boxes have put out so far, so that the comparisons below see the effect of
    // the next list alone.
    byLabel.take();
    byId.take();
    byLabel.send("list", {L(1), L(0), L(0), L(1)});
    EXPECT_EQ(on_of("h73_box_colour").red, 1.0) << "integers are not scaled";
    // Every box naming the colour follows: bang first, then the list.
    EXPECT_THAT(byId.take(), ElementsAre("1:bang", "0:list|1|0|0|1"));
    EXPECT_THAT(byLabel.take(), ElementsAre("1:bang", "0:list|1|0|0|1"));
    EXPECT_THAT(none.take(), ElementsAre()) << "only the toolbar colour makes it bang";

    // A selector naming a colour: four numbers set it, none reports it.
    none.send("h73_box_colour", {F(0), F(1), F(0), F(1)});
    EXPECT_EQ(on_of("h73_box_colour").green, 1.0);
    byId.take();
    none.send("Box Colour");
    EXPECT_THAT(none.take(), ElementsAre("0:list|0|1|0|1"));
    // Two numbers are neither four nor none, so the message does not set the colour and does not
    // report it.
    none.send("h73_box_colour", {F(0), F(1)});
    EXPECT_TRUE(none.take().empty());
}

TEST_F(ThemeColorBox, UnknownNamesAreReported) {
    test_box b("themecolor", "h73_nonesuch");
    b.send("bang");
    b.send("h73_nonesuch", {F(0), F(0), F(0), F(0)});
    // One error comes from the bang and one from the selector message. Creating the box with an
    // unknown name adds none of its own.
    EXPECT_THAT(b.errors(), ElementsAre("unknown color name 'h73_nonesuch'", "unknown color name 'h73_nonesuch'"));
    EXPECT_TRUE(b.take().empty());
}

TEST_F(ThemeColorBox, ABoxWithoutANameBangsOnThemeChanges) {
    test_box none("themecolor");
    test_box named("themecolor", "h73_box_colour");
    const t_jrgba t{0.1, 0.1, 0.1, 1};
    // The toolbar colour stands for a theme change to a box without a name. It bangs from outlet 1
    // and sends no list, having no colour to report.
    jcolor_setcolor(gensym("toolbar_background_active"), &t, nullptr);
    EXPECT_THAT(none.take(), ElementsAre("1:bang"));
    EXPECT_TRUE(named.take().empty());

    // A theme that holds the colour: two notifications, two outputs.
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("id"), gensym("h73_box_colour"));
    const std::vector<atom> red{L(255), L(0), L(0)};
    dictionary_appendatoms(d, gensym("oncolor"), 3, red.data());
    read_entry(d, 0);
    // Both lists already hold the new red, so the colour is stored before the first of the two
    // notifications goes out.
    EXPECT_THAT(named.take(), ElementsAre("1:bang", "0:list|1|0|0|1", "1:bang", "0:list|1|0|0|1"));
    EXPECT_TRUE(none.take().empty());
}

TEST_F(ThemeColorBox, AFreedBoxHearsNothing) {
    auto *b = new test_box("themecolor", "h73_box_colour");
    // Deleting the box must end its notifications. The colour does not belong to the box, so
    // setting it afterwards still succeeds, and a client left registered would be called after it
    // was freed.
    delete b;
    const t_jrgba c{0.3, 0.3, 0.3, 1};
    EXPECT_EQ(jcolor_setcolor(gensym("h73_box_colour"), &c, nullptr), 0);
}

}  // namespace
