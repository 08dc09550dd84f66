// Which version wrote the document being read, as box constructors see it.
#include <gtest/gtest.h>

#include "qor/qor.h"

namespace {

// Binds a dictionary to the symbol #PD for one scope, then checks what the version queries answer
// about it. The guard keeps the previous binding and restores it on destruction, so one test's
// document does not reach the next. Member order matters: pd must be initialized before was, which
// reads through it. The guard does not free the dictionary, so the tests do that after the scope
// ends.
struct bound_document {
    symbol *pd = gensym("#PD");
    void *was = pd->binding;
    explicit bound_document(t_dictionary *d) { pd->binding = d; }
    ~bound_document() { pd->binding = was; }
};

// Null leaves the "appversion" key out altogether. Callers free only the returned outer
// dictionary, not the one they passed in.
t_dictionary *patcher_dict_with(t_dictionary *appversion) {
    t_dictionary *d = dictionary_new();
    if (appversion) dictionary_appenddictionary(d, gensym("appversion"), reinterpret_cast<object *>(appversion));
    return d;
}

TEST(PatcherVersion, NothingBeingLoadedIsTheRunningVersionAndModern) {
    bound_document none(nullptr);
    EXPECT_EQ(jpatcher_dictionary_version(), 9);
    EXPECT_EQ(jpatcher_dictionary_modernui(nullptr), 1);
}

TEST(PatcherVersion, TheBoundDocumentAnswers) {
    t_dictionary *old = patcher_dict_with(jpatcher_fallback_version());
    {
        bound_document loading(old);
        EXPECT_EQ(jpatcher_dictionary_version(), 5);
        EXPECT_EQ(jpatcher_dictionary_modernui(nullptr), 0);  // no "modernui": legacy
    }
    t_dictionary *bare = patcher_dict_with(nullptr);
    {
        bound_document loading(bare);
        EXPECT_EQ(jpatcher_dictionary_version(), 9);  // no "appversion": the running version
        EXPECT_EQ(jpatcher_dictionary_modernui(nullptr), 0);
    }
    t_dictionary *v = dictionary_new();
    dictionary_appendlong(v, gensym("major"), 8);
    dictionary_appendlong(v, gensym("modernui"), 1);
    // No guard is active here, so the dictionaries go in as arguments: modern gives 1 through its
    // "modernui" entry, bare gives 0 without "appversion".
    t_dictionary *modern = patcher_dict_with(v);
    EXPECT_EQ(jpatcher_dictionary_modernui(modern), 1);
    EXPECT_EQ(jpatcher_dictionary_modernui(bare), 0);
    object_free(reinterpret_cast<object *>(old));
    object_free(reinterpret_cast<object *>(bare));
    object_free(reinterpret_cast<object *>(modern));
}

TEST(PatcherVersion, TheFallbackVersion) {
    t_dictionary *v = jpatcher_fallback_version();
    // Starting at -1 keeps an unwritten result from passing as 5.
    t_atom_long n = -1;
    ASSERT_EQ(dictionary_getlong(v, gensym("major"), &n), 0);
    EXPECT_EQ(n, 5);
    symbol *arch = nullptr;
    ASSERT_EQ(dictionary_getsym(v, gensym("architecture"), &arch), 0);
    EXPECT_STREQ(arch->name, "x86");
    object_free(reinterpret_cast<object *>(v));
}

TEST(PatcherVersion, ImprintIsZeroWithoutTheAttribute) {
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(jpatcher_get_imprint(reinterpret_cast<object *>(d)), 0);
    EXPECT_EQ(jpatcher_get_imprint(nullptr), 0);
    object_free(reinterpret_cast<object *>(d));
}

}  // namespace
