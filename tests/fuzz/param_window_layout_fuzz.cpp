// libFuzzer target: arbitrary bytes as the Parameters window's layout file.
// Whatever the bytes, reading them ends without harm, and what is kept holds
// only known columns with widths in range and a usable rectangle.
#include <cstdio>
#include <cstdlib>

#include "editor/parameters/window/param_window.h"
#include "qor/qor_app.h"

// The reader alone is under test: no settings folder.
t_path qor::parameters::param_window_settings_folder(bool) { return 0; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    qor::parameters::window_layout out;
    qor::parameters::param_window_parse_layout(reinterpret_cast<const char *>(data), size, out);
    for (const auto &c : out.columns) {
        if (!qor::parameters::param_window_known_column(c.name) || (c.width != 0 && (c.width < 10 || c.width > 2000))) {
            std::fprintf(stderr, "layout kept column %s of width %ld\n", c.name.c_str(), c.width);
            std::abort();
        }
    }
    if (out.has_rect && (out.rect[2] < 50 || out.rect[3] < 50)) {
        std::fprintf(stderr, "layout kept a rectangle %g by %g\n", out.rect[2], out.rect[3]);
        std::abort();
    }
    if (out.sorted && !qor::parameters::param_window_known_column(out.sortcolumn)) std::abort();
    return 0;
}
