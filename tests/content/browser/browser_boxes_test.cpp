// The file browser's small boxes: the details text "markup" (its markup,
// its layout and its drawing), the details picture "fpic" (a picture file, a
// missing file, a file that is no picture, surfaces handed over), and the
// option widgets "radiogroup" and "rslider" under a real mouse in a patcher
// view on an Xvfb of the test's own, their changes reaching a listener
// through "notify".
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/browser/boxes/fpic_box.h"
#include "content/browser/boxes/markup_box.h"
#include "content/browser/boxes/radiogroup_box.h"
#include "content/browser/boxes/rslider_box.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace {

using namespace qor::content;
using namespace qor::editor;

// The lambda runs while the program's globals are initialized, ahead of the tests, so the variable
// is already in the environment when they start. The last argument of setenv replaces a value set
// outside. The int only gives the call a place to run.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// gensym gives one symbol for one spelling, so the tests and the hearer can compare symbols as
// pointers.
symbol *S(const char *s) { return gensym(s); }

t_jrgba kInk{0.1, 0.1, 0.1, 1};

// --- The markup ------------------------------------------------------------------------------

// "B(bold)", "L<target>(link)", "(plain)", "/" for a break.
std::string described(const std::vector<markup_run> &runs) {
    std::string out;
    for (const markup_run &r : runs) {
        // A break writes only its slash: the run's text, weight and link are left out of the
        // description.
        if (r.linebreak) {
            out += "/";
            continue;
        }
        // The weight comes before the target, so a bold link "x" to "t" would read BL<t>(x). The
        // brackets keep blanks at the ends of a run visible.
        out += std::string(r.bold ? "B" : "") + (r.link ? "L<" + r.href + ">" : "") + "(" + r.text + ")";
    }
    return out;
}

TEST(MarkupText, TagsEntitiesAndBlanks) {
    const struct {
        const char *text, *runs;
    } cases[] = {
        // A details text as the categories write it.
        {"<b>kick.wav</b><br/>/sounds<br/>44.1 kHz", "B(kick.wav)/(/sounds)/(44.1 kHz)"},
        {"&lt;b&gt; &amp; &quot;q&quot; &apos;&#60;&#x3e;&#233;", "(<b> & \"q\" '<>\xc3\xa9)"},
        {"<b>never closed", "B(never closed)"},
        {"</b>stray</b> closing", "(stray closing)"},
        {"<b><b>twice</b> still</b> off", "B(twice still)( off)"},
        {"see <a href=\"help:metro\">the metro</a> page", "(see )L<help:metro>(the metro)( page)"},
        // Targets quoted either way or bare, entities decoded; a link in a
        // link, and one without a target.
        {"<a href='open a.wav'>a</a><A HREF=bare>b</A>", "L<open a.wav>(a)L<bare>(b)"},
        {"<a title=x href=\"x &amp; y\">c</a>", "L<x & y>(c)"},
        {"<a href=out>o <a href=in>i</a> o</a>", "L<out>(o )L<in>(i)L<out>( o)"},
        {"<a>none</a>", "L<>(none)"},
        // A "<" without its ">" is text, as is an "&" of no entity.
        {"a < b and c", "(a < b and c)"},
        {"&bogus; & &#xZZ; &#99999999999;", "(&bogus; & &#xZZ; &#99999999999;)"},
        {"x  \t\n y", "(x y)"},
        {"<i>it</i><br />two<BR>three", "(it)/(two)/(three)"},
        {"<br/> lead", "/(lead)"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(described(markup_parse(c.text)), c.runs) << c.text;
}

// Six pixels a byte, seven in bold; lines 14 high.
std::string laid_out(const char *text, double width, double maxheight = 0) {
    // Fixed widths make the expected positions independent of the installed fonts. Bytes are
    // counted, not characters, so the cases keep to ASCII.
    const markup_measure measure = [](const std::string &t, bool bold) {
        return static_cast<double>(t.size()) * (bold ? 7 : 6);
    };
    std::string out;
    for (const markup_piece &p : markup_layout(markup_parse(text), measure, width, 14, maxheight)) {
        if (!out.empty()) out += " ";
        // The widths and the line height are whole numbers, so the casts lose nothing.
        out += p.text + "@" + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    return out;
}

TEST(MarkupText, WordsWrapToTheWidth) {
    // A maxheight of 0 sets no limit. In the first case "one" is 18 wide and a blank 6, so "two"
    // starts at 24 and ends at 42; "three" would run from 48 to 78, past 50, and wraps. In the
    // second, bold "ab" takes 14 and "cd" follows without a gap. With a maxheight of 20, the line
    // starting at 14 is kept and the one at 28 is dropped.
    const struct {
        const char *text;
        double width, maxheight;
        const char *pieces;
    } cases[] = {
        {"one two three", 50, 0, "one@0,0 two@24,0 three@0,14"},
        {"<b>ab</b>cd <b>e</b>", 100, 0, "ab@0,0 cd@14,0 e@32,0"},
        {"a<br/>b<br/><br/>c", 100, 0, "a@0,0 b@0,14 c@0,42"},
        // A word longer than a line fills lines of its own.
        {"abcdefghijklmnop end", 40, 0, "abcdef@0,0 ghijkl@0,14 mnop@0,28 end@0,42"},
        // Nothing is laid out below the box.
        {"one two three four", 20, 20, "one@0,0 two@0,14"},
        {"  lead and trail  ", 100, 0, "lead@0,0 and@30,0 trail@54,0"},
    };
    for (const auto &c : cases) EXPECT_EQ(laid_out(c.text, c.width, c.maxheight), c.pieces) << c.text;
}

// --- Boxes in a patcher view on the screen ---------------------------------------------------

struct t_hearer {
    // The object header has to come first, since the hearer is allocated and passed around as a
    // plain object pointer.
    object ob;
};
// Sender and message in order of arrival. It is a global because the class's methods are plain
// functions that cannot reach the fixture.
std::vector<std::pair<object *, std::string>> g_heard;
t_qor_err hearer_notify(t_hearer *, symbol *, symbol *msg, void *sender, void *) {
    // Attribute changes are dropped here, so the attributes a test sets itself do not count as
    // something a box told its listener.
    if (msg != S("attr_modified")) g_heard.push_back({static_cast<object *>(sender), msg->name});
    return 0;
}
// A link's message, with its words.
void hearer_link(t_hearer *x, symbol *, long ac, atom *av) {
    // Symbols are copied by name and other atoms are read as integers, so the atoms open, kick.wav
    // and 2 become "link open kick.wav 2". The entry is filed under the hearer itself, because
    // this message does not carry its sender.
    std::string words = "link";
    for (long i = 0; i < ac; ++i)
        words += std::string(" ") + (atom_gettype(av + i) == ATOM_SYM ? atom_getsym(av + i)->name
                                                                      : std::to_string(atom_getlong(av + i)));
    g_heard.push_back({&x->ob, words});
}
qorclass *hearer_class() {
    // Built and registered on the first call; later calls return the same class, so each test can
    // allocate a hearer without registering the name again.
    static qorclass *c = [] {
        qorclass *k = class_new("browserboxes_hearer", nullptr, nullptr, sizeof(t_hearer), nullptr, 0, 0);
        // The notification takes its arguments as they are, while the link's message arrives as a
        // counted list of atoms. The name "linkclicked" has to match the listenermessage that the
        // drawing test sets.
        class_addmethod(k, qor::kernel::as_method(hearer_notify), "notify", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(hearer_link), "linkclicked", ARG_ATOMS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

// No box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// A patcher, a listener and a scratch folder for each test. Boxes can be made and sent messages
// without a view, but the mouse and drawing helpers go through x_, so they may be used only after
// show() has returned true.
class BrowserBoxes : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("box", "markup", markup_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("box", "fpic", fpic_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("box", "radiogroup", radiogroup_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("box", "rslider", rslider_initclass));
    }
    void SetUp() override {
        g_heard.clear();
        // JUCE keeps the current modifiers in one static variable, so a button still held when an
        // earlier test stopped would otherwise carry over into this one.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p_, 1);
        hearer_ = static_cast<object *>(object_alloc(hearer_class()));
        // The process id and the test's name keep runs side by side, and the tests of one run, out
        // of each other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("browserboxes-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    // Also runs after a failed assertion or a skip, so the view may not exist. The hearer is
    // detached while the boxes still live, the view goes before the patcher it was opened on, and
    // the hearer goes last, when nothing is left to notify it.
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        for (object *b : boxes_) object_detach_byptr(hearer_, b);
        if (x_) {
            x_->canvas->removeFromDesktop();
            object_free(&x_->ob);
        }
        if (p_) object_free(p_);
        object_free(hearer_);
        x_ = nullptr;
        p_ = nullptr;
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    object *box(const std::string &text) {
        // The text is passed as an argument and not as the format, so a percent sign in it stays
        // as it is. On failure null is returned and nothing is attached; the tests assert on that
        // before going on.
        object *b = newobject_sprintf(p_, "%s", text.c_str());
        if (b) {
            object_attach_byptr(hearer_, b);
            boxes_.push_back(b);
        }
        return b;
    }
    // The patcher in a view on the screen at (50, 50).
    bool show() {
        // False means that there is no display, that the view could not be made, or that it did
        // not appear in time. The callers then skip the part that needs a screen.
        if (!session_->ready()) return false;
        atom args[2];
        atom_setobj(args, p_);
        atom_setsym(args + 1, S(""));
        x_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        if (!x_) return false;
        PatcherComponent *c = x_->canvas;
        c->setBounds(0, 0, 400, 300);
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        // The window appears only as messages are dispatched, so the loop has to run here. The
        // further 50 ms let what follows the showing settle before the first event or drawing.
        if (!qor::test::gui_session::dispatch_until([c] { return c->isShowing(); })) return false;
        qor::test::gui_session::dispatch_for(50);
        return true;
    }
    juce::ComponentPeer *peer() const { return x_->canvas->getPeer(); }
    // A point of the patcher in the peer.
    juce::Point<float> at(double px, double py) const {
        // Three steps: the zoom turns patcher coordinates into the content component's, these
        // become screen coordinates, and the peer makes them its own. Tests can therefore name
        // points as in a patching_rect, wherever the window stands.
        PatcherComponent &c = *x_->canvas;
        const juce::Point<double> content = c.zoomController->canvasToContent({px, py});
        return peer()->globalToLocal(c.contentComponent->localPointToGlobal(content.toFloat()));
    }
    // Sends only a position and the button's state. JUCE works out from the state before whether
    // that is a move, a press, a drag or a release.
    void event(double px, double py, bool down) {
        const juce::ModifierKeys mods(down ? juce::ModifierKeys::leftButtonModifier : 0);
        // Set together with the event's own modifiers, so code that asks for the current ones sees
        // the same button.
        juce::ModifierKeys::currentModifiers = mods;
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at(px, py), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis(), {}, 0);
    }
    void press(double px, double py) {
        // The pointer arrives with the button up first, so the next event is a press on this spot
        // and not a drag from the last one.
        event(px, py, false);
        event(px, py, true);
    }
    void release(double px, double py) { event(px, py, false); }
    void click(double px, double py) {
        press(px, py);
        release(px, py);
    }
    // A box as drawn on the screen, and the colour at a point of the
    // patcher in it.
    struct drawing {
        // The image is a copy, but the component and canvas are borrowed and are used again to
        // place each point, so a drawing may be read only while the view and the box live.
        juce::Image image;
        juce::Component *component = nullptr;
        PatcherComponent *canvas = nullptr;
        juce::Colour at(double px, double py) const {
            if (!component) return {};
            const juce::Point<int> p =
                component
                    ->getLocalPoint(canvas->contentComponent.get(),
                                    canvas->zoomController->canvasToContent({px, py}).toFloat())
                    .roundToInt();
            return image.getPixelAt(p.x, p.y);
        }
        // The dark pixels of a patcher rectangle.
        int dark(double x0, double y0, double w, double h) const {
            // Samples one point per patcher unit. A transparent pixel has brightness 0 and counts
            // as dark, as does a point outside the image, so rectangles should stay inside a box
            // with an opaque background.
            int n = 0;
            for (double y = y0; y < y0 + h; ++y)
                for (double x = x0; x < x0 + w; ++x) n += at(x, y).getBrightness() < 0.5f;
            return n;
        }
        // The pixels of a patcher rectangle that differ from another drawing.
        int differing(const drawing &other, double x0, double y0, double w, double h) const {
            // Each drawing places the point through its own component, so the two are compared at
            // the same spot of the patcher.
            int n = 0;
            for (double y = y0; y < y0 + h; ++y)
                for (double x = x0; x < x0 + w; ++x) n += at(x, y) != other.at(x, y);
            return n;
        }
    };
    drawing drawn(object *b) {
        // The order matters: the queued redraws and the scheduler come first, then the messages
        // they lead to, and only then the snapshot. Taken earlier, it could still show the state
        // before the last change.
        sysqelem_dequeue();  // the redraws asked for, as at a screen refresh
        sched_dequeue();
        qor::test::gui_session::dispatch_for(30);
        drawing d;
        d.canvas = x_->canvas;
        d.component = x_->canvas->boxComponentFromBox(b);
        // The component is painted into an image of its own, not read from the screen, so a window
        // lying over it does not matter.
        if (d.component) d.image = d.component->createComponentSnapshot(d.component->getLocalBounds());
        return d;
    }
    std::vector<std::string> heard_by(object *b) {
        // Empties the whole record, not just this box's part: asking about one box also discards
        // what the others have said.
        std::vector<std::string> out;
        for (const auto &[sender, msg] : g_heard)
            if (sender == b) out.push_back(msg);
        g_heard.clear();
        return out;
    }
    static std::vector<long> value_of(object *b) {
        // A zero count and a null pointer ask the object to allocate the atoms, which then have to
        // be freed here. A failed call gives an empty list.
        long ac = 0;
        atom *av = nullptr;
        std::vector<long> out;
        if (object_getvalueof(b, &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) out.push_back(static_cast<long>(atom_getlong(av + i)));
        if (av) sysmem_freeptr(av);
        return out;
    }
    std::string file(const char *name) const { return (folder_ / name).string(); }

    static qor::test::gui_session *session_;
    object *p_ = nullptr, *hearer_ = nullptr;
    patcherview *x_ = nullptr;
    std::vector<object *> boxes_;
    std::filesystem::path folder_;
};
qor::test::gui_session *BrowserBoxes::session_ = nullptr;

TEST_F(BrowserBoxes, MarkupAttributesAndPrepend) {
    object *m = box("@qorclass markup @fontsize 11 @border 8 @noviewport 1 @patching_rect 10 10 200 60 "
                    "@bgcolor 0 0 0 0 @listenermessage detailsaction");
    ASSERT_NE(m, nullptr);
    object_attr_setobj(m, S("listener"), hearer_);
    EXPECT_EQ(object_attr_getobj(m, S("listener")), hearer_);
    EXPECT_EQ(object_attr_getsym(m, S("listenermessage")), S("detailsaction"));
    EXPECT_EQ(object_attr_getfloat(m, S("border")), 8);
    EXPECT_EQ(object_attr_getchar(m, S("noviewport")), 1);
    // As the browser shows a row: cleared, then the details put before.
    object_attr_setsym(m, S("text"), S("old"));
    object_attr_setsym(m, S("text"), S(""));
    // Each call puts its text in front of what is there, so the tail is sent first and the head
    // second.
    object_method(m, S("prepend2"), const_cast<char *>("<br/>tail"));
    object_method(m, S("prepend2"), const_cast<char *>("<b>head</b>"));
    EXPECT_EQ(object_attr_getsym(m, S("text")), S("<b>head</b><br/>tail"));
    EXPECT_EQ(markup_box_text(m), "<b>head</b><br/>tail");
    const std::vector<markup_piece> pieces = markup_box_pieces(m);
    // The break yields no piece of its own; it only shows in the second piece's y.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(pieces[0].bold);
    EXPECT_FALSE(pieces[1].bold);
    EXPECT_GT(pieces[1].y, pieces[0].y) << "the break starts a line";
    // Several words of a typed text are one text.
    atom words[2];
    atom_setsym(words, S("two"));
    atom_setsym(words + 1, S("words"));
    object_attr_setvalueof(m, S("text"), 2, words);
    EXPECT_EQ(markup_box_text(m), "two words");
}

TEST_F(BrowserBoxes, MarkupTakesHugeAndUnbalancedTexts) {
    object *m = box("@qorclass markup @fontsize 11 @border 8 @patching_rect 10 10 200 60");
    ASSERT_NE(m, nullptr);
    std::string huge;
    // 29 bytes a turn, so about 1.16 million in all, with 40000 bold tags and links that are never
    // closed. The end adds a tag and an entity that are cut off.
    for (int i = 0; i < 40000; ++i) huge += "<b>word <a href=x>link &amp; ";
    huge += "<unclosed &#";
    std::string long_word(200000, 'w');
    for (const std::string &text : {huge, long_word, std::string(100000, '<'), std::string(100000, '&')}) {
        const auto started = std::chrono::steady_clock::now();
        // Emptied first, since prepend2 would otherwise add to the previous text and the size
        // check below would fail.
        object_attr_setsym(m, S("text"), S(""));
        object_method(m, S("prepend2"), const_cast<char *>(text.c_str()));
        const std::vector<markup_piece> pieces = markup_box_pieces(m);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // The text is kept whole even though only the visible part is laid out.
        EXPECT_EQ(markup_box_text(m).size(), text.size());
        EXPECT_FALSE(pieces.empty());
        EXPECT_LT(pieces.size(), 200u) << "only the lines the box shows";
        EXPECT_LT(ms, 2000) << "laid out as far as it shows";
    }
}

TEST_F(BrowserBoxes, MarkupDrawsBoldRunsOnTheirLines) {
    object *m = box("@qorclass markup @fontsize 14 @border 4 @patching_rect 20 20 300 120 @bgcolor 1 1 1 1 "
                    "@textcolor 0 0 0 1");
    ASSERT_NE(m, nullptr);
    object_method(m, S("prepend2"),
                  const_cast<char *>("<b>same same</b><br/>same same<br/><a href=\"open kick.wav 2\">same</a>"));
    if (!show()) GTEST_SKIP() << "no Xvfb";
    const std::vector<markup_piece> pieces = markup_box_pieces(m);
    // Two words, two words and the link: piece 2 opens the second line and piece 4 is the link.
    // The distance from piece 0 to piece 2 is therefore one line's height.
    ASSERT_EQ(pieces.size(), 5u);
    const double line = pieces[2].y - pieces[0].y;
    ASSERT_GT(line, 0);
    const drawing image = drawn(m);
    const double top = 24;  // the box's top and its border
    const int bold = image.dark(24, top, 200, line);
    const int plain = image.dark(24, top + line, 200, line);
    EXPECT_GT(plain, 20) << "the second line is drawn";
    EXPECT_GT(bold, plain) << "the bold run is drawn heavier";
    EXPECT_GT(image.dark(24, top + 2 * line, 200, line), 0) << "the link is shown";
    // The height is cut so that the rectangle ends at 136, inside the box's lower edge at 140,
    // whatever the line height. Points below the box would count as dark.
    EXPECT_EQ(image.dark(24, top + 3 * line + 2, 200, 120 - 3 * line - 10), 0) << "nothing below";
    // Without a listener a click on the link does nothing; with one, the
    // link's words follow the listener's message. A click beside the link,
    // or on plain text, tells nothing.
    click(30, top + 2 * line + line / 2);
    EXPECT_TRUE(g_heard.empty());
    object_attr_setobj(m, S("listener"), hearer_);
    object_attr_setsym(m, S("listenermessage"), S("linkclicked"));
    click(30, top + 2 * line + line / 2);
    EXPECT_EQ(g_heard, (std::vector<std::pair<object *, std::string>>{{hearer_, "link open kick.wav 2"}}));
    g_heard.clear();
    // The link starts at x 24, so this click lands 26 pixels past its end.
    click(30 + pieces[4].width + 20, top + 2 * line + line / 2);
    click(30, top + line / 2);
    EXPECT_TRUE(g_heard.empty());
}

// A 40 by 20 picture, red, as a PNG file.
void write_png(const std::string &full) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 20);
    for (long y = 0; y < 20; ++y)
        for (long x = 0; x < 40; ++x) jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{1, 0, 0, 1});
    // The writer takes a folder id and a bare file name, so the full path is split. The folder
    // must exist already, which SetUp sees to.
    t_path folder = 0;
    char name[QOR_PATH_CHARS] = {};
    const std::filesystem::path p(full);
    ASSERT_EQ(path_frompathname(p.parent_path().string().c_str(), &folder, name), 0);
    ASSERT_EQ(jgraphics_image_surface_writepng(s, p.filename().string().c_str(), folder, 72), 0);
    jgraphics_surface_destroy(s);
}

TEST_F(BrowserBoxes, FpicShowsAPictureFileFittedAndSaysWhatItCannotShow) {
    write_png(file("red.png"));
    // The temporary stream closes at the end of this statement, so the words are on disk before
    // the box opens the file.
    std::ofstream(file("words.png")) << "these are words, not a picture";
    // Declared before the scope that holds its address, so it outlives it.
    qor::test::console heard;
    qor::test::core_table_scope scope{&heard};
    object *pic = box("@qorclass fpic @autofit 1 @patching_rect 20 20 100 100");
    ASSERT_NE(pic, nullptr);
    const struct {
        std::string name;
        bool shown;
        const char *said;
    } cases[] = {
        {file("red.png"), true, nullptr},
        {file("missing.png"), false, "can't find"},
        {file("words.png"), false, "not a picture"},
        {"", false, nullptr},
    };
    // The good picture comes first, so the missing file also shows that a failure drops the
    // picture before it. The attribute keeps the name it was given even when nothing can be shown,
    // and an empty name clears without a complaint.
    for (const auto &c : cases) {
        heard.clear();
        object_attr_setsym(pic, S("pic"), S(c.name.c_str()));
        EXPECT_EQ(object_attr_getsym(pic, S("pic")), S(c.name.c_str()));
        EXPECT_EQ(fpic_surface(pic) != nullptr, c.shown) << c.name;
        if (c.said)
            EXPECT_TRUE(heard.heard(c.said)) << c.name;
        else
            EXPECT_TRUE(heard.lines().empty()) << c.name;
    }
    // Fitted: 100 by 50, in the middle of the box.
    object_attr_setsym(pic, S("pic"), S(file("red.png").c_str()));
    ASSERT_NE(fpic_surface(pic), nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(fpic_surface(pic)), 40);
    if (!show()) GTEST_SKIP() << "no Xvfb";
    const drawing image = drawn(pic);
    // Fitted, the picture covers y 45 to 95 of the patcher, so 70 lies in it and 35 above it. A
    // picture stretched to the box would be red at both.
    const juce::Colour middle = image.at(70, 70), above = image.at(70, 35);
    EXPECT_GT(middle.getRed(), 200);
    EXPECT_LT(middle.getGreen(), 60);
    EXPECT_LT(above.getRed() - above.getGreen(), 50) << "the picture keeps its proportions";
}

TEST_F(BrowserBoxes, FpicKeepsItsOwnReferenceToAHandedSurface) {
    object *pic = box("@qorclass fpic @autofit 1 @patching_rect -100 -100 1 1");
    ASSERT_NE(pic, nullptr);
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 8, 6);
    object_method(pic, S("surfacebuffer"), s);
    jgraphics_surface_destroy(s);  // the sender's reference
    // The same pointer, so the box holds the surface itself and not a copy. Its own reference is
    // now the only one left.
    ASSERT_EQ(fpic_surface(pic), s);
    EXPECT_EQ(jgraphics_image_surface_get_height(fpic_surface(pic)), 6);
    // Letting go of the old surface before taking the new one would free it here, as both are the
    // same.
    object_method(pic, S("surfacebuffer"), fpic_surface(pic));  // the same again
    // Takes a reference and gives it back, which leaves the count as it was but uses the surface
    // once more.
    jgraphics_surface_destroy(jgraphics_surface_reference(s));
    EXPECT_EQ(fpic_surface(pic), s);
    object_method(pic, S("clearsurfacebuffer"));
    EXPECT_EQ(fpic_surface(pic), nullptr);
    object_method(pic, S("surfacebuffer"), nullptr);
    EXPECT_EQ(fpic_surface(pic), nullptr);
}

TEST(FpicPlacement, FitKeepsProportionsAndCentres) {
    // For 40 by 20 in 100 by 100 the scale is the smaller of 2.5 and 5, giving 100 by 50 with (100
    // - 50) / 2 = 25 above. Fitting also shrinks: 200 by 200 becomes 50 by 50. Without it the
    // picture keeps its size at the top left corner.
    const struct {
        double w, h, pw, ph;
        bool fit;
        t_rect to;
    } cases[] = {
        {100, 100, 40, 20, true, {0, 25, 100, 50}},
        {100, 100, 20, 40, true, {25, 0, 50, 100}},
        {50, 50, 200, 200, true, {0, 0, 50, 50}},
        {100, 100, 40, 20, false, {0, 0, 40, 20}},
    };
    for (const auto &c : cases) {
        const t_rect r = fpic_placement(c.w, c.h, c.pw, c.ph, c.fit);
        EXPECT_EQ(r.x, c.to.x);
        EXPECT_EQ(r.y, c.to.y);
        EXPECT_EQ(r.width, c.to.width);
        EXPECT_EQ(r.height, c.to.height);
    }
}

TEST_F(BrowserBoxes, CheckBoxTogglesOnAClickAndTellsItsListener) {
    // The browser's option check box and a group of three round buttons.
    object *check = box("@qorclass radiogroup @itemtype 1 @size 1 @patching_rect 40 40 24 20 @bgcolor 0 0 0 0");
    object *radio = box("@qorclass radiogroup @itemtype 0 @size 3 @patching_rect 100 40 20 60");
    ASSERT_NE(check, nullptr);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(object_attr_getlong(check, S("itemtype")), 1);
    EXPECT_EQ(object_attr_getlong(check, S("size")), 1);
    object_attr_setcolor(check, S("activecolor"), &kInk);
    t_jrgba ink{};
    object_attr_getcolor(check, S("activecolor"), &ink);
    EXPECT_EQ(ink.red, kInk.red);
    EXPECT_EQ(ink.alpha, 1);

    // "set" shows a setting and tells nobody, typed or called directly.
    atom one;
    atom_setlong(&one, 1);
    // A typed message brings its value in an atom, the direct call below brings a bare integer in
    // a pointer's place. Both have to end in the same setting.
    typedmess(check, S("set"), 1, &one);
    EXPECT_EQ(value_of(check), std::vector<long>{1});
    object_method(check, S("set"), reinterpret_cast<void *>(0));
    EXPECT_EQ(value_of(check), std::vector<long>{0});
    EXPECT_EQ(object_attr_getlong(check, S("value")), 0);
    EXPECT_TRUE(heard_by(check).empty());

    if (!show()) GTEST_SKIP() << "no Xvfb";
    // Drawn before the first click, as the picture the tick is compared with.
    const drawing off = drawn(check);
    click(52, 50);
    EXPECT_EQ(value_of(check), std::vector<long>{1});
    EXPECT_EQ(heard_by(check), std::vector<std::string>{"modified"});
    EXPECT_GT(drawn(check).differing(off, 40, 40, 24, 20), 10) << "the tick is drawn";
   click(52, 50);
    EXPECT_EQ(value_of(check), std::vector<long>{0});
    EXPECT_EQ(heard_by(check), std::vector<std::string>{"modified"});

    // The third button, then the same again: no change, nothing told.
    click(110, 90);
    EXPECT_EQ(value_of(radio), std::vector<long>{2});
    EXPECT_EQ(heard_by(radio), std::vector<std::string>{"modified"});
    click(110, 92);
    EXPECT_TRUE(heard_by(radio).empty());
}

TEST_F(BrowserBoxes, RangeSliderDragsTheNearerEndAndTellsItsListener) {
    // 128 wide: a step a pixel.
    object *range = box("@qorclass rslider @patching_rect 40 40 128 12 @bgcolor 0 0 0 0 @fgcolor 0.596 0.62 0.33 1.");
    ASSERT_NE(range, nullptr);
    jcolor_linkcolor(range, S("toolbar_enabled_off"), S("bordercolor"));
    atom a[2];
    atom_setlong(a, 25);
    atom_setlong(a + 1, 75);
    typedmess(range, S("set"), 2, a);
    EXPECT_EQ(value_of(range), (std::vector<long>{25, 75}));
    // The 128 steps run from 0 to 127, so 500 ends at 127 while 90 stays.
    atom_setlong(a, 90);
    atom_setlong(a + 1, 500);
    typedmess(range, S("set"), 2, a);
    EXPECT_EQ(value_of(range), (std::vector<long>{90, 127})) << "kept to the range, in order";
    atom_setlong(a, 25);
    atom_setlong(a + 1, 75);
    typedmess(range, S("set"), 2, a);
    EXPECT_TRUE(heard_by(range).empty());

    if (!show()) GTEST_SKIP() << "no Xvfb";
    const drawing before = drawn(range);
    // With 25 to 75 set, step 50 lies in the range and step 10 below it; y 46 is the middle of the
    // 12 high box.
    const juce::Colour bar = before.at(40 + 50, 46), outside = before.at(40 + 10, 46);
    EXPECT_NE(bar, outside) << "the range is drawn";
    // The low end, nearer to the press, follows the drag.
    press(40 + 30.5, 46);
    event(40 + 10.5, 46, true);
    release(40 + 10.5, 46);
    EXPECT_EQ(value_of(range), (std::vector<long>{10, 75}));
    EXPECT_FALSE(heard_by(range).empty());
    // The high end, dragged past the low one: the two swap.
    press(40 + 70.5, 46);
    event(40 + 5.5, 46, true);
    release(40 + 5.5, 46);
    EXPECT_EQ(value_of(range), (std::vector<long>{5, 10}));
    EXPECT_FALSE(heard_by(range).empty());
    // Step 50 was in the range before and is now outside it, while step 7 lies between the new
    // ends.
    EXPECT_EQ(drawn(range).at(40 + 50, 46), outside) << "drawn where it now is";
    EXPECT_EQ(drawn(range).at(40 + 7, 46), bar);
}

}  // namespace
