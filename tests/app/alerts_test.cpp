// Alerts: the buttons each alert offers and what each choice returns, the
// one-shot disabled buttons of the save question, the answers without a
// display, and notices asked for from other threads (one at a time, shown
// on the main thread, their text never read as a format).
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_dialogs.h"

namespace {

struct shown {
    std::string message, explanation;
    std::vector<std::string> buttons;  // the titles shown, "-" for a disabled one appended
};

// Answers every alert with the button of the given title and notes it.
class AlertsTest : public ::testing::Test {
protected:
    // From here on alerts go to answer, with this fixture as its argument. TearDown must take it
    // out again, or a later alert would reach a destroyed object.
    void SetUp() override { wind_advise_setanswerer(&answer, this); }
    void TearDown() override { wind_advise_setanswerer(nullptr, nullptr); }

    // Records what the alert offers and presses the button whose title equals press_. If no title
    // matches it returns 0, which no button stands for. It may run while another thread uses the
    // fixture, so it holds lock_.
    static short answer(const t_alert_request *r, void *arg) {
        auto *self = static_cast<AlertsTest *>(arg);
        std::lock_guard<std::mutex> hold(self->lock_);
        shown s{r->message, r->explanation, {}};
        short choice = 0;
        // Codes by button position: with A, B and C, pressing B gives 3 and pressing C gives 2.
        const short codes[3] = {1, 3, 2};
        for (int i = 0; i < 3; ++i) {
            // A null or empty title shows no button, but i still counts it, so the remaining
            // buttons keep the codes of their positions.
            if (!r->buttons[i] || !*r->buttons[i]) continue;
            s.buttons.push_back(std::string(r->buttons[i]) + (r->enabled[i] ? "" : "-"));
            if (self->press_ == r->buttons[i]) choice = codes[i];
        }
        self->seen_.push_back(s);
        return choice;
    }
    // Returns a copy made under the lock, so the caller can read it while further alerts are
    // added.
    std::vector<shown> seen() {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

    std::mutex lock_;
    std::string press_;
    std::vector<shown> seen_;
};

TEST_F(AlertsTest, EachAlertOffersItsButtonsAndReturnsTheChoice) {
    struct row {
        const char *press;
        short (*ask)();
        short expected;
        std::vector<std::string> buttons;
    };
    // The lambdas capture nothing and so convert to plain function pointers. The pairs with a null
    // and an empty third title show that both leave two buttons.
    const row rows[] = {
        {"Yes", [] { return advise("Replace %s?", "a.txt"); }, 1, {"Yes", "No", "Cancel"}},
        {"Cancel", [] { return advise("Replace %s?", "a.txt"); }, 2, {"Yes", "No", "Cancel"}},
        {"No", [] { return advise("Replace %s?", "a.txt"); }, 3, {"Yes", "No", "Cancel"}},
        {"Later", [] { return advise_explain("Update", "why", "Now", "Later", nullptr); }, 3, {"Now", "Later"}},
        {"Now", [] { return advise_explain("Update", "why", "Now", "Later", ""); }, 1, {"Now", "Later"}},
        {"Never", [] { return advise_explain("Update", "why", "Now", "Later", "Never"); }, 2, {"Now", "Later", "Never"}},
        {"Save", [] { return wind_advise(nullptr, "Save %s?", "x"); }, 1, {"Save", "Cancel", "Don't Save"}},
        {"Don't Save", [] { return wind_advise(nullptr, "Save %s?", "x"); }, 2, {"Save", "Cancel", "Don't Save"}},
        {"Cancel", [] { return wind_advise(nullptr, "Save %s?", "x"); }, 3, {"Save", "Cancel", "Don't Save"}},
        {"B", [] { return wind_advise_explain(nullptr, "m", nullptr, "A", "B", "C"); }, 3, {"A", "B", "C"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.press));
        seen_.clear();
        press_ = r.press;
        EXPECT_EQ(r.ask(), r.expected);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].buttons, r.buttons);
    }
    EXPECT_EQ(seen_[0].explanation, "");  // a null explanation shows none
    seen_.clear();
    press_ = "Yes";
    advise("%d%% done", 50);
    EXPECT_EQ(seen()[0].message, "50% done");
    // press_ is still "Yes" and the only button is OK, so the answerer returns 0, and the call
    // hands that back unchanged.
    EXPECT_EQ(wind_advise_impl(nullptr, nullptr, "", "OK", nullptr, nullptr, 1, 1, 1), 0);
}

// Each call disables one button, marked "-" by the answerer, for a single question. The third
// question has all its buttons again, so neither setting lasts.
TEST_F(AlertsTest, NoSaveAndNoCancelHoldForTheNextSaveQuestionOnly) {
    press_ = "Don't Save";
    wind_nosave();
    wind_advise(nullptr, "first");
    wind_nocancel();
    wind_advise(nullptr, "second");
    wind_advise(nullptr, "third");
    const std::vector<shown> s = seen();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].buttons, (std::vector<std::string>{"Save-", "Cancel", "Don't Save"}));
    EXPECT_EQ(s[1].buttons, (std::vector<std::string>{"Save", "Cancel-", "Don't Save"}));
    EXPECT_EQ(s[2].buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
}

TEST(AlertsWithoutDisplay, WriteToStandardErrorAndAnswerAtOnce) {
    wind_advise_setanswerer(nullptr, nullptr);
    const char *display = std::getenv("DISPLAY");
    // Copied before the variable is removed, since the pointer from getenv need not stay valid
    // after that.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    // Without a display the cancelling button answers: the third gives 2, and a second one, as in
    // Save, Cancel, Don't Save, gives 3. A lone OK gives 1.
    EXPECT_EQ(advise("Delete it?"), 2);
    EXPECT_EQ(wind_advise(nullptr, "Save changes?"), 3);
    EXPECT_EQ(advise_explain("Restart?", "To use the new setting", "OK", "Cancel", nullptr), 3);
    EXPECT_EQ(advise_explain("Done", nullptr, "OK", nullptr, nullptr), 1);
    // A question whose third button cancels answers that one, never "No".
    EXPECT_EQ(advise_explain("Discard the changes?", nullptr, "Yes", "No", "Cancel"), 2);
    EXPECT_EQ(wind_advise_explain(nullptr, "Discard the changes?", nullptr, "Yes", "No", "Cancel"), 2);
    ouchstring("%s reached", "end");
    const std::string err = testing::internal::GetCapturedStderr();
    // Put back only if it was set before, as an empty value would differ from none.
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    for (const char *part : {"Delete it?", "[Yes] [No] [Cancel]", "Save changes?", "To use the new setting",
                             "end reached", "[OK]"})
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
}

TEST_F(AlertsTest, ANoticeFromAWorkerIsShownOnceOnTheMainThreadAndItsTextIsNotAFormat) {
    press_ = "OK";
    std::thread worker([] {
        ouchstring("%s", "100% of %s and %n");
        ouchstring("second notice");
    });
    // The join returns before any notice is served, so asking for a notice must not wait for the
    // main thread; otherwise both would wait for each other.
    worker.join();
    EXPECT_TRUE(seen().empty());  // waits for the main thread
    qor::test::serve_posts();
    // Two notices were asked for, but only the first is shown: the second came while the first was
    // still waiting and was dropped.
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].message, "100% of %s and %n");
    EXPECT_EQ(seen()[0].buttons, std::vector<std::string>{"OK"});
    // Once shown, the slot takes the next one.
    std::thread([] { ouchstring("third"); }).join();
    qor::test::serve_posts();
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[1].message, "third");
}

// Four threads ask in each of 20 rounds, and each round adds one notice, so after round 0 there is
// one and after round 19 there are 20. Which thread wins is open, so only the text around its
// number is checked.
TEST_F(AlertsTest, NoticesFromManyThreadsAtOnceShowOneAtATime) {
    press_ = "OK";
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] { ouchstring("notice from thread %d, a text long enough to be copied", t); });
        // All threads are joined before the posts are served, so the four requests compete for one
        // place while nothing is shown yet.
        for (std::thread &t : threads) t.join();
        qor::test::serve_posts();
        const std::vector<shown> s = seen();
        ASSERT_EQ(s.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(s.back().message.rfind("notice from thread ", 0), 0u);
        EXPECT_NE(s.back().message.find("long enough to be copied"), std::string::npos);
    }
}

}  // namespace
