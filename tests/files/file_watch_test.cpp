// File watchers and their shared clients: a change is heard about a second
// after the changes settle, on the owner's scheduler.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_watch.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "folder_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// An owner that records what it hears.
struct listener {
    object ob;
    std::vector<std::string> *heard;
    std::vector<clock_type::time_point> *when;
    // Run once on the next "filechanged", then forgotten.
    void (*on_change)(listener *);
};

void listener_watcher_changed(listener *x, const char *name, t_atom_long path) {
    x->heard->push_back(std::string(name) + "@" + std::to_string(path));
    x->when->push_back(clock_type::now());
}
void listener_client_changed(listener *x) {
    x->heard->push_back("changed");
    x->when->push_back(clock_type::now());
    if (auto f = x->on_change) {
        x->on_change = nullptr;
        f(x);
    }
}

qorclass *listener_class(bool client) {
    static qorclass *classes[2] = {};
    qorclass *&c = classes[client];
    if (!c) {
        c = class_new(client ? "test_watch_client_owner" : "test_watch_owner", nullptr, nullptr, sizeof(listener),
                      nullptr, 0);
        class_addmethod(c, client ? qor::test::as_method(&listener_client_changed)
                                  : qor::test::as_method(&listener_watcher_changed),
                        "filechanged", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

class FileWatch : public qor::test::folder_test {
protected:
    listener *owner(bool client, std::vector<std::string> &heard) {
        auto *x = static_cast<listener *>(object_alloc(listener_class(client)));
        x->heard = &heard;
        x->when = &when_;
        owners_.push_back(x);
        return x;
    }
    void TearDown() override {
        for (listener *x : owners_) object_free(x);
    }
    // Writes the file with a date well in the past, as one saved long ago.
    void write_old(const std::string &name, const std::string &text) {
        write(name, text);
        timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimes(path(name).c_str(), times);
    }
    // Serves the main thread's clocks for a while.
    static void pump(int ms) { qorapplication_pumps_run(ms); }
    // Serves them until the count of heard calls reaches n (at most 5 s).
    static void pump_until(const std::vector<std::string> &heard, std::size_t n) {
        for (int i = 0; i < 100 && heard.size() < n; ++i) pump(50);
    }

    std::vector<clock_type::time_point> when_;
    std::vector<listener *> owners_;
};

TEST_F(FileWatch, BurstOfChangesIsHeardOnceASecondAfterTheLast) {
    std::vector<std::string> heard;
    write_old("a.txt", "0");
    t_filewatcher *w = filewatcher_new(&owner(false, heard)->ob, folder_, "a.txt");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(filewatcher_start(w), 0);
    EXPECT_EQ(object_attr_getlong(w, gensym("started")), 1);
    clock_type::time_point last;
    for (int i = 1; i <= 5; ++i) {
        write("a.txt", std::string(i, 'x'));
        last = clock_type::now();
        pump(200);
    }
    pump_until(heard, 1);
    pump(300);  // nothing more comes
    ASSERT_EQ(heard, std::vector<std::string>{"a.txt@" + std::to_string(folder_)});
    auto after = std::chrono::duration_cast<std::chrono::milliseconds>(when_[0] - last).count();
    EXPECT_GE(after, 900);
    EXPECT_LT(after, 2500);  // a loaded machine may be late

    // Two saves within one second are both heard.
    write("a.txt", "y");
    pump_until(heard, 2);
    write("a.txt", "yy");
    pump_until(heard, 3);
    EXPECT_EQ(heard.size(), 3u);

    // Stopped: nothing is heard.
    filewatcher_stop(w);
    write("a.txt", "z");
    pump(1300);
    EXPECT_EQ(heard.size(), 3u);
    object_free(w);
}

TEST_F(FileWatch, DeletedFileIsHeardOnceAndFoldersOnEveryChange) {
    std::vector<std::string> heard;
    write_old("gone.txt", "x");
    t_filewatcher *w = filewatcher_new(&owner(false, heard)->ob, folder_, "gone.txt");
    ASSERT_EQ(filewatcher_start(w), 0);
    fs::remove(root_ + "/gone.txt");
    pump_until(heard, 1);
    write("other.txt", "o");  // the folder changes again, the file is still gone
    pump(1300);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(object_attr_getlong(w, gensym("moddate")), 0);
    object_free(w);

    // A watched folder hears every change; a subfolder's name watches it.
    fs::create_directories(root_ + "/sub");
    heard.clear();
    t_filewatcher *f = filewatcher_new(&owner(false, heard)->ob, folder_, "sub");
    ASSERT_NE(f, nullptr);
    t_path sub = 0;
    ASSERT_EQ(path_getpath(folder_, "sub", &sub), 0);
    EXPECT_EQ(object_attr_getlong(f, gensym("path")), sub);
    ASSERT_EQ(filewatcher_start(f), 0);
    write("sub/new.txt", "n");
    pump_until(heard, 1);
    write("sub/new.txt", "nn");
    pump_until(heard, 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"@" + std::to_string(sub), "@" + std::to_string(sub)}));
    object_free(f);
}

TEST_F(FileWatch, WhatCannotBeWatchedDoesNotStart) {
    std::vector<std::string> heard;
    object *o = &owner(false, heard)->ob;
    t_filewatcher *collective = filewatcher_new(o, 3, "x.txt");  // a collective's volume
    ASSERT_NE(collective, nullptr);
    EXPECT_EQ(filewatcher_start(collective), -1);
    t_filewatcher *missing = filewatcher_new(o, folder_, "missing.txt");
    EXPECT_EQ(filewatcher_start(missing), -1);
    EXPECT_EQ(object_attr_getlong(missing, gensym("started")), 0);
    object_free(collective);
    object_free(missing);
}

TEST_F(FileWatch, ClientsShareOneWatcherAndTheSaverIsNotTold) {
    std::vector<std::string> a_heard, b_heard, c_heard;
    write_old("p.json", "{}");
    listener *a = owner(true, a_heard), *b = owner(true, b_heard);
    t_filewatcherclient *ca = filewatcherclient_new(&a->ob, folder_, "p.json");
    t_filewatcherclient *cb = filewatcherclient_new(&b->ob, folder_, "p.json");
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(filewatcherclient_matchkeyforpath(ca, folder_, "p.json"), 1);
    EXPECT_EQ(filewatcherclient_matchkeyforpath(cb, folder_, "q.json"), 0);

    filewatcherclient_notifyotherclients(ca);
    EXPECT_TRUE(a_heard.empty());
    EXPECT_EQ(b_heard, std::vector<std::string>{"changed"});

    // A client made while the others are told waits for the next time.
    static t_filewatcherclient *cc = nullptr;
    static listener *c = nullptr;
    static t_path folder;
    folder = folder_;
    c = owner(true, c_heard);
    b->on_change = [](listener *) { cc = filewatcherclient_new(&c->ob, folder, "p.json"); };
    filewatcherclient_notifyotherclients(ca);
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(c_heard.empty());

    // Started once for all; a change on disk reaches every client.
    filewatcherclient_start(ca);
    filewatcherclient_start(cb);
    write("p.json", "{\"a\":1}");
    pump_until(c_heard, 1);
    EXPECT_EQ(a_heard, std::vector<std::string>{"changed"});
    EXPECT_EQ(b_heard.size(), 3u);
    EXPECT_EQ(c_heard, std::vector<std::string>{"changed"});

    // Any client's stop stops it for all.
    filewatcherclient_stop(cc);
    write("p.json", "{\"a\":2}");
    pump(1300);
    EXPECT_EQ(a_heard.size(), 1u);

    // The last client to go frees the manager: a new client starts afresh.
    for (t_filewatcherclient *x : {ca, cb, cc}) object_free(x);
    t_filewatcherclient *again = filewatcherclient_new(&a->ob, folder_, "p.json");
    filewatcherclient_notifyotherclients(again);  // alone: nobody is told
    EXPECT_EQ(a_heard.size(), 1u);
    object_free(again);
}

// The folder watches under the file watchers (the test's own copy, with its
// own notification thread). At shut-down every watch is taken off: nothing
// is heard any more, a subscription made before can still be cancelled, and
// one made since hears changes and survives the older one's cancel.
TEST_F(FileWatch, TheShutDownTakesEveryFolderWatchOff) {
    namespace platform = qor::platform;
    std::atomic<int> before{0}, after{0};
    auto count = [](void *n) { ++*static_cast<std::atomic<int> *>(n); };
    auto wait_for = [](const std::atomic<int> &n, int at_least) {
        for (int i = 0; i < 250 && n.load() < at_least; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return n.load() >= at_least;
    };
    int error = -1;
    platform::folder_subscription *old = platform::folder_watch_subscribe(root_.c_str(), count, &before, &error);
    ASSERT_NE(old, nullptr) << error;
    write("a.txt", "1");
    ASSERT_TRUE(wait_for(before, 1));

    platform::folder_watch_shutdown();
    const int heard = before.load();
    write("b.txt", "2");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(before.load(), heard);

    platform::folder_subscription *fresh = platform::folder_watch_subscribe(root_.c_str(), count, &after, &error);
    ASSERT_NE(fresh, nullptr) << error;
    platform::folder_watch_cancel(old);
    write("c.txt", "3");
    EXPECT_TRUE(wait_for(after, 1));
    EXPECT_EQ(before.load(), heard);
    platform::folder_watch_cancel(fresh);
    platform::folder_watch_cancel(nullptr);
}

}  // namespace
