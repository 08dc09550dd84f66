// Opening patcher files: telling JSON patchers from text by their first bytes,
// the size limit, parse errors, the cache of parsed documents during a bulk
// load, and legacy patcher texts that may only describe a patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include <string>
#include <vector>

#include "box_harness.h"
#include "folder_fixture.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// The text editor: which files it was asked to open.
class editor_record final : public interface_jed {
public:
    object *jed_openfile(const char *filename, t_path) override {
        opened.push_back(filename);
        return nullptr;
    }
    object *jed_binbuf(t_binbuf *b) override {
        object_free(reinterpret_cast<object *>(b));
        ++buffers;
        return nullptr;
    }
    std::vector<std::string> opened;
    int buffers = 0;
};

constexpr t_fourcc code(const char (&s)[5]) {
    return (static_cast<t_fourcc>(s[0]) << 24) | (static_cast<t_fourcc>(s[1]) << 16) |
           (static_cast<t_fourcc>(s[2]) << 8) | static_cast<t_fourcc>(s[3]);
}

const std::string kSmallPatcher = R"({"patcher": {"rect": [10, 20, 300, 200], "boxes": [], "lines": []}})";

class Loader : public folder_test {
protected:
    void SetUp() override {
        folder_test::SetUp();
        install_patcher_standins();
        set_jed_interface(&editor);
    }
    void TearDown() override {
        set_jed_interface(nullptr);
        for (object *p : made) object_free(p);
    }
    object *keep(object *p) {
        if (p) made.push_back(p);
        return p;
    }
    bool posted(const std::string &text) {
        for (const std::string &e : error_texts(heard))
            if (e.find(text) != std::string::npos) return true;
        return false;
    }

    console heard;
    core_table_scope scope{&heard};
    editor_record editor;
    std::vector<object *> made;
};

TEST_F(Loader, AJsonPatcherIsToldByItsFirstBytes) {
    write("small.qorpat", kSmallPatcher);
    object *p = keep(jpatcher_load("small.qorpat", folder_, 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(object_classname_compare(p, gensym("jpatcher")));

    // A byte-order mark first (as some text editors write it) is no part of
    // the document: the patcher opens, and the same holds for a buffer.
    write("marked.qorpat", "\xEF\xBB\xBF" + kSmallPatcher);
    ASSERT_NE(keep(jpatcher_load("marked.qorpat", folder_, 0, nullptr)), nullptr) << error_texts(heard).size();
    const std::string marked = "\xEF\xBB\xBF" + kSmallPatcher;
    EXPECT_NE(keep(jpatcher_load_frombuffer("marked", 0, marked.c_str(), static_cast<long>(marked.size()), 0, nullptr)),
              nullptr);
    EXPECT_TRUE(error_texts(heard).empty());

    // "patcher" only after the first 256 bytes: not a JSON patcher.
    write("late.json", "{\"padding\": \"" + std::string(300, 'x') + "\", \"patcher\": {}}");
    EXPECT_EQ(jpatcher_load("late.json", folder_, 0, nullptr), nullptr);
    EXPECT_TRUE(error_texts(heard).empty()) << "refused without a message: " << (error_texts(heard).empty() ? "" : error_texts(heard)[0]);
    EXPECT_EQ(keep(fileload_type("late.json", folder_, code("JSON"))), nullptr);
    ASSERT_EQ(editor.opened.size(), 1u) << "opened as text in the editor";
    EXPECT_EQ(editor.opened[0], "late.json");
}

TEST_F(Loader, BrokenAndWrongDocumentsAreReportedAndMakeNothing) {
    const struct {
        const char *file, *text, *error;
    } cases[] = {
        {"broken.qorpat", R"({"patcher": {"boxes": [)", "error parsing patcher file broken.qorpat"},
        {"nopatcher.qorpat", R"({"kind": "patcher"})", "patcher file nopatcher.qorpat missing patcher!"},
        {"array.qorpat", R"(["patcher"])", "error parsing patcher file array.qorpat"},
    };
    for (const auto &c : cases) {
        write(c.file, c.text);
        EXPECT_EQ(jpatcher_load(c.file, folder_, 0, nullptr), nullptr) << c.file;
        EXPECT_TRUE(posted(c.error)) << c.file;
    }
}

TEST_F(Loader, AFileAboveTheSizeLimitIsRefusedBeforeItIsRead) {
    write("huge.qorpat", kSmallPatcher);
    // Sparse: as long as the limit and a byte, without the disk space.
    const int fd = ::open(path("huge.qorpat").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, QOR_LOADER_MAXFILESIZE + 1), 0);
    ::close(fd);
    EXPECT_EQ(jpatcher_load("huge.qorpat", folder_, 0, nullptr), nullptr);
    EXPECT_TRUE(posted("jpatcher_load_namespace: patcher [huge.qorpat] is too big!"));
}

TEST_F(Loader, ABulkLoadParsesEachFileOnceAndTellsTheDocumentItsFile) {
    write("abs.qorpat", kSmallPatcher);
    jpatcher_bulk_load_begin();
    atom args[2];
    atom_setlong(args, 7);
    atom_setsym(args + 1, gensym("seven"));
    ASSERT_NE(keep(jpatcher_load("abs.qorpat", folder_, 2, args)), nullptr);
    t_dictionary *cached = jpatcher_dictionaryfromcache("abs.qorpat", folder_);
    ASSERT_NE(cached, nullptr);
    object *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(cached, gensym("patcher"), &inner), 0);
    auto *p = reinterpret_cast<t_dictionary *>(inner);
    symbol *s = nullptr;
    t_atom_long vol = 0;
    EXPECT_EQ(dictionary_getsym(p, gensym("filename"), &s), 0);
    EXPECT_EQ(s, gensym("abs.qorpat"));
    EXPECT_EQ(dictionary_getlong(p, gensym("vol"), &vol), 0);
    EXPECT_EQ(vol, folder_);
    EXPECT_EQ(dictionary_getsym(p, gensym("classnamespace"), &s), 0);
    EXPECT_EQ(s, gensym("box"));
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(p, gensym("arguments"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 7);

    // Rewritten on disk meanwhile: the bulk load keeps building from the parse it has.
    write("abs.qorpat", "not json at all, \"patcher\"");
    EXPECT_NE(keep(jpatcher_load("abs.qorpat", folder_, 0, nullptr)), nullptr);
    EXPECT_TRUE(error_texts(heard).empty());
    EXPECT_EQ(jpatcher_dictionaryfromcache("abs.qorpat", folder_), cached);
    jpatcher_bulk_load_end();
    EXPECT_EQ(jpatcher_dictionaryfromcache("abs.qorpat", folder_), nullptr);
    EXPECT_EQ(jpatcher_load("abs.qorpat", folder_, 0, nullptr), nullptr) << "read again after the bulk load";
}

// Each cord of a patcher, in the patcher's order, as it writes itself.
std::vector<std::string> cord_texts(object *p) {
    std::vector<std::string> texts;
    for (object *l = jpatcher_get_firstline(p); l; l = object_attr_getobj(l, gensym("nextline"))) {
        t_dictionary *d = dictionary_new();
        object_method(l, gensym("appendtodictionary"), d);
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle h = nullptr;
        jsonwriter_getoutput(w, &h);
        texts.push_back(h && *h ? *h : "");
        object_free(w);
        object_free(d);
    }
    return texts;
}

// An opened file makes the cords that its dictionary makes when built as it
// is, in the same order and with the same complaints: plain ones, ones that
// carry more than their ends, ones in either order of their ends, elements
// that make no cord, and a "lines" given twice (the later one counts).
TEST_F(Loader, AnOpenedFileMakesTheCordsItsDictionaryMakes) {
    const std::string boxes = R"({"patcher": {"rect": [10, 20, 300, 200], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "+ 0", "patching_rect": [10, 10, 40, 20]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "+ 1", "patching_rect": [10, 60, 40, 20]}},
        {"box": {"id": "obj-3", "qorclass": "newobj", "text": "+ 2", "patching_rect": [60, 60, 40, 20]}},
        {"box": {"id": "obj-4", "qorclass": "newobj", "text": "+ 3", "patching_rect": [110, 60, 40, 20]}}],)";
    const struct {
        const char *lines;
        size_t cords;
    } cases[] = {
        {R"("lines": [
            {"patchline": {"destination": ["obj-3", 0], "source": ["obj-1", 0]}},
            {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 1], "midpoints": [20, 40, 20, 50]}},
            7,
            {"patchline": {"source": ["obj-1", 0]}},
            {"patchline": {"source": ["obj-1"], "destination": ["obj-4", 0]}},
            {"patchline": {"source": ["obj-9", 0], "destination": ["obj-4", 0]}},
            {"patchline": {"source": ["obj-1", 0], "destination": ["obj-4", 0]}},
            {"patchline": {"source": ["obj-2", 0], "destination": ["obj-4", 1]}}]}})",
         4},
        {R"("lines": [
            {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
            {"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0]}},
            {"patchline": {"source": ["obj-1", 0], "destination": ["obj-4", 0]}}],
          "lines": [3, 4, {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 1]}}]}})",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        write("cords.qorpat", boxes + c.lines);
        const size_t before = error_texts(heard).size();
        object *opened = keep(fileload("cords.qorpat", folder_));
        ASSERT_NE(opened, nullptr);
        const std::vector<std::string> after_opening = error_texts(heard);
        t_dictionary *d = nullptr;
        ASSERT_EQ(dictionary_read("cords.qorpat", folder_, &d), 0);
        object *built = keep(jpatcher_load_fromdictionary("cords.qorpat", folder_, d, 0, nullptr));
        object_free(d);
        ASSERT_NE(built, nullptr);
        const std::vector<std::string> all = error_texts(heard);
        const auto opening_from = static_cast<long>(before), building_from = static_cast<long>(after_opening.size());
        EXPECT_EQ(std::vector<std::string>(all.begin() + building_from, all.end()),
                  std::vector<std::string>(all.begin() + opening_from, all.begin() + building_from));
        const std::vector<std::string> cords = cord_texts(opened);
        EXPECT_EQ(cords.size(), c.cords);
        EXPECT_EQ(cords, cord_texts(built));
    }
    EXPECT_TRUE(posted("patchcord source not found")) << "the cord from a box that is not there";
}

// Entries that make nothing are named on the console with their place, and
// the rest of the document is built: an element of "boxes" that is no
// dictionary, a box naming no class, an element of "lines" that is no cord.
TEST_F(Loader, EntriesThatMakeNothingAreNamedAndTheRestIsBuilt) {
    write("broken.qorpat", R"({"patcher": {"rect": [10, 20, 300, 200], "boxes": [
        {"box": "x"},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "+ 1", "patching_rect": [10, 60, 40, 20]}},
        7,
        {"box": {"id": "obj-4", "text": "+ 2", "patching_rect": [10, 90, 40, 20]}},
        {"box": {"id": "obj-5", "qorclass": "newobj", "text": "+ 3", "patching_rect": [10, 120, 40, 20]}}],
      "lines": ["y", {"patchline": {"source": ["obj-2", 0], "destination": ["obj-5", 0]}}]}})");
    object *opened = keep(fileload("broken.qorpat", folder_));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(jpatcher_get_count(opened), 2);
    EXPECT_EQ(cord_texts(opened).size(), 1u);
    for (const char *text :
         {"boxes: entry 1 names no class (\"qorclass\"): skipped", "boxes: entry 3 is not a box: skipped",
          "boxes: entry 4 names no class (\"qorclass\"): skipped", "lines: entry 1 is not a patch cord: skipped"})
        EXPECT_TRUE(posted(text)) << text;
}

// A box's "text" written as numbers or a list is read as the text they make,
// with a warning; one that is something else is refused with an error.
TEST_F(Loader, ATextThatIsNotAStringIsReadAsItsWordsOrRefused) {
    write("texts.qorpat", R"({"patcher": {"rect": [10, 20, 300, 200], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": ["+", 5], "patching_rect": [10, 10, 40, 20]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "+ 1", "patching_rect": [10, 60, 40, 20]}},
        {"box": {"id": "obj-3", "qorclass": "newobj", "text": {"a": 1}, "patching_rect": [10, 90, 40, 20]}},
        {"box": {"id": "obj-4", "qorclass": "newobj", "text": "", "patching_rect": [10, 120, 40, 20]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})");
    object *opened = keep(fileload("texts.qorpat", folder_));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(jpatcher_get_count(opened), 4);
    EXPECT_EQ(cord_texts(opened).size(), 1u) << "the box read from a list has its outlet";
    std::vector<std::string> texts;
    for (object *o = jpatcher_get_firstobject(opened); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o))) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        long size = 0;
        char *text = nullptr;
        if (b->b_binbuf) atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
        texts.insert(texts.begin(), text ? text : "");
        if (text) sysmem_freeptr(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"+ 5", "+ 1", "", ""}));
    bool warned = false;
    for (const auto &p : heard.posts())
        warned = warned || (p.kind == POST_WARNING && p.text.find("\"text\" is not a string: read as \"+ 5\"") !=
                                                          std::string::npos);
    EXPECT_TRUE(warned);
    EXPECT_TRUE(posted("\"text\" is not a string: ignored"));
    int refused = 0;
    for (const std::string &e : error_texts(heard)) refused += e.find("is not a string") != std::string::npos;
    EXPECT_EQ(refused, 1) << "an empty text is a text";

    // A box's own description (as undo keeps it) may hold its text as one
    // symbol, the empty one included: that is a text, nothing to say.
    const size_t said = heard.posts().size();
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("qorclass"), gensym("newobj"));
    dictionary_appendsym(d, gensym("text"), gensym(""));
    atom rect[4];
    for (int i = 0; i < 4; ++i) atom_setlong(rect + i, 20);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    EXPECT_NE(newobject_fromdictionary(opened, d), nullptr);
    object_free(d);
    for (size_t i = said; i < heard.posts().size(); ++i)
        EXPECT_EQ(heard.posts()[i].text.find("is not a string"), std::string::npos) << heard.posts()[i].text;
}

// A box text the lexer cannot finish (a double quote never closed, a
// backslash that ends it and escapes nothing) still makes its box from the
// words it holds, and the console says what was left open, naming the text;
// a finished text, quotes and escapes included, says nothing.
TEST_F(Loader, AnUnfinishedBoxTextIsNamedOnTheConsole) {
    const struct {
        const char *text, *atoms, *warning;
    } cases[] = {
        {R"(print "open)", "print open", "a double quote is never closed in the text: print \"open"},
        {R"(print x\)", "print x", "the backslash that ends the text escapes nothing and is left out: print x\\"},
        {R"(print "a b" c\ d "e\"f" g\\)", R"(print "a b" "c d" e\"f g\\)", nullptr},
        {R"(nosuchclass "q)", "nosuchclass q", "a double quote is never closed in the text: nosuchclass \"q"},
    };
    std::string boxes;
    int id = 0;
    for (const auto &c : cases) {
        std::string text;  // as a JSON string
        for (const char *p = c.text; *p; ++p) {
            if (*p == '"' || *p == '\\') text += '\\';
            text += *p;
        }
        if (id++) boxes += ",\n";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(id) + R"(", "qorclass": "newobj", "text": ")" + text +
                 R"(", "patching_rect": [10, 10, 40, 20]}})";
    }
    write("unfinished.qorpat", R"({"patcher": {"rect": [10, 20, 300, 200], "boxes": [)" + boxes + R"(], "lines": []}})");
    object *opened = keep(fileload("unfinished.qorpat", folder_));
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(jpatcher_get_count(opened), static_cast<long>(std::size(cases)));
    std::vector<std::string> texts;
    for (object *o = jpatcher_get_firstobject(opened); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o))) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        long size = 0;
        char *text = nullptr;
        if (b->b_binbuf) atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
        texts.push_back(text ? text : "");
        if (text) sysmem_freeptr(text);
    }
    std::vector<std::string> warnings;
    for (const auto &p : heard.posts())
        if (p.kind == POST_WARNING) warnings.push_back(p.text);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.atoms), texts.end());
        if (!c.warning) continue;
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string &w) { return w.find(c.warning) != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(warnings.size(), 3u) << "a finished text says nothing";
}

// A large file is read in pages the reader lets go of as it passes them:
// it still opens whole, and an error near its end is reported with the text
// before it.
TEST_F(Loader, ALargeFileOpensWholeAndItsErrorsShowTheirText) {
    std::string boxes, lines;
    const int n = 6000;  // some 3 MB of text
    for (int i = 1; i <= n; ++i) {
        const std::string id = "\"obj-" + std::to_string(i) + "\"";
        boxes += std::string(i > 1 ? ",\n" : "") + "\t\t\t{\n\t\t\t\t\"box\": {\n\t\t\t\t\t\"id\": " + id +
                 ",\n\t\t\t\t\t\"qorclass\": \"newobj\",\n\t\t\t\t\t\"text\": \"+ " + std::to_string(i) +
                 "\",\n\t\t\t\t\t\"patching_rect\": [10.0, 20.0, 40.0, 20.0],\n\t\t\t\t\t\"comment\": \"" +
                 std::string(300, 'c') + "\"\n\t\t\t\t}\n\t\t\t}";
        if (i > 1)
            lines += std::string(i > 2 ? ",\n" : "") + "\t\t\t{\n\t\t\t\t\"patchline\": {\n\t\t\t\t\t\"destination\": [" +
                     id + ", 0],\n\t\t\t\t\t\"source\": [\"obj-" + std::to_string(i - 1) + "\", 0]\n\t\t\t\t}\n\t\t\t}";
    }
    const std::string whole =
        "{\n\t\"patcher\": {\n\t\t\"boxes\": [\n" + boxes + "\n\t\t],\n\t\t\"lines\": [\n" + lines + "\n\t\t]\n\t}\n}\n";
    ASSERT_GT(whole.size(), 3u << 20);
    write("large.qorpat", whole);
    object *p = keep(fileload("large.qorpat", folder_));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_count(p), n);
    EXPECT_EQ(cord_texts(p).size(), static_cast<size_t>(n - 1));
    EXPECT_TRUE(error_texts(heard).empty());

    // The same text broken in its last lines.
    std::string broken = whole;
    broken.replace(broken.rfind("\"source\""), 8, "\"source\" oops");
    write("broken.qorpat", broken);
    EXPECT_EQ(fileload("broken.qorpat", folder_), nullptr);
    EXPECT_TRUE(posted("error parsing patcher file broken.qorpat"));
    const std::string before = "[\"obj-" + std::to_string(n) + "\", 0], \"source\" o";
    EXPECT_TRUE(posted(before)) << "the text before the error, blanks made one: " << before << "\n"
                                << testing::PrintToString(error_texts(heard));
}

TEST_F(Loader, WithoutArgumentsAFileKeepsItsPlaceholders) {
    atom ten[10];
    crosshatch(ten);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(atom_getsym(ten + i), gensym(("#" + std::to_string(i)).c_str()));
}

// A legacy text patcher may only describe a patcher: the header line and the
// "#N", "#P" and "#X" lines. A line for any other receiver is refused, so a
// downloaded file cannot send commands to the application.
TEST_F(Loader, ALegacyTextReachesOnlyThePatcherDescriptions) {
    std::vector<std::string> app_log, other_log;
    auto *app = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
    auto *other = static_cast<message_recorder *>(object_alloc(message_recorder_class()));
    app->log = &app_log;
    other->log = &other_log;
    symbol *qor = gensym("qor"), *target = gensym("loader_test_target");
    void *qor_was = qor->binding;
    qor->binding = app;
    target->binding = other;

    write("old.txt", "qor v2;\nqor quit;\nloader_test_target hello 1 2;\n#X nothing;\n");
    EXPECT_EQ(keep(lowload_type("old.txt", folder_, code("TEXT"), 0, nullptr, 0)), nullptr);
    EXPECT_EQ(app_log, std::vector<std::string>{"v2"}) << "the header only";
    EXPECT_TRUE(other_log.empty());
    EXPECT_TRUE(posted("old.txt: ignored \"qor quit\""));
    EXPECT_TRUE(posted("old.txt: ignored \"loader_test_target hello 1 2\""));

    // Text that describes no patcher is not evaluated at all.
    write("notes.txt", "loader_test_target hi;\n");
    EXPECT_EQ(keep(lowload_type("notes.txt", folder_, code("TEXT"), 0, nullptr, 1)), nullptr);
    EXPECT_TRUE(other_log.empty());
    EXPECT_EQ(editor.opened, std::vector<std::string>{"notes.txt"});

    qor->binding = qor_was;
    target->binding = nullptr;
    object_free(app);
    object_free(other);
}

TEST_F(Loader, UnknownTypesAndMissingFilesMakeNothing) {
    write("a.qorpat", kSmallPatcher);
    EXPECT_EQ(lowload_type("a.qorpat", folder_, code("WAVE"), 0, nullptr, 0), nullptr);
    EXPECT_EQ(lowload_type("", folder_, code("JSON"), 0, nullptr, 0), nullptr);
    EXPECT_EQ(lowload_type("absent.qorpat", folder_, code("JSON"), 0, nullptr, 0), nullptr);
    EXPECT_EQ(loader_inload(), 0) << "every path leaves the load";
}

}  // namespace

namespace {

// Files found along the search path: abstractions, loadbang over a loaded
// tree, and a file that would load itself.
struct counter_object {
    object ob;
    long loadbangs;
};
std::vector<counter_object *> g_counters;
void counter_loadbang(counter_object *x) { ++x->loadbangs; }
void counter_free(counter_object *x) { std::erase(g_counters, x); }
qorclass *counter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("lt.count", as_method(+[](symbol *, long, atom *) -> void * {
                                    auto *x = static_cast<counter_object *>(object_alloc(counter_class()));
                                    g_counters.push_back(x);
                                    return x;
                                }),
                                as_method(counter_free), sizeof(counter_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(counter_loadbang), "loadbang", 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// The first one made spoils the file named by the global: a second parse of
// that file would fail.
std::string g_spoil;
qorclass *spoiler_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("lt.spoil", as_method(+[](symbol *, long, atom *) -> void * {
                                    if (!g_spoil.empty()) std::ofstream(g_spoil, std::ios::trunc) << "{\"patcher\": [";
                                    g_spoil.clear();
                                    return object_alloc(spoiler_class());
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

std::string patcher_of_texts(const std::vector<std::string> &texts) {
    std::string boxes;
    for (size_t i = 0; i < texts.size(); ++i)
        boxes += std::string(i ? ", " : "") + "{\"box\": {\"id\": \"obj-" + std::to_string(i + 1) +
                 "\", \"qorclass\": \"newobj\", \"text\": \"" + texts[i] + "\", \"patching_rect\": [" +
                 std::to_string(20 + 70 * i) + ", 20, 60, 22]}}";
    return "{\"patcher\": {\"boxes\": [" + boxes + "], \"lines\": []}}";
}

class LoadingFiles : public Loader {
protected:
    void SetUp() override {
        Loader::SetUp();
        counter_class();
        spoiler_class();
        path_addpath(folder_, 0, 0);
    }
    void TearDown() override {
        Loader::TearDown();
        path_removepath(folder_);
        path_freecache();
    }
    object *open(const char *name) {
        path_freecache();
        return keep(fileload(name, folder_));
    }
};

TEST_F(LoadingFiles, AFileHoldingABoxOfItsOwnNameDoesNotLoadItself) {
    write("lt.self.qorpat", patcher_of_texts({"lt.self", "lt.count"}));
    object *p = open("lt.self.qorpat");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(posted("patcher attempting to load itself: lt.self.qorpat"));
    EXPECT_TRUE(posted("perhaps you have mistakenly named a patcher file the same name as an object it contains. "
                       "this is not permitted."));
    auto *inner = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 1));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->b_bogus) << "the box stays as a placeholder";
    EXPECT_EQ(loader_inload(), 0);
}

TEST_F(LoadingFiles, TheOutermostLoadSendsLoadbangOnceToTheWholeTree) {
    write("lt.inner.qorpat", patcher_of_texts({"lt.count"}));
    write("lt.outer.qorpat", patcher_of_texts({"lt.inner", "lt.inner", "lt.count"}));
    g_counters.clear();
    object *p = open("lt.outer.qorpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(g_counters.size(), 3u) << "two abstractions and the top patcher's own";
    for (counter_object *c : g_counters) EXPECT_EQ(c->loadbangs, 1);
}

TEST_F(LoadingFiles, DuringABulkLoadAnAbstractionIsParsedOnce) {
    write("lt.abs.qorpat", patcher_of_texts({"lt.spoil"}));
    std::vector<std::string> ten(10, "lt.abs");
    write("lt.ten.qorpat", patcher_of_texts(ten));
    g_spoil = path("lt.abs.qorpat");
    jpatcher_bulk_load_begin();
    object *p = open("lt.ten.qorpat");
    jpatcher_bulk_load_end();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(posted("error parsing patcher file")) << "the spoiled file was never read again";
    long abstractions = 0;
    for (long i = 0; i < jpatcher_get_count(p); ++i) {
        auto *b = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, i));
        abstractions += object_classname(jbox_getobject(b)) == gensym("jpatcher");
    }
    EXPECT_EQ(abstractions, 10);
}

// The "#N" lines of a legacy text make objects; what no patcher takes (nor
// the caller, as the text's answer) is freed once the text is read, and with
// a patcher that goes, what it holds. Counters tell what is left.
TEST_F(LoadingFiles, ALegacyTextLeavesOnlyWhatItsPatcherTakes) {
    write("lt.abs.qorpat", patcher_of_texts({"lt.count"}));
    const std::string patcher = "#N vpatcher 10 59 610 459;\n";
    struct text_case {
        const char *what;
        std::string text;
        size_t counters_left;  // while the load's answer lives
        const char *answer;    // its class, or null
    };
    const text_case cases[] = {
        {"before the patcher, with a preset holder",
         "#N lt.count;\n#N vpreset;\n#X append 2 0 1 2;\n" + patcher + "#P pop;\n", 0, "jpatcher"},
        {"inside the patcher, two on one line", patcher + "#N lt.count, lt.count;\n#P pop;\n", 0, "jpatcher"},
        {"in a subpatcher that no box takes",
         patcher + patcher + "#P newex 20 20 50 196617 lt.count;\n#P pop;\n#P pop;\n", 0, "jpatcher"},
        {"an abstraction that no box takes", patcher + "#N lt.abs;\n#P pop;\n", 0, "jpatcher"},
        {"held by a box of the patcher", patcher + "#P newex 20 20 50 196617 lt.count;\n#P pop;\n", 1, "jpatcher"},
        {"a preset holder that a box holds", patcher + "#P newobj 20 20 60 0 vpreset;\n#X append 1 0 5;\n#P pop;\n",
         0, "jpatcher"},
        {"the text's answer", "#N lt.count;\n", 1, "lt.count"},
        {"the answer, made in a patcher that goes", patcher + "#N lt.count;\n", 0, nullptr},
    };
    ASSERT_TRUE(g_counters.empty());
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.what);
        write("lt.legacy.txt", c.text);
        path_freecache();
        object *made = lowload_type("lt.legacy.txt", folder_, code("TEXT"), 0, nullptr, 0);
        EXPECT_EQ(g_counters.size(), c.counters_left);
        EXPECT_STREQ(made ? object_classname(made)->name : nullptr, c.answer);
        if (made) object_free(made);
        EXPECT_TRUE(g_counters.empty());
        EXPECT_EQ(gensym("#X")->binding, nullptr) << "no preset holder is left";
    }
}

}  // namespace
