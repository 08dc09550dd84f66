// The Audio category's option band with the program's own widgets: the
// built-in switch (a "radiogroup" check box), the duration check box and
// range (an "rslider") and the auto-preview check box are made, show the
// settings, and a change of each reaches the category and the browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_fixture.h"

using namespace qor::content;
using namespace qor::test::audio;
using qor::kernel::as_method;

namespace {

// Runs the owner's option band in both directions: settings must appear in the boxes, and messages
// to the boxes must arrive in the owner's state, the preferences and a browser that only counts.
// SetUp makes the owner and runs a base scan, then creates the browser and a patcher; layout()
// hands these to the owner, which makes the boxes. A test must therefore call layout() before it
// reads box pointers from state().
symbol *S(const char *s) { return gensym(s); }

// A browser that counts the queries the category asks for.
struct t_browser {
    object ob;
    // Set to 0 by SetUp after allocation. They only ever grow, so the tests compare running
    // totals, not the change since the last step.
    long sendquery, initquery;
};
void b_sendquery(t_browser *x) { ++x->sendquery; }
void b_initquery(t_browser *x) { ++x->initquery; }
qorclass *browser_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("audiooptions_browser", nullptr, nullptr, sizeof(t_browser), nullptr, 0, 0);
        class_addmethod(k, as_method(b_sendquery), "sendquery", 0);
        class_addmethod(k, as_method(b_initquery), "initquery", 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class AudioOptions : public qor::test::browser_owner_test {
protected:
    static void SetUpTestSuite() {
        static const bool once = [] {
            // Only the engine boxes are doubles here. The widget names are left alone, unlike in
            // audio_test, because the widgets themselves are under test.
            for (const char *n : {"sfplay~", "dac~", "snapshot~"}) register_engine(n);
            qor::test::displace_class("nobox", "audio_categoryowner");
            audio_categoryowner_initclass();
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        browser_owner_test::SetUp();
        // Both settings are written before the restart and before the owner exists, so the first
        // layout shows known values: built-in on, duration off.
        preferences_setchar("audiobrowser_factorycontent", 1);
        preferences_setchar("audiobrowser_useduration", 0);
        audio_category_restart();
        atom a[2];
        atom_setsym(a, S("browser_audio"));
        atom_setsym(a + 1, S("box"));
        owner_ = static_cast<object *>(object_new_typed(S("nobox"), S("audio_categoryowner"), 2, a));
        ASSERT_NE(owner_, nullptr);
        // A base scan makes the category built: only then does it tell the browser.
        ASSERT_EQ(file_index_build({}, {}, {{{"_name", "a.wav"}, {"_filename", "a.wav"}, {"_kind", "audiofile"}}}), 0);
        object_method(browsermodel_get(), S("basequery"), owner_);
        browser_ = static_cast<t_browser *>(object_alloc(browser_class()));
        browser_->sendquery = browser_->initquery = 0;
        patcher_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    }
    void TearDown() override {
        // The owner goes before the patcher and the browser that layout() handed to it.
        if (owner_) object_free(owner_);
        if (patcher_) object_free(patcher_);
        object_free(&browser_->ob);
        file_index_clear();
        browser_owner_test::TearDown();
    }
    void layout() {
        browser_rect band{0, 30, 300, 28};
        using layout_fn = void (*)(object *, object *, object *, object *, browser_rect *);
        // Fetched and called through a typed pointer because the handler takes plain C pointers.
        // The signature above must match the handler exactly, as the cast hides any difference
        // from the compiler.
        reinterpret_cast<layout_fn>(zgetfn(owner_, S("option_layout")))(owner_, &browser_->ob, patcher_, nullptr,
                                                                          &band);
    }
    audio_owner_view state() { return audio_categoryowner_state(owner_); }
    // A null box, a failed call and a box without values all give an empty vector, so a comparison
    // fails with a readable message. The atoms belong to this function once the call has filled
    // them in, hence the free.
    static std::vector<long> value_of(object *b) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<long> out;
        if (b && object_getvalueof(b, &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) out.push_back(static_cast<long>(atom_getlong(av + i)));
        if (av) sysmem_freeptr(av);
        return out;
    }
    object *owner_ = nullptr, *patcher_ = nullptr;
    t_browser *browser_ = nullptr;
};

TEST_F(AudioOptions, TheWidgetsAreMadeAndShowTheSettings) {
    layout();
    const audio_owner_view v = state();
    for (object *b : {v.builtin_box, v.duration_box, v.autopreview_box}) {
        // Stops the test before the class name of a null box is asked for.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(object_classname(b), S("radiogroup"));
    }
    ASSERT_NE(v.range, nullptr);
    EXPECT_EQ(object_classname(v.range), S("rslider"));
    EXPECT_EQ(value_of(v.builtin_box), std::vector<long>{1});
    EXPECT_EQ(value_of(v.duration_box), std::vector<long>{0});
    EXPECT_EQ(value_of(v.range), (std::vector<long>{25, 75}));
    double rect[4] = {};
    object_attr_getdouble_array(v.range, S("patching_rect"), 4, rect);
    // Left 82, top 66, width 80, height 12.
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{82, 66, 80, 12}));
    // Neither counter can be negative, so a sum of 0 proves that both are 0.
    EXPECT_EQ(browser_->sendquery + browser_->initquery, 0) << "showing the settings asks for nothing";
}

TEST_F(AudioOptions, ChangesReachTheCategoryAndTheBrowser) {
    layout();
    // A copy taken once for the box pointers, which stay the same. The settings are read from a
    // fresh state() after each change, since this copy would still show the old ones.
    const audio_owner_view v = state();
    ASSERT_NE(v.builtin_box, nullptr);
    // The number travels as a pointer-sized argument, hence the cast.
    object_method(v.builtin_box, S("int"), reinterpret_cast<void *>(0));
    EXPECT_FALSE(state().builtin);
    EXPECT_EQ(preferences_getchar("audiobrowser_factorycontent"), 0);
    EXPECT_EQ(browser_->sendquery, 1);

    object_method(v.duration_box, S("int"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(state().useduration);
    EXPECT_EQ(browser_->sendquery, 2);

    atom a[2];
    atom_setlong(a, 10);
    atom_setlong(a + 1, 40);
    // Low and high go as one list, so the category sees both ends change together.
    typedmess(v.range, S("list"), 2, a);
    EXPECT_EQ(state().low, 10);
    EXPECT_EQ(state().high, 40);
    // The range asks for "initquery" and not "sendquery": the other counter still stands at 2 in
    // the last check.
    EXPECT_EQ(browser_->initquery, 1);
    EXPECT_NE(state().range_text, "") << "the range is described";

    object_method(v.autopreview_box, S("int"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(state().autopreview);
    EXPECT_EQ(browser_->sendquery, 2) << "auto preview asks for no query";
}

}  // namespace
