// The command lines' history as the preferences keep it: read back in any
// of its atom forms, written newest first, bounded in entries and bytes.
#include <gtest/gtest.h>

#include <string>

#include "editor/console/repl_history.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor::console;

symbol *S(const char *s) { return gensym(s); }

TEST(ReplHistory, ReadsEveryAtomFormInOrder) {
    t_dictionary *d = dictionary_new();
    t_string *str = string_new("from a string");
    atom a[4];
    atom_setobj(a, str);
    atom_setsym(a + 1, S("a symbol"));
    atom_setfloat(a + 2, 2.5);
    atom_setlong(a + 3, 7);
    dictionary_appendatoms(d, S("repl_history"), 4, a);
    repl_history_read(d);
    EXPECT_EQ(repl_history(), (std::deque<std::string>{"from a string", "a symbol", "2.5000", "7"}));
    EXPECT_FALSE(repl_history_changed());
    object_free(d);  // and the string object, which the dictionary holds
}

TEST(ReplHistory, WritesNewestFirstAndKeepsTheBounds) {
    repl_history_clear();
    for (const char *line : {"a", "b", "c", "c"}) repl_history_add(line);
    EXPECT_EQ(repl_history(), (std::deque<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(repl_history_changed());
    t_dictionary *d = dictionary_new();
    repl_history_write(d);
    EXPECT_FALSE(repl_history_changed());
    repl_history_clear();
    repl_history_read(d);
    EXPECT_EQ(repl_history(), (std::deque<std::string>{"c", "b", "a"}));

    for (int i = 0; i < 1500; ++i) repl_history_add("l" + std::to_string(i));
    EXPECT_EQ(repl_history().size(), kMostHistoryEntries);
    EXPECT_EQ(repl_history().front(), "l1499");
    EXPECT_EQ(repl_history().back(), "l500");

    // Long lines are cut on a character boundary.
    std::string accents;
    while (accents.size() < 3000) accents += "\xC3\xA9";  // é
    repl_history_add("x" + accents);
    const std::string &kept = repl_history().front();
    EXPECT_LE(kept.size(), kMostHistoryBytes);
    EXPECT_GE(kept.size(), kMostHistoryBytes - 1);
    EXPECT_NE(static_cast<unsigned char>(kept.back()) & 0xC0, 0xC0) << "no half character at the end";
    EXPECT_EQ((kept.size() - 1) % 2, 0u);

    // A stored history longer than the bound keeps its newest entries.
    dictionary_deleteentry(d, S("repl_history"));
    std::vector<atom> many(1200);
    for (size_t i = 0; i < many.size(); ++i) atom_setlong(&many[i], static_cast<t_atom_long>(i));
    dictionary_appendatoms(d, S("repl_history"), 1200, many.data());
    repl_history_read(d);
    EXPECT_EQ(repl_history().size(), kMostHistoryEntries);
    EXPECT_EQ(repl_history().front(), "0");
    object_free(d);
}

}  // namespace
