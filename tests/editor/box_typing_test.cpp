// Typing into a box on a view of the test's own copy, on an Xvfb of the
// test's own: the key rules of the in-box editor (the key that begins an
// edit, Return and Shift-Return by box kind and "wantsreturn", patching
// mechanics, tabs pasted), ending an edit, the text area, a box deleted by
// its own "settext" while a key is typed, and the completion list (its
// queries, ranking, automatic filling, arrow keys, attributes, argument
// headers, closing and its remembered size) with a provider of the test's.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/completion_popup.h"
#include "editor/boxes/completion_ranking.h"
#include "editor/boxes/textfield_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher/boxes/completion_records.h"
#include "patcher/boxes/completion_text.h"
#include "mouse_events.h"
#include "patcher_standins.h"
#include "graphics/popup_menu_drawing.h"
#include "qor/qor.h"
#include "test_support.h"
#include "ui_box_class.h"

namespace {

using namespace qor::editor;
using qor::test::O;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// --- The completion provider -------------------------------------------------------------------------

struct provider {
    object ob;
};
std::vector<std::string> g_queries;              // "text type"
std::vector<std::string> g_names;                // what every name query answers (filtered by prefix)
std::map<std::string, t_atom_long> g_history;    // name -> recency stamp
struct class_records {
    std::vector<std::string> args;
    std::vector<std::string> attrs;
};
std::map<std::string, class_records> g_records;

long pv_tokenmode(provider *, const char *text, long caret, long *start) {
    return qor::patcher::completion_tokenmode(text ? text : "", caret, start);
}
void pv_query(provider *, const char *text, long type, long *count, symbol ***names, symbol ***kinds,
              t_hashtab **history, long *rank) {
    g_queries.push_back(std::string(text) + " " + std::to_string(type));
    *count = 0;
    *names = nullptr;
    *kinds = nullptr;
    *history = nullptr;
    *rank = 1;
    std::vector<std::string> found;
    for (const std::string &n : g_names)
        if (type == 0 ? n.rfind(text, 0) == 0 : (n.find(text) != std::string::npos && n.rfind(text, 0) != 0))
            found.push_back(n);
    if (found.empty()) return;
    *names = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(found.size() * sizeof(symbol *))));
    *kinds = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(found.size() * sizeof(symbol *))));
    for (std::size_t i = 0; i < found.size(); ++i) {
        (*names)[i] = S(found[i].c_str());
        (*kinds)[i] = S("object");
    }
    *count = static_cast<long>(found.size());
    if (type == 0 && !g_history.empty()) {
        *history = hashtab_new(0);
        for (const auto &h : g_history) hashtab_storelong(*history, S(h.first.c_str()), h.second);
    }
}
void pv_replacenametext(provider *, const char *name, const char *text, long, char **out, long *s, long *e) {
    const std::string made = qor::patcher::completion_replacenametext(name, text, s, e);
    *out = reinterpret_cast<char *>(sysmem_newptr(static_cast<long>(made.size() + 1)));
    std::memcpy(*out, made.c_str(), made.size() + 1);
}
int g_records_asked = 0;
void pv_getargumentinfo(provider *, symbol *name, long *count, t_completion_argument **records) {
    ++g_records_asked;
    *count = 0;
    *records = nullptr;
    auto it = g_records.find(name->name);
    if (it == g_records.end() || it->second.args.empty()) return;
    const auto &args = it->second.args;
    *records = reinterpret_cast<t_completion_argument *>(sysmem_newptrclear(static_cast<long>(args.size() * sizeof **records)));
    for (std::size_t i = 0; i < args.size(); ++i) {
        (*records)[i].name = S(args[i].c_str());
        (*records)[i].type = "int";
        (*records)[i].description = "an argument";
    }
    *count = static_cast<long>(args.size());
}
void pv_getattributeinfo(provider *, symbol *name, long *count, t_completion_attribute **records) {
    *count = 0;
    *records = nullptr;
    auto it = g_records.find(name->name);
    if (it == g_records.end() || it->second.attrs.empty()) return;
    const auto &attrs = it->second.attrs;
    *records = reinterpret_cast<t_completion_attribute *>(sysmem_newptrclear(static_cast<long>(attrs.size() * sizeof **records)));
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        (*records)[i].name = S(attrs[i].c_str());
        (*records)[i].type = "float";
        (*records)[i].description = "an attribute";
    }
    *count = static_cast<long>(attrs.size());
}
int g_icons_asked = 0;
// Names whose first letter is "i" have a digest and an icon (a red square).
void pv_getnametextandicon(provider *, symbol *name, symbol *, const char **text, void **icon) {
    ++g_icons_asked;
    *text = nullptr;
    *icon = nullptr;
    if (name->name[0] != 'i') return;
    *text = "with an icon";
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 16, 16);
    t_jgraphics *g = jgraphics_create(s);
    const t_jrgba red{1, 0, 0, 1};
    jgraphics_set_source_jrgba(g, &red);
    jgraphics_rectangle(g, 0, 0, 16, 16);
    jgraphics_fill(g);
    jgraphics_destroy(g);
    *icon = s;
}
void pv_getdescription(provider *, symbol *, symbol *, const char **text) { *text = "a description"; }

provider *the_provider() {
    static provider *p = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("bt.provider", nullptr, nullptr, sizeof(provider), nullptr, 0);
        class_addmethod(k, as_method(pv_tokenmode), "tokenmode", ARG_DIRECT, 0);
        class_addmethod(k, as_method(pv_query), "autocompletion_query", ARG_DIRECT, 0);
        class_addmethod(k, as_method(pv_replacenametext), "replacenametext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(pv_getargumentinfo), "getargumentinfo", ARG_DIRECT, 0);
        class_addmethod(k, as_method(pv_getattributeinfo), "getattributeinfo", ARG_DIRECT, 0);
        class_addmethod(k, as_method(pv_getnametextandicon), "getnametextandicon", ARG_DIRECT, 0);
        class_addmethod(k, as_method(pv_getdescription), "getdescription", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return static_cast<provider *>(object_alloc(k));
    }();
    return p;
}

// --- The box ---------------------------------------------------------------------------------------

constexpr long kFlags = JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR;
std::vector<std::string> g_heard;
bool g_offers_completion = false;
bool g_delete_on_settext = false;
// What is made of the memory of the box's editor as the box goes: a block
// of the editor's size, taken at once (the allocator hands the freed block
// out again), which nothing may write to afterwards.
std::vector<unsigned char> *g_after_delete = nullptr;

void bt_autocompletion(t_jbox *, object **place) {
    if (place) *place = g_offers_completion ? reinterpret_cast<object *>(the_provider()) : nullptr;
}
void bt_entertext(t_jbox *) { g_heard.push_back("entertext"); }
void bt_enter(t_jbox *) { g_heard.push_back("enter"); }
void bt_settext(t_jbox *b, const char *text) {
    g_heard.push_back(std::string("settext ") + text);
    if (g_delete_on_settext) {
        jpatcher_deleteobj(jbox_get_patcher(b), b);
        if (g_after_delete) g_after_delete = new std::vector<unsigned char>(sizeof(TextfieldTextEditor), 0xab);
        return;
    }
    object_method(jbox_get_textfield(b), S("settext"), const_cast<char *>(text));
}

void *text_new(symbol *, long argc, atom *argv);
qorclass *text_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "bt.text", qor::kernel::as_method(text_new), sizeof(t_jbox), kFlags, [](qorclass *k) {
            using qor::kernel::as_method;
            class_addmethod(k, as_method(bt_autocompletion), "autocompletion", ARG_DIRECT, 0);
            class_addmethod(k, as_method(bt_entertext), "entertext", ARG_DIRECT, 0);
            class_addmethod(k, as_method(bt_enter), "enter", ARG_DIRECT, 0);
            class_replacemethod(k, as_method(bt_settext), "settext", ARG_DIRECT, 0);
        });
    return c;
}
void *text_new(symbol *, long argc, atom *argv) { return qor::test::self_box_new(text_class(), kFlags, argc, argv); }

// A view's owner that shows box annotations itself: notes each showing.
void ow_boxannotation(object *, t_jbox *, const char *, const char *annotation) {
    g_heard.push_back(std::string("boxannotation ") + annotation);
}
object *new_owner() {
    static qorclass *k = [] {
        qorclass *c = class_new("bt.owner", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, qor::kernel::as_method(ow_boxannotation), "boxannotation", ARG_DIRECT, 0);
        class_register(S("nobox"), c);
        return c;
    }();
    return static_cast<object *>(object_alloc(k));
}

// A box whose text is coloured in two runs: its first word red, the rest green.
// Whether the coloured class sets its first word in bold.
bool g_bold_first_word = false;

t_jstring *bc_colorizetext(t_jbox *b, const char *text) {
    t_jstring *out = jstring_create();
    if (!out || !text) return out;
    t_jfont *font = jbox_createfont(b);
    t_jfont *first = font && g_bold_first_word
                         ? jfont_create(jfont_get_family(font)->name, JGRAPHICS_FONT_SLANT_NORMAL,
                                        JGRAPHICS_FONT_WEIGHT_BOLD, jfont_get_font_size(font))
                         : nullptr;
    const std::string t = text;
    const std::size_t space = std::min(t.find(' '), t.size());
    const t_jrgba red{1, 0, 0, 1}, green{0, 0.8, 0, 1};
    jstring_appendlength_utf8(out, t.c_str(), static_cast<long>(space), first ? first : font, &red);
    if (space < t.size()) jstring_appendlength_utf8(out, t.c_str() + space, static_cast<long>(t.size() - space), font, &green);
    if (first) jfont_destroy(first);
    if (font) jfont_destroy(font);
    return out;
}
void *coloured_new(symbol *, long argc, atom *argv);
qorclass *coloured_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "bt.coloured", qor::kernel::as_method(coloured_new), sizeof(t_jbox), kFlags, [](qorclass *k) {
            class_addmethod(k, qor::kernel::as_method(bc_colorizetext), "colorizetext", ARG_DIRECT, 0);
        });
    return c;
}
void *coloured_new(symbol *, long argc, atom *argv) { return qor::test::self_box_new(coloured_class(), kFlags, argc, argv); }

}  // namespace

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

std::string text_of(t_jbox *b) {
    const char *t = static_cast<const char *>(object_method(jbox_get_textfield(b), S("getptr")));
    return t ? t : "";
}

class BoxTyping : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        text_class();
        coloured_class();
        the_provider();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_heard.clear();
        g_queries.clear();
        g_names.clear();
        g_history.clear();
        g_records.clear();
        g_icons_asked = 0;
        g_offers_completion = false;
        g_delete_on_settext = false;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        AutoCompletionComponent::s_rememberedSize = {};
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        preferences_setlong("patchingmechanics", 0);
        close_view();
    }
    void close_view() {
        if (x_) {
            x_->canvas->removeFromDesktop();
            object_free(reinterpret_cast<object *>(x_));
        }
        if (p_) object_free(p_);
        x_ = nullptr;
        p_ = nullptr;
    }
    // A view of a patcher with a box of the text, on the screen (the view of
    // an earlier call goes).
    t_jbox *open(const char *classname, const char *boxjson, bool locked) {
        close_view();
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p_, locked ? 1 : 0);
        t_jbox *b = qor::test::make_box_from_json(p_, classname, boxjson);
        if (!b) {
            ADD_FAILURE() << boxjson;
            return nullptr;
        }
        atom args[2] = {O(p_), qor::test::S("")};
        x_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        if (!x_) return nullptr;
        PatcherComponent *c = x_->canvas;
        c->setBounds(0, 0, 500, 300);
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        return b;
    }
    t_jbox *open_text(const char *text, bool locked, const char *more = "") {
        return open("bt.text", (std::string(R"({"qorclass": "bt.text", "patching_rect": [40, 40, 120, 22], "text": ")") + text +
                     "\"" + more + "}")
                        .c_str(),
                    locked);
    }
    BoxComponent *component(t_jbox *b) const {
        return b ? dynamic_cast<BoxComponent *>(x_->canvas->boxComponentFromBox(&b->b_ob)) : nullptr;
    }
    TextfieldTextEditor *editor(t_jbox *b) const {
        BoxComponent *c = component(b);
        return c && c->getTextfieldComponent() ? c->getTextfieldComponent()->getEditor() : nullptr;
    }
    // Types through the editor's key handling, then lets the editor's
    // messages (its listeners' text changes) arrive.
    static void type(juce::TextEditor *e, const juce::KeyPress &k) {
        if (e) e->keyPressed(k);
        qor::test::gui_session::dispatch_for(20);
    }
    static void type(juce::TextEditor *e, const std::string &chars) {
        for (char ch : chars) {
            juce::Component::SafePointer<juce::TextEditor> alive(e);
            if (!alive) return;
            type(e, juce::KeyPress(ch, juce::ModifierKeys(), ch));
        }
    }
    static juce::KeyPress key(int code, int mods = 0) { return juce::KeyPress(code, juce::ModifierKeys(mods), 0); }
    // A click at the centre of the box through the canvas's peer, with the
    // messages it leads to handled.
    void click_centre(BoxComponent *c) const {
        juce::ComponentPeer *peer = x_->canvas->getPeer();
        const juce::Point<float> where =
            peer->globalToLocal(c->localPointToGlobal(c->getLocalBounds().getCentre().toFloat()));
        const auto now = juce::Time::currentTimeMillis;
        for (const int buttons : {0, static_cast<int>(juce::ModifierKeys::leftButtonModifier), 0})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(buttons),
                                   0, 0, now(), {});
        qor::test::gui_session::dispatch_for(20);
    }
    // Opens a coloured box of "abc def" and begins its edit: the editor, or
    // null.
    TextfieldTextEditor *begin_coloured(BoxComponent *&c) {
        t_jbox *b = open("bt.coloured",
                         R"({"qorclass": "bt.coloured", "patching_rect": [40, 40, 160, 40], "fontsize": 24, "text": "abc def"})",
                         true);
        c = component(b);
        return c && c->beginEdit(nullptr) ? editor(b) : nullptr;
    }

    static qor::test::gui_session *session_;
    object *p_ = nullptr;
    patcherview *x_ = nullptr;
};
qor::test::gui_session *BoxTyping::session_ = nullptr;

// --- Keys ------------------------------------------------------------------------------------------

// Selected text keeps the colours of its runs: each run of a coloured text
// is drawn in its own colour over the selection, as it is unselected.
TEST_F(BoxTyping, SelectedColouredTextKeepsTheColoursOfItsRuns) {
    preferences_setlong("syntaxcoloring", 1);
    BoxComponent *c = nullptr;
    TextfieldTextEditor *e = begin_coloured(c);
    ASSERT_TRUE(e);
    type(e, "mmm www");
    // Counts of the strongly red and strongly green pixels of the editor.
    auto counts = [e] {
        const juce::Image shot = e->createComponentSnapshot(e->getLocalBounds());
        int red = 0, green = 0;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x) {
                const juce::Colour p = shot.getPixelAt(x, y);
                if (p.getRed() > 170 && p.getGreen() < 90 && p.getBlue() < 90) ++red;
                if (p.getGreen() > 140 && p.getRed() < 90 && p.getBlue() < 90) ++green;
            }
        return std::pair<int, int>(red, green);
    };
    e->setHighlightedRegion({0, 0});
    const auto plain = counts();
    ASSERT_GT(plain.first, 20);
    ASSERT_GT(plain.second, 20);
    e->setHighlightedRegion({0, 7});
    const auto selected = counts();
    {
        juce::FileOutputStream out(juce::File(qor::test::artefact_folder("box_typing") + "/coloured_selection.png"));
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(e->createComponentSnapshot(e->getLocalBounds()), out);
    }
    EXPECT_GT(selected.first, plain.first / 2) << "the first word stays red";
    EXPECT_GT(selected.second, plain.second / 2) << "the rest stays green";
    c->endEdit();
    preferences_setlong("syntaxcoloring", 0);
}

// A key takes the font and colour of the run it is typed into: they change
// where the runs differ and stay while the keys go into the same run.
TEST_F(BoxTyping, AKeyTakesTheFontAndColourOfTheRunItIsTypedInto) {
    preferences_setlong("syntaxcoloring", 1);
    g_bold_first_word = true;
    BoxComponent *c = nullptr;
    TextfieldTextEditor *e = begin_coloured(c);
    ASSERT_TRUE(e);
    struct step {
        int caret;
        char key;
        const char *text;
        bool first;  // typed into the first word: bold and red, else plain and green
    };
    for (const step &s : {step{7, 'x', "abc defx", false}, step{8, 'y', "abc defxy", false},
                          step{1, 'z', "azbc defxy", true}, step{2, 'w', "azwbc defxy", true},
                          step{11, 'v', "azwbc defxyv", false}}) {
        e->setCaretPosition(s.caret);
        type(e, juce::KeyPress(s.key, juce::ModifierKeys(), s.key));
        ASSERT_EQ(e->getText().toStdString(), s.text);
        EXPECT_EQ(e->getFont().isBold(), s.first) << s.text;
        const juce::Colour colour = e->findColour(juce::TextEditor::textColourId);
        EXPECT_EQ(colour.getRed() > 200, s.first) << s.text;
        EXPECT_EQ(colour.getGreen() > 150, !s.first) << s.text;
    }
    c->endEdit();
    g_bold_first_word = false;
    preferences_setlong("syntaxcoloring", 0);
}

// An object box gives the editor the font and colour of the run a key is
// typed into from that run alone; wherever the key goes (the class name, the
// start or the end of an argument, the "@" word, the attribute's value after
// it, a space after the class name), it takes the colour the whole text's
// colouring gives its role there.
TEST_F(BoxTyping, AKeyInAnObjectBoxTakesTheColourOfItsRoleWhereverItIsTyped) {
    preferences_setlong("syntaxcoloring", 1);
    t_jbox *b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 300, 40],
                                 "fontsize": 14, "text": "pack 1 @x 2"})", false);
    ASSERT_TRUE(b);
    const t_jrgba object{1, 0, 0, 1}, objarg{0, 0.8, 0, 1}, attribute{0, 0, 1, 1}, attrarg{0.9, 0.6, 0, 1};
    ASSERT_EQ(object_attr_setjrgba(p_, S("syntax_objectcolor"), &object), 0);
    ASSERT_EQ(object_attr_setjrgba(p_, S("syntax_objargcolor"), &objarg), 0);
    ASSERT_EQ(object_attr_setjrgba(p_, S("syntax_attributecolor"), &attribute), 0);
    ASSERT_EQ(object_attr_setjrgba(p_, S("syntax_attrargcolor"), &attrarg), 0);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->beginEdit(nullptr));
    TextfieldTextEditor *e = editor(b);
    ASSERT_TRUE(e);
    struct step {
        int caret;
        char key;
        const char *text;
        t_jrgba role;
    };
    for (const step &s : {step{2, 'c', "pacck 1 @x 2", object}, step{7, '0', "pacck 10 @x 2", objarg},
                          step{6, '9', "pacck 910 @x 2", objarg}, step{12, 'y', "pacck 910 @xy 2", attribute},
                          step{15, '3', "pacck 910 @xy 23", attrarg}, step{5, ' ', "pacck  910 @xy 23", object},
                          step{3, 'k', "packck  910 @xy 23", object}}) {
        e->setHighlightedRegion({s.caret, s.caret});
        type(e, juce::KeyPress(s.key, juce::ModifierKeys(), s.key));
        ASSERT_EQ(e->getText().toStdString(), s.text);
        const juce::Colour typed = e->findColour(juce::TextEditor::textColourId);
        const juce::Colour role = juce::Colour::fromFloatRGBA(static_cast<float>(s.role.red), static_cast<float>(s.role.green),
                                                              static_cast<float>(s.role.blue), 1.0f);
        EXPECT_NEAR(typed.getRed(), role.getRed(), 2) << s.text;
        EXPECT_NEAR(typed.getGreen(), role.getGreen(), 2) << s.text;
        EXPECT_NEAR(typed.getBlue(), role.getBlue(), 2) << s.text;
    }
    // A key replacing a selection that runs to the end, the caret at its
    // end past the new text: no run holds the caret, and the key keeps the
    // colour it has.
    e->setHighlightedRegion({6, 18});
    type(e, juce::KeyPress('z', juce::ModifierKeys(), 'z'));
    EXPECT_EQ(e->getText().toStdString(), "packckz");
    EXPECT_GT(e->findColour(juce::TextEditor::textColourId).getRed(), 200);
    c->endEdit();
    preferences_setlong("syntaxcoloring", 0);
}

// The in-box editor's outline, drawn only while one of its colours shows,
// follows its colours as they change during the edit: an opaque outline
// colour draws the edge, transparent colours again draw nothing there.
TEST_F(BoxTyping, TheEditorsOutlineFollowsItsColours) {
    t_jbox *b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 160, 40],
                                 "fontsize": 14, "text": "+ 1"})", false);
    ASSERT_TRUE(b);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->beginEdit(nullptr));
    TextfieldTextEditor *e = editor(b);
    ASSERT_TRUE(e);
    auto red_edge = [e] {
        const juce::Image shot = e->createComponentSnapshot(e->getLocalBounds());
        int reds = 0;
        for (int y = 0; y < shot.getHeight(); ++y) {
            const juce::Colour p = shot.getPixelAt(0, y);
            reds += p.getRed() > 200 && p.getGreen() < 60 && p.getBlue() < 60;
        }
        return reds;
    };
    // The look-and-feel applied again reads the colours as they are now.
    e->sendLookAndFeelChange();
    EXPECT_EQ(red_edge(), 0) << "transparent outline colours";
    for (int id : {juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId})
        e->setColour(id, juce::Colours::red);
    EXPECT_GT(red_edge(), e->getHeight() / 2) << "an opaque outline";
    for (int id : {juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId})
        e->setColour(id, juce::Colours::transparentBlack);
    EXPECT_EQ(red_edge(), 0) << "transparent again";
    c->endEdit();
}

// Without syntax colouring an object box's text, shown and edited, is in
// its text colour: the patcher's object text colour while the box has none
// of its own, its own colour once it has one.
TEST_F(BoxTyping, AnObjectBoxShowsAndEditsItsTextInTheStylesColourUntilItHasItsOwn) {
    preferences_setlong("syntaxcoloring", 0);
    struct row {
        const char *what, *json;
        bool red;  // else blue
    };
    for (const row &r : {row{"the patcher's", R"({"qorclass": "newobj", "patching_rect": [40, 40, 160, 40],
                                 "fontsize": 24, "text": "+ 555"})", true},
                         row{"its own", R"({"qorclass": "newobj", "patching_rect": [40, 40, 160, 40],
                                 "fontsize": 24, "text": "+ 555", "textcolor": [0.1, 0.2, 1.0, 1.0]})", false}}) {
        t_jbox *b = open("newobj", r.json, true);
        ASSERT_TRUE(b) << r.what;
        const t_jrgba red{1, 0.1, 0.1, 1};
        ASSERT_EQ(object_attr_setjrgba(p_, S("textcolor_inverse"), &red), 0);
        BoxComponent *c = component(b);
        ASSERT_TRUE(c) << r.what;
        qor::test::gui_session::dispatch_for(50);
        // Counts of the strongly red and strongly blue pixels.
        auto counts = [](const juce::Image &shot) {
            int reds = 0, blues = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x) {
                    const juce::Colour p = shot.getPixelAt(x, y);
                    reds += p.getRed() > 170 && p.getGreen() < 90 && p.getBlue() < 90;
                    blues += p.getBlue() > 170 && p.getRed() < 90 && p.getGreen() < 120;
                }
            return std::pair<int, int>(reds, blues);
        };
        const juce::Image shown = c->createComponentSnapshot(c->getLocalBounds());
        {
            juce::FileOutputStream out(juce::File(qor::test::artefact_folder("box_typing") + "/text_colour_" +
                                                  (r.red ? "inherited" : "own") + ".png"));
            out.setPosition(0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream(shown, out);
        }
        const auto painted = counts(shown);
        EXPECT_GT(r.red ? painted.first : painted.second, 20) << r.what << ", shown";
        EXPECT_EQ(r.red ? painted.second : painted.first, 0) << r.what << ", shown";
        jpatcher_set_locked(p_, 0);
        ASSERT_TRUE(c->beginEdit(nullptr)) << r.what;
        TextfieldTextEditor *e = editor(b);
        ASSERT_TRUE(e) << r.what;
        e->setHighlightedRegion({0, 0});
        qor::test::gui_session::dispatch_for(20);
        const auto edited = counts(e->createComponentSnapshot(e->getLocalBounds()));
        EXPECT_GT(r.red ? edited.first : edited.second, 20) << r.what << ", edited";
        EXPECT_EQ(r.red ? edited.second : edited.first, 0) << r.what << ", edited";
        c->endEdit();
        TearDown();
    }
}

TEST_F(BoxTyping, TheKeyThatBeginsAnEditIsTypedUnlessItIsReturn) {
    t_jbox *b = open_text("ab", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    const juce::KeyPress x('x', juce::ModifierKeys(), 'x');
    ASSERT_TRUE(c->beginEdit(&x));
    ASSERT_TRUE(editor(b));
    EXPECT_EQ(editor(b)->getText(), "x") << "the whole text was selected and replaced";
    EXPECT_EQ(text_of(b), "x") << "the box hears the text at once";
    EXPECT_EQ(x_->canvas->getCurrentEditBox(), c);
    c->endEdit();
    EXPECT_FALSE(c->isEditingText());
    EXPECT_EQ(x_->canvas->getCurrentEditBox(), nullptr);

    const juce::KeyPress ret(juce::KeyPress::returnKey);
    ASSERT_TRUE(c->beginEdit(&ret));
    EXPECT_EQ(editor(b)->getText(), "x");
    EXPECT_TRUE(c->isEditingText());
    c->endEdit();
}

// A text without syntax colouring is edited in the font the drawing layer
// paints the box's text in (its family resolved, its size in points), so
// what is typed into an empty text does not change size when the edit ends.
TEST_F(BoxTyping, AnEmptyTextIsTypedInTheFontItIsPaintedIn) {
    t_jbox *b = open_text("", true, R"(, "fontname": "Arial", "fontsize": 14.0)");
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->beginEdit(nullptr));
    TextfieldTextEditor *e = editor(b);
    ASSERT_TRUE(e);
    t_jfont *drawn = jfont_create("Arial", 0, 0, 14.0);
    ASSERT_NE(drawn, nullptr);
    juce::Font painted;
    ASSERT_TRUE(qor::graphics::toolkit_font(drawn, painted));
    jfont_destroy(drawn);
    const float zoom = static_cast<float>(x_->canvas->zoomController->getZoomFactor());
    EXPECT_FLOAT_EQ(e->getFont().getHeight(), painted.getHeight() * zoom);
    EXPECT_EQ(e->getFont().getTypefaceName(), painted.getTypefaceName());
    type(e, "ab");
    EXPECT_FLOAT_EQ(e->getFont().getHeight(), painted.getHeight() * zoom);
    c->endEdit();
}

// Ctrl and a letter the keyboard also spells as a control character types
// nothing and is left to the window's commands: Ctrl-I (the inspector) put a
// tab into the box.
TEST_F(BoxTyping, ControlLetterChordsTypeNothing) {
    t_jbox *b = open_text("ab", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->beginEdit(nullptr));
    TextfieldTextEditor *e = editor(b);
    ASSERT_TRUE(e);
    e->moveCaretToEnd();
    const struct {
        int letter;
        juce::juce_wchar spelled;
    } rows[] = {{'i', '\t'}, {'m', '\r'}, {'j', '\n'}, {'h', 8}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.letter);
        EXPECT_FALSE(e->keyPressed(juce::KeyPress(r.letter, juce::ModifierKeys::ctrlModifier, r.spelled)));
        qor::test::gui_session::dispatch_for(20);
        EXPECT_EQ(e->getText(), "ab");
        EXPECT_TRUE(c->isEditingText());
    }
    c->endEdit();
}

TEST_F(BoxTyping, ReturnAndShiftReturnByWantsReturn) {
    struct row {
        bool wantsreturn, shift;
        bool ends;
    } rows[] = {
        {true, false, false},  // Return is typed
        {true, true, true},    // Shift-Return ends the edit
        {false, false, true},  // Return ends it
        {false, true, false},  // Shift-Return types a new line
    };
    for (const row &r : rows) {
        t_jbox *b = open_text("ab", true);
        textfield_set_wantsreturn(jbox_get_textfield(b), r.wantsreturn ? 1 : 0);
        BoxComponent *c = component(b);
        ASSERT_TRUE(c->beginEdit(nullptr));
        editor(b)->moveCaretToEnd();
        type(editor(b), key(juce::KeyPress::returnKey, r.shift ? juce::ModifierKeys::shiftModifier : 0));
        EXPECT_EQ(!c->isEditingText(), r.ends) << r.wantsreturn << r.shift;
        if (!r.ends) {
            EXPECT_EQ(text_of(b), "ab\n") << r.wantsreturn << r.shift;
        }
        TearDown();
    }
}

TEST_F(BoxTyping, AnObjectBoxEndsOnReturnAndShiftReturnAlike) {
    for (int mods : {0, static_cast<int>(juce::ModifierKeys::shiftModifier)}) {
        t_jbox *b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 80, 22], "text": ""})", false);
        BoxComponent *c = component(b);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->beginEdit(nullptr));
        type(editor(b), "+ 1");
        type(editor(b), key(juce::KeyPress::returnKey, mods));
        EXPECT_EQ(x_->canvas->getCurrentEditBox(), nullptr) << mods;
        object *made = jpatcher_get_firstobject(p_);
        ASSERT_TRUE(made);
        EXPECT_EQ(text_of(reinterpret_cast<t_jbox *>(made)), "+ 1") << mods;
        TearDown();
    }
}

// Asked whether it may close, the view first ends the typing: the new box is
// made of the typed text before the patcher's boxes are asked.
TEST_F(BoxTyping, AskingWhetherTheViewMayCloseEndsTheTyping) {
    t_jbox *b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 80, 22], "text": ""})", false);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "+ 3");
    EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&x_->ob, S("forbidclose"))), 0);
    EXPECT_EQ(x_->canvas->getCurrentEditBox(), nullptr);
    object *made = jpatcher_get_firstobject(p_);
    ASSERT_TRUE(made);
    EXPECT_EQ(text_of(reinterpret_cast<t_jbox *>(made)), "+ 3");
}

// A view freed while a box of its patcher is typed into (by a script, with
// no asking whether it may close) enters the text first, so that the text
// field names no view that is gone; with its patcher the text goes unentered.
TEST_F(BoxTyping, AViewFreedWhileTypingEntersTheTextUnlessItsPatcherGoes) {
    const t_atom_long autofix = preferences_getlong("autofixwidth");
    preferences_setlong("autofixwidth", 1);
    t_jbox *b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 80, 22], "text": ""})", false);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c && c->beginEdit(nullptr));
    type(editor(b), "+ 3");
    ASSERT_EQ(object_attr_getlong(jbox_get_textfield(b), S("isediting")), 1);
    x_->canvas->removeFromDesktop();
    object_free(reinterpret_cast<object *>(x_));
    x_ = nullptr;
    auto *made = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(p_));
    ASSERT_TRUE(made);
    EXPECT_EQ(text_of(made), "+ 3");
    ASSERT_TRUE(jbox_get_object(&made->b_ob));
    EXPECT_EQ(object_classname(jbox_get_object(&made->b_ob)), S("+")) << "the text was entered";
    object *tf = jbox_get_textfield(made);
    EXPECT_EQ(object_attr_getlong(tf, S("isediting")), 0);
    EXPECT_EQ(object_attr_getobj(tf, S("editview")), nullptr);
    // A text change measures in the edit's view while there is one.
    object_method(tf, S("settext"), const_cast<char *>("+ 44"));
    EXPECT_EQ(text_of(made), "+ 44");

    b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 80, 22], "text": ""})", false);
    c = component(b);
    ASSERT_TRUE(c && c->beginEdit(nullptr));
    type(editor(b), "+ 5");
    x_->canvas->removeFromDesktop();
    object_free(p_);  // takes its view along
    p_ = nullptr;
    x_ = nullptr;
    qor::test::gui_session::dispatch_for(20);
    preferences_setlong("autofixwidth", autofix);
}

TEST_F(BoxTyping, PatchingMechanicsShiftReturnSelectsTheRebuiltBox) {
    preferences_setlong("patchingmechanics", 1);
    t_jbox *b = open("newobj", R"({"qorclass": "newobj", "patching_rect": [40, 40, 80, 22], "text": ""})", false);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "+ 2");
    type(editor(b), key(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(x_->canvas->getCurrentEditBox(), nullptr);
    object *made = jpatcher_get_firstobject(p_);
    ASSERT_TRUE(made);
    auto *sel = dynamic_cast<SelectableComponent *>(x_->canvas->boxComponentFromBox(made));
    ASSERT_TRUE(sel);
    EXPECT_TRUE(x_->canvas->selectedBoxes.isSelected(sel));
}

// Home and End move within the caret's own line of a text of three lines,
// whose 12-point line height is not a whole number of pixels (they went to
// the start or the end of the line above).
TEST_F(BoxTyping, HomeAndEndStayOnTheCaretsLineOfAMultiLineComment) {
    // "alpha beta" 0..10, "gamma delta" 11..22, "epsilon zeta" 23..35.
    struct row {
        int caret;
        int code;
        bool shift;
        juce::Range<int> after;  // the selection afterwards (empty: the caret)
    } rows[] = {
        {29, juce::KeyPress::homeKey, false, {23, 23}}, {29, juce::KeyPress::endKey, false, {35, 35}},
        {16, juce::KeyPress::homeKey, false, {11, 11}}, {16, juce::KeyPress::endKey, false, {22, 22}},
        {16, juce::KeyPress::endKey, true, {16, 22}},   {29, juce::KeyPress::homeKey, true, {23, 29}},
        {4, juce::KeyPress::endKey, false, {10, 10}},
    };
    for (const row &r : rows) {
        t_jbox *b = open("bt.text", R"({"qorclass": "bt.text", "patching_rect": [40, 40, 200, 60], "fontsize": 12,
                                      "text": "alpha beta\ngamma delta\nepsilon zeta"})",
                         true);
        BoxComponent *c = component(b);
        ASSERT_TRUE(c && c->beginEdit(nullptr));
        TextfieldTextEditor *e = editor(b);
        e->setCaretPosition(r.caret);
        type(e, key(r.code, r.shift ? juce::ModifierKeys::shiftModifier : 0));
        const juce::Range<int> sel = e->getHighlightedRegion().isEmpty()
                                         ? juce::Range<int>(e->getCaretPosition(), e->getCaretPosition())
                                         : e->getHighlightedRegion();
        EXPECT_EQ(std::make_pair(sel.getStart(), sel.getEnd()), std::make_pair(r.after.getStart(), r.after.getEnd()))
            << "from " << r.caret << (r.code == juce::KeyPress::homeKey ? " Home" : " End") << (r.shift ? " with Shift" : "")
            << ", line height " << e->getFont().getHeight();
        c->endEdit();
        TearDown();
    }
}

TEST_F(BoxTyping, PastedTabsBecomeFourSpaces) {
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    editor(b)->insertTextAtCaret("a\tb\t");
    EXPECT_EQ(editor(b)->getText(), "a    b    ");
    EXPECT_EQ(text_of(b), "a    b    ");
    c->endEdit();
}

TEST_F(BoxTyping, EndingWithoutTypingCallsEntertextNotTheEditor) {
    t_jbox *b = open_text("ab", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    c->endEdit();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"entertext"}));
    g_heard.clear();
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "c");
    c->endEdit();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"settext c", "enter"}));
}

TEST_F(BoxTyping, ARightMarginOfThreeOrMoreGivesTheTextThreeUnitsMore) {
    struct row {
        double right, width;
    } rows[] = {{4, 120 - 4 - 1}, {3, 120 - 4 - 0}, {2, 120 - 4 - 2}, {0, 120 - 4}};
    t_jbox *b = open_text("ab", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    TextfieldComponent *t = c->getTextfieldComponent();
    for (const row &r : rows) {
        textfield_set_textmargins(jbox_get_textfield(b), 4, 3, r.right, 3);
        const juce::Rectangle<double> area = t->getTargetBoundsCanvasRelative();
        EXPECT_DOUBLE_EQ(area.getWidth(), r.width) << r.right;
        EXPECT_DOUBLE_EQ(area.getX(), 44) << r.right;
        EXPECT_DOUBLE_EQ(area.getY(), 43) << r.right;
    }
    c->endEdit();
}

TEST_F(BoxTyping, OptionInvertsTheAutomaticWidthExceptInALockedView) {
    struct row {
        bool locked, pref, attr, alt, want;
    } rows[] = {
        {false, true, true, false, true},   {false, true, true, true, false}, {false, false, true, false, false},
        {false, false, true, true, true},   {false, true, false, true, true}, {true, true, true, false, false},
        {true, true, true, true, false},    {true, false, false, true, false},
    };
    const t_atom_long before = preferences_getlong("autofixwidth");
    for (const row &r : rows) {
        t_jbox *b = open_text("ab", r.locked);
        BoxComponent *c = component(b);
        ASSERT_TRUE(c);
        object_attr_setlong(jbox_get_textfield(b), S("editwhenunlocked"), 1);
        ASSERT_TRUE(c->beginEdit(nullptr));
        preferences_setlong("autofixwidth", r.pref ? 1 : 0);
        textfield_set_autofixwidth(jbox_get_textfield(b), r.attr ? 1 : 0);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(r.alt ? juce::ModifierKeys::altModifier : 0);
        EXPECT_EQ(c->getTextfieldComponent()->automaticWidth(), r.want)
            << r.locked << r.pref << r.attr << r.alt;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        c->endEdit();
        TearDown();
    }
    preferences_setlong("autofixwidth", before);
}

// While the box's annotation is shown, each change of the text as it is
// typed shows it again; once cleared, typing does not bring it back.
TEST_F(BoxTyping, TypingShowsAShownAnnotationAgain) {
    t_jbox *b = open_text("ab", true, R"(, "annotation": "about it")");
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    object *owner = new_owner();
    object_attr_setobj(reinterpret_cast<object *>(x_), S("owner"), owner);
    auto shown = [] { return std::count(g_heard.begin(), g_heard.end(), "boxannotation about it"); };
    c->showAnnotation();
    ASSERT_EQ(shown(), 1);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "x");
    EXPECT_EQ(shown(), 2);
    type(editor(b), "y");
    EXPECT_EQ(shown(), 3);
    c->clearAnnotation();
    type(editor(b), "z");
    EXPECT_EQ(shown(), 3) << "not shown any more";
    c->endEdit();
    object_attr_setobj(reinterpret_cast<object *>(x_), S("owner"), nullptr);
    object_free(owner);
}

// The text field's settings and text changed while the text is edited
// reach the editor at once.
TEST_F(BoxTyping, TextSettingsChangedWhileEditingReachTheEditor) {
    t_jbox *b = open_text("ab", true);
    // The patcher is shown: its boxes tell their views of text changes.
    jpatcher_update_boxes_before_vis(p_);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c && c->beginEdit(nullptr));
    ASSERT_TRUE(editor(b));
    object *tf = jbox_get_textfield(b);
    for (long readonly : {1L, 0L}) {
        object_attr_setlong(tf, S("readonly"), readonly);
        EXPECT_EQ(editor(b)->isReadOnly(), readonly != 0) << readonly;
    }
    object_method(tf, S("settext"), const_cast<char *>("set from outside"));
    EXPECT_EQ(editor(b)->getText(), "set from outside");
    c->endEdit();
}

// In an unlocked view a press that is the object's (here a Command-click)
// goes on to the box's text component once it has one: a text that is
// edited on click and while unlocked begins its edit.
TEST_F(BoxTyping, AnUnlockedPressTheObjectTakesReachesTheTextComponent) {
    t_jbox *b = open_text("ab", false);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    object *tf = jbox_get_textfield(b);
    object_attr_setlong(tf, S("editwhenunlocked"), 1);
    ASSERT_TRUE(c->beginEdit(nullptr));
    c->endEdit();
    ASSERT_TRUE(c->getTextfieldComponent()) << "made by the first edit";
    ASSERT_FALSE(c->isEditingText());
    ASSERT_NE(x_->canvas->getPeer(), nullptr);
    auto click = [&] { click_centre(c); };
    const struct {
        long editonclick;
        bool edits;
    } rows[] = {{0, false}, {1, true}};
    for (const auto &r : rows) {
        textfield_set_editonclick(tf, static_cast<char>(r.editonclick));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
        click();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EXPECT_EQ(c->isEditingText(), r.edits) << "editonclick " << r.editonclick;
        if (c->isEditingText()) c->endEdit();
    }
}

// In a locked view a click on a text that is edited on click begins its
// edit (the console's command line is such a text); one that is not stays as
// it is.
TEST_F(BoxTyping, ALockedClickEditsATextEditedOnClick) {
    t_jbox *b = open_text("ab", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c);
    object *tf = jbox_get_textfield(b);
    ASSERT_FALSE(c->getTextfieldComponent()) << "made by the first edit or click";
    ASSERT_NE(x_->canvas->getPeer(), nullptr);
    auto click = [&] { click_centre(c); };
    // The first click on a box no edit has begun yet, then clicks on one
    // that has been edited before.
    for (const long editonclick : {1L, 0L, 1L}) {
        textfield_set_editonclick(tf, static_cast<char>(editonclick));
        click();
        EXPECT_EQ(c->isEditingText(), editonclick == 1) << "editonclick " << editonclick;
        if (c->isEditingText()) c->endEdit();
    }
}

// The box's own "settext" deletes it while a key is typed: nothing of the
// editor, the popup or the component is used afterwards (AddressSanitizer).
TEST_F(BoxTyping, ABoxDeletedByItsSettextWhileTyping) {
    g_offers_completion = true;
    g_names = {"alpha", "alpine"};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "a");  // the popup is made
    ASSERT_TRUE(c->getAutocompletion());
    g_delete_on_settext = true;
    juce::Component::SafePointer<BoxComponent> alive(c);
    TextfieldTextEditor *e = editor(b);
    std::vector<unsigned char> marker;
    g_after_delete = &marker;
    type(e, "l");
    EXPECT_FALSE(alive) << "the component went with its box";
    ASSERT_NE(g_after_delete, &marker);
    const std::vector<unsigned char> untouched(sizeof(TextfieldTextEditor), 0xab);
    EXPECT_TRUE(*g_after_delete == untouched) << "the gone editor was written to";
    delete g_after_delete;
    g_after_delete = nullptr;
    EXPECT_EQ(jpatcher_get_firstobject(p_), nullptr);
    EXPECT_EQ(x_->canvas->getCurrentEditBox(), nullptr);
    qor::test::gui_session::dispatch_for(50);
}

// --- Completion --------------------------------------------------------------------------------------

// Each typed key asks one pair of queries, the second of a type that follows
// the word's length: the pass of the text change that follows the key press
// takes the press's names. A change that leaves another text than the press
// saw asks again.
TEST_F(BoxTyping, EachKeyAsksOnePairOfQueriesTheSecondTypeFollowingTheWordLength) {
    g_offers_completion = true;
    g_names = {"pack", "print", "prepend"};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    const struct {
        char key;
        std::vector<std::string> queries;
    } rows[] = {{'p', {"p 0", "p 1"}}, {'r', {"pr 0", "pr 1"}}, {'i', {"pri 0", "pri 2"}}};
    for (const auto &r : rows) {
        g_queries.clear();
        // Each letter replaces what the last one filled in.
        type(editor(b), juce::KeyPress(r.key, juce::ModifierKeys(), r.key));
        EXPECT_EQ(g_queries, r.queries) << r.key;
    }
    AutoCompletionComponent *popup = c->getAutocompletion();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->getTextCompletionNames().size(), 1u) << "print";
    // A key pressed, and the text replaced (silently) before the editor
    // reports the key's change: the report is of another text.
    TextfieldTextEditor *e = editor(b);
    e->setText("", true);
    e->checkForChanges();
    qor::test::gui_session::dispatch_for(30);
    g_queries.clear();
    e->keyPressed(juce::KeyPress('p', juce::ModifierKeys(), 'p'));
    e->setText("pa", false);
    e->checkForChanges();
    qor::test::gui_session::dispatch_for(30);
    EXPECT_EQ(g_queries, (std::vector<std::string>{"p 0", "p 1", "pa 0", "pa 1"}));
    ASSERT_EQ(popup->getTextCompletionNames().size(), 1u);
    EXPECT_STREQ(popup->getTextCompletionNames().front()->name, "pack");
    c->endEdit();
}

TEST(CompletionRanking, ExactHistoryWinnersThenTheRest) {
    auto names = [](std::initializer_list<const char *> l) {
        std::vector<symbol *> v;
        for (const char *s : l) v.push_back(S(s));
        return v;
    };
    auto texts = [](const std::vector<symbol *> &v) {
        std::vector<std::string> out;
        for (symbol *s : v) out.emplace_back(s->name);
        return out;
    };
    const std::set<symbol *> winners{S("prepend"), S("xprint")};
    // The word itself is on top.
    EXPECT_EQ(texts(completion_rank(names({"printf", "Print", "print", "xprint"}), "print", nullptr, winners)),
              (std::vector<std::string>{"print", "printf", "Print", "xprint"}));
    // Else the names used before, most recent first.
    t_hashtab *h = hashtab_new(0);
    hashtab_storelong(h, S("prioritize"), 5);
    hashtab_storelong(h, S("private"), 9);
    EXPECT_EQ(texts(completion_rank(names({"prepend", "prioritize", "private", "pack"}), "pr", h, winners)),
              (std::vector<std::string>{"private", "prioritize", "prepend", "pack"}));
    object_free(h);
    // Else the first winner beginning with the word.
    long lost = -1;
    EXPECT_EQ(texts(completion_rank(names({"print", "prepend", "Pr"}), "pr", nullptr, winners, &lost)),
              (std::vector<std::string>{"prepend", "print", "Pr"}));
    EXPECT_EQ(lost, 0);
}

TEST_F(BoxTyping, AutoFillDownTabAndBackspace) {
    g_offers_completion = true;
    g_names = {"print", "printf"};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "pri");
    qor::test::gui_session::dispatch_for(30);
    TextfieldTextEditor *e = editor(b);
    AutoCompletionComponent *popup = c->getAutocompletion();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->listBoxVisible());
    EXPECT_EQ(e->getText(), "print") << "filled in";
    EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(3, 5)) << "the completed part selected";
    // Down fills the next name, again with the completed part selected.
    type(e, key(juce::KeyPress::downKey));
    EXPECT_EQ(e->getText(), "printf");
    EXPECT_EQ(e->getHighlightedRegion(), juce::Range<int>(3, 6));
    // Tab accepts: the caret at its end.
    type(e, key(juce::KeyPress::tabKey));
    EXPECT_EQ(e->getText(), "printf");
    EXPECT_TRUE(e->getHighlightedRegion().isEmpty());
    EXPECT_EQ(e->getCaretPosition(), 6);
    EXPECT_EQ(text_of(b), "printf");
    // Backspace after an automatic filling does not fill again.
    type(e, juce::KeyPress('p', juce::ModifierKeys(), 'p'));  // "printfp": nothing to complete
    e->setText("pri", true);
    e->checkForChanges();
    e->moveCaretToEnd();
    qor::test::gui_session::dispatch_for(30);
    ASSERT_EQ(e->getText(), "print");
    type(e, key(juce::KeyPress::backspaceKey));
    qor::test::gui_session::dispatch_for(30);
    EXPECT_EQ(e->getText(), "pri");
    // A deletion lists what the shorter text completes to, filling nothing
    // in: a text that completed to nothing lists again, and an emptied text
    // closes the list (it showed the names of the deleted letters).
    e->setText("printfx", true);
    e->checkForChanges();
    e->moveCaretToEnd();
    qor::test::gui_session::dispatch_for(30);
    ASSERT_FALSE(popup->listBoxVisible()) << "nothing begins with printfx";
    type(e, key(juce::KeyPress::backspaceKey));
    qor::test::gui_session::dispatch_for(30);
    EXPECT_EQ(e->getText(), "printf");
    EXPECT_TRUE(popup->listBoxVisible());
    ASSERT_EQ(popup->getTextCompletionNames().size(), 1u);
    EXPECT_STREQ(popup->getTextCompletionNames().front()->name, "printf");
    e->setText("p", true);
    e->checkForChanges();
    e->moveCaretToEnd();
    qor::test::gui_session::dispatch_for(30);
    EXPECT_TRUE(popup->listBoxVisible());
    for (int i = 0; i < 6 && !e->getText().isEmpty(); ++i) type(e, key(juce::KeyPress::backspaceKey));
    qor::test::gui_session::dispatch_for(30);
    EXPECT_EQ(e->getText(), "");
    EXPECT_FALSE(popup->listBoxVisible()) << "an empty text lists nothing";
    c->endEdit();
}

TEST_F(BoxTyping, AttributesBeginningWithTheTypedLettersAndTheirInsertion) {
    g_offers_completion = true;
    g_records["metro"] = {{"interval"}, {"active", "Interval", "interp", "quantize"}};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "metro 1 @in");
    AutoCompletionComponent *popup = c->getAutocompletion();
    ASSERT_TRUE(popup && popup->listBoxVisible());
    EXPECT_EQ(popup->getMode(), AutoCompletionComponent::AttributeMode);
    EXPECT_EQ(popup->getMatchedAttributeCount(), 2);
    juce::String text, detail;
    popup->getSectionItem(AutoCompletionComponent::Attributes, 0, text, detail);
    EXPECT_EQ(text, "@Interval");
    popup->getSectionItem(AutoCompletionComponent::Attributes, 1, text, detail);
    EXPECT_EQ(text, "@interp");
    EXPECT_EQ(popup->getSectionHeaderName(AutoCompletionComponent::Arguments), "metro Arguments (1)");
    EXPECT_EQ(popup->getSectionHeaderName(AutoCompletionComponent::Attributes), "metro Attributes (4)");
    // Accepting the first attribute row replaces the "@" word.
    const auto rows = popup->flatRows();
    int first = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].section == AutoCompletionComponent::Attributes && rows[i].row == 0) first = static_cast<int>(i);
    ASSERT_GE(first, 0);
    popup->selectFlatRow(first);
    popup->acceptSelectedRow();
    qor::test::gui_session::dispatch_for(30);
    EXPECT_EQ(editor(b)->getText(), "metro 1 @Interval");
    EXPECT_EQ(editor(b)->getCaretPosition(), 17);
    EXPECT_EQ(text_of(b), "metro 1 @Interval");
    c->endEdit();
}

// The text pass that follows a key press takes what the press's pass found
// for an argument or an attribute: a key asks for the class's records at
// most once, and the description of the one attribute the letters match,
// which the text pass clears, is shown again.
TEST_F(BoxTyping, AnArgumentKeyAsksForTheRecordsOnceAndKeepsTheAttributesDescription) {
    g_offers_completion = true;
    g_records["metro"] = {{"interval"}, {"active", "Interval", "interp", "quantize"}};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "pack 1");
    for (char k : {' ', '2', '3'}) {
        g_records_asked = 0;
        type(editor(b), juce::KeyPress(k, juce::ModifierKeys(), k));
        EXPECT_LE(g_records_asked, 1) << "key '" << k << "'";
    }
    c->endEdit();
    b = open_text("", true);
    c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "metro 1 @q");
    AutoCompletionComponent *popup = c->getAutocompletion();
    ASSERT_TRUE(popup && popup->listBoxVisible());
    EXPECT_EQ(popup->getMatchedAttributeCount(), 1);
    EXPECT_EQ(popup->getDescriptionText(), "an attribute");
    c->endEdit();
}

// The list's rows show the provider's icon and digest, asked once a name
// for the whole edit; a click on a section header's triangle folds
// the section and a second opens it again.
TEST_F(BoxTyping, RowsShowTheProvidersIconsAndHeadersFold) {
    g_offers_completion = true;
    g_names = {"icon", "idle"};
    g_records["metro"] = {{"interval"}, {"active", "Interval", "interp", "quantize"}};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "i");
    AutoCompletionComponent *popup = c->getAutocompletion();
    ASSERT_TRUE(popup && popup->listBoxVisible());
    juce::Image icon;
    juce::String text, detail;
    void *names = AutoCompletionComponent::sectionHandle(AutoCompletionComponent::TextCompletion);
    static_cast<HierarchicalListBoxModel *>(popup)->getSectionItem(names, 0, icon, nullptr, text, detail);
    EXPECT_EQ(text, "icon");
    EXPECT_EQ(detail, "- with an icon");
    ASSERT_TRUE(icon.isValid());
    EXPECT_EQ(icon.getWidth(), 16);
    EXPECT_EQ(icon.getPixelAt(8, 8).getRed(), 255);
    // Rows painted again, and the list filled again, ask nothing more.
    static_cast<HierarchicalListBoxModel *>(popup)->getSectionItem(names, 1, icon, nullptr, text, detail);
    const int asked = g_icons_asked;
    type(editor(b), key(juce::KeyPress::downKey));
    popup->getList()->listBox.repaint();
    qor::test::gui_session::dispatch_for(30);
    for (int i = 0; i < 3; ++i) static_cast<HierarchicalListBoxModel *>(popup)->getSectionItem(names, 1, icon, nullptr, text, detail);
    EXPECT_EQ(g_icons_asked, asked);

    c->endEdit();
    TearDown();  // a new view for the second edit
    t_jbox *m = open_text("", true);
    c = component(m);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(m), "metro 1 @in");
    popup = c->getAutocompletion();
    ASSERT_TRUE(popup && popup->listBoxVisible()) << editor(m)->getText();
    HierarchicalListBox *list = popup->getList();
    ASSERT_TRUE(list);
    auto rows = [popup] { return popup->flatRows(); };
    auto header_of = [&](int section) {
        const auto r = rows();
        for (std::size_t i = 0; i < r.size(); ++i)
            if (r[i].section == section && r[i].row < 0) return static_cast<int>(i);
        return -1;
    };
    const int attributes = header_of(AutoCompletionComponent::Attributes);
    ASSERT_GE(attributes, 0);
    const std::size_t open = rows().size();
    const juce::MouseEvent click = qor::test::mouse_event_on(&list->listBox, {8.0f, 10.0f});
    list->listBoxItemClicked(attributes, click);
    EXPECT_EQ(rows().size(), open - 2) << "the two matched attributes are folded away";
    EXPECT_FALSE(popup->isSectionOpen(AutoCompletionComponent::Attributes));
    list->listBoxItemClicked(attributes, click);
    EXPECT_EQ(rows().size(), open);
    c->endEdit();
}

TEST_F(BoxTyping, AClassWithoutRecordsClosesTheList) {
    g_offers_completion = true;
    g_names = {"nothing"};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "noth");
    ASSERT_TRUE(c->getAutocompletion() && c->getAutocompletion()->listBoxVisible());
    editor(b)->moveCaretToEnd();
    type(editor(b), " 1");
    EXPECT_EQ(c->getAutocompletion()->getMode(), AutoCompletionComponent::ArgumentMode);
    EXPECT_FALSE(c->getAutocompletion()->listBoxVisible());
    c->endEdit();
}

TEST_F(BoxTyping, AResizedPopupKeepsItsSizeForLaterOnes) {
    g_offers_completion = true;
    g_names = {"alpha", "alpine"};
    t_jbox *b = open_text("", true);
    BoxComponent *c = component(b);
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "al");
    AutoCompletionComponent *popup = c->getAutocompletion();
    ASSERT_TRUE(popup && popup->listBoxVisible());
    EXPECT_EQ(popup->getWidth(), 350);
    popup->setSize(420, 260);  // as the corner resizer does
    c->endEdit();
    ASSERT_TRUE(c->beginEdit(nullptr));
    type(editor(b), "al");  // replaces the whole text, selected as the edit began
    popup = c->getAutocompletion();
    ASSERT_TRUE(popup && popup->listBoxVisible());
    EXPECT_EQ(popup->getWidth(), 420);
    EXPECT_EQ(popup->getHeight(), 260);
    c->endEdit();
}

}  // namespace
