// Pop-up notes on an Xvfb of the test's own: asked for from worker threads,
// shown on the main thread beside the owner's box (the test's box
// components stand in for the patcher views'), following the box's window,
// going after their display time and fade; an owner freed before its note
// is shown shows nothing; and many threads asking while the main thread
// shows and frees notes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app/widgets/popup_notes.h"
#include "app/widgets/widget_services.h"
#include "gui_session.h"
#include "qor/qor.h"

namespace {

using namespace qor::app;
using qor::test::gui_session;

gui_session &session() { return qor::test::shared_gui_session(); }

// Every owner's box is the test's box component.
juce::Component *g_box = nullptr;

// The owners: objects of a class of the test's own, with nothing but their
// header (made and freed on any thread).
object *new_owner() {
    static qorclass *const c = [] {
        qorclass *k = class_new("popupnoteowner", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<object *>(object_alloc(c));
}

Popper *popper(void *p) { return static_cast<Popper *>(p); }

class PopupNotes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        widgets() = default_widget_services();
        widgets().in_front = [] { return true; };
        window_ = std::make_unique<juce::Component>();
        window_->setBounds(200, 200, 300, 200);
        box_.setBounds(40, 60, 80, 22);
        window_->addAndMakeVisible(box_);
        window_->addToDesktop(0);
        window_->setVisible(true);
        gui_session::dispatch_until([&] { return window_->isShowing(); });
        g_box = &box_;
    }
    void TearDown() override {
        g_box = nullptr;
        widgets() = default_widget_services();
        window_.reset();
    }
    static void use_test_boxes() {
        widgets().box_component = [](object *owner) { return owner ? g_box : nullptr; };
    }
    juce::Component box_;
    std::unique_ptr<juce::Component> window_;
};

TEST_F(PopupNotes, TwoQuickShowsFromAWorkerShowOnlyTheSecondText) {
    use_test_boxes();
    void *p = popup_new();
    object *owner = new_owner();
    std::thread worker([&] {
        popup_show(p, owner, "first");
        popup_show(p, owner, "second");
    });
    worker.join();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return popper(p)->getNote() != nullptr; }));
    PopupComponent *note = popper(p)->getNote();
    EXPECT_EQ(note->getText(), "second");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->getBox(), &box_);
    // Beside the box, on the side with the most room (to its right here).
    EXPECT_EQ(note->placedSide(), MyBubbleComponent::right);
    // Its arrow's tip one pixel right of the box, inside its inner border of 3.
    EXPECT_EQ(note->getX(), box_.getScreenBounds().getRight() + 1 - 3);
    // The dot was lit: it goes dark again 175 ms later, which a slow run
    // can pass before this line, but its timer keeps running from then on.
    EXPECT_TRUE(note->getActivityIndicator()->isTimerRunning());
    popup_free(p);
    object_free(owner);
}

TEST_F(PopupNotes, NothingIsShownForAnObjectOutsideAPatcherOrWithoutAHolder) {
    void *p = popup_new();
    object *owner = new_owner();
    popup_show(p, owner, "nowhere");
    popup_show(nullptr, owner, "no holder");
    gui_session::dispatch_for(150);
    EXPECT_EQ(popper(p)->getNote(), nullptr);
    popup_free(p);
    popup_free(nullptr);
    object_free(owner);
}

// The fault: an owner freed between popup_show and the main thread's turn
// was read after it was freed. Now the note is not shown.
TEST_F(PopupNotes, AnOwnerFreedBeforeItsNoteIsShownShowsNothing) {
    use_test_boxes();
    void *p = popup_new();
    object *owner = new_owner();
    popup_show(p, owner, "too late");
    object_free(owner);
    gui_session::dispatch_for(150);
    EXPECT_EQ(popper(p)->getNote(), nullptr);
    // The holder still serves a live owner afterwards.
    object *alive = new_owner();
    popup_show(p, alive, "in time");
    ASSERT_TRUE(gui_session::dispatch_until([&] { return popper(p)->getNote() != nullptr; }));
    EXPECT_EQ(popper(p)->getNote()->getText(), "in time");
    popup_free(p);
    object_free(alive);
}

TEST_F(PopupNotes, ANoteFollowsItsWindowAndGoesAfterItsTimeAndFade) {
    use_test_boxes();
    void *p = popup_new();
    object *owner = new_owner();
    popup_show(p, owner, "moving");
    const auto shown_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(gui_session::dispatch_until([&] { return popper(p)->getNote() != nullptr; }));
    PopupComponent *note = popper(p)->getNote();
    const juce::Point<int> before = note->getPosition();
    window_->setTopLeftPosition(window_->getX() + 50, window_->getY() + 40);
    EXPECT_EQ(note->getPosition(), before + juce::Point<int>(50, 40));
    EXPECT_TRUE(gui_session::dispatch_until([&] { return popper(p)->getNote() == nullptr; }, 4000));
    const auto lasted = std::chrono::steady_clock::now() - shown_at;
    EXPECT_GE(lasted, std::chrono::milliseconds(1450));
    // The next show makes a new note.
    popup_show(p, owner, "again");
    EXPECT_TRUE(gui_session::dispatch_until([&] { return popper(p)->getNote() != nullptr; }));
    popup_free(p);
    object_free(owner);
}

// Worker threads ask for notes for owners of their own, which the main
// thread frees (some before their notes are shown), while it shows notes,
// deletes them, and makes and frees holders.
TEST_F(PopupNotes, ShowsFromManyThreadsWhileTheMainThreadShowsAndFreesNotes) {
    use_test_boxes();
    void *shared[2] = {popup_new(), popup_new()};
    std::atomic<int> running{4};
    std::mutex handed_lock;
    std::vector<object *> handed;  // owners for the main thread to free
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 150; ++i) {
                object *owner = new_owner();
                popup_show(shared[(t + i) % 2], owner, i % 3 == 0 ? "a somewhat longer note text" : "note");
                std::lock_guard<std::mutex> hold(handed_lock);
                handed.push_back(owner);
            }
            --running;
        });
    auto free_handed = [&] {
        std::vector<object *> owners;
        {
            std::lock_guard<std::mutex> hold(handed_lock);
            owners.swap(handed);
        }
        for (object *o : owners) object_free(o);
    };
    int rounds = 0;
    while (running > 0) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        if (++rounds % 5 == 0)
            if (PopupComponent *note = popper(shared[rounds % 2])->getNote()) delete note;
        if (rounds % 3 == 0) free_handed();
        void *own = popup_new();
        object *owner = new_owner();
        popup_show(own, owner, "main");
        popup_free(own);
        object_free(owner);
    }
    for (std::thread &w : workers) w.join();
    free_handed();
    gui_session::dispatch_for(50);
    popup_free(shared[0]);
    popup_free(shared[1]);
    SUCCEED();
}

}  // namespace
