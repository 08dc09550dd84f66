// The bpatcher box: a patcher loaded from a file (with arguments) or
// embedded in the parent document, its inlets and outlets from the content,
// a save and load round trip, reloads, and the contained-view attributes
// every such box gets (sizes remembered across showing and hiding the view,
// offsets, dragging the contents).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "box_harness.h"
#include "corpus_replay.h"
#include "fuzz/bpatcher_dict_checks.h"
#include "probe_objects.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_desktop.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

symbol *S(const char *s) { return gensym(s); }

// A patcher file: one inlet and one outlet joined, or the given boxes.
std::string patcher_file(const std::string &extra = "", const std::string &openrect = "[0, 0, 0, 0]") {
    return R"({"patcher": {"rect": [10, 20, 400, 300], "openrect": )" + openrect + R"(, "boxes": [
        {"box": {"id": "obj-1", "qorclass": "inlet", "patching_rect": [10, 10, 30, 30]}},
        {"box": {"id": "obj-2", "qorclass": "outlet", "patching_rect": [10, 100, 30, 30]}},
        {"box": {"id": "obj-3", "qorclass": "outlet", "patching_rect": [60, 100, 30, 30]}})" +
           extra + R"(],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})";
}

// The console of these tests: posts recorded, boxes' objects as the
// program answers them.
class recording_console : public console {
public:
    object *jbox_get_object(object *b) override { return jbox_getobject(reinterpret_cast<t_jbox *>(b)); }
    void object_error_obtrusive(object *x, const char *fmt, va_list args) override {
        char text[1024];
        std::vsnprintf(text, sizeof text, fmt, args);
        object_poststring(x, POST_ERROR, 0, text);
    }
};

class Bpatcher : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        // The folder is on the search path (a patcher being built looks in
        // its own folder first, which a new patcher has none of).
        path_addpath(folder_, 0, 0);
        parent_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        if (parent_) object_free(parent_);
        path_removepath(folder_);
        path_freecache();
    }

    // Writes a patcher file; the search path reads the folder again, so that
    // the file is found at once.
    void write(const std::string &name, const std::string &bytes) {
        folder_test::write(name, bytes);
        path_removepath(folder_);
        path_freecache();
        path_addpath(folder_, 0, 0);
    }
    t_jbox *bpatcher(const std::string &json) { return make_box_from_json(parent_, "bpatcher", json); }
    // A bpatcher of "io.qorpat" with a cord into its inlet and one out of its
    // second outlet; null when one of them cannot be made.
    t_jbox *corded_bpatcher() {
        write("io.qorpat", patcher_file());
        t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": "io.qorpat", "patching_rect": [100, 100, 100, 100]})");
        t_jbox *source = make_newobj(parent_, "t b", 0, 0);
        t_jbox *sink = make_newobj(parent_, "t b", 0, 300);
        if (!b || !connect(parent_, source, 0, b, 0) || !connect(parent_, b, 1, sink, 0)) return nullptr;
        return b;
    }
    t_jbox *typed(const std::string &text) { return make_newobj(parent_, text, 20, 30); }

    bool posted(const std::string &text) {
        for (const std::string &e : error_texts(heard_))
            if (e.find(text) != std::string::npos) return true;
        for (const auto &p : heard_.posts())
            if (p.text.find(text) != std::string::npos) return true;
        return false;
    }
    static object *content(t_jbox *b) { return object_attr_getobj(b, S("object")); }
    static bool empty(t_jbox *b) { return jbox_get_bogus(b) && jbox_getobject(b) == &b->b_ob; }
    static std::string name(t_jbox *b) {
        symbol *s = object_attr_getsym(b, S("name"));
        return s ? s->name : "";
    }
    static t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }
    long cords() {
        long n = 0;
        for (object *l = jpatcher_get_firstline(parent_); l;
             l = reinterpret_cast<object *>(jpatchline_get_nextline(reinterpret_cast<t_jpatchline *>(l))))
            ++n;
        return n;
    }
    // The saved dictionary of the parent's bpatcher box (a copy).
    t_dictionary *saved(t_jbox *) {
        t_dictionary *d = dictionary_new();
        object_method(parent_, S("appendtodictionary"), d);
        t_dictionary *p = nullptr, *found = nullptr;
        long ac = 0;
        atom *av = nullptr;
        if (dictionary_getdictionary(d, S("patcher"), reinterpret_cast<object **>(&p)) == 0 && p &&
            dictionary_getatoms(p, S("boxes"), &ac, &av) == 0)
            for (long i = 0; i < ac && !found; ++i) {
                t_dictionary *wrap = reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), *box = nullptr;
                symbol *cls = nullptr;
                if (wrap && dictionary_getdictionary(wrap, S("box"), reinterpret_cast<object **>(&box)) == 0 && box &&
                    dictionary_getsym(box, S("qorclass"), &cls) == 0 && cls == S("bpatcher"))
                    found = dictionary_clone(box);
            }
        object_free(d);
        return found ? found : dictionary_new();
    }
    // The content's creation arguments after its "#0".
    static std::vector<std::string> arguments(object *p) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<std::string> out;
        if (!p || object_attr_getvalueof(p, S("arguments"), &ac, &av) != 0) return out;
        for (long i = 1; i < ac; ++i) {
            long size = 0;
            char *text = nullptr;
            atom_gettext(1, av + i, &size, &text, 0);
            out.push_back(text ? text : "");
            if (text) sysmem_freeptr(text);
        }
        if (av) sysmem_freeptr(av);
        return out;
    }

    recording_console heard_;
    core_table_scope scope_{&heard_};
    object *parent_ = nullptr;
};

// --- Loading from a file ------------------------------------------------------------------------

TEST_F(Bpatcher, ATypedFileNameLoadsTheFileAndTakesItsOpenRectangle) {
    write("synth.qorpat", patcher_file("", "[0, 0, 300, 200]"));
    t_jbox *b = typed("bpatcher synth.qorpat");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), S("bpatcher"));
    EXPECT_EQ(name(b), "synth.qorpat");
    ASSERT_NE(content(b), nullptr);
    EXPECT_EQ(object_classname(content(b)), S("jpatcher"));
    EXPECT_FALSE(jbox_get_bogus(b));
    EXPECT_EQ(rect(b).width, 300);
    EXPECT_EQ(rect(b).height, 200);
    // The content's inlet and outlets are the box's.
    EXPECT_EQ(jbox_numinlets(b), 1);
    EXPECT_EQ(jbox_numoutlets(b), 2);
}

TEST_F(Bpatcher, TypedTextThatNamesNoFileOrAMissingFileLeavesTheBoxEmpty) {
    struct row {
        const char *text;
        const char *name;
        const char *error;  // posted, or null
    };
    const row rows[] = {
        {"bpatcher", "<none>", nullptr},
        {"bpatcher @border 1", "<none>", nullptr},
        {"bpatcher nothere.qorpat", "nothere.qorpat", "bpatcher: error loading patcher nothere.qorpat"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        heard_.clear();
        t_jbox *b = typed(r.text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(object_classname(b), S("bpatcher"));
        EXPECT_TRUE(empty(b));
        EXPECT_EQ(name(b), r.name);
        EXPECT_EQ(jbox_numinlets(b), 0);
        if (r.error) {
            EXPECT_TRUE(posted(r.error));
        } else {
            EXPECT_TRUE(error_texts(heard_).empty());
        }
        object_free(b);
    }
}

TEST_F(Bpatcher, ArgumentsReachTheContentAndOneAtomOfNoTypeIsNone) {
    write("args.qorpat", patcher_file());
    t_jbox *with = bpatcher(R"({"qorclass": "bpatcher", "name": "args.qorpat", "args": [42, "foo"]})");
    ASSERT_NE(with, nullptr);
    ASSERT_NE(content(with), nullptr);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(with, S("args"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 42);
    EXPECT_EQ(atom_getsym(av + 1), S("foo"));
    sysmem_freeptr(av);
    EXPECT_EQ(arguments(content(with)), (std::vector<std::string>{"42", "foo"}));

    atom none{};
    none.type = ATOM_NONE;
    t_jbox *nothing = bpatcher(R"({"qorclass": "bpatcher", "name": "args.qorpat"})");
    ASSERT_NE(nothing, nullptr);
    object_attr_setvalueof(nothing, S("args"), 1, &none);
    ASSERT_NE(content(nothing), nullptr);
    EXPECT_TRUE(arguments(content(nothing)).empty());
}

// An abstraction holding a bpatcher whose arguments are the abstraction's
// own ("#1", "#2"), twice in one file with other arguments: each instance's
// bpatcher gets its own, though the second is built from the document the
// first was (kept for the rest of the load).
TEST_F(Bpatcher, EachInstanceOfAnAbstractionPassesItsOwnArgumentsOn) {
    write("lt.shown.qorpat", patcher_file());
    write("lt.wrap.qorpat", R"({"patcher": {"boxes": [{"box": {"id": "obj-9", "qorclass": "bpatcher",
        "name": "lt.shown.qorpat", "args": ["#1", "#2"], "patching_rect": [0, 0, 100, 100]}}], "lines": []}})");
    write("lt.two.qorpat", R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "lt.wrap hello world", "patching_rect": [0, 0, 90, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "lt.wrap foo 7", "patching_rect": [0, 40, 90, 22]}}],
        "lines": []}})");
    object *p = fileload("lt.two.qorpat", folder_);
    ASSERT_NE(p, nullptr);
    const std::map<std::string, std::vector<std::string>> expected = {{"obj-1", {"hello", "world"}},
                                                                      {"obj-2", {"foo", "7"}}};
    long seen = 0;
    for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)), ++seen) {
        const std::string id = jbox_get_id(reinterpret_cast<t_jbox *>(o))->name;
        SCOPED_TRACE(id);
        ASSERT_TRUE(expected.count(id));
        object *wrap = jbox_getobject(reinterpret_cast<t_jbox *>(o));
        ASSERT_TRUE(wrap && object_classname(wrap) == S("jpatcher"));
        auto *inner = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(wrap));
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(arguments(content(inner)), expected.at(id));
    }
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(posted("cannot copy"));
    object_free(p);
}

TEST_F(Bpatcher, TooManyArgumentsAndTooLongNamesAreRefused) {
    write("small.qorpat", patcher_file());
    std::vector<atom> many(257);
    for (size_t i = 0; i < many.size(); ++i) atom_setlong(&many[i], static_cast<t_atom_long>(i));
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": "small.qorpat"})");
    ASSERT_NE(b, nullptr);
    heard_.clear();
    EXPECT_NE(object_attr_setvalueof(b, S("args"), static_cast<long>(many.size()), many.data()), 0);
    EXPECT_FALSE(error_texts(heard_).empty());
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(b, S("args"), &ac, &av);
    EXPECT_EQ(ac, 0);
    if (av) sysmem_freeptr(av);

    // 256 arguments fit.
    EXPECT_EQ(object_attr_setvalueof(b, S("args"), 256, many.data()), 0);

    // A name longer than the file search takes is an error, never a cut name.
    heard_.clear();
    const std::string longname = std::string(3000, 'a') + ".qorpat";
    object_attr_setsym(b, S("name"), S(longname.c_str()));
    EXPECT_TRUE(empty(b));
    EXPECT_TRUE(posted("bpatcher: error loading patcher"));
}

// A malformed file may hold a dictionary where the box takes numbers or
// symbols. The dictionary stays the file's: the box refuses it with an error
// and saves what it kept, without reading or freeing what the file owned.
TEST_F(Bpatcher, ADictionaryWhereNumbersOrSymbolsBelongIsRefused) {
    write("dict.qorpat", patcher_file());
    const struct {
        const char *entry, *attribute, *error;
    } cases[] = {
        {R"("args": {"a": 1})", "args", "argument 1 is an object"},
        {R"("args": [1, {"a": 1}])", "args", "argument 2 is an object"},
        {R"("offset": {"a": 1})", "offset", "offset: an object is no value for this attribute"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        heard_.clear();
        t_jbox *b = bpatcher(std::string(R"({"qorclass": "bpatcher", "name": "dict.qorpat", )") + c.entry + "}");
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(posted(c.error));
        EXPECT_NE(content(b), nullptr);
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(b, S(c.attribute), &ac, &av), 0);
        for (long i = 0; i < ac; ++i) EXPECT_NE(av[i].type, ATOM_OBJ);
        if (av) sysmem_freeptr(av);
        t_dictionary *d = saved(b);
        EXPECT_EQ(dictionary_hasentry(d, S("qorclass")), 1);
        object_free(d);
        object_free(b);
    }
}

TEST_F(Bpatcher, ALegacyFileWithAJsonFileBesideItLoadsTheJsonOne) {
    write("both.pat", "#N vpatcher 10 10 200 200;\n#P window setfont \"Sans Serif\" 9.;\n#P pop;\n");
    write("both.qorpat", patcher_file());
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": "both.pat"})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(content(b), nullptr);
    EXPECT_EQ(name(b), "both.qorpat");
    EXPECT_EQ(jbox_numoutlets(b), 2);
}

TEST_F(Bpatcher, WhatIsNotAPatcherEmptiesTheBox) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher"})");
    ASSERT_NE(b, nullptr);
    object *other = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object_method(b, S("setpatcher"), other);
    EXPECT_FALSE(empty(b));
    heard_.clear();
    t_dictionary *notapatcher = dictionary_new();
    object_method(b, S("setpatcher"), notapatcher);
    EXPECT_TRUE(empty(b));
    EXPECT_TRUE(posted("what was loaded is not a patcher!"));
    object_free(notapatcher);
}

TEST_F(Bpatcher, AFileOutsideTheSearchPathWarnsAndStaysLoaded) {
    const std::string elsewhere = scratch_folder("BpatcherElsewhere");
    {
        std::ofstream(elsewhere + "/far.qorpat") << patcher_file();
    }
    const std::string full = elsewhere + "/far.qorpat";
    t_jbox *b = bpatcher(std::string(R"({"qorclass": "bpatcher", "name": ")") + full + "\"}");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(content(b), nullptr);
    EXPECT_TRUE(posted("patcher is not in the search path"));
}

TEST_F(Bpatcher, CordsSurviveAReloadAndAChangedFileReloads) {
    t_jbox *b = corded_bpatcher();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(cords(), 2);
    object *before = content(b);

    // The file changes on disk: one more outlet; the cords stay, and the
    // console hears nothing of the old content's inlets and outlets going.
    write("io.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-4", "qorclass": "outlet", "patching_rect": [110, 100, 30, 30]}})"));
    heard_.clear();
    object_method(before, S("filechanged"));
    EXPECT_NE(content(b), nullptr);
    EXPECT_NE(content(b), before);
    EXPECT_EQ(jbox_numoutlets(b), 3);
    EXPECT_EQ(cords(), 2);
    EXPECT_TRUE(error_texts(heard_).empty()) << error_texts(heard_).front();
}

// The file cannot be loaded when it changes (deleted, or caught half
// written): the box goes on showing what it showed, cords and all, and the
// next change that leaves a patcher there loads it.
TEST_F(Bpatcher, AReloadThatFailsKeepsTheContentAndItsCords) {
    t_jbox *b = corded_bpatcher();
    ASSERT_NE(b, nullptr);
    const struct {
        const char *what;
        const char *bytes;  // null: the file is deleted
    } failures[] = {{"half written", R"({"patcher": {"boxes": [)"}, {"empty", ""}, {"deleted", nullptr}};
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        object *before = content(b);
        ASSERT_NE(before, nullptr);
        if (f.bytes)
            write("io.qorpat", f.bytes);
        else
            std::remove(path("io.qorpat").c_str());
        heard_.clear();
        object_method(before, S("filechanged"));
        EXPECT_TRUE(posted("bpatcher: error loading patcher io.qorpat"));
        EXPECT_EQ(content(b), before);
        EXPECT_FALSE(empty(b));
        EXPECT_EQ(cords(), 2);
        EXPECT_EQ(name(b), "io.qorpat");
    }
    write("io.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-4", "qorclass": "outlet", "patching_rect": [110, 100, 30, 30]}})"));
    object_method(content(b), S("filechanged"));
    EXPECT_EQ(jbox_numoutlets(b), 3);
    EXPECT_EQ(cords(), 2);
}

// A file that holds a bpatcher of itself, directly or through a second file,
// stops at the loader's guard.
TEST_F(Bpatcher, AFileThatShowsItselfStopsAtTheGuard) {
    write("self.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-9", "qorclass": "bpatcher", "name": "self.qorpat"}})"));
    write("ping.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-9", "qorclass": "bpatcher", "name": "pong.qorpat"}})"));
    write("pong.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-9", "qorclass": "bpatcher", "name": "ping.qorpat"}})"));
    for (const char *file : {"self.qorpat", "ping.qorpat"}) {
        SCOPED_TRACE(file);
        heard_.clear();
        t_jbox *b = bpatcher(std::string(R"({"qorclass": "bpatcher", "name": ")") + file + "\"}");
        ASSERT_NE(b, nullptr);
        EXPECT_NE(content(b), nullptr);
        EXPECT_TRUE(posted("patcher attempting to load itself"));
        object_free(b);
    }
}

// A chain of files, each showing the next as an abstraction or in a
// bpatcher, deeper than the stack can hold: the loads stop with an error
// where the stack runs short, and everything above that loads.
TEST_F(Bpatcher, AChainOfFilesTooDeepForTheStackStopsWithAnError) {
    constexpr int kFiles = 4000;  // more than any build's stack holds
    struct kind {
        const char *prefix;
        std::string (*box)(const std::string &next);
    };
    const kind kinds[] = {
        {"abs", [](const std::string &next) {
             return R"(, {"box": {"id": "obj-9", "qorclass": "newobj", "text": ")" + next + "\"}}";
         }},
        {"bp", [](const std::string &next) {
             return R"(, {"box": {"id": "obj-9", "qorclass": "bpatcher", "name": ")" + next + ".qorpat\"}}";
         }},
    };
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.prefix);
        auto file = [&](int i) { return std::string(k.prefix) + "chain" + std::to_string(i); };
        for (int i = 0; i < kFiles; ++i)
            folder_test::write(file(i) + ".qorpat", patcher_file(i + 1 < kFiles ? k.box(file(i + 1)) : ""));
        path_removepath(folder_);
        path_freecache();
        path_addpath(folder_, 0, 0);
        heard_.clear();
        t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": ")" + file(0) + R"(.qorpat"})");
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(posted("patchers are nested too deeply"));
        // Walk down the chain to where it stopped.
        int depth = 0;
        for (object *p = content(b); p && depth <= kFiles; ++depth) {
            t_jbox *next = nullptr;
            for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
                if (jbox_get_id(reinterpret_cast<t_jbox *>(o)) == S("obj-9")) next = reinterpret_cast<t_jbox *>(o);
            object *held = next ? jbox_getobject(next) : nullptr;
            p = held && object_classname(held) == S("jpatcher") ? held : nullptr;
        }
        EXPECT_GT(depth, 20) << "the guard leaves room for a deep chain";
        EXPECT_LT(depth, kFiles);
        object_free(b);
    }
}

// A subpatcher the file saved open stays closed in every bpatcher that shows
// the file (fifty instances would open fifty windows); a patcher loaded on
// its own afterwards opens its subpatcher as before.
TEST_F(Bpatcher, ASubpatcherSavedOpenOpensNoWindowInsideTheBox) {
    install_patcher_standins();
    write("opensub.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-9", "qorclass": "newobj", "text": "p inside", "patching_rect": [100, 10, 60, 22],
                 "patcher": {"rect": [0, 0, 200, 200], "visible": 1, "boxes": [], "lines": []}}})"));
    auto inside = [](object *p) -> object * {
        for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            if (object *o = jbox_get_object(b); o && object_classname(o) == S("jpatcher")) return o;
        return nullptr;
    };
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": "opensub.qorpat"})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(content(b), nullptr);
    object *sub = inside(content(b));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(jpatcher_get_firstview(sub), nullptr);

    object *alone = fileload("opensub.qorpat", folder_);
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(inside(alone), nullptr);
    EXPECT_NE(jpatcher_get_firstview(inside(alone)), nullptr);
    object_free(alone);
    // The stand-in views the subpatcher opened go with it.
    close_orphan_views();
}

// --- Embedding ----------------------------------------------------------------------------------

TEST_F(Bpatcher, AnEmbeddedContentIsSavedAndReadBack) {
    write("io.qorpat", patcher_file());
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": "io.qorpat"})");
    ASSERT_NE(b, nullptr);
    object *loaded = content(b);
    object_attr_setlong(b, S("embed"), 1);
    EXPECT_EQ(content(b), loaded);  // the file's content becomes the embedded one
    EXPECT_EQ(jpatcher_get_name(content(b)), S("bpatcher"));
    // A second time changes nothing.
    object_attr_setlong(b, S("embed"), 1);
    EXPECT_EQ(content(b), loaded);

    t_dictionary *d = saved(b);
    object *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, S("patcher"), &inner), 0);
    ASSERT_NE(inner, nullptr);
    // The file goes; the saved box brings its content with it.
    std::remove(path("io.qorpat").c_str());
    dictionary_appendobject_flags(d, S("#P"), parent_, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *again = static_cast<t_jbox *>(object_new_typed(S("box"), S("bpatcher"), 1, &a));
    object_free(d);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object_attr_getlong(again, S("embed")), 1);
    ASSERT_NE(content(again), nullptr);
    EXPECT_EQ(jbox_numinlets(again), 1);
    EXPECT_EQ(jbox_numoutlets(again), 2);
}

TEST_F(Bpatcher, EmbeddingOffOnABoxWithoutANameLeavesItEmpty) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "embed": 1})");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(content(b), nullptr);
    object_attr_setlong(b, S("embed"), 0);
    EXPECT_TRUE(empty(b));
    EXPECT_EQ(name(b), "<none>");
}

TEST_F(Bpatcher, ChangingArgumentsOfAnEmbeddedOneWaitsForAReload) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "embed": 1})");
    ASSERT_NE(b, nullptr);
    object *shown = content(b);
    // The error is obtrusive: it reaches the console through the program's
    // own posting, after the call.
    const std::string said = posts_of([b] {
        atom a;
        atom_setlong(&a, 3);
        object_attr_setvalueof(b, S("args"), 1, &a);
    });
    EXPECT_NE(said.find("args will be updated when patcher is reloaded"), std::string::npos) << said;
    EXPECT_EQ(content(b), shown);
}

TEST_F(Bpatcher, ExtractShowsTheFirstEmbeddedBpatcherOfTheFile) {
    write("outer.qorpat", R"({"patcher": {"rect": [0, 0, 400, 400], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "bpatcher", "embed": 1, "patching_rect": [5, 5, 77, 55],
                 "patcher": {"rect": [0, 0, 100, 100], "boxes": [
                     {"box": {"id": "obj-1", "qorclass": "outlet", "patching_rect": [1, 1, 20, 20]}}],
                     "lines": []}}}],
        "lines": []}})");
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "extract": 1, "name": "outer.qorpat",
                             "patching_rect": [200, 200, 128, 128]})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(content(b), nullptr);
    EXPECT_EQ(jbox_numoutlets(b), 1);
    EXPECT_EQ(jbox_numinlets(b), 0);
    EXPECT_EQ(rect(b).x, 200);
    EXPECT_EQ(rect(b).width, 77);
    EXPECT_EQ(rect(b).height, 55);
    object_free(b);  // frees the outer patcher that still holds the inner box
}

TEST_F(Bpatcher, AnEmptyClickThroughBpatcherLetsClicksPass) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher"})");
    ASSERT_NE(b, nullptr);
    auto hittest = [&] {
        method m = zgetfn(&b->b_ob, S("hittest"));
        return m ? reinterpret_cast<long (*)(object *, object *, t_pt)>(m)(&b->b_ob, nullptr, t_pt{1, 1}) : -1;
    };
    EXPECT_EQ(hittest(), 1);
    object_attr_setlong(b, S("clickthrough"), 1);
    EXPECT_EQ(hittest(), 0);
    object_attr_setlong(b, S("embed"), 1);
    EXPECT_EQ(hittest(), 1);
}

TEST_F(Bpatcher, BpatcherToPatcherMakesAnObjectBoxWithTheContent) {
    write("io.qorpat", patcher_file());
    struct row {
        const char *json;
        const char *text;
        bool contents;
    };
    const row rows[] = {
        {R"({"qorclass": "bpatcher", "name": "io.qorpat"})", "io.qorpat", false},
        {R"({"qorclass": "bpatcher", "name": "io.qorpat", "args": [1, 2]})", "io.qorpat 1 2", false},
        {R"({"qorclass": "bpatcher", "embed": 1})", "patcher", true},
        // Arguments with a blank, a quote or a backslash come back as words.
        {R"({"qorclass": "bpatcher", "name": "io.qorpat", "args": [1, "a b", "c\"d", "e\\f"]})",
         R"(io.qorpat 1 "a b" c\"d e\\f)", false},
        {R"({"qorclass": "bpatcher", "embed": 1, "args": ["x y", 2.5]})", R"(patcher "x y" 2.5)", true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.json);
        t_jbox *b = bpatcher(r.json);
        ASSERT_NE(b, nullptr);
        method m = zgetfn(&b->b_ob, S("transform_topatcher"));
        ASSERT_NE(m, nullptr);
        t_dictionary *made = nullptr;
        reinterpret_cast<void (*)(object *, symbol *, t_dictionary **)>(m)(&b->b_ob, S("transform_topatcher"), &made);
        ASSERT_NE(made, nullptr);
        symbol *cls = nullptr;
        dictionary_getsym(made, S("qorclass"), &cls);
        EXPECT_EQ(cls, S("newobj"));
        // The text is one symbol, as the object box reads it.
        symbol *text = nullptr;
        dictionary_getsym(made, S("text"), &text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->name, r.text);
        EXPECT_EQ(dictionary_hasentry(made, S("patcher")) != 0, r.contents);
        object_free(made);
        object_free(b);
    }
}

TEST_F(Bpatcher, ChangingTheNameIsOneUndoableStep) {
    write("one.qorpat", patcher_file());
    write("two.qorpat", patcher_file(R"(,
        {"box": {"id": "obj-4", "qorclass": "outlet", "patching_rect": [110, 100, 30, 30]}})"));
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "name": "one.qorpat"})");
    ASSERT_NE(b, nullptr);
    object *controller = jpatcher_get_controller(parent_);
    ASSERT_NE(controller, nullptr);
    object *self = &b->b_ob;
    atom a;
    atom_setsym(&a, S("two.qorpat"));
    jpatchercontroller_begintransaction(controller, "name");
    jpatchercontroller_setattr(controller, 1, &self, S("name"), 0, 1, &a);
    jpatchercontroller_endtransaction(controller);
    EXPECT_EQ(jbox_numoutlets(b), 3);
    jpatchercontroller_undo(controller);
    EXPECT_EQ(jbox_numoutlets(b), 2);
}

// --- Contained views ------------------------------------------------------------------------------

TEST_F(Bpatcher, EveryContainedViewAttributeIsSavedAndRestored) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "embed": 1, "offset": [5, -7], "lockeddragscroll": 2,
                             "clickthrough": 1, "enablehscroll": 1, "enablevscroll": 1, "lockedsize": 1,
                             "bgmode": 2, "border": 1})");
    ASSERT_NE(b, nullptr);
    t_dictionary *d = saved(b);
    for (const char *key : {"viewvisibility", "offset", "lockeddragscroll", "clickthrough", "enablehscroll",
                            "enablevscroll", "lockedsize", "bgmode", "border"})
        EXPECT_TRUE(dictionary_hasentry(d, S(key))) << key;
    dictionary_appendobject_flags(d, S("#P"), parent_, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *again = static_cast<t_jbox *>(object_new_typed(S("box"), S("bpatcher"), 1, &a));
    object_free(d);
    ASSERT_NE(again, nullptr);
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(again, S("offset"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getfloat(av), 5);
    EXPECT_EQ(atom_getfloat(av + 1), -7);
    sysmem_freeptr(av);
    for (const auto &[key, value] : std::vector<std::pair<const char *, long>>{
             {"lockeddragscroll", 2}, {"clickthrough", 1}, {"enablehscroll", 1}, {"enablevscroll", 1},
             {"lockedsize", 1}, {"bgmode", 2}, {"border", 1}, {"viewvisibility", 1}})
        EXPECT_EQ(object_attr_getlong(again, S(key)), value) << key;
}

TEST_F(Bpatcher, HidingAndShowingTheViewRemembersBothSizes) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "embed": 1, "patching_rect": [10, 20, 200, 150]})");
    ASSERT_NE(b, nullptr);
    // Off with no plain size ever remembered: the width stays, the height is 0.
    object_attr_setlong(b, S("viewvisibility"), 0);
    EXPECT_EQ(rect(b).x, 10);
    EXPECT_EQ(rect(b).width, 200);
    EXPECT_EQ(rect(b).height, 0);
    EXPECT_TRUE(object_attr_getdisabled(b, S("offset")));
    EXPECT_FALSE(object_attr_getdisabled(b, S("viewvisibility")));
    // The plain box is made wider; on again: the shown size is back.
    t_rect r = rect(b);
    r.width = 90, r.height = 20;
    jbox_set_patching_rect(b, &r);
    object_attr_setlong(b, S("viewvisibility"), 1);
    EXPECT_EQ(rect(b).width, 200);
    EXPECT_EQ(rect(b).height, 150);
    EXPECT_FALSE(object_attr_getdisabled(b, S("offset")));
    // Off again: the plain size is back.
    object_attr_setlong(b, S("viewvisibility"), 0);
    EXPECT_EQ(rect(b).width, 90);
    EXPECT_EQ(rect(b).height, 20);
}

TEST_F(Bpatcher, AnOffsetNeedsTwoValues) {
    t_jbox *b = bpatcher(R"({"qorclass": "bpatcher", "embed": 1, "offset": [3, 4]})");
    ASSERT_NE(b, nullptr);
    atom one;
    atom_setfloat(&one, 50);
    object_attr_setvalueof(b, S("offset"), 1, &one);
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(b, S("offset"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getfloat(av), 3);
    EXPECT_EQ(atom_getfloat(av + 1), 4);
    sysmem_freeptr(av);
}

// A box holding a plug-in ("vst~", a class of the test) shows its controls:
// four of the attributes, two of them invisible, and its own label; a box of
// another class that shows a view has them all.
void *viewer_new(symbol *, long, atom *);
long viewer_candisplayview(object *) { return 1; }
qorclass *viewer_class(const char *name) {
    qorclass *k = class_new(name, reinterpret_cast<method>(&viewer_new), nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
    class_addmethod(k, reinterpret_cast<method>(&viewer_candisplayview), "candisplayview", ARG_DIRECT, 0);
    class_register(S("box"), k);
    return k;
}
qorclass *g_plugin_class = nullptr, *g_viewer_class = nullptr;
void *viewer_new(symbol *s, long, atom *) {
    return object_alloc(s == S("vst~") ? g_plugin_class : g_viewer_class);
}

TEST_F(Bpatcher, APlugInBoxHasTheFewerAttributesAndItsOwnLabel) {
    if (!g_plugin_class) g_plugin_class = viewer_class("vst~");
    if (!g_viewer_class) g_viewer_class = viewer_class("bt.viewer");
    struct row { const char *text, *label; bool reduced; };
    for (const row &r : {row{"vst~", "Show Controls in Patcher", true}, row{"bt.viewer", "Show View in Patcher", false}}) {
        SCOPED_TRACE(r.text);
        t_jbox *b = typed(r.text);
        ASSERT_NE(b, nullptr);
        object *box = &b->b_ob;
        ASSERT_NE(jbox_get_object(box), box) << "the class was made";
        object_method(box, S("displaycontainingview"));
        ASSERT_NE(object_attr_get(box, S("viewvisibility")), nullptr);
        EXPECT_EQ(object_attr_attr_getsym(box, S("viewvisibility"), S("label")), S(r.label));
        for (const char *kept : {"offset", "border", "clickthrough", "bgmode"})
            EXPECT_NE(object_attr_get(box, S(kept)), nullptr) << kept;
        for (const char *invisible : {"clickthrough", "bgmode"})
            EXPECT_EQ(object_attr_attr_getlong(box, S(invisible), S("invisible")), r.reduced ? 1 : 0) << invisible;
        for (const char *dropped : {"lockeddragscroll", "enablehscroll", "enablevscroll", "lockedsize"})
            EXPECT_EQ(object_attr_get(box, S(dropped)) != nullptr, !r.reduced) << dropped;
    }
}

// Every kept fuzz input: made, saved and made again without harm, never a
// file of a cut name nor more than 256 arguments kept.
TEST(BpatcherCorpus, EveryCorpusBoxHolds) {
    qor::test::replay_corpus("bpatcherdict", qor::fuzz::bpatcher_dict_check);
}

}  // namespace
