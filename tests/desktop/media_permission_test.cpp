// The microphone permission: always authorised and asked on this desktop; a
// request answers on the main thread through the deferred queue; the denial
// warning reaches the console controller's message bar (its stand-in here).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "patcher_standins.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_panels.h"

namespace {

symbol *S(const char *s) { return gensym(s); }

object *g_console_patcher = nullptr;
int g_console_shown = 0;

struct answer_probe {
    object ob;
};
std::vector<long> g_answers;
std::vector<std::thread::id> g_threads;

void probe_answer(answer_probe *, long granted) {
    g_answers.push_back(granted);
    g_threads.push_back(std::this_thread::get_id());
}

object *new_probe() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_authprobe", nullptr, nullptr, sizeof(answer_probe), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(probe_answer), "audiocaptureauth", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

}  // namespace

// The console controller's stand-ins: its standalone window's patcher.
extern "C" long qorwindowcontroller_showstandalone(void) {
    ++g_console_shown;
    return 0;
}
extern "C" object *qorwindowcontroller_getstandalonepatcher(void) { return g_console_patcher; }

namespace {

TEST(MediaPermission, AccessCountsAsAuthorisedAndAsked) {
    avauthchecker_init();
    avauthchecker_init();  // once only
    EXPECT_NE(class_findbyname(S("nobox"), S("avauthchecker"), nullptr), nullptr);
    EXPECT_EQ(avauthchecker_hasaudioauthorization(), 1);
    EXPECT_EQ(avauthchecker_hasrequestedaudioauthorization(), 1);
}

TEST(MediaPermission, ARequestAnswersOnTheMainThreadThroughTheDeferredQueue) {
    g_answers.clear();
    g_threads.clear();
    object *probe = new_probe();
    avauthchecker_requestaudioauthorization(probe);
    avauthchecker_requestaudioauthorization(nullptr);  // asked; no one to tell
    EXPECT_TRUE(g_answers.empty());                    // not before the queue runs
    sched_dequeue();
    ASSERT_EQ(g_answers, std::vector<long>{1});
    EXPECT_EQ(g_threads[0], std::this_thread::get_id());
    sched_dequeue();
    EXPECT_EQ(g_answers.size(), 1u);
    object_free(probe);
}

// The request holds the object weakly: one freed while the answer waits in
// the queue is not messaged after it is gone, and the others still are.
TEST(MediaPermission, AnObjectFreedBeforeTheAnswerIsNotTold) {
    g_answers.clear();
    object *gone = new_probe();
    object *kept = new_probe();
    avauthchecker_requestaudioauthorization(gone);
    avauthchecker_requestaudioauthorization(kept);
    object_free(gone);
    sched_dequeue();
    EXPECT_EQ(g_answers, std::vector<long>{1});  // the kept one's answer alone
    object_free(kept);
}

TEST(MediaPermission, TheDenialWarningGoesToTheConsolesMessageBar) {
    qor::test::install_patcher_standins();
    g_console_patcher = qor::test::make_patcher();
    ASSERT_NE(g_console_patcher, nullptr);
    g_console_shown = 0;
    avauthchecker_warnaudiocapturedenied();
    EXPECT_EQ(g_console_shown, 1);
    ASSERT_EQ(jpatcher_obtrusiveerror_count(g_console_patcher), 1);
    symbol *message = nullptr, *link = nullptr, *hyperlink = nullptr, *id = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(g_console_patcher, 0, nullptr, &message, nullptr, nullptr, &link, &hyperlink,
                                          &id),
              0);
    EXPECT_STREQ(message->name, "audio capture not authorized");
    EXPECT_STREQ(link->name, "authorize");
    EXPECT_TRUE(!hyperlink || hyperlink->name[0] == 0);  // no settings page to open
    EXPECT_EQ(id, S("authaudiocapture"));
    object_free(g_console_patcher);
    g_console_patcher = nullptr;
}

}  // namespace
