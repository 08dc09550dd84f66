// The patcher view in the runtime application, without a display: saving
// through a view writes nothing there, and the patcher's count of visible
// views, changed on the main thread as a view shows and hides, is read by
// other threads that redraw the patcher's boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

const int kWithoutDisplay = [] {
    unsetenv("DISPLAY");
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

object *make_patcher() { return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

object *embedded_view(object *patcher) {
    atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, S(""));
    return static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
}

TEST(ViewInTheRuntime, SavingThroughAViewWritesNothing) {
    ASSERT_EQ(qor_target_flags_get() & 0x21, 0) << "runs as the runtime application";
    const std::string folder = qor::test::scratch_folder("ViewInTheRuntime-Save");
    t_path path = 0;
    char name[QOR_PATH_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, name), 0);
    object *p = make_patcher();
    object *v = embedded_view(p);
    ASSERT_NE(v, nullptr);
    object_method(v, S("saveto"), nullptr, const_cast<char *>("runtime.qorpat"),
                  reinterpret_cast<void *>(static_cast<intptr_t>(path)), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "/runtime.qorpat"));
    object_free(p);
}

// Another thread reads the count and redraws a box of the patcher while the
// main thread shows and hides its view: it only ever sees 0 or 1 (and under
// the thread sanitizer no access goes unsynchronised).
TEST(ViewInTheRuntime, TheVisibleViewCountIsReadWhileAViewShowsAndHides) {
    object *p = make_patcher();
    t_jbox *box = newobject_fromboxtext(p, "+ 1");
    ASSERT_NE(box, nullptr);
    object *v = embedded_view(p);
    ASSERT_NE(v, nullptr);
    const auto *record = qor::patcher::as_patcher(p);
    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, strange{0};
    std::thread reader([&] {
        while (!done.load()) {
            const t_atom_long n = qor::patcher::visible_views(record);
            if (n < 0 || n > 1) ++strange;
            jbox_redraw(box);
            ++reads;
        }
    });
    // Until the reader has been seen at work, and a good while beyond.
    for (int round = 0; round < 400 || reads.load() < 100; ++round) {
        object_method(v, S(round % 2 ? "invis" : "makevisible"));
        if (round > 100000) break;
    }
    object_method(v, S("invis"));
    done = true;
    reader.join();
    EXPECT_GE(reads.load(), 100);
    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(qor::patcher::visible_views(record), 0);
    // The redraws the reader asked for run on the main thread.
    qorapplication_pumps_run(50);
    object_free(p);
}

}  // namespace
