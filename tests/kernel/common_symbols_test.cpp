// The common symbols table and the pre-made symbol records, seen from outside
// the library as an external sees them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "qor/qor.h"

namespace {

common_symbols_table *table() { return common_symbols_gettable(); }

symbol *slot(long n) { return table()->slot[n].sym; }

// True when the address lies in the static data of the qor library image (where
// the pre-made records are), false for blocks made at run time.
bool in_library_image(const void *p) {
    Dl_info info{};
    if (!dladdr(p, &info) || !info.dli_fname) return false;
    return std::string(info.dli_fname).find("libqor") != std::string::npos;
}

TEST(CommonSymbols, TheSameTableEveryCall) {
    common_symbols_table *a = common_symbols_gettable();
    common_symbols_table *b = common_symbols_gettable();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
}

TEST(CommonSymbols, SlotZeroHolds500) {
    EXPECT_EQ(table()->slot[0].number, 500);
    EXPECT_EQ(table()->number, 500);
    int64_t raw;
    std::memcpy(&raw, table(), sizeof raw);
    EXPECT_EQ(raw, 500);
}

TEST(CommonSymbols, IsOneMemoryBlockOf11640Bytes) {
    EXPECT_EQ(sizeof(common_symbols_table), 11640u);
    EXPECT_EQ(sysmem_ptrsize(table()), 11640u);
}

TEST(CommonSymbols, FirstAndLastSlots) {
    EXPECT_EQ(slot(1), gensym("_preset"));
    EXPECT_STREQ(slot(1)->name, "_preset");
    EXPECT_EQ(slot(1454), gensym("Sans Serif"));
    EXPECT_STREQ(slot(1454)->name, "Sans Serif");
}

TEST(CommonSymbols, PatcherIsAtByteOffset8080) {
    const char *base = reinterpret_cast<const char *>(table());
    symbol *at8080;
    std::memcpy(&at8080, base + 8080, sizeof at8080);
    EXPECT_EQ(at8080, gensym("patcher"));
    EXPECT_EQ(slot(1010), gensym("patcher"));
    EXPECT_EQ(offsetof(common_symbols_table, s_patcher), 8080u);
}

TEST(CommonSymbols, EmptyTextAndSingleSpace) {
    EXPECT_EQ(slot(921), gensym(""));
    EXPECT_STREQ(slot(921)->name, "");
    EXPECT_EQ(slot(164), gensym(" "));
    EXPECT_STREQ(slot(164)->name, " ");
}

TEST(CommonSymbols, DuplicatedTextsHoldTheSameSymbol) {
    EXPECT_EQ(slot(269), gensym("delete"));
    EXPECT_EQ(slot(270), gensym("delete"));
    EXPECT_EQ(slot(569), gensym("lines"));
    EXPECT_EQ(slot(781), gensym("lines"));
    EXPECT_EQ(slot(644), gensym("insert"));
    EXPECT_EQ(slot(646), gensym("insert"));
}

TEST(CommonSymbols, EverySlotHoldsAnInternedSymbol) {
    for (long n = 1; n <= COMMON_SYMBOLS_COUNT; ++n) {
        symbol *s = slot(n);
        ASSERT_NE(s, nullptr) << "slot " << n;
        ASSERT_NE(s->name, nullptr) << "slot " << n;
        EXPECT_EQ(gensym(s->name), s) << "slot " << n;
    }
}

TEST(CommonSymbols, SpotChecksThroughTheRange) {
    struct entry {
        long slot;
        const char *text;
    };
    // Written out by hand from the list of slots, independently of the kernel's data.
    static const entry kEntries[] = {
        {1, "_preset"},       {85, "bang"},          {125, "<default>"},  {161, ","},
        {162, "-"},           {163, ";"},            {164, " "},          {231, "count"},
        {418, "float"},       {477, "get_brz_ob"},   {566, "getwindowrect"}, {567, "line_loop"},
        {667, "int"},         {692, "iso-8859-1"},   {725, "JSON"},       {783, "list"},
        {812, "qor"},         {901, "No"},           {921, ""},           {1010, "patcher"},
        {1043, "#B"},         {1045, "#N"},          {1201, "set"},       {1298, "symbol"},
        {1404, "utf-8"},      {1453, "zzz"},         {1454, "Sans Serif"},
    };
    for (const entry &e : kEntries) {
        EXPECT_STREQ(slot(e.slot)->name, e.text) << "slot " << e.slot;
        EXPECT_EQ(slot(e.slot), gensym(e.text)) << "slot " << e.slot;
    }
}

TEST(CommonSymbols, NamedFieldsAreTheSlots) {
    common_symbols_table *t = table();
    EXPECT_EQ(t->s__preset, t->slot[1].sym);
    EXPECT_EQ(t->s_bracket_default, t->slot[125].sym);
    EXPECT_EQ(t->s_char_space, t->slot[164].sym);
    EXPECT_EQ(t->s_delete2, t->slot[270].sym);
    EXPECT_EQ(t->s_int, t->slot[667].sym);
    EXPECT_EQ(t->s_empty, t->slot[921].sym);
    EXPECT_EQ(t->s_pound_P, t->slot[1046].sym);
    EXPECT_EQ(t->s_utf_8, t->slot[1404].sym);
    EXPECT_EQ(t->s_Sans_Serif, t->slot[1454].sym);
    EXPECT_EQ(common_symbols_entry(t, 1010), gensym("patcher"));
    EXPECT_EQ(common_symbols_entry(t, 0), nullptr);
    EXPECT_EQ(common_symbols_entry(t, 1455), nullptr);
    EXPECT_EQ(common_symbols_entry(nullptr, 1), nullptr);
}

TEST(CommonSymbols, ModuleInitSetsThisModulesPointer) {
    common_symbols_init();
    EXPECT_EQ(_common_symbols, common_symbols_gettable());
    EXPECT_EQ(_sym_patcher, gensym("patcher"));
    EXPECT_EQ(_sym_empty, gensym(""));
    EXPECT_EQ(COMMON_SYMBOL(1454), gensym("Sans Serif"));
}

TEST(PremadeSymbols, InternedTextsReturnTheStaticRecords) {
    // The pre-made records are static data of the library; run-time records are not.
    for (const char *text : {"qor", "#N", "int", "bang", "_preset", "poly~", "monitor", "f", ""}) {
        symbol *s = gensym(text);
        EXPECT_TRUE(in_library_image(s)) << '"' << text << '"';
        EXPECT_EQ(gensym(text), s) << '"' << text << '"';
    }
    for (const char *text : {"Sans Serif", "zzz", "abbrev", "common_symbols_test_new_text"})
        EXPECT_FALSE(in_library_image(gensym(text))) << '"' << text << '"';
}

TEST(PremadeSymbols, IntInTheTableIsThePremadeRecord) {
    EXPECT_EQ(slot(667), gensym("int"));
    EXPECT_TRUE(in_library_image(slot(667)));
    EXPECT_TRUE(in_library_image(slot(921)));
}

}  // namespace
