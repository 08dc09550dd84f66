// The Format menu's panels in the window of "qor --edit", driven with
// xdotool on an Xvfb of the test's own under a window manager (which makes
// the patcher's window the active one) as a user drives them: a box is
// selected, and the panel opened on it shows the box's font. The screens
// are kept as pictures.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "managed_program_windows.h"
#include "test_support.h"

namespace {

using namespace qor::test;

class FormatProgram : public ManagedProgramWindows {
protected:
    std::string keep_screen(const std::string &name) const {
        const std::string file = artefact_folder("format_program") + "/" + name + ".png";
        on("import -window root " + file);
        return file;
    }
    // How many pixels of the window's part of the picture are within a few
    // steps of the colour.
    long pixels_of(const std::string &file, const std::string &window, const std::string &colour) const {
        const std::string crop = std::to_string(geometry(window, "WIDTH")) + "x" +
                                 std::to_string(geometry(window, "HEIGHT")) + "+" +
                                 std::to_string(geometry(window, "X")) + "+" + std::to_string(geometry(window, "Y"));
        const std::string n = command_output("convert " + file + " -crop " + crop + " +repage -alpha off -fuzz 2% -fill black +opaque '" +
                                             colour + "' -fill white -opaque '" + colour +
                                             "' -format '%[fx:mean*w*h]' info:");
        return std::atol(n.c_str());
    }
};

// Opened from the patcher window with a comment selected, the Fonts panel
// selects the comment's family, typeface and size in its lists, in the
// colour of selected rows ("inspector_selectedrow"). It was given the
// selection while it was hidden and showed nothing until the selection
// changed.
TEST_F(FormatProgram, TheFontsPanelOpenedOnASelectedCommentShowsItsFont) {
    qor_run r = on_display("fonts-of-selection", {"--edit", "note.qorpat"});
    r.write("note.qorpat", R"({"patcher": {"fileversion": 1, "locked": 0, "rect": [60.0, 60.0, 400.0, 300.0],
        "boxes": [{"box": {"id": "c", "qorclass": "comment", "text": "a note", "fontsize": 18,
                           "patching_rect": [40.0, 40.0, 120.0, 28.0]}}], "lines": []}})");
    r.start();
    const std::string window = window_named("^note");
    ASSERT_FALSE(window.empty()) << r.both();
    ASSERT_TRUE(eventually([&] { return title(window).find("unlocked") != std::string::npos; })) << title(window);
    key(window, "ctrl+a");
    key(window, "ctrl+t");
    const std::string fonts = window_named("^Fonts$");
    ASSERT_FALSE(fonts.empty()) << r.both();
    // The family, the typeface and the size rows (some 300 by 20 pixels
    // together) besides the list's focus outline (some 1,600).
    std::string shown;
    long selected = 0;
    const bool selects = eventually(
        [&] {
            shown = keep_screen("fonts_of_selection");
            selected = pixels_of(shown, fonts, "rgb(140,180,230)");
            return selected > 4000;
        },
        30);
    r.signal(SIGTERM);
    ASSERT_EQ(r.finish(20000), 0) << r.both();
    EXPECT_TRUE(selects) << selected << " pixels of selected rows in " << shown << "\n" << r.both();
}

}  // namespace
