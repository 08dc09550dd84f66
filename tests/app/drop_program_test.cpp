// A patcher file dragged from another program onto the window of
// "qor --edit", as a new user would: a second X client of the test speaks
// XDND with the window on an Xvfb of the test's own (xdotool finds the window
// and gives the keys). A plain drop takes the first of the patcher file's
// actions and makes an instance of the file as an abstraction; with Alt held
// the drop asks, and "Insert the contents of ..." pastes the file's boxes.
// Either is one step: saved, the patcher has the new boxes; one undo takes
// them all away again. Other files, a folder and text dropped the same way
// make what their first action makes; a colour dropped onto a box colours
// the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "program_window.h"
#include "test_support.h"
#include "xdnd_source.h"

namespace {

using namespace qor::test;

// A box of the patches below at its place on the canvas.
std::string placed(const char *id, const char *text, int x, int y) {
    std::string b = box(id, text);
    b.replace(b.find("[0, 0,"), 6, "[" + std::to_string(x) + ", " + std::to_string(y) + ",");
    return b;
}

class DropProgram : public ProgramWindows {
protected:
    // Opens road.qorpat (a loadbang printing "ready", unlocked) beside the
    // patcher file "two boxes.qorpat" and waits for its window.
    void open(qor_run &r) {
        std::string road =
            patcher({placed("lb", "loadbang", 30, 30), placed("print", "print ready", 30, 90)}, {line("lb", "print")});
        road.insert(road.find('{', 1) + 1, R"("locked": 0, "rect": [60.0, 80.0, 500.0, 360.0], )");
        r.write("road.qorpat", road);
        // Its own loadbang says when an instance of it has come to life.
        r.write("two boxes.qorpat",
                patcher({placed("a", "loadbang", 0, 0), placed("b", "print inside", 0, 50)}, {line("a", "b")}));
        file_ = r.folder() + "/road.qorpat";
        r.start();
        ASSERT_TRUE(r.wait_for_output("ready: bang")) << r.both();
        window_ = window_named("^road");
        ASSERT_FALSE(window_.empty()) << r.both();
    }

    // Drags data of the type onto a point of the window (by default the
    // middle of its canvas); true once the window finished the drop.
    bool drop(const char *type, const std::string &data, int at_x = -1, int at_y = -1) {
        const int x = geometry(window_, "X") + (at_x < 0 ? geometry(window_, "WIDTH") / 2 : at_x),
                  y = geometry(window_, "Y") + (at_y < 0 ? geometry(window_, "HEIGHT") / 2 : at_y);
        std::atomic<bool> stop{false};
        bool finished = false;
        std::thread source([&] {
            finished =
                xdnd_drag(display_.name(), std::strtoul(window_.c_str(), nullptr, 10), x, y, type, data, stop);
        });
        source.join();
        return finished;
    }
    // Drags "two boxes.qorpat" from the folder, as a file manager names it.
    bool drop(qor_run &r) { return drop("text/uri-list", "file://" + r.folder() + "/two%20boxes.qorpat\r\n"); }

    // The patcher saved anew (Ctrl+S) once it holds that many boxes and,
    // when a text is given, that many copies of it; read whole only.
    bool saved_with_boxes(size_t n, const std::string &text = "", size_t copies = 0) {
        std::error_code e;
        const auto before = std::filesystem::last_write_time(file_, e);
        key(window_, "ctrl+s");
        return eventually([&] {
            if (std::filesystem::last_write_time(file_, e) == before) return false;
            const std::string saved = read_file(file_);
            const bool whole = !saved.empty() && count_of(saved, "{") == count_of(saved, "}");
            return whole && count_of(saved, "\"box\": {") == n && (text.empty() || count_of(saved, text) == copies);
        });
    }

    void keep_screen(const std::string &name) const {
        on("import -window root " + artefact_folder("drop") + "/" + name + ".png");
    }

    std::string file_, window_;
};

TEST_F(DropProgram, APatcherFileDroppedBecomesAnInstanceOfItAsOneUndoableStep) {
    qor_run r = on_display("drop-instance", {"--edit", "road.qorpat"});
    ASSERT_NO_FATAL_FAILURE(open(r));
    EXPECT_TRUE(drop(r)) << "the window finished the drop\n" << r.both();

    // The instance is made and its loadbang has run inside it.
    EXPECT_TRUE(r.wait_for_output("inside: bang")) << r.both();
    EXPECT_TRUE(saved_with_boxes(3)) << read_file(file_);
    const std::string saved = read_file(file_);
    EXPECT_EQ(count_of(saved, "two boxes.qorpat\\\""), 1u) << saved;
    EXPECT_EQ(count_of(saved, "print inside"), 0u) << "nothing of it is pasted\n" << saved;
    EXPECT_EQ(count_of(saved, "\"patchline\""), 1u);
    keep_screen("instance");

    key(window_, "ctrl+z");
    EXPECT_TRUE(saved_with_boxes(2)) << read_file(file_);
    EXPECT_EQ(count_of(read_file(file_), "two boxes"), 0u);

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

TEST_F(DropProgram, WithAltHeldTheDropAsksAndInsertingPastesTheFileAsOneUndoableStep) {
    qor_run r = on_display("drop-paste", {"--edit", "road.qorpat"});
    ASSERT_NO_FATAL_FAILURE(open(r));
    // Alt stays down until the menu shows: the window runs the drop after it
    // has told the source that it finished.
    on("xdotool keydown alt");
    EXPECT_TRUE(drop(r)) << "the window finished the drop\n" << r.both();
    const std::string menu = window_named("^menu$");
    on("xdotool keyup alt");
    ASSERT_FALSE(menu.empty()) << "the drop asks which of its actions to take\n" << r.both();

    // The five actions of a patcher file, each a row of the same height: the
    // third, in the middle, inserts the contents.
    keep_screen("menu");
    const int x = geometry(menu, "X") + geometry(menu, "WIDTH") / 2,
              y = geometry(menu, "Y") + geometry(menu, "HEIGHT") / 2;
    on("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.4 click 1");
    EXPECT_TRUE(saved_with_boxes(4)) << read_file(file_);
    const std::string saved = read_file(file_);
    EXPECT_EQ(count_of(saved, "print inside"), 1u) << saved;
    EXPECT_EQ(count_of(saved, "\"patchline\""), 2u) << saved;
    EXPECT_EQ(count_of(saved, "two boxes.qorpat"), 0u) << "no instance of it\n" << saved;
    keep_screen("pasted");

    // One undo takes the whole paste away.
    key(window_, "ctrl+z");
    EXPECT_TRUE(saved_with_boxes(2)) << read_file(file_);
    EXPECT_EQ(count_of(read_file(file_), "print inside"), 0u);

    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// What else another program can drop: files by kind, a folder, text. A
// plain drop takes the first action the patcher offers for it; a web
// address is refused and changes nothing.
TEST_F(DropProgram, FilesFoldersAndTextDroppedMakeWhatTheirFirstActionMakes) {
    const struct {
        const char *what, *type, *data;  // "@" in the data stands for the folder
        const char *made;                // in the saved patcher, "@" for the folder; empty: nothing
        size_t boxes;
    } cases[] = {
        {"a text file", "text/uri-list", "file://@/notes.txt\r\n", "\"text\": \"text @/notes.txt\"", 3},
        {"a folder", "text/uri-list", "file://@/samples\r\n", "\"prefix\": \"@/samples", 3},
        {"a file of no known kind", "text/uri-list", "file://@/data.bin\r\n", "\"text\": \"read @/data.bin\"", 3},
        {"a colour", "UTF8_STRING", "color: ff336699", "\"bgcolor\": [ 0.2, 0.4, 0.6, 1.0 ]", 2},
        {"a web address", "UTF8_STRING", "https://example.com/page", "", 2},
    };
    const auto with_folder = [](std::string text, const std::string &folder) {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
            text.replace(at, 1, folder);
        return text;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qor_run r = on_display("drop-kinds", {"--edit", "road.qorpat"});
        r.write("notes.txt", "some notes\n");
        r.write("data.bin", "\x01\x02");
        std::filesystem::create_directories(r.folder() + "/samples");
        r.write("samples/kick.txt", "k\n");
        ASSERT_NO_FATAL_FAILURE(open(r));
        EXPECT_TRUE(drop(c.type, with_folder(c.data, r.folder()))) << r.both();
        const std::string made = with_folder(c.made, r.folder());
        EXPECT_TRUE(saved_with_boxes(c.boxes, made, 1)) << made << "\n" << read_file(file_);
        std::string shot = c.what;
        std::replace(shot.begin(), shot.end(), ' ', '-');
        keep_screen(shot);
        if (!made.empty()) {
            key(window_, "ctrl+z");
            EXPECT_TRUE(saved_with_boxes(2, made, 0)) << read_file(file_);
        }
        r.signal(SIGTERM);
        EXPECT_EQ(r.finish(), 0) << r.both();
    }
}

// A drop the patcher refuses (a web address; a patcher file together with
// a text file, which no one action takes) leaves the window taking the next
// drop at the same place: each text file dropped there afterwards is made.
TEST_F(DropProgram, ARefusedDropLeavesTheNextOneAtTheSamePlaceTaken) {
    qor_run r = on_display("drop-after-refusal", {"--edit", "road.qorpat"});
    r.write("notes.txt", "some notes\n");
    ASSERT_NO_FATAL_FAILURE(open(r));
    const std::string folder = r.folder(), notes = "file://" + folder + "/notes.txt\r\n";
    const struct {
        const char *what, *type;
        std::string data;
        int x, y;  // in the window, -1: its middle
    } refused[] = {
        {"a patcher file and a text file", "text/uri-list", "file://" + folder + "/two%20boxes.qorpat\r\n" + notes, -1,
         -1},
        {"a web address", "UTF8_STRING", "https://example.com/page", 100, 300},
    };
    size_t boxes = 2;
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(drop(c.type, c.data, c.x, c.y)) << r.both();
        EXPECT_TRUE(drop("text/uri-list", notes, c.x, c.y)) << r.both();
        ++boxes;
        EXPECT_TRUE(saved_with_boxes(boxes, "text " + folder + "/notes.txt", boxes - 2)) << read_file(file_);
    }
    keep_screen("after-refusal");
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

// A colour dropped onto a box sets one of the box's colours: an object box
// has three (its colour, its text colour and its background), so the drop
// asks which; the one chosen is set as one undoable step.
TEST_F(DropProgram, AColourDroppedOnABoxAsksWhichOfItsColoursAndSetsItAsOneUndoableStep) {
    qor_run r = on_display("drop-colour", {"--edit", "road.qorpat"});
    ASSERT_NO_FATAL_FAILURE(open(r));
    // "print ready" lies at (30, 90) on the canvas, under the menu bar.
    EXPECT_TRUE(drop("UTF8_STRING", "color: ff336699", 30 + 40, 24 + 90 + 11)) << r.both();
    const std::string menu = window_named("^menu$");
    ASSERT_FALSE(menu.empty()) << "the drop asks which colour to set\n" << r.both();
    keep_screen("box-colour-menu");
    const int x = geometry(menu, "X") + geometry(menu, "WIDTH") / 2,
              y = geometry(menu, "Y") + geometry(menu, "HEIGHT") / 2;
    on("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.4 click 1");
    EXPECT_TRUE(saved_with_boxes(2, "0.2, 0.4, 0.6, 1.0", 1)) << read_file(file_);
    // Set in the box "print ready": between the start of its dictionary and
    // the next box's (whichever of its colours the middle row names).
    const std::string saved = read_file(file_);
    const size_t ready = saved.find("print ready"), set = saved.find("0.2, 0.4, 0.6");
    const size_t begins = saved.rfind("\"box\"", ready), next = saved.find("\"box\"", ready);
    ASSERT_NE(ready, std::string::npos) << saved;
    EXPECT_TRUE(begins != std::string::npos && set > begins && set < next) << "the box, not another\n" << saved;
    keep_screen("box-colour");
    key(window_, "ctrl+z");
    EXPECT_TRUE(saved_with_boxes(2, "0.2, 0.4, 0.6", 0)) << read_file(file_);
    r.signal(SIGTERM);
    EXPECT_EQ(r.finish(), 0) << r.both();
}

}  // namespace
