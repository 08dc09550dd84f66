// The name tables, the help categories and the class finder, filled through
// the application receiver's messages as start-up files fill them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "quiet_core_table.h"

namespace {

// Sends the receiver "qor" a message of symbols.
void tell(const char *selector, std::vector<const char *> words) {
    std::vector<atom> av(words.size());
    for (size_t i = 0; i < words.size(); ++i) atom_setsym(&av[i], gensym(words[i]));
    // The receiver is the object bound to the symbol "qor", so it must be in place before a test
    // sends anything. An empty word list sends the bare selector.
    typedmess(static_cast<object *>(gensym("qor")->binding), gensym(selector), static_cast<long>(av.size()),
              av.data());
}

std::vector<std::string> names_of_file(const char *file) {
    std::vector<std::string> out;
    for (long i = 0; i < nametab_objectcount(file); ++i) {
        symbol *s = nullptr;
        // Each index below the count must give a name; a null one turns into "?" and shows up as a
        // mismatch, not a crash.
        EXPECT_EQ(nametab_objectname_index(file, i, &s), 1);
        out.emplace_back(s ? s->name : "?");
    }
    return out;
}

std::vector<std::string> symbols_of(t_linklist *list) {
    std::vector<std::string> out;
    for (long i = 0; i < linklist_getsize(list); ++i) out.emplace_back(static_cast<symbol *>(linklist_getindex(list, i))->name);
    return out;
}

TEST(NameTables, OperatorInASpelledOutFile) {
    // The words are class and file, with a help name and a help tab as optional third and fourth.
    tell("objectfile", {"nt+", "ntplus"});
    char buffer[512] = "";
    EXPECT_EQ(nametab_filename(buffer, gensym("nt+")), 1);
    EXPECT_STREQ(buffer, "ntplus");
    char help[256] = "";
    // No help name was given, so the file name serves as one. The lookup from help name to files
    // does not know this default and gives null below.
    EXPECT_EQ(nametab_helpname(help, gensym("nt+")), 1);
    EXPECT_STREQ(help, "ntplus");
    EXPECT_EQ(nametab_helptab(gensym("nt+")), gensym(""));
    EXPECT_EQ(nametab_filenames_for_helpname(gensym("ntplus")), nullptr);
    EXPECT_EQ(names_of_file("ntplus"), (std::vector<std::string>{"nt+", "ntplus"}));
    // The file's suffix does not matter; past the last name there is none.
    EXPECT_EQ(nametab_objectcount("ntplus.qbo"), 2);
    symbol *s = nullptr;
    EXPECT_EQ(nametab_objectname_index("ntplus", 2, &s), 0);
    EXPECT_EQ(nametab_objectname("ntplus", &s), 1);
    EXPECT_EQ(s, gensym("nt+"));
    // An unknown class is its own file.
    EXPECT_EQ(nametab_filename(buffer, gensym("nt_unknown")), 0);
    EXPECT_STREQ(buffer, "nt_unknown");
    EXPECT_EQ(nametab_helpname(help, gensym("nt_unknown")), 0);
    EXPECT_STREQ(help, "");
    // A file with no entries counts as holding one class of its own name.
    EXPECT_EQ(nametab_objectcount("nt_unknown"), 1);
    EXPECT_EQ(nametab_objectname("nt_unknown", &s), 0);
    EXPECT_EQ(s, gensym("nt_unknown"));
}

TEST(NameTables, RecordingAgainMovesTheClassToTheNewFile) {
    tell("objectfile", {"nt_moved", "nt_old"});
    tell("objectfile", {"nt_moved", "nt_new", "nt_movedhelp", "tab2"});
    char buffer[512];
    nametab_filename(buffer, gensym("nt_moved"));
    EXPECT_STREQ(buffer, "nt_new");
    EXPECT_EQ(nametab_helptab(gensym("nt_moved")), gensym("tab2"));
    // Only the class's own record moves; the old file goes on listing nt_moved.
    EXPECT_EQ(names_of_file("nt_old"), (std::vector<std::string>{"nt_moved", "nt_old"}));
    EXPECT_EQ(names_of_file("nt_new"), (std::vector<std::string>{"nt_moved", "nt_new"}));
    // Again in the same file: the entry is replaced, not listed twice.
    tell("objectfile", {"nt_moved", "nt_new", "nt_movedhelp", "tab3"});
    EXPECT_EQ(names_of_file("nt_new"), (std::vector<std::string>{"nt_moved", "nt_new"}));
    EXPECT_EQ(nametab_helptab(gensym("nt_moved")), gensym("tab3"));
}

// A file that defines several classes lists itself first, once.
TEST(NameTables, AFileOfSeveralClassesListsItselfFirst) {
    for (const char *name : {"nt_ops_a", "nt_ops_b", "nt_ops_c"}) tell("objectfile", {name, "nt_ops"});
    // Three classes give five entries, with the file's name at both ends. With a single class it
    // stands only at the end, as in "nt+", "ntplus".
    EXPECT_EQ(names_of_file("nt_ops"),
              (std::vector<std::string>{"nt_ops", "nt_ops_a", "nt_ops_b", "nt_ops_c", "nt_ops"}));
}

TEST(NameTables, HelpNameListsEachFileOnce) {
    tell("objectfile", {"nt_h1", "nt_hfile1", "nt_sharedhelp"});
    tell("objectfile", {"nt_h2", "nt_hfile2", "nt_sharedhelp"});
    tell("objectfile", {"nt_h3", "nt_hfile1", "nt_sharedhelp"});
    symbol **block = nametab_filenames_for_helpname(gensym("nt_sharedhelp"));
    ASSERT_NE(block, nullptr);
    // The first slot holds the count, stored as a pointer, and the names begin at slot 1. Three
    // records make two files here, since nt_h3 shares nt_hfile1 with nt_h1.
    ASSERT_EQ(reinterpret_cast<intptr_t>(block[0]), 2);
    EXPECT_EQ(block[1], gensym("nt_hfile1"));
    EXPECT_EQ(block[2], gensym("nt_hfile2"));
    // Past sixteen files the first sixteen stay.
    for (int i = 0; i < 20; ++i) {
        std::string c = "nt_many" + std::to_string(i), f = "nt_manyfile" + std::to_string(i);
        tell("objectfile", {c.c_str(), f.c_str(), "nt_manyhelp"});
    }
    block = nametab_filenames_for_helpname(gensym("nt_manyhelp"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(block[0]), 16);
    // Files 0 to 15 fill slots 1 to 16, so the last one kept is number 15, and 16 to 19 are
    // dropped.
    EXPECT_EQ(block[16], gensym("nt_manyfile15"));
}

TEST(NameTables, MatchesByMode) {
    tell("objectfile", {"metro", "metro"});
    tell("objectfile", {"time", "time"});
    auto matches = [](const char *text, long mode) {
        long count = -1;
        symbol **found = nullptr;
        nametab_getmatches(text, &count, &found, mode);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i) out.emplace_back(found[i]->name);
        // The caller frees the array, after the names have been copied out of its symbols.
        sysmem_freeptr(found);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto has = [](const std::vector<std::string> &v, const char *s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    struct row {
        long mode;
        bool metro, time;
    };
    // "me" begins metro and stands later in time: mode 1 finds the first, mode 2 the second, mode
    // 0 both. Other names may match too, so only these two are looked for.
    for (row r : {row{1, true, false}, row{2, false, true}, row{0, true, true}}) {
        auto m = matches("me", r.mode);
        EXPECT_EQ(has(m, "metro"), r.metro) << r.mode;
        EXPECT_EQ(has(m, "time"), r.time) << r.mode;
    }
    long count = -1;
    // The non-null start value shows that the call itself sets null when nothing matches; it is
    // never dereferenced.
    symbol **found = reinterpret_cast<symbol **>(1);
    nametab_getmatches("zqzqzq", &count, &found, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(found, nullptr);
    count = -1;
    nametab_getmatches("m", &count, &found, 0);  // too short: untouched
    EXPECT_EQ(count, -1);
}

TEST(HelpCategories, EntriesOfEachCategoryInDefinitionOrder) {
    tell("classnamehelpcategory", {"nt_box", "NtLists"});
    tell("classnamehelpcategory", {"nt_box", "NtMath"});
    tell("categoryhelp", {"NtMath", "nt_math_help", "Arithmetic"});
    tell("categoryhelp", {"NtMath", "nt_math_more", "Trigonometry"});
    tell("categoryhelp", {"NtLists", "nt_list_help", "Lists"});
    t_linklist *files = linklist_new();
    t_linklist *items = linklist_new();
    // The items are interned symbols, which outlive the lists, so both lists are marked as holding
    // plain data before they are freed.
    linklist_flags(files, OWNFLAG_DATA);
    linklist_flags(items, OWNFLAG_DATA);
    // All three calls append to the same two lists, and files and titles stay in step by index:
    // NtLists adds one pair, NtMath two, NtNothing none.
    for (const char *c : {"NtLists", "NtMath", "NtNothing"}) nametab_entriesforcategory(gensym(c), files, items);
    EXPECT_EQ(symbols_of(files), (std::vector<std::string>{"nt_list_help", "nt_math_help", "nt_math_more"}));
    EXPECT_EQ(symbols_of(items), (std::vector<std::string>{"Lists", "Arithmetic", "Trigonometry"}));
    freeobject(reinterpret_cast<object *>(files));
    freeobject(reinterpret_cast<object *>(items));
}

// A box whose class is listed under two categories gets the entries of
// both, in the order the categories were given to the class.
TEST(HelpCategories, GeneralHelpOfABoxByItsClassName) {
    // The box below is a plain linklist, so that class name gets the categories. NtSecond is given
    // first but its entries are defined last, which tells the two orders apart.
    tell("classnamehelpcategory", {"linklist", "NtSecond"});
    tell("classnamehelpcategory", {"linklist", "NtFirst"});
    tell("categoryhelp", {"NtFirst", "nt_first_help", "One"});
    tell("categoryhelp", {"NtSecond", "nt_second_help", "Two"});
    tell("categoryhelp", {"NtSecond", "nt_second_more", "Three"});
    t_linklist *box = linklist_new();
    long count = -1;
    symbol **files = nullptr, **items = nullptr;
    nametab_generalhelpforbox(reinterpret_cast<object *>(box), &count, &files, &items);
    ASSERT_EQ(count, 3);
    std::vector<std::string> f, i;
    for (long k = 0; k < count; ++k) {
        f.emplace_back(files[k]->name);
        i.emplace_back(items[k]->name);
    }
    EXPECT_EQ(f, (std::vector<std::string>{"nt_second_help", "nt_second_more", "nt_first_help"}));
    EXPECT_EQ(i, (std::vector<std::string>{"Two", "Three", "One"}));
    sysmem_freeptr(files);
    sysmem_freeptr(items);
    t_hashtab *other = hashtab_new(0);
    // The hashtab class was given no category, so the count goes from 3 to 0. Null is accepted for
    // both arrays when only the count is wanted.
    nametab_generalhelpforbox(reinterpret_cast<object *>(other), &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    freeobject(reinterpret_cast<object *>(box));
    freeobject(reinterpret_cast<object *>(other));
}

TEST(Finder, CategoriesAndClassesInOrderIgnoringCase) {
    tell("oblist", {"ntMath", "zmul"});
    tell("oblist", {"ntMath", "Add"});
    tell("oblist", {"ntLists", "join"});
    tell("oblist", {"ntMath", "add"});
    // A third word does not stop the entry: this "Add" is listed beside the earlier one.
    tell("oblist", {"ntMath", "Add", "ignored"});
    long count = 0;
    symbol **classes = nullptr;
    finder_getclasses(gensym("ntMath"), &count, &classes);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i) names.emplace_back(classes[i]->name);
    sysmem_freeptr(classes);
    // Names that differ only in case keep the order they were sent in, and repeats are not merged.
    EXPECT_EQ(names, (std::vector<std::string>{"Add", "add", "Add", "zmul"}));
    count = 7;
    finder_getclasses(gensym("ntNever"), &count, &classes);
    EXPECT_EQ(count, 0);

    qor::test::console console;
    // Must stand before findertest, so that its lines go to the console read below.
    qor::test::core_table_scope scope(&console);
    tell("findertest", {});
    std::vector<std::string> lines = console.lines();
    // A line that is not there gives lines.size(), so a missing "cat: ntLists" fails the first
    // comparison instead of passing it.
    auto at = [&](const char *line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("cat: ntLists"), at("cat: ntMath"));
    EXPECT_EQ(at(" join"), at("cat: ntLists") + 1);
    // Add, add and Add come between the heading and zmul, which makes it the fourth line after.
    EXPECT_EQ(at(" zmul"), at("cat: ntMath") + 4);
}

}  // namespace
