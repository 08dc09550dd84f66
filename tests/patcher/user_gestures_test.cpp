// User gestures: kinds opened and closed, the subscribers called once when the
// last kind ends, each thread with its own record.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"

namespace {

std::vector<std::string> g_calls;
void note(void *data) { g_calls.push_back(static_cast<const char *>(data)); }
void other(void *data) { g_calls.push_back(std::string("other ") + static_cast<const char *>(data)); }

class UserGestures : public ::testing::Test {
protected:
    void SetUp() override {
        usergesture_end(USERGESTURE_ALL);
        g_calls.clear();
    }
    void TearDown() override { usergesture_end(USERGESTURE_ALL); }
};

TEST_F(UserGestures, TheLastKindToEndRunsTheSubscribersInOrderOnce) {
    t_usergesture *record = usergesture_begin(USERGESTURE_MOUSE);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(usergesture_begin(USERGESTURE_KEY), record) << "a second kind joins the open record";
    EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 1);
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 1);
    char a[] = "a", b[] = "b";
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(note, a), 1);
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(note, b), 1);
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(other, a), 1) << "another function with the same data";
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(note, a), 0) << "the same pair waits once";

    EXPECT_EQ(usergesture_end(USERGESTURE_MOUSE), record) << "the key gesture stays open";
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 0);
    EXPECT_EQ(usergesture_end(USERGESTURE_KEY), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "b", "other a"}));
    EXPECT_EQ(usergesture_isopen(USERGESTURE_ALL), 0);

    // Subscribers are one-shot: the next gesture takes the same pair again,
    // and ending it calls it once more.
    g_calls.clear();
    usergesture_begin(USERGESTURE_KEY);
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(note, a), 1);
    EXPECT_EQ(usergesture_end(USERGESTURE_ALL), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
}

TEST_F(UserGestures, WhatChangesNothing) {
    char a[] = "a";
    // No gesture: ending answers null and calls nothing; subscribing is refused.
    EXPECT_EQ(usergesture_end(USERGESTURE_MOUSE), nullptr);
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(note, a), 0);
    EXPECT_EQ(usergesture_isopen(USERGESTURE_ALL), 0);
    // Opening kinds of which one is open already leaves the record as it is.
    usergesture_begin(USERGESTURE_MOUSE);
    usergesture_begin(USERGESTURE_MOUSE | USERGESTURE_KEY);
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 0);
    EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 1);
    // Ending a kind that is not open keeps the open one and its subscribers.
    EXPECT_EQ(usergesture_add_tarv_undo_subscriber(note, a), 1);
    EXPECT_NE(usergesture_end(USERGESTURE_KEY), nullptr);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(usergesture_end(USERGESTURE_MOUSE), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
}

TEST_F(UserGestures, ASubscriberMayOpenTheNextGesture) {
    static int reopened = 0;
    reopened = 0;
    usergesture_begin(USERGESTURE_MOUSE);
    usergesture_add_tarv_undo_subscriber(
        [](void *) {
            usergesture_begin(USERGESTURE_KEY);
            ++reopened;
        },
        nullptr);
    EXPECT_EQ(usergesture_end(USERGESTURE_MOUSE), nullptr);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 1) << "the new gesture is the thread's";
    EXPECT_EQ(usergesture_end(USERGESTURE_KEY), nullptr);
}

TEST_F(UserGestures, EachThreadHasItsOwn) {
    usergesture_begin(USERGESTURE_MOUSE);
    char main_data[] = "main";
    usergesture_add_tarv_undo_subscriber(note, main_data);
    long seen_open = -1, subscribed = -1;
    t_usergesture *theirs = nullptr;
    std::thread worker([&] {
        seen_open = usergesture_isopen(USERGESTURE_ALL);
        subscribed = usergesture_add_tarv_undo_subscriber(note, main_data);
        theirs = usergesture_begin(USERGESTURE_KEY);
        // The thread ends with its gesture open: its record goes with it.
    });
    worker.join();
    EXPECT_EQ(seen_open, 0);
    EXPECT_EQ(subscribed, 0);
    EXPECT_NE(theirs, nullptr);
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 0) << "the other thread's kind is not this thread's";
    EXPECT_EQ(usergesture_end(USERGESTURE_MOUSE), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"main"}));
}

}  // namespace
