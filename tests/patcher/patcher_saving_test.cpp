// Saving a patcher to its file: a failed write leaves the old file, the
// patcher's file name and its dirty state as they were; a good one replaces
// the file whole and makes the patcher clean; a save in place does not come
// back to the patcher as an outside change, while the file's other watchers
// hear of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "box_harness.h"
#include "folder_fixture.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace fs = std::filesystem;
using namespace qor::test;

namespace {

std::vector<object *> *g_changed = nullptr;
void count_filechanged(object *p) {
    if (g_changed) g_changed->push_back(p);
}

constexpr const char *kEditorChild = "QOR_SAVING_EDITOR_CHILD";

// Saving belongs to the editor: these run in a child started as the editor.
TEST(SavingInTheEditor, Run) {
    auto r = run_program("/proc/self/exe", {"--gtest_filter=Saving.*"},
                         {"QOR_TEST_TARGET_FLAGS=1", std::string(kEditorChild) + "=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 5 tests"), std::string::npos) << r.out;
}

class Saving : public folder_test {
protected:
    void SetUp() override {
        if (!std::getenv(kEditorChild)) GTEST_SKIP() << "runs as a child of the editor test";
        folder_test::SetUp();
        install_patcher_standins();
        qorclass *c = class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr);
        ASSERT_NE(c, nullptr);
        class_replacemethod(c, as_method(count_filechanged), "filechanged", ARG_DIRECT, 0);
        g_changed = &changed;
        patcher = make_patcher();
    }
    void TearDown() override {
        if (!std::getenv(kEditorChild)) return;
        for (object *p : {patcher, other})
            if (p) object_free(p);
        g_changed = nullptr;
    }

    void set_file(object *p, const char *name) {
        call(p, "filename", const_cast<char *>(name), reinterpret_cast<void *>(intptr_t(folder_)));
    }
    long save(object *p, const char *name) {
        return reinterpret_cast<intptr_t>(
            call(p, "saveto", nullptr, const_cast<char *>(name), reinterpret_cast<void *>(intptr_t(folder_))));
    }
    int files_in_folder() {
        int n = 0;
        for (const auto &e : fs::directory_iterator(root_)) n += e.is_regular_file();
        return n;
    }
    static void pump(int ms) { qorapplication_pumps_run(ms); }

    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr, *other = nullptr;
    std::vector<object *> changed;
};

TEST_F(Saving, AGoodSaveReplacesTheFileAndMakesThePatcherClean) {
    write("song.qorpat", "OLD");
    object_attr_setchar(patcher, gensym("dirty"), 1);
    ASSERT_EQ(save(patcher, "song.qorpat"), 0);
    const std::string text = read_file(path("song.qorpat"));
    EXPECT_NE(text.find("\"patcher\""), std::string::npos);
    EXPECT_EQ(object_attr_getchar(patcher, gensym("dirty")), 0);
    EXPECT_EQ(object_attr_getsym(patcher, gensym("filename")), gensym("song.qorpat"));
    EXPECT_EQ(object_attr_getsym(patcher, gensym("name")), gensym("song")) << "the patcher suffix is not shown";
    EXPECT_EQ(files_in_folder(), 1);
}

// The write fails after a few bytes (the process may write no larger file):
// the old file stays whole and nothing of the patcher's file state changes.
TEST_F(Saving, AWriteFailingHalfWayLeavesEverythingAsItWas) {
    write("song.qorpat", "OLD TEXT");
    set_file(patcher, "song.qorpat");
    object_attr_setchar(patcher, gensym("dirty"), 1);

    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    auto *previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const long err = save(patcher, "copy.qorpat");
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, previous);

    EXPECT_NE(err, 0);
    EXPECT_EQ(read_file(path("song.qorpat")), "OLD TEXT");
    EXPECT_FALSE(fs::exists(path("copy.qorpat"))) << "no partial file";
    EXPECT_EQ(files_in_folder(), 1) << "nor a temporary one";
    bool reported = false;
    for (const std::string &e : error_texts(heard))
        reported = reported || e.rfind("jpatcher_saveto: error ", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_EQ(object_attr_getsym(patcher, gensym("filename")), gensym("song.qorpat"));
    EXPECT_EQ(object_attr_getchar(patcher, gensym("dirty")), 1);
}

TEST_F(Saving, ASaveInPlaceIsNotHeardBackButOtherWatchersHearIt) {
    write("shared.qorpat", "{}");
    set_file(patcher, "shared.qorpat");
    other = make_patcher();
    set_file(other, "shared.qorpat");

    ASSERT_EQ(save(patcher, "shared.qorpat"), 0);
    for (int i = 0; i < 26 && changed.empty(); ++i) pump(50);
    EXPECT_EQ(changed, std::vector<object *>{other}) << "told at once; the saver itself is not";
    pump(1300);
    EXPECT_EQ(changed, std::vector<object *>{other}) << "the write does not come back as a change";

    // The watcher runs again after the save: a change made outside is heard.
    changed.clear();
    write("shared.qorpat", "{\"changed\": 1}");
    for (int i = 0; i < 100 && changed.size() < 2; ++i) pump(50);
    EXPECT_EQ(changed.size(), 2u);
}

// A patcher written by this program, a subpatcher among its boxes, loads
// headless, runs, and writes back the very same bytes (documents are saved
// in canonical order, subpatchers too).
TEST_F(Saving, AWrittenFileLoadsRunsAndSavesBackTheSameBytes) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 20, 20);
    t_jbox *b = make_newobj(patcher, "+ 0", 20, 80);
    t_jbox *c = make_newobj(patcher, "+ 0", 160, 140);
    t_jbox *d = make_newobj(patcher, "pt.pass", 20, 220);
    t_jbox *e = make_newobj(patcher, "nowhere.thing 3", 300, 220);  // a placeholder
    ASSERT_TRUE(a && b && c && d && e);
    connect(patcher, a, 0, b, 0);
    t_jpatchline *bent = connect(patcher, b, 0, c, 0);
    connect(patcher, c, 0, d, 0);
    connect(patcher, d, 0, e, 0);
    ASSERT_NE(bent, nullptr);
    atom mid[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(mid + i, 40.0 + 10 * i);
    object_attr_setvalueof(bent, gensym("midpoints"), 4, mid);
    atom rgba[4];
    for (int i = 0; i < 4; ++i) atom_setfloat(rgba + i, i == 3 ? 1.0 : 0.25 * i);
    object_attr_setvalueof(bent, gensym("patchlinecolor"), 4, rgba);
    // A subpatcher holding two boxes and a cord. Headless, no subpatcher
    // window opens: there is no view layer to count visible views, without
    // which a shown patcher fits the text of boxes loaded into it but not of
    // boxes typed into it afterwards.
    struct no_subpatcher_windows {
        symbol *s = gensym("inhibit_subpatcher_vis");
        void *was = s->binding;
        no_subpatcher_windows() { s->binding = s; }
        ~no_subpatcher_windows() { s->binding = was; }
    } headless;
    t_jbox *sub = make_newobj(patcher, "p inner", 300, 20);
    ASSERT_NE(sub, nullptr);
    object *inner = sub->b_firstin;
    ASSERT_TRUE(jpatcher_is_patcher(inner));
    EXPECT_EQ(object_attr_getsym(inner, gensym("name")), gensym("inner"));
    t_jbox *in = make_newobj(inner, "pt.pass", 40, 40);
    t_jbox *add = make_newobj(inner, "+ 0", 40, 100);
    ASSERT_TRUE(in && add);
    ASSERT_NE(connect(inner, in, 0, add, 0), nullptr);

    ASSERT_EQ(save(patcher, "whole.qorpat"), 0);
    const std::string first = read_file(path("whole.qorpat"));

    other = fileload("whole.qorpat", folder_);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(jpatcher_get_count(other), 6);
    // The last box made is at the head of the list: the first pt.pass is last.
    auto *entry = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(other, 5));
    auto *end = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(other, 2));
    call(entry->b_firstin, "emit", reinterpret_cast<void *>(intptr_t(5)));
    EXPECT_EQ(got_by(end), std::vector<std::string>{"int 5"}) << "through both + 0 boxes";
    // The subpatcher is rebuilt in its box, with its boxes and its cord.
    auto *loaded = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(other, 0));
    object *again = loaded->b_firstin;
    ASSERT_TRUE(jpatcher_is_patcher(again));
    EXPECT_EQ(jpatcher_get_count(again), 2);
    EXPECT_EQ(jpatcher_get_box(again), &loaded->b_ob);
    EXPECT_EQ(jpatcher_get_parentpatcher(again), other);
    EXPECT_EQ(jpatcher_get_box(other), nullptr);
    EXPECT_EQ(object_attr_getsym(again, gensym("name")), gensym("inner"));
    auto *inner_entry = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(again, 1));
    ASSERT_EQ(object_classname(inner_entry->b_firstin), gensym("pt.pass"));
    EXPECT_NE(jpatcher_get_firstline(again), nullptr);

    ASSERT_EQ(save(other, "again.qorpat"), 0);
    EXPECT_EQ(read_file(path("again.qorpat")), first);
    EXPECT_NE(first.find("\"p inner\""), std::string::npos);
    EXPECT_NE(first.find("\"midpoints\""), std::string::npos);
    EXPECT_NE(first.find("nowhere.thing"), std::string::npos);
    // Values nobody set are not written.
    EXPECT_EQ(first.find("\"imprint\""), std::string::npos);
    EXPECT_EQ(first.find("\"textcolor\""), std::string::npos);
}

// The keys a box writes for its class's attributes come in name order,
// saved alone or with its patcher. The class's own table lists them in the
// order of their names' addresses, which change from one run of the program
// to the next: a patcher saved again unchanged in another run wrote its
// boxes' keys in another order.
std::vector<std::string> class_keys(t_dictionary *box, qorclass *c) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(box, &n, &keys);
    std::vector<std::string> out;
    bool after_rect = false;
    for (long i = 0; i < n; ++i) {
        const std::string key = keys[i]->name;
        if (after_rect && class_attr_get(c, keys[i])) out.push_back(key);
        after_rect = after_rect || key == "patching_rect";
    }
    if (keys) sysmem_freeptr(keys);
    return out;
}

TEST_F(Saving, ABoxWritesItsClassAttributesInNameOrder) {
    t_jbox *plus = make_newobj(patcher, "+ 0", 20, 20);
    t_jbox *print = make_newobj(patcher, "print out", 20, 80);
    ASSERT_TRUE(plus && print);
    for (t_jbox *b : {plus, print}) {
        object_attr_setfloat(b, gensym("fontsize"), 15.0);
        object_attr_setsym(b, gensym("fontname"), gensym("Lato"));
        object_attr_setlong(b, gensym("hidden"), 1);
        object_attr_setsym(b, gensym("varname"), gensym("named"));
    }
    connect(patcher, plus, 0, print, 0);
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    t_dictionary *alone = dictionary_new();
    object_method(plus, gensym("appendtodictionary"), alone);
    const std::vector<std::string> written = class_keys(alone, object_class(plus));
    object_free(alone);
    EXPECT_GE(written.size(), 3u);
    EXPECT_EQ(written, sorted(written));

    // The patcher's own description, as saving makes it before putting the
    // document in order (which the user may switch off).
    t_dictionary *doc = dictionary_new();
    object_method(patcher, gensym("appendtodictionary"), doc);
    t_dictionary *p = doc;
    if (dictionary_hasentry(doc, gensym("patcher")))
        dictionary_getdictionary(doc, gensym("patcher"), reinterpret_cast<object **>(&p));
    t_atomarray *boxes = nullptr;
    ASSERT_EQ(dictionary_getatomarray(p, gensym("boxes"), reinterpret_cast<object **>(&boxes)), 0);
    long ac = 0;
    atom *av = nullptr;
    atomarray_getatoms(boxes, &ac, &av);
    ASSERT_EQ(ac, 2);
    for (long i = 0; i < ac; ++i) {
        t_dictionary *box = nullptr;
        ASSERT_EQ(dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("box"),
                                           reinterpret_cast<object **>(&box)),
                  0);
        const std::vector<std::string> keys = class_keys(box, object_class(plus));
        EXPECT_GE(keys.size(), 3u);
        EXPECT_EQ(keys, sorted(keys));
    }
    object_free(doc);
}

// The runtime programs run patchers but never write them: there is no
// "saveto", and no document text is made.
class RuntimeSaving : public folder_test {};
TEST_F(RuntimeSaving, NeitherSavesNorMakesText) {
    console heard;
    core_table_scope scope(&heard);
    install_patcher_standins();
    object *p = make_patcher();
    write("kept.qorpat", "KEPT");
    EXPECT_EQ(call(p, "saveto", nullptr, const_cast<char *>("kept.qorpat"), reinterpret_cast<void *>(intptr_t(folder_))),
              nullptr);
    EXPECT_EQ(read_file(path("kept.qorpat")), "KEPT");
    t_handle text = reinterpret_cast<t_handle>(1);
    call(p, "savetohandle", &text);
    EXPECT_EQ(text, nullptr);
    object_free(p);
}

}  // namespace
