// "dictionary" sent to a "dict.view" from two threads at once while the main
// thread rebuilds the box's trees and changes the dictionaries it shows (a
// ThreadSanitizer test): the box ends showing one of the two, attached to it
// alone.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "displaced_class.h"
#include "editor/text/dictionary_view.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::gui_session;

gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }
symbol *S(const char *s) { return gensym(s); }

// The library's classes give way to the copy's; the alias record the
// library filed is nobody's once its name is taken back.
void displace_viewer_classes() {
    // Looked up before the loop: once the name is displaced, this lookup could no longer find the
    // record to free.
    qorclass *alias = class_findbyname(S("box"), S("dictionaryview"), nullptr);
    for (const char *name : {"dict.view", "dictionaryview", "dvwindow"}) qor::test::displace_class("box", name);
    // The flag keeps a real class found under this name from being freed; only an alias record
    // goes.
    if (alias && (alias->flags & CLASS_FLAG_ALIAS)) sysmem_freeptr(alias);
}

struct t_view {
    object ob;
    juce::Component *holder;
    juce::Component *contained;
};

// Runs when the box answers "newpatcherview". It reads the holder's bounds once, so the holder
// must have its size by then.
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->holder->addAndMakeVisible(c);
    c->setBounds(x->holder->getLocalBounds());
}

qorclass *view_class() {
    // The static initialiser runs once, so the class is registered a single time however often
    // this is called.
    static qorclass *const c = [] {
        qorclass *k = class_new("dictview_threads_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
        class_addmethod(k, as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The value goes in before the name is registered, so a lookup by name finds the dictionary
// filled. The caller unregisters and frees it.
t_dictionary *registered(const char *name, long value) {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, S("value"), value);
    symbol *s = S(name);
    return dictobj_register(d, &s);
}

TEST(DictViewThreads, DictionaryFromTwoThreadsWhileTheMainThreadRebuilds) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    displace_viewer_classes();
    // Comes after the displacing, which leaves the class names free for the copy.
    dictionaryview_initclass();
    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_dictionary *a = registered("dictview_threads_a", 1);
    t_dictionary *b = registered("dictview_threads_b", 2);
    object *box = newobject_sprintf(patcher, "@qorclass dict.view @patching_rect 0 0 200 200");
    ASSERT_NE(box, nullptr);
    auto *v = static_cast<t_view *>(object_alloc(view_class()));
    v->holder = new juce::Component();
    v->holder->setSize(200, 200);
    // Cleared before the box is told of the view, so a null after the run means no component was
    // handed over.
    v->contained = nullptr;
    object_method(box, S("newpatcherview"), v);

    // Holds both senders back until the main thread is about to enter its own loop, so that all
    // three overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (const char *name : {"dictview_threads_a", "dictview_threads_b"})
        senders.emplace_back([&go, box, name] {
            while (!go) std::this_thread::yield();
            atom arg;
            atom_setsym(&arg, gensym(name));
            for (int i = 0; i < 200; ++i) object_method_typed(box, gensym("dictionary"), 1, &arg, nullptr);
        });
    go = true;
    for (int i = 0; i < 200; ++i) {
        // Even rounds change b and odd ones a, so whichever dictionary the box shows is modified
        // while the senders switch it.
        dictionary_appendlong(i % 2 ? a : b, S("value"), i);
        object_notify(i % 2 ? a : b, S("modified"), nullptr);
        sysqelem_dequeue();
        sched_dequeue();
    }
    // From here on no new message can arrive; the rounds below only work off what the senders left
    // queued.
    for (std::thread &t : senders) t.join();
    for (int i = 0; i < 3; ++i) {
        sysqelem_dequeue();
        sched_dequeue();
        gui_session::dispatch_for(5);
    }
    auto *shown = static_cast<DictionaryViewComponent *>(v->contained);
    ASSERT_NE(shown, nullptr);
    // Each dictionary holds the single key "value", so one item is right whichever message came
    // last; two would mean that both were shown.
    ASSERT_EQ(shown->root().getNumSubItems(), 1);

    object_method(box, S("freepatcherview"), v);
    object_free(box);
    // Neither dictionary reaches the freed box.
    object_notify(a, S("modified"), nullptr);
    object_notify(b, S("modified"), nullptr);
    // Deleted before its parent: a juce component takes itself out of its parent as it goes, so
    // the holder keeps no dangling child.
    delete v->contained;
    delete v->holder;
    object_free(v);
    for (t_dictionary *d : {a, b}) {
        dictobj_unregister(d);
        object_free(d);
    }
    object_free(patcher);
}

}  // namespace
