// The crash-recovery log of the edit controller: its name and private folder,
// what it holds (the commands between the saved state and the present one),
// the replay onto a freshly opened saved patcher, what a log read back may
// hold, and a write that fails half way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "editor/editing/controller.h"
#include "editor/editing/crash_log.h"  // the size cap only
#include "clipboard_standin.h"
#include "corpus_replay.h"
#include "file_size_limit.h"
#include "fuzz/crash_log_checks.h"
#include "fuzz/edit_undo_roundtrip.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"
#include "test_support.h"
#include "view_extras_standin.h"

using namespace qor::test;
using qor::editing::invocation_list;
using qor::editing::t_invocation;
using qor::editing::t_jpatchercontroller;
using qor::editing::t_undoable_command;
using qor::editing::t_undomanager;
using qor::editing::kCrashLogCap;

namespace {

// The "Crash Recovery" folder the program made in the test's home.
std::string crash_folder() {
    const char *home = std::getenv("XDG_DATA_HOME");
    std::error_code ec;
    if (home)
        for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory() && it->path().filename() == "Crash Recovery") return it->path();
    return {};
}

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CrashLog : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        preferences_setsym("crashrecovery", gensym("Always"));
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        ASSERT_NE(x(), nullptr);
    }
    void TearDown() override {
        for (object *p : others) object_free(p);
        if (patcher) object_free(patcher);
        preferences_setsym("crashrecovery", gensym("Always"));
        sched_dequeue();
        close_orphan_views();
    }
    t_jpatchercontroller *x(object *ctl = nullptr) {
        return reinterpret_cast<t_jpatchercontroller *>(ctl ? ctl : c);
    }
    std::string doc(object *p = nullptr) { return qor::fuzz::edit_document(p ? p : patcher); }

    // One undoable step each.
    t_jbox *add_box(const char *text, double px, double py, object *ctl = nullptr) {
        t_dictionary *d = dictionary_new();
        t_dictionary *box = dictionary_new();
        dictionary_appendsym(box, gensym("qorclass"), gensym("newobj"));
        dictionary_appendstring(box, gensym("text"), text);
        atom r[4];
        atom_setfloat(r, px), atom_setfloat(r + 1, py), atom_setfloat(r + 2, 60), atom_setfloat(r + 3, 22);
        dictionary_appendatoms(box, gensym("patching_rect"), 4, r);
        dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<object *>(box));
        atom a;
        atom_setobj(&a, d);
        object *target = ctl ? ctl : c;
        const long before = jpatcher_get_count(x(target)->patcher);
        jpatchercontroller_newobjects(target, 0, 1, &a);
        object_free(d);
        const long n = jpatcher_get_count(x(target)->patcher);
        return n > before ? reinterpret_cast<t_jbox *>(jpatcher_getnthobject(x(target)->patcher, n - 1)) : nullptr;
    }
    void move(t_jbox *b, double px) {
        atom a;
        atom_setobj(&a, b);
        t_rect r{px, 40, 60, 22};
        jpatchercontroller_setboxrect(c, 1, &a, gensym("patching_rect"), &r);
    }
    void save() { object_attr_setlong(patcher, gensym("dirty"), 0); }
    void write_log(object *ctl = nullptr) { object_method(ctl ? ctl : c, gensym("updatelogfile")); }
    std::string log_name(object *ctl = nullptr) {
        return static_cast<symbol *>(object_method(ctl ? ctl : c, gensym("getlogfilename")))->name;
    }
    std::string log_file(object *ctl = nullptr) {
        const std::string name = log_name(ctl);
        return name.empty() ? std::string() : crash_folder() + "/" + name;
    }
    bool log_exists(object *ctl = nullptr) {
        const std::string f = log_file(ctl);
        return !f.empty() && std::filesystem::exists(f);
    }
    t_dictionary *log_undo() {
        t_dictionary *d = dictionary_fromjson(read_text(log_file()).c_str());
        if (!d) return nullptr;
        object *u = nullptr;
        dictionary_getdictionary(d, gensym("undo"), &u);
        t_dictionary *copy = u ? dictionary_clone(reinterpret_cast<t_dictionary *>(u)) : nullptr;
        object_free(d);
        return copy;
    }
    static std::vector<t_atom_long> serials(t_dictionary *undo, const char *key) {
        std::vector<t_atom_long> out;
        long n = 0;
        atom *av = nullptr;
        if (undo && dictionary_getatoms(undo, gensym(key), &n, &av) == 0)
            for (long i = 0; i < n; ++i) {
                t_atom_long s = 0;
                dictionary_getlong(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("serialnumber"), &s);
                out.push_back(s);
            }
        return out;
    }
    // A second patcher made from the patcher's document as it is now: the
    // saved file opened again after a crash.
    object *reopen() {
        t_dictionary *d = dictionary_new();
        jpatcher_appendtodictionary(patcher, d);
        object *inner = nullptr;
        dictionary_getdictionary(d, gensym("patcher"), &inner);
        object *p = make_patcher();
        jpatcher_fromdictionary(p, reinterpret_cast<t_dictionary *>(inner));
        object_free(d);
        others.push_back(p);
        return p;
    }
    // Hands the log over to the reopened patcher's controller (as the
    // workspace record does) and replays it.
    void replay_on(object *p, t_atom_long savedserial, const std::string &name = {}) {
        object *y = jpatcher_get_controller(p);
        object_method(y, gensym("setlogfilename"), gensym(name.empty() ? log_name().c_str() : name.c_str()));
        x(y)->savedserial = x(y)->fileserial = savedserial;
        x()->logfilename[0] = 0;  // the first controller no longer owns it
        object_method(y, gensym("loadfromlogfile"));
    }

    // The saved serial number the workspace record of the patcher gives
    // (a record is written for a patcher with a view).
    t_atom_long recorded_serial() {
        if (!jpatcher_get_firstview(patcher)) make_view(patcher);
        t_dictionary *record = dictionary_new();
        object_method(patcher, gensym("getqorworkspacedata"), record);
        t_atom_long recorded = -2;
        dictionary_getlong(record, gensym("savedserialnumber"), &recorded);
        object_free(record);
        return recorded;
    }

    // Writes the log of edits made since the patcher was saved at
    // `savedserial` and replays it onto `p` (the file reopened): the log holds
    // only the step after the save, and the workspace record leads from it.
    void expect_one_step_replayed_on(object *p, t_atom_long savedserial) {
        write_log();
        t_dictionary *undo = log_undo();
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(serials(undo, "undostack"), (std::vector<t_atom_long>{savedserial + 1}));
        object_free(undo);
        const t_atom_long recorded = recorded_serial();
        EXPECT_EQ(recorded, savedserial);
        replay_on(p, recorded);
    }

    object *patcher = nullptr, *c = nullptr;
    std::vector<object *> others;
};

TEST_F(CrashLog, TwoLogsOfOneSecondAreNumberedInTheUsersFolder) {
    object *other = make_patcher();
    others.push_back(other);
    object *o = jpatcher_get_controller(other);
    std::string first, second;
    char stem[64] = "";
    // Both made within one second of the clock (tried again when it ticks
    // over in between).
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (object *ctl : {c, o}) {
            std::filesystem::remove(log_file(ctl));
            x(ctl)->logfilename[0] = 0;
        }
        t_datetime before{}, after{};
        systime_datetime(&before);
        object_method(c, gensym("createlogfile"));
        object_method(o, gensym("createlogfile"));
        systime_datetime(&after);
        if (before.second != after.second) continue;
        std::snprintf(stem, sizeof stem, "stack-%d-%.2d-%.2d_%.2d-%.2d-%.2d", before.year, before.month, before.day,
                      before.hour, before.minute, before.second);
        first = log_name(c);
        second = log_name(o);
        break;
    }
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, std::string(stem) + ".log");
    EXPECT_EQ(second, std::string(stem) + "[1].log");

    // Whatever folder a patcher came from, its log is in the user's
    // "Crash Recovery" folder of the Settings folder, closed to others.
    const std::string folder = crash_folder();
    EXPECT_EQ(std::filesystem::path(folder).parent_path().filename(), "Settings");
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log_file(c).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CrashLog, HoldsOnlyTheCommandsSinceTheSave) {
    add_box("pt.pass 1", 10, 10);
    const t_atom_long first = jpatchercontroller_topserialnumber(c);
    add_box("pt.pass 2", 10, 60);
    x()->savedserial = x()->fileserial = first;
    write_log();
    ASSERT_TRUE(log_exists());
    t_dictionary *undo = log_undo();
    ASSERT_NE(undo, nullptr) << read_text(log_file());
    EXPECT_EQ(serials(undo, "undostack"), (std::vector<t_atom_long>{first + 1}));
    EXPECT_FALSE(dictionary_hasentry(undo, gensym("redostack")));
    object_free(undo);

    // The file is rewritten whole (through a new file, renamed), never
    // appended to: a third edit gives two commands, newest first.
    add_box("pt.pass 3", 10, 110);
    write_log();
    undo = log_undo();
    EXPECT_EQ(serials(undo, "undostack"), (std::vector<t_atom_long>{first + 2, first + 1}));
    object_free(undo);
}

TEST_F(CrashLog, UndoingPastTheSaveLogsTheRedoStackAndItsReplayUndoesBoth) {
    const std::string empty = doc();
    add_box("pt.pass 1", 10, 10);
    add_box("pt.pass 2", 10, 60);
    save();
    const std::string saved = doc();
    const t_atom_long savedserial = x()->savedserial;
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    write_log();
    t_dictionary *undo = log_undo();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(serials(undo, "redostack").size(), 2u);
    EXPECT_FALSE(dictionary_hasentry(undo, gensym("undostack")));
    object_free(undo);

    // The saved file (the two boxes) comes back as it was before the save.
    jpatchercontroller_redo(c);
    jpatchercontroller_redo(c);
    ASSERT_EQ(doc(), saved);
    object *p = reopen();
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    write_log();
    replay_on(p, savedserial);
    EXPECT_EQ(doc(p), empty);
    object *y = jpatcher_get_controller(p);
    EXPECT_EQ(jpatchercontroller_canredo(y), 1);
    EXPECT_NE(object_attr_getlong(p, gensym("dirty")), 0);
    // Redo works on what came back: the saved state, clean again.
    jpatchercontroller_redo(y);
    jpatchercontroller_redo(y);
    EXPECT_EQ(doc(p), saved);
    EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 0);
}

// The log is written by a qelem: a burst of edits in one event writes it once,
// when the queue is served, with every edit in it.
TEST_F(CrashLog, ABurstOfEditsIsWrittenOnceWhenTheQueueIsServed) {
    sched_dequeue();
    for (int i = 0; i < 5; ++i) add_box("pt.pass 1", 10, 10 + 30 * i);
    EXPECT_FALSE(log_exists()) << "written before the queue was served";
    sched_dequeue();
    ASSERT_TRUE(log_exists());
    t_dictionary *undo = log_undo();
    EXPECT_EQ(serials(undo, "undostack").size(), 5u);
    object_free(undo);
}

TEST_F(CrashLog, UndoingBackToTheSavedStateDeletesTheLog) {
    add_box("pt.pass 1", 10, 10);
    write_log();
    ASSERT_TRUE(log_exists());
    const std::string file = log_file();
    jpatchercontroller_undo(c);
    write_log();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(x()->logfilename[0], 0);

    // And freeing a controller deletes the log it has.
    add_box("pt.pass 1", 10, 10);
    write_log();
    const std::string again = log_file();
    ASSERT_TRUE(std::filesystem::exists(again));
    object_free(patcher);
    patcher = nullptr;
    EXPECT_FALSE(std::filesystem::exists(again));
}

// Each command's text is kept between two writes: whatever happens to the
// commands in between, the file equals the one written with every text made
// anew.
TEST_F(CrashLog, KeptCommandTextsNeverGoStale) {
    t_jbox *a = add_box("pt.pass 1", 10, 10);
    t_jbox *b = add_box("pt.pass 2", 10, 60);
    ASSERT_TRUE(a && b);
    auto coalesced_move = [&](t_jbox *box, double px) {
        x()->lastend = steadyclock_gettime();
        jpatchercontroller_coalesce_next_transaction(c);
        move(box, px);
    };
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"a move", [&] { move(a, 100); }},
        {"a move coalesced into it", [&] { coalesced_move(a, 140); }},
        {"another box", [&] { add_box("pt.pass 3", 10, 110); }},
        {"undo", [&] { jpatchercontroller_undo(c); }},
        {"a second undo", [&] { jpatchercontroller_undo(c); }},
        {"redo", [&] { jpatchercontroller_redo(c); }},
        {"a move coalesced into the redone one", [&] { coalesced_move(a, 180); }},
        {"save, then a move", [&] { save(); move(b, 30); }},
        {"undo past the save", [&] { jpatchercontroller_undo(c); jpatchercontroller_undo(c); }},
        {"a new edit dropping the redo stack", [&] { move(b, 70); }},
    };
    for (const auto &[what, step] : steps) {
        step();
        write_log();
        ASSERT_TRUE(log_exists()) << what;
        const std::string kept = read_text(log_file());
        t_undomanager *m = x()->manager;
        for (auto *stack : {m->undostack, m->redostack})
            for (t_undoable_command *command : *stack) {
                delete command->logtext;
                command->logtext = nullptr;
            }
        write_log();
        EXPECT_EQ(read_text(log_file()), kept) << what;
    }
}

TEST_F(CrashLog, NeverWritesOrReadsAnything) {
    add_box("pt.pass 1", 10, 10);
    write_log();
    ASSERT_TRUE(log_exists());
    const std::string kept = read_text(log_file());
    preferences_setsym("crashrecovery", gensym("Never"));
    add_box("pt.pass 2", 10, 60);
    write_log();
    EXPECT_EQ(read_text(log_file()), kept) << "written while off";

    object *p = reopen();
    replay_on(p, 0);
    EXPECT_FALSE(jpatchercontroller_canundo(jpatcher_get_controller(p))) << "read while off";

    object *fresh = make_patcher();
    others.push_back(fresh);
    object *f = jpatcher_get_controller(fresh);
    add_box("pt.pass 1", 0, 0, f);
    write_log(f);
    EXPECT_EQ(x(f)->logfilename[0], 0) << "created while off";
}

TEST_F(CrashLog, MonikerArgumentsComeBackFromTheFileUnchanged) {
    t_jbox *a = add_box("pt.pass 1", 10, 10);
    t_jbox *b = add_box("pt.pass 2", 10, 60);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(jpatchercontroller_connectobjects(c, &a->b_ob, 0, &b->b_ob, 0, nullptr), 0);
    write_log();
    auto text_of = [](const invocation_list &list) {
        std::string out;
        for (t_invocation *inv : list) {
            t_dictionary *d = dictionary_new();
            dictionary_appendatoms_flags(d, gensym("a"), inv->argc, inv->argv, DICTIONARY_FLAG_CLONE);
            char *t = dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE);
            out += std::string(inv->selector->name) + " " + (t ? t : "") + "\n";
            if (t) sysmem_freeptr(t);
            object_free(d);
        }
        return out;
    };
    t_undoable_command *connect = x()->manager->undostack->front();
    const std::string want_do = text_of(*connect->doinvocations), want_undo = text_of(*connect->undoinvocations);
    ASSERT_NE(want_undo.find("jpatchline"), std::string::npos) << want_undo;

    object *p = make_patcher();
    others.push_back(p);
    t_dictionary *d = dictionary_fromjson(read_text(log_file()).c_str());
    ASSERT_NE(d, nullptr);
    object *y = jpatcher_get_controller(p);
    ASSERT_EQ(jpatchercontroller_restoreundofromdictionary(y, d), 0);
    object_free(d);
    t_undoable_command *back = x(y)->manager->undostack->front();
    EXPECT_EQ(text_of(*back->doinvocations), want_do);
    EXPECT_EQ(text_of(*back->undoinvocations), want_undo);
    EXPECT_EQ(*back->name, *connect->name);
    EXPECT_EQ(back->serialnumber, connect->serialnumber);
    EXPECT_EQ(x(y)->manager->undostack->size(), 3u);
}

TEST_F(CrashLog, RestoringFromADictionaryLoadsTheStacksWithoutReplaying) {
    add_box("pt.pass 1", 10, 10);
    add_box("pt.pass 2", 10, 60);
    jpatchercontroller_undo(c);
    write_log();
    t_dictionary *d = dictionary_fromjson(read_text(log_file()).c_str());
    ASSERT_NE(d, nullptr);
    object *p = make_patcher();
    others.push_back(p);
    const std::string before = doc(p);
    // As a patcher document carries it, under "undo".
    object *y = jpatcher_get_controller(p);
    ASSERT_EQ(jpatchercontroller_restoreundofromdictionary(y, d), 0);
    EXPECT_EQ(doc(p), before) << "nothing is replayed";
    EXPECT_EQ(x(y)->manager->undostack->size(), 1u);
    object_free(d);
}

// A log is a file anybody could have put there: only the edit messages a
// recording makes are replayed; anything else refuses the whole history.
TEST_F(CrashLog, ReadsBackOnlyTheEditsARecordingMakes) {
    struct refusal_case {
        const char *what;
        const char *invocation;
        bool accepted;
    };
    const refusal_case cases[] = {
        {"a recorded edit", R"({"message": "hide", "arguments": [{"type": "jbox", "id": "obj-1"}]})", true},
        {"a global attribute", R"({"message": "setglobalattr", "arguments": ["max", "x", 1, 2]})", false},
        {"the clipboard", R"({"message": "paste", "arguments": []})", false},
        {"a message of no edit", R"({"message": "free", "arguments": []})", false},
        {"an unknown selector", R"({"message": "no_such_edit", "arguments": []})", false},
        {"a list nested in the arguments", R"({"message": "hide", "arguments": [[1, 2]]})", false},
    };
    for (const refusal_case &k : cases) {
        object *p = make_patcher();
        object *y = jpatcher_get_controller(p);
        const std::string json = std::string(R"({"undo": {"savedserialnumber": 0, "undostack": [{"name": "x", )") +
                                 R"("serialnumber": 1, "do_invocations": [)" + k.invocation +
                                 R"(], "undo_invocations": []}]}})";
        t_dictionary *d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr) << k.what;
        EXPECT_EQ(jpatchercontroller_restoreundofromdictionary(y, d), k.accepted ? 0 : -1) << k.what;
        EXPECT_EQ(jpatchercontroller_canundo(y), k.accepted ? 1 : 0) << k.what;
        object_free(d);
        object_free(p);
    }
}

TEST_F(CrashLog, AMissingCorruptOrForeignLogRestoresTheSavedFile) {
    add_box("pt.pass 1", 10, 10);
    write_log();
    const std::string saved = doc();
    const std::string file = log_file();
    struct bad_log {
        const char *what;
        std::function<void()> make;
    };
    const bad_log cases[] = {
        {"missing", [&] { ::unlink(file.c_str()); }},
        {"not JSON", [&] { std::ofstream(file, std::ios::trunc) << "{\"undo\": {\"undostack\": [{\"na"; }},
        {"a symbolic link",
         [&] {
             const std::string elsewhere = file + ".real";
             std::filesystem::copy_file(file, elsewhere, std::filesystem::copy_options::overwrite_existing);
             ::unlink(file.c_str());
             ASSERT_EQ(::symlink(elsewhere.c_str(), file.c_str()), 0);
         }},
        {"too large",
         [&] {
             std::filesystem::resize_file(file, kCrashLogCap + 1);
         }},
    };
    const std::string kept = read_text(file);
    const std::string name = log_name();
    for (const bad_log &k : cases) {
        std::filesystem::remove(file);
        std::filesystem::remove(file + ".real");
        std::ofstream(file) << kept;
        ::chmod(file.c_str(), 0600);
        k.make();
        object *p = reopen();
        t_jpatchercontroller *y = x(jpatcher_get_controller(p));
        std::snprintf(y->logfilename, sizeof y->logfilename, "%s", name.c_str());
        object_method(&y->ob, gensym("loadfromlogfile"));
        EXPECT_EQ(doc(p), saved) << k.what;
        EXPECT_FALSE(jpatchercontroller_canundo(&y->ob)) << k.what;
        y->logfilename[0] = 0;
    }
    std::filesystem::remove(file + ".real");
}

// A history whose serial numbers no edit gives (beyond any count of edits,
// or below the state before the first) is refused whole: numbering on from
// it ran over, and the edits made after the restore were left out of the
// next log, to be lost at the next crash.
TEST_F(CrashLog, SerialNumbersNoEditGivesRefuseTheHistory) {
    add_box("pt.pass 1", 10, 10);
    write_log();
    const std::string saved = doc();
    const std::string file = log_file();
    const std::string name = log_name();
    auto history = [](const char *base, const char *key, const char *serial) {
        return std::string(R"({"undo": {"savedserialnumber": )") + base + R"(, ")" + key +
               R"(": [{"name": "x", "serialnumber": )" + serial +
               R"(, "do_invocations": [{"message": "setboxrect", "arguments": []}], "undo_invocations": []}]}})";
    };
    const std::string cases[] = {
        history("9223372036854775807", "undostack", "9223372036854775807"),
        history("0", "undostack", "9223372036854775807"),
        history("0", "undostack", "4503599627370497"),
        history("-9223372036854775807", "redostack", "-9223372036854775807"),
        history("-2", "undostack", "1"),
    };
    console heard;
    core_table_scope scope{&heard};
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        heard.clear();
        std::ofstream(file, std::ios::trunc) << text;
        ::chmod(file.c_str(), 0600);
        object *p = reopen();
        object *y = jpatcher_get_controller(p);
        replay_on(p, 0, name);
        EXPECT_EQ(doc(p), saved);
        EXPECT_FALSE(jpatchercontroller_canundo(y));
        EXPECT_FALSE(jpatchercontroller_canredo(y));
        EXPECT_TRUE(heard.heard("crash recovery: the undo history holds a serial number out of range: not restored"));
        // An edit after it is logged.
        x(y)->logfilename[0] = 0;
        add_box("pt.pass 2", 10, 100, y);
        write_log(y);
        t_dictionary *d = dictionary_fromjson(read_text(log_file(y)).c_str());
        ASSERT_NE(d, nullptr);
        object *u = nullptr;
        dictionary_getdictionary(d, gensym("undo"), &u);
        EXPECT_EQ(serials(reinterpret_cast<t_dictionary *>(u), "undostack"), (std::vector<t_atom_long>{1}));
        object_free(d);
        std::filesystem::remove(log_file(y));
        x(y)->logfilename[0] = 0;
    }
}

TEST_F(CrashLog, AWriteFailingHalfWayKeepsThePreviousLog) {
    add_box("pt.pass 1", 10, 10);
    write_log();
    const std::string before = read_text(log_file());
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < 40; ++i) add_box("pt.pass 2", 10, 60 + i);
    {
        file_size_limit limit(before.size() + 16);
        ASSERT_TRUE(limit.ok());
        write_log();
    }
    EXPECT_EQ(read_text(log_file()), before);
    const std::string folder = crash_folder();
    for (const auto &e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().string().find(".log."), std::string::npos) << "left behind: " << e.path();
    write_log();
    EXPECT_NE(read_text(log_file()), before);
}

// A long history is written as many pieces, more than one system call
// takes at a time: every command reaches the file, in order, as one text.
TEST_F(CrashLog, AHistoryOfHundredsOfCommandsIsWrittenWhole) {
    t_jbox *a = add_box("pt.pass 1", 10, 10);
    ASSERT_TRUE(a);
    for (int i = 0; i < 700; ++i) move(a, 20 + i);
    write_log();
    t_dictionary *undo = log_undo();
    ASSERT_NE(undo, nullptr);
    const std::vector<t_atom_long> logged = serials(undo, "undostack");
    object_free(undo);
    std::vector<t_atom_long> held;
    for (t_undoable_command *command : *x()->manager->undostack) held.push_back(command->serialnumber);
    EXPECT_EQ(logged, held);
    EXPECT_EQ(logged.size(), 701u);
}

// The road of a crash: edits (new boxes, an attribute, a cord), the saved
// file opened again, the log replayed: the edits are back with working undo.
TEST_F(CrashLog, ReplayOnTheSavedFileGivesTheEditsBackWithUndo) {
    t_jbox *a = add_box("pt.pass 1", 10, 10);
    save();
    const std::string saved = doc();
    const t_atom_long savedserial = x()->savedserial;
    object *p = reopen();
    t_jbox *b = add_box("pt.pass 2", 10, 80);
    move(a, 120);
    ASSERT_EQ(jpatchercontroller_connectobjects(c, &a->b_ob, 0, &b->b_ob, 0, nullptr), 0);
    const std::string edited = doc();
    write_log();
    replay_on(p, savedserial);
    EXPECT_EQ(doc(p), edited);
    object *y = jpatcher_get_controller(p);
    EXPECT_NE(object_attr_getlong(p, gensym("dirty")), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(jpatchercontroller_undo(y), 0);
    EXPECT_EQ(doc(p), saved);
    EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 0);
    // New edits after the replay take serial numbers above the logged ones.
    jpatchercontroller_redo(y);
    add_box("pt.pass 3", 200, 10, y);
    EXPECT_GT(jpatchercontroller_topserialnumber(y), savedserial + 1);
    EXPECT_FALSE(jpatchercontroller_canredo(y));
}

// A patcher declared dirty by a change no step records (a preset stored in
// it, say) still has its file in the state it was saved in: the log and the
// workspace record lead from that state, so a restore replays onto the file
// only the edits it lacks (the whole history replayed made the saved box
// twice), and undoing them gives the saved file back, clean.
TEST_F(CrashLog, APatcherDeclaredDirtyReplaysOnlyWhatItsFileLacks) {
    add_box("pt.pass 1", 10, 10);
    save();
    const std::string saved = doc();
    const t_atom_long savedserial = x()->savedserial;
    object *p = reopen();
    object_attr_setlong(patcher, gensym("dirty"), 1);
    add_box("pt.pass 2", 10, 80);
    const std::string edited = doc();
    expect_one_step_replayed_on(p, savedserial);
    EXPECT_EQ(doc(p), edited);
    EXPECT_EQ(jpatcher_get_count(p), 2);
    object *y = jpatcher_get_controller(p);
    EXPECT_NE(object_attr_getlong(p, gensym("dirty")), 0);
    EXPECT_EQ(jpatchercontroller_undo(y), 0);
    EXPECT_EQ(doc(p), saved);
    EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 0);
    // The patcher itself stays dirty through its own undo: its unrecorded
    // change is in no file.
    jpatchercontroller_undo(c);
    EXPECT_NE(object_attr_getlong(patcher, gensym("dirty")), 0);
}

// A subpatcher deleted with edits of its own leaves its parent dirty for
// good; the parent's file still holds the state it was saved in, with the
// subpatcher: the restore replays the deletion alone onto it.
TEST_F(CrashLog, ASubpatcherGoneWithItsEditsReplaysOnlyItsDeletion) {
    t_jbox *holder = add_box("p sub", 10, 10);
    ASSERT_NE(holder, nullptr);
    save();
    const t_atom_long savedserial = x()->savedserial;
    object *p = reopen();
    object *sub = jbox_getobject(holder);
    ASSERT_TRUE(jpatcher_is_patcher(sub));
    object *subc = jpatcher_get_controller(sub);
    add_box("pt.pass 1", 5, 5, subc);
    atom gone;
    atom_setobj(&gone, holder);
    ASSERT_EQ(jpatchercontroller_removeobjects(c, 1, &gone), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 0);
    sched_dequeue();  // the box goes, and its subpatcher with it
    ASSERT_NE(object_attr_getlong(patcher, gensym("dirty")), 0);
    expect_one_step_replayed_on(p, savedserial);
    EXPECT_EQ(jpatcher_get_count(p), 0) << doc(p);
}

// A step that is the state the file was saved in is not opened again by a
// later edit (a box typed into after it was made and saved, a coalesced
// transaction): what it held is in the file, and the log since the save
// holds only the later edit, which the restore replays onto the file once.
TEST_F(CrashLog, AnEditAfterTheSaveNeverJoinsTheSavedStep) {
    install_view_extras();
    object *view = make_view(patcher);
    jpatchercontroller_setpatcherview(c, view);
    for (const bool typing : {true, false}) {
        SCOPED_TRACE(typing ? "typed into a new box" : "coalesced");
        t_jbox *made = nullptr;
        if (typing) {
            jpatchercontroller_setautoeditnextbox(c);
            t_dictionary *d = dictionary_new();
            dictionary_appendsym(d, gensym("qorclass"), gensym("newobj"));
            dictionary_appendstring(d, gensym("text"), "");
            atom r[4];
            atom_setfloat(r, 10), atom_setfloat(r + 1, 10), atom_setfloat(r + 2, 60), atom_setfloat(r + 3, 22);
            dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
            made = reinterpret_cast<t_jbox *>(jpatchercontroller_createobject(c, d, 0x010));
            object_free(d);
        } else {
            jpatchercontroller_begintransaction(c, "adding");
            made = add_box("pt.pass 1", 10, 10);
            jpatchercontroller_endtransaction(c);
        }
        ASSERT_NE(made, nullptr);
        save();
        const t_atom_long savedserial = x()->savedserial;
        const std::string saved = doc();
        object *p = reopen();
        if (typing) {
            atom a;
            atom_setobj(&a, made);
            jpatchercontroller_beginentertext(c, &a);
            jpatchercontroller_entertext(c, &a, 0, "pt.pass 2");
        } else {
            jpatchercontroller_coalesce_next_transaction(c);
            jpatchercontroller_begintransaction(c, "adding");
            add_box("pt.pass 2", 10, 80);
            jpatchercontroller_endtransaction(c);
        }
        const std::string edited = doc();
        ASSERT_NE(edited, saved);
        write_log();
        replay_on(p, savedserial);
        EXPECT_EQ(doc(p), edited);
        EXPECT_EQ(jpatcher_get_count(p), jpatcher_get_count(patcher));
        // Undone, the restored patcher is its file again, clean.
        object *y = jpatcher_get_controller(p);
        EXPECT_EQ(jpatchercontroller_undo(y), 0);
        EXPECT_EQ(doc(p), saved);
        EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 0);
        while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
        x()->logfilename[0] = 0;
    }
    jpatchercontroller_setpatcherview(c, nullptr);
    all_view_extras().erase(view);
    object_free(view);
}

// Pastes record the boxes they made from the descriptions they pasted (the
// new ids and places written in): replayed from the log onto the saved file
// they give the same patcher, renamed boxes, a box with a scripting name
// (described anew) and the cords between the copies included.
TEST_F(CrashLog, PastesAndADuplicateReplayAsThePatcherAfterThem) {
    clipboard_standin_scope clipboard;
    add_box("pt.pass 1", 10, 10);
    add_box("pt.pass 2", 10, 80);
    auto *a = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, 0));
    auto *b = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, 1));
    ASSERT_NE(a, b);
    ASSERT_EQ(jpatchercontroller_connectobjects(c, &a->b_ob, 0, &b->b_ob, 0, nullptr), 0);
    object_attr_setsym(b, gensym("varname"), gensym("named"));
    save();
    const t_atom_long savedserial = x()->savedserial;
    object *p = reopen();
    atom both[2];
    atom_setobj(both, a);
    atom_setobj(both + 1, b);
    ASSERT_EQ(jpatchercontroller_copyboxes(c, 2, both, 0), 0);
    ASSERT_EQ(jpatchercontroller_paste(c), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 4);
    ASSERT_EQ(jpatchercontroller_paste(c), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 6);
    ASSERT_EQ(jpatchercontroller_duplicateboxes(c, 2, both), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 8);
    const std::string edited = doc();
    write_log();
    replay_on(p, savedserial);
    EXPECT_EQ(doc(p), edited);
}

// The log is written from the steps' own box descriptions and monikers: a
// write between each undo and redo leaves them whole, so that undoing and
// redoing still give the patcher of before and after the edits, and the log
// written last still replays onto the saved file.
TEST_F(CrashLog, WritingTheLogLeavesTheStepsItWroteWhole) {
    clipboard_standin_scope clipboard;
    t_jbox *a = add_box("pt.pass 1", 10, 10);
    t_jbox *b = add_box("pt.pass 2", 10, 80);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(jpatchercontroller_connectobjects(c, &a->b_ob, 0, &b->b_ob, 0, nullptr), 0);
    save();
    const t_atom_long savedserial = x()->savedserial;
    const std::string saved = doc();
    object *p = reopen();
    atom both[2];
    atom_setobj(both, a);
    atom_setobj(both + 1, b);
    ASSERT_EQ(jpatchercontroller_copyboxes(c, 2, both, 0), 0);
    ASSERT_EQ(jpatchercontroller_paste(c), 0);
    write_log();
    ASSERT_EQ(jpatchercontroller_duplicateboxes(c, 2, both), 0);
    write_log();
    const std::string edited = doc();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(jpatchercontroller_undo(c), 0);
            write_log();
        }
        EXPECT_EQ(doc(), saved) << "round " << round;
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(jpatchercontroller_redo(c), 0);
            write_log();
        }
        EXPECT_EQ(doc(), edited) << "round " << round;
    }
    replay_on(p, savedserial);
    EXPECT_EQ(doc(p), edited);
}
TEST(CrashLogCorpus, ReplaysTheFuzzCorpus) { replay_corpus("crashlog", qor::fuzz::crash_log_replay); }

// --- The crash loop ---
// A child process runs an edit script, writing the log after every edit, and
// is killed with SIGKILL at a random moment; its log replayed onto the saved
// patcher must give the patcher after some prefix of the script: never a
// crash, never a mixture of two states. 10 runs; QOR_CRASH_LOOP_RUNS=50 for
// more.

constexpr int kLoopSteps = 24;

object *loop_patcher() {
    object *p = make_patcher();
    t_jbox *a = make_newobj(p, "pt.pass 1", 10, 10);
    t_jbox *b = make_newobj(p, "pt.pass 2", 10, 80);
    connect(p, a, 0, b, 0);
    object_attr_setlong(p, gensym("dirty"), 0);
    return p;
}

void loop_step(object *p, object *c, int i) {
    const long n = jpatcher_get_count(p);
    auto nth = [p](long k) { return reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, k)); };
    atom a;
    switch (i % 4) {
        case 0: {
            t_dictionary *d = dictionary_new();
            t_dictionary *box = dictionary_new();
            dictionary_appendsym(box, gensym("qorclass"), gensym("newobj"));
            dictionary_appendstring(box, gensym("text"), ("pt.pass " + std::to_string(i)).c_str());
            atom r[4];
            atom_setfloat(r, 20.0 * i), atom_setfloat(r + 1, 150), atom_setfloat(r + 2, 60), atom_setfloat(r + 3, 22);
            dictionary_appendatoms(box, gensym("patching_rect"), 4, r);
            dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<object *>(box));
            atom_setobj(&a, d);
            jpatchercontroller_newobjects(c, 0, 1, &a);
            object_free(d);
            break;
        }
        case 1: {
            atom_setobj(&a, nth(n - 1));
            t_rect r{5.0 * i, 200.0 + i, 60, 22};
            jpatchercontroller_setboxrect(c, 1, &a, gensym("patching_rect"), &r);
            break;
        }
        case 2:
            jpatchercontroller_connectobjects(c, &nth(n - 2)->b_ob, 0, &nth(n - 1)->b_ob, 1, nullptr);
            break;
        default:
            atom_setobj(&a, nth(i % n));
            object_method_typed(c, gensym(i % 8 == 3 ? "hide" : "show"), 1, &a, nullptr);
            break;
    }
}

TEST(CrashLoopChild, RunsTheEditScriptUntilKilled) {
    const char *started = std::getenv("QOR_CRASH_LOOP_CHILD");
    if (!started) GTEST_SKIP() << "runs in a child started by CrashLoop";
    install_patcher_standins();
    preferences_setsym("crashrecovery", gensym("Always"));
    object *p = loop_patcher();
    object *c = jpatcher_get_controller(p);
    std::ofstream(started) << "started";
    for (int i = 0; i < kLoopSteps; ++i) {
        loop_step(p, c, i);
        object_method(c, gensym("updatelogfile"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::seconds(20));  // waits for its end
}

TEST(CrashLoop, EveryRestoreIsThePatcherAfterSomePrefixOfTheEdits) {
    install_patcher_standins();
    preferences_setsym("crashrecovery", gensym("Always"));
    const char *asked = std::getenv("QOR_CRASH_LOOP_RUNS");
    const int runs = asked ? std::max(1, std::atoi(asked)) : 10;
    std::vector<std::string> prefixes;
    {
        object *p = loop_patcher();
        object *c = jpatcher_get_controller(p);
        object_method(c, gensym("createlogfile"));  // makes this process's folder
        prefixes.push_back(qor::fuzz::edit_document(p));
        for (int i = 0; i < kLoopSteps; ++i) {
            loop_step(p, c, i);
            prefixes.push_back(qor::fuzz::edit_document(p));
        }
        object_free(p);
    }
    // Found before any child's home is made (they may lie below this one).
    const std::string folder = crash_folder();
    ASSERT_FALSE(folder.empty());
    std::mt19937 random(12345);
    std::set<size_t> reached;
    for (int run = 0; run < runs; ++run) {
        const std::string home = scratch_folder("crash-loop");
        const std::string marker = home + "/started";
        std::vector<std::string> env_text = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                             "QOR_TEST_KEEP_HOME=1", "QOR_CRASH_LOOP_CHILD=" + marker};
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) && std::strncmp(*e, "XDG_DATA_HOME=", 14) &&
                std::strncmp(*e, "QOR_CRASH_LOOP", 14))
                env_text.push_back(*e);
        std::vector<char *> env;
        for (std::string &e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=CrashLoopChild.*";
        std::vector<char *> argv{self.data(), filter.data(), nullptr};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), env.data());
            ::_exit(127);
        }
        for (int i = 0; i < 600 && !std::filesystem::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 600000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        std::string log;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(home + "/data", ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename();
            if (name.rfind("stack-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
                log = read_text(it->path());
        }
        object *p = loop_patcher();
        object *c = jpatcher_get_controller(p);
        if (!log.empty()) {
            object_method(c, gensym("createlogfile"));
            const std::string name = static_cast<symbol *>(object_method(c, gensym("getlogfilename")))->name;
            std::ofstream(folder + "/" + name, std::ios::trunc) << log;
            object_method(c, gensym("loadfromlogfile"));
        }
        const std::string restored = qor::fuzz::edit_document(p);
        const auto found = std::find(prefixes.begin(), prefixes.end(), restored);
        EXPECT_NE(found, prefixes.end()) << "run " << run << ": the restore is no prefix of the edits\n" << restored;
        if (found != prefixes.end()) reached.insert(static_cast<size_t>(found - prefixes.begin()));
        object_free(p);
        std::filesystem::remove_all(home, ec);
    }
    std::string which;
    for (size_t k : reached) which += " " + std::to_string(k);
    std::printf("crash loop: %d runs, prefixes restored:%s\n", runs, which.c_str());
}

}  // namespace

