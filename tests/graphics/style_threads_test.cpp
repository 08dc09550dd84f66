// Fills read by a drawing thread while the main thread sets them: every
// read sees a whole fill, old or new.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;

namespace {

TEST(FillThreads, ADrawingThreadReadsFillsWhileTheMainThreadSetsThem) {
    install_style_classes();
    object *patcher = make_patcher();
    object *box = &style_box(patcher)->b_ob;
    ASSERT_NE(box, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, torn{0};
    std::thread drawing([&] {
        while (!stop.load()) {
            t_fillspec f{};
            if (object_attr_getfillspec(box, gensym("bgfillcolor"), &f) == 0) {
                ++reads;
                // Colours are set whole: the box's own are grey, the
                // inherited one is the global default.
                const bool grey = f.color.red == f.color.green && f.color.green == f.color.blue;
                const bool inherited = f.color.red == 74 / 255.0 && f.color.green == 79 / 255.0;
                if (!grey && !inherited) ++torn;
            }
        }
    });
    const int rounds = under_sanitizer() ? 200 : 2000;
    for (int i = 0; i < rounds; ++i) {
        const double v = (i % 10) / 10.0;
        set_colour(box, "bgfillcolor", colour(v, v, v));
        atom angle;
        atom_setfloat(&angle, i % 360);
        object_attr_setvalueof(box, gensym("bgfillcolor_angle"), 1, &angle);
        if (i % 50 == 0) object_attr_setinherited(box, gensym("bgfillcolor"), 1, 0);
    }
    while (reads.load() < 10) std::this_thread::yield();
    stop = true;
    drawing.join();
    EXPECT_EQ(torn.load(), 0);
    object_free(patcher);
}

}  // namespace
