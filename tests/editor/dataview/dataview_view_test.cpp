// The data view on screen, on an Xvfb of the test's own: views in plain
// windows (as a patcher view's box holds them) driven by mouse and key events
// given to the windows' peers; the header mirroring the columns, selection
// kept in step between views, painting read back from pictures, the check
// box, slider and menu cells, the info button, click screen and header
// captions. Pictures are kept in the build folder's artefacts/dataview.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/dataview/dataview.h"
#include "app/widgets/bubbles.h"
#include "editor/dataview/colour_cell.h"
#include "editor/dataview/dataview_cells.h"
#include "editor/dataview/dataview_component.h"
#include "editor/dataview/dataview_records.h"
#include "editor/dataview/text_cell.h"
#include "displaced_class.h"
#include "event_window.h"
#include "gui_session.h"
#include "listeners.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "style_fixtures.h"
#include "qor/qor.h"
#include "qor/qor_dataview.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_drag.h"
#include "qor/qor_styles.h"
#include "test_support.h"

namespace {

using qor::test::gui_session;
using qor::test::posts_of;
using Window = qor::test::event_window;
namespace dvm = qor::editor::dataview;

gui_session &session() { return qor::test::shared_gui_session("1024x768x24"); }

symbol *S(const char *s) { return gensym(s); }
void *R(intptr_t n) { return reinterpret_cast<void *>(n); }
intptr_t I(void *r) { return reinterpret_cast<intptr_t>(r); }

// --- A client that answers from tables and notes what reaches it -----------------------------

struct client_tables {
    std::vector<std::string> heard;
    std::map<std::pair<std::string, intptr_t>, std::string> texts;
    std::map<std::pair<std::string, intptr_t>, double> values;
    std::map<std::pair<std::string, intptr_t>, long> kinds, options;
    std::vector<std::string> menu;
    long ticked = -1;
    const char *clue = nullptr;
    const char *headerclue = nullptr;
    double defaultvalue = 0.25;
    std::function<void()> on_commit;  // run inside a value commit
    // Values of several atoms, as text (they win over values); with keep set a
    // commit becomes the cell's value and text.
    std::map<std::pair<std::string, intptr_t>, std::string> lists;
    bool keep = false;
    std::vector<std::string> units;
    std::vector<t_fourcc> filetypes;
    std::string filterval;    // the characters a filtered cell refuses
    std::string description;  // the cells' description
    long textsize = 0;  // the room of the last text asked for
    long textsasked = 0;  // the texts asked for
    t_dictionary *dictionary = nullptr;  // answered as the value of every cell when set
};

struct test_client {
    object ob;
    client_tables *t;
};

void note(test_client *x, const std::string &s) { x->t->heard.push_back(s); }

void c_getcelltext(test_client *x, symbol *col, void *r, char *text, long size) {
    x->t->textsize = size;
    ++x->t->textsasked;
    auto it = x->t->texts.find({col->name, I(r)});
    if (it != x->t->texts.end()) std::snprintf(text, static_cast<size_t>(size), "%s", it->second.c_str());
}
void c_getcellvalue(test_client *x, symbol *col, void *r, long *argc, atom *argv) {
    if (x->t->dictionary && *argc >= 1) {
        atom_setobj(argv, x->t->dictionary);
        *argc = 1;
        return;
    }
    if (auto l = x->t->lists.find({col->name, I(r)}); l != x->t->lists.end()) {
        long ac = 0;
        atom *av = nullptr;
        atom_setparse(&ac, &av, l->second.c_str());
        const long n = std::min(ac, *argc);
        for (long i = 0; i < n; ++i) argv[i] = av[i];
        *argc = n;
        if (av) sysmem_freeptr(av);
        return;
    }
    auto it = x->t->values.find({col->name, I(r)});
    if (it == x->t->values.end() || *argc < 1) {
        *argc = 0;
        return;
    }
    atom_setfloat(argv, it->second);
    *argc = 1;
}
void c_getcelldefaultvalue(test_client *x, symbol *, void *, long *argc, atom *argv) {
    atom_setfloat(argv, x->t->defaultvalue);
    *argc = 1;
}
void c_setvalue(test_client *x, symbol *col, void *r, long argc, atom *argv) {
    std::string s = std::string("set ") + col->name + " " + std::to_string(I(r));
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) == ATOM_LONG) s += " i" + std::to_string(atom_getlong(argv + i));
        else if (atom_gettype(argv + i) == ATOM_FLOAT) s += " f" + std::to_string(atom_getfloat(argv + i));
        else if (atom_gettype(argv + i) == ATOM_OBJ) s += std::string(" o") + object_classname(atom_getobj(argv + i))->name;
        else s += std::string(" s") + atom_getsym(argv + i)->name;
    }
    note(x, s);
    if (x->t->keep) {
        char *text = nullptr;
        long size = 0;
        atom_gettext(argc, argv, &size, &text, 0);
        const std::string t = text ? text : "";
        if (text) sysmem_freeptr(text);
        if (x->t->lists.count({col->name, I(r)}))
            x->t->lists[{col->name, I(r)}] = t;
        else if (argc == 1 && atom_gettype(argv) != ATOM_SYM)
            x->t->values[{col->name, I(r)}] = atom_getfloat(argv);
        x->t->texts[{col->name, I(r)}] = t;
    }
    if (x->t->on_commit) x->t->on_commit();
}
void c_getcellunitsyms(test_client *x, symbol *, void *, long *count, atom **atoms) {
    *count = static_cast<long>(x->t->units.size());
    *atoms = reinterpret_cast<atom *>(sysmem_newptr(std::max<long>(1, *count) * static_cast<long>(sizeof(atom))));
    for (long i = 0; i < *count; ++i) atom_setsym(*atoms + i, gensym(x->t->units[static_cast<size_t>(i)].c_str()));
}
void c_getcellfiletypes(test_client *x, symbol *, void *, long *count, t_atom_long **types, char *flag) {
    *count = static_cast<long>(x->t->filetypes.size());
    *types = static_cast<t_atom_long *>(
        static_cast<void *>(sysmem_newptr(std::max<long>(1, *count) * static_cast<long>(sizeof(t_atom_long)))));
    for (long i = 0; i < *count; ++i) (*types)[i] = x->t->filetypes[static_cast<size_t>(i)];
    *flag = 1;
}
void c_begin(test_client *x, symbol *col, void *r) { note(x, std::string("begin ") + col->name + " " + std::to_string(I(r))); }
void c_end(test_client *x, symbol *col, void *r) { note(x, std::string("end ") + col->name + " " + std::to_string(I(r))); }
void c_selected(test_client *x, symbol *col, void *r) {
    note(x, std::string("selected ") + col->name + " " + std::to_string(I(r)));
}
void c_selectedrow(test_client *x, void *r) { note(x, "selectedrow " + std::to_string(I(r))); }
void c_unselected(test_client *x) { note(x, "unselected"); }
void c_contextualclick(test_client *x, symbol *col, void *r) {
    note(x, std::string("contextualclick ") + col->name + " " + std::to_string(I(r)));
}
void c_rowcomp(test_client *x, symbol *col, void *r, long *kind, long *opts, symbol **) {
    auto k = x->t->kinds.find({col->name, I(r)});
    *kind = k != x->t->kinds.end() ? k->second : 0;
    auto o = x->t->options.find({col->name, I(r)});
    *opts = o != x->t->options.end() ? o->second : 0;
}
void c_getcellmenu(test_client *x, symbol *, void *, long *argc, atom *argv, char **, long *ticked) {
    const long n = std::min<long>(*argc, static_cast<long>(x->t->menu.size()));
    for (long i = 0; i < n; ++i) atom_setsym(argv + i, gensym(x->t->menu[static_cast<size_t>(i)].c_str()));
    *argc = n;
    if (ticked) *ticked = x->t->ticked;
}
void c_clue(test_client *x, symbol *, void *, const char **head, const char **text, char *, char *) {
    *head = x->t->clue ? "head" : nullptr;
    *text = x->t->clue;
}
void c_headerclue(test_client *x, t_jcolumn *, void *, const char **head, const char **text, char *) {
    *head = x->t->headerclue ? "head" : nullptr;
    *text = x->t->headerclue;
}
// Rows 1 and 2 stand for objects: row 1's refuses to be dragged.
object *g_row_objects[3] = {nullptr, nullptr, nullptr};
void *c_getrowobject(test_client *, void *r) {
    const intptr_t n = I(r);
    return n >= 1 && n <= 2 ? g_row_objects[n] : nullptr;
}
symbol *c_getcellfilterval(test_client *x, symbol *, void *) { return gensym(x->t->filterval.c_str()); }
void c_getcelldescription(test_client *x, symbol *, void *, char *buffer) {
    std::snprintf(buffer, 2048, "%s", x->t->description.c_str());
}
t_qor_err c_modal_get(test_client *, object *, long *argc, atom **argv) {
    char alloc = 0;
    atom_alloc(argc, argv, &alloc);
    atom_setlong(*argv, 0);
    return 0;
}
t_qor_err c_modal_set(test_client *x, object *, long argc, atom *argv) {
    note(x, "modal " + std::to_string(argc ? atom_getlong(argv) : -1));
    return 0;
}
void c_free(test_client *x) { delete x->t; }

test_client *make_client() {
    static qorclass *c = nullptr;
    auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
    if (!c) {
        c = class_new("dvview.client", nullptr, M(c_free), sizeof(test_client), nullptr, 0);
        class_addmethod(c, M(c_getcelltext), "getcelltext", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcellvalue), "getcellvalue", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcelldefaultvalue), "getcelldefaultvalue", ARG_DIRECT, 0);
        class_addmethod(c, M(c_setvalue), "setvalue", ARG_DIRECT, 0);
        class_addmethod(c, M(c_begin), "begin", ARG_DIRECT, 0);
        class_addmethod(c, M(c_end), "end", ARG_DIRECT, 0);
        class_addmethod(c, M(c_selected), "selected", ARG_DIRECT, 0);
        class_addmethod(c, M(c_selectedrow), "selectedrow", ARG_DIRECT, 0);
        class_addmethod(c, M(c_unselected), "unselected", ARG_DIRECT, 0);
        class_addmethod(c, M(c_contextualclick), "contextualclick", ARG_DIRECT, 0);
        class_addmethod(c, M(c_rowcomp), "rowcomp", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcellmenu), "getcellmenu", ARG_DIRECT, 0);
        class_addmethod(c, M(c_clue), "clue", ARG_DIRECT, 0);
        class_addmethod(c, M(c_headerclue), "headerclue", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getrowobject), "getrowobject", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcellunitsyms), "getcellunitsyms", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcellfiletypes), "getcellfiletypes", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcellfilterval), "getcellfilterval", ARG_DIRECT, 0);
        class_addmethod(c, M(c_getcelldescription), "getcelldescription", ARG_DIRECT, 0);
        class_addattr(c, attribute_new("modal", gensym("long"), 0, M(c_modal_get), M(c_modal_set)));
    }
    auto *x = static_cast<test_client *>(object_alloc(c));
    x->t = new client_tables;
    return x;
}

// --- The fixture: a data view of rows 1..n in columns "a" and "b", shown in views ----------------

// A window holding a view, as a patcher view's box holds one: the view goes
// first (it may be gone already).
struct shown {
    std::unique_ptr<Window> window;
    juce::Component::SafePointer<DataViewComponent> view;
    ~shown() { delete view.getComponent(); }
};

class DataViewScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        dv = jdataview_new();
        client = make_client();
        jdataview_setclient(dv, &client->ob);
    }
    void TearDown() override {
        views.clear();
        if (dv) object_free(dv);
        if (client) object_free(client);
    }

    t_jcolumn *column(const char *name, long width = 100) {
        t_jcolumn *c = jdataview_addcolumn(dv, S(name), nullptr);
        jcolumn_setlabel(c, S(name));
        jcolumn_setmaxwidth(c, 400);
        jcolumn_setwidth(c, width);
        jcolumn_setvaluemsg(c, S("setvalue"), S("begin"), S("end"));
        return c;
    }
    void rows(intptr_t n) {
        for (intptr_t i = 1; i <= n; ++i) {
            jdataview_addrow(dv, R(i));
            client->t->texts[{"a", i}] = "row " + std::to_string(i);
        }
    }
    // Column "a" and a column "c" of check boxes, one row for each value.
    t_jcolumn *check_boxes(const std::vector<int> &values) {
        column("a");
        t_jcolumn *c = column("c", 40);
        jcolumn_setrowcomponentmsg(c, S("rowcomp"));
        rows(static_cast<intptr_t>(values.size()));
        for (intptr_t r = 1; r <= static_cast<intptr_t>(values.size()); ++r) {
            client->t->kinds[{"c", r}] = 1;
            client->t->values[{"c", r}] = values[static_cast<size_t>(r - 1)];
        }
        return c;
    }
    DataViewComponent *show(juce::Rectangle<int> bounds = {40, 40, 300, 200}) {
        auto s = std::make_unique<shown>();
        s->window = std::make_unique<Window>(bounds);
        auto *v = new DataViewComponent(dv);
        s->view = v;
        v->setBounds(s->window->getLocalBounds());
        v->patchervis(nullptr);
        s->window->addAndMakeVisible(v);
        dvm::jdataview_attachview(dv, v);
        views.push_back(std::move(s));
        settle();
        return v;
    }
    Window &window_of(DataViewComponent *v) {
        for (auto &s : views)
            if (s->view == v) return *s->window;
        throw std::runtime_error("no window");
    }
    void settle() { gui_session::dispatch_for(30); }
    // The middle of a row (from 0) in the list.
    juce::Point<int> row_at(DataViewComponent *v, int row, int x = 30) {
        return {x, v->getList()->getHeaderHeight() + v->getList()->getRowHeight() * row +
                       v->getList()->getRowHeight() / 2};
    }
    void click(DataViewComponent *v, juce::Point<int> p, juce::ModifierKeys mods = {}) {
        auto &w = window_of(v);
        const auto at = w.getLocalPoint(v->getList(), p).toFloat();
        // The toolkit takes the keys' modifiers from its own record.
        juce::ModifierKeys::currentModifiers = mods;
        w.pointer_at(at, mods);
        w.pointer_at(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
        w.pointer_at(at, mods);
        w.pointer_at({-1000, -1000}, {});
        juce::ModifierKeys::currentModifiers = {};
        settle();
    }
    std::vector<std::string> &heard() { return client->t->heard; }
    std::vector<std::string> take() {
        auto out = heard();
        heard().clear();
        return out;
    }
    std::vector<intptr_t> selection(DataViewComponent *v) {
        std::vector<intptr_t> out;
        for (void *r : v->selected_rows()) out.push_back(I(r));
        return out;
    }

    t_jdataview *dv = nullptr;
    test_client *client = nullptr;
    std::vector<std::unique_ptr<shown>> views;
};

using Heard = std::vector<std::string>;

// --- Structure ---------------------------------------------------------------------------------

TEST_F(DataViewScreen, HeaderMirrorsColumnsAcrossViews) {
    column("a");
    t_jcolumn *hidden = jdataview_addcolumn_hidden(dv, S("h"), nullptr);
    jcolumn_sethideable(hidden, 1);
    t_jcolumn *b = column("b");
    jcolumn_sethideable(b, 1);
    rows(3);
    DataViewComponent *one = show();
    DataViewComponent *two = show({360, 40, 300, 200});
    auto &h1 = one->getList()->getHeader();
    auto &h2 = two->getList()->getHeader();
    // A column added hidden before the views exist starts hidden in each.
    EXPECT_EQ(h1.getNumColumns(false), 3);
    EXPECT_FALSE(h1.isColumnVisible(static_cast<int>(jcolumn_getid(hidden))));
    EXPECT_FALSE(h2.isColumnVisible(static_cast<int>(jcolumn_getid(hidden))));

    // Hiding from one header (as its column menu does) hides it in every view.
    h1.setColumnVisible(static_cast<int>(jcolumn_getid(b)), false);
    settle();
    EXPECT_FALSE(jcolumn_getvisible(b));
    EXPECT_FALSE(h2.isColumnVisible(static_cast<int>(jcolumn_getid(b))));

    // A column dragged wider in the header: silently in the column, and saved.
    const int id = static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(dv, S("a"))));
    auto &w = window_of(one);
    const int edge = h1.getColumnPosition(0).getRight();
    const auto from = w.getLocalPoint(&h1, juce::Point<int>(edge - 1, 10)).toFloat();
    w.pointer_at(from, {});
    w.pointer_at(from, Window::left());
    w.pointer_at(from + juce::Point<float>(40, 0), Window::left());
    w.pointer_at(from + juce::Point<float>(40, 0), {});
    settle();
    EXPECT_EQ(h1.getColumnWidth(id), 140);
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(dv, S("a"))), 140);
    EXPECT_EQ(h2.getColumnWidth(id), 100) << "the other view heard nothing";
    t_dictionary *d = nullptr;
    jdataview_savecolumnwidths(dv, &d);
    t_atom_long saved = 0;
    dictionary_getlong(d, S("a"), &saved);
    EXPECT_EQ(saved, 140);
    object_free(d);
}

// Columns moved in the model take the same places among the header's shown
// columns, whatever hidden columns lie between them, as a table putting its
// saved columns back shows them (all hidden, then each shown and moved to
// the next place).
TEST_F(DataViewScreen, MovedColumnsTakeTheModelsPlacesAmongHiddenOnes) {
    for (const char *n : {"a", "b", "c", "d", "e", "f"}) jcolumn_sethideable(column(n, 60), 1);
    rows(2);
    DataViewComponent *v = show({40, 40, 500, 200});
    auto &h = v->getList()->getHeader();
    const auto shown_order = [&] {
        std::string out;
        for (int i = 0; i < h.getNumColumns(true); ++i)
            out += jcolumn_getname(jdataview_id2column(dv, h.getColumnIdOfIndex(i, true)))->name;
        return out;
    };
    const auto named = [&](const char *n) { return jdataview_getnamedcolumn(dv, S(n)); };
    for (const char *n : {"a", "b", "c", "d", "e", "f"}) jcolumn_setvisible(named(n), 0);
    settle();
    t_atom_long at = 0;
    for (const char *n : {"e", "b", "f", "a"}) {
        jcolumn_setvisible(named(n), 1);
        jdataview_movecolumn(dv, named(n), at++);
    }
    settle();
    EXPECT_EQ(shown_order(), "ebfa");
    // Model e b f a c d: moved right past shown and hidden ones, and back.
    jdataview_movecolumn(dv, named("e"), 3);
    settle();
    EXPECT_EQ(shown_order(), "bfae");
    jdataview_movecolumn(dv, named("a"), 0);
    settle();
    EXPECT_EQ(shown_order(), "abfe");
    // A hidden column moved, then shown, is where the model has it.
    jdataview_movecolumn(dv, named("d"), 2);
    jcolumn_setvisible(named("d"), 1);
    settle();
    EXPECT_EQ(shown_order(), "abdfe");
    jdataview_movecolumn(dv, named("c"), 0);
    jcolumn_setvisible(named("c"), 1);
    settle();
    EXPECT_EQ(shown_order(), "cabdfe");
}

TEST_F(DataViewScreen, UnknownNotificationIsReportedInEachViewAndStillHeard) {
    column("a");
    show();
    show({360, 40, 300, 200});
    std::vector<qor::test::heard> log;
    qor::test::listener *ear = qor::test::make_listener(1, &log);
    ASSERT_EQ(object_attach_byptr_register(qor::test::O(ear), dv, S("nobox")), 0);
    const std::string posted = posts_of([&] { object_method(dv, S("notifycomponents"), S("nonsense"), nullptr); });
    const auto messages = qor::test::messages(log);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "nonsense"), 2) << "once per view";
    object_free(ear);
    size_t count = 0;
    for (size_t at = posted.find("unknown notification [nonsense]"); at != std::string::npos;
         at = posted.find("unknown notification [nonsense]", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << posted;
    EXPECT_NE(posted.find("DataViewComponent::handleNotification"), std::string::npos);
}

TEST_F(DataViewScreen, SortColumnAlreadySortedSortsAgain) {
    t_jcolumn *a = column("a");
    rows(3);
    DataViewComponent *v = show();
    jdataview_sortcolumn(dv, S("a"), 1);
    settle();
    EXPECT_EQ(v->sort_column_id(), jcolumn_getid(a));
    // The rows are changed behind the header's back: asking again re-sorts.
    client->t->texts[{"a", 1}] = "zzz";
    jdataview_sortcolumn(dv, S("a"), 1);
    settle();
    EXPECT_EQ(v->display_rows(jdataview_getnthsection(dv, 0)), (std::vector<void *>{R(2), R(3), R(1)}));
}

TEST_F(DataViewScreen, CharHeightBeforeAttachGivesPointHeightFont) {
    column("a");
    jdataview_setusecharheightfont(dv, 1);
    jdataview_setfontsize(dv, 14);
    DataViewComponent *v = show();
    EXPECT_FALSE(v->sizeIsLineHeight);
    EXPECT_NEAR(v->getFont().getHeightInPoints(), 14.0f, 0.1f);
    jdataview_setusecharheightfont(dv, 0);
    DataViewComponent *plain = show({360, 40, 300, 200});
    EXPECT_NEAR(plain->getFont().getHeight(), 14.0f, 0.1f);
}

// The view's fonts are the interface font's face as it is installed ("Lato
// Regular" is Lato's regular face), not the toolkit's fallback for a name no
// family has; a face the client names goes the same way. Each font measures
// as the face's own font of its height does.
TEST_F(DataViewScreen, FontsAreTheNamedFacesAsInstalled) {
    if (!juce::Font::isTypefaceFamilyAvailable("Lato") || !juce::Font::isTypefaceFamilyAvailable("DejaVu Serif"))
        GTEST_SKIP() << "Lato or DejaVu Serif is not installed";
    column("a");
    rows(2);
    DataViewComponent *v = show();
    BoxyTextButton button("", "edit");
    BoxyTextButton::BoxyTextButtonLookAndFeel look;
    struct row {
        const char *what;
        juce::Font font;
        const char *family, *style;
    };
    std::vector<row> fonts = {
        {"cells", v->getFont(), "Lato", "Regular"},
        {"section header", v->getSectionHeaderFont(nullptr), "Lato", "Regular"},
        {"cell button", look.getTextButtonFont(button, 20), "Lato", "Bold"},
    };
    jdataview_setusesystemfont(dv, 0);
    jdataview_setfontname(dv, S("DejaVu Serif Bold"));
    settle();
    fonts.push_back({"named by the client", v->getFont(), "DejaVu Serif", "Bold"});
    const juce::String text = "AVoT kc Wy";
    for (const row &r : fonts) {
        SCOPED_TRACE(r.what);
        const juce::Font face(r.family, r.style, r.font.getHeight());
        EXPECT_EQ(r.font.getTypefaceName(), face.getTypefaceName());
        EXPECT_NEAR(r.font.getStringWidthFloat(text), face.getStringWidthFloat(text), 1e-3);
    }
}

TEST_F(DataViewScreen, ViewOutlivingItsDataViewForgetsIt) {
    column("a");
    rows(2);
    DataViewComponent *v = show();
    object_free(dv);
    dv = nullptr;
    EXPECT_EQ(v->getDataView(), nullptr);
    v->getList()->repaint();
    settle();
    views.clear();  // deletes the view after its data view
}

// The messages a box sends its data view by class name (the chooser's way).
TEST_F(DataViewScreen, BoxMessagesBuildAndSelectRows) {
    auto M = [](long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); };
    object *o = &reinterpret_cast<object &>(*dv);
    object_method(o, S("addcolumn"), S("list"));
    object_method(o, S("column_set"), S("list"), S("label"), S("Items"));
    object_method(o, S("column_set"), S("list"), S("width"), M(150));
    object_method(o, S("setflag"), S("canselectmultiple"), M(1));
    t_atom_long ids[3] = {1, 2, 3};
    object_method(o, S("addrows"), M(3), ids);
    DataViewComponent *v = show();
    auto &header = v->getList()->getHeader();
    const int id = static_cast<int>(jdataview_colname2id(dv, S("list")));
    EXPECT_EQ(header.getColumnName(id), "Items");
    EXPECT_EQ(header.getColumnWidth(id), 150);
    EXPECT_EQ(v->getList()->getNumRows(), 3);
    t_atom_long chosen[2] = {1, 3};
    object_method(o, S("selectmulti"), M(2), chosen);
    EXPECT_EQ(selection(v), (std::vector<intptr_t>{1, 3}));
    auto *rows = static_cast<t_atom_long *>(object_method(o, S("getselectedrows")));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], 3);
    EXPECT_EQ(rows[2], 0);
    sysmem_freeptr(rows);
    const std::string posted = posts_of([&] { object_method(o, S("setflag"), S("nosuchflag"), M(1)); });
    EXPECT_NE(posted.find("no flag nosuchflag"), std::string::npos) << posted;
}

// --- Selection -------------------------------------------------------------------------------

TEST_F(DataViewScreen, ClicksSelectAndKeepViewsInStep) {
    column("a");
    rows(3);
    DataViewComponent *one = show();
    DataViewComponent *two = show({360, 40, 300, 200});
    take();
    click(one, row_at(one, 1));
    EXPECT_EQ(selection(one), std::vector<intptr_t>{2});
    EXPECT_EQ(selection(two), std::vector<intptr_t>{2});
    EXPECT_EQ(take(), (Heard{"selectedrow 2", "selected a 2"}));

    // Below the rows: everything deselects, in both.
    click(one, {30, 180});
    EXPECT_TRUE(selection(one).empty());
    EXPECT_TRUE(selection(two).empty());
    EXPECT_EQ(take(), Heard{"unselected"});
}

TEST_F(DataViewScreen, ModifierClicksOnMultipleSelection) {
    column("a");
    rows(4);
    jdataview_setcanselectmultiple(dv, 1);
    DataViewComponent *v = show();
    click(v, row_at(v, 0));
    take();
    click(v, row_at(v, 2), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(selection(v), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(std::count(heard().begin(), heard().end(), "selected a 3"), 1);
    take();
    click(v, row_at(v, 1), juce::ModifierKeys::commandModifier);
    EXPECT_EQ(selection(v), (std::vector<intptr_t>{1, 3}));
    for (const auto &h : take()) EXPECT_EQ(h.rfind("selected ", 0), std::string::npos) << h;
}

TEST_F(DataViewScreen, ReturnOnUnselectedAndDeleteDoNothing) {
    column("a");
    rows(2);
    jdataview_setreturnkeymessage(dv, S("selected"));
    DataViewComponent *v = show();
    take();
    v->returnKeyPressedInSection(jdataview_getnthsection(dv, 0), 0);
    EXPECT_TRUE(take().empty());
    click(v, row_at(v, 0));
    take();
    auto &w = window_of(v);
    ASSERT_TRUE(w.focus(*v->getList()));
    w.key(juce::KeyPress(juce::KeyPress::deleteKey));
    w.key(juce::KeyPress(juce::KeyPress::backspaceKey));
    settle();
    EXPECT_EQ(jdataview_getnumrows(dv), 2);
    EXPECT_EQ(selection(v), std::vector<intptr_t>{1});
}

TEST_F(DataViewScreen, ContextClickOnCellSelectsAloneFirst) {
    column("a");
    t_jcolumn *c = column("c");
    jcolumn_setrowcomponentmsg(c, S("rowcomp"));
    rows(3);
    for (intptr_t i = 1; i <= 3; ++i) client->t->kinds[{"c", i}] = 1;
    jdataview_setcanselectmultiple(dv, 1);
    DataViewComponent *v = show();
    click(v, row_at(v, 0));
    take();
    // The check box is painted by its row until it is needed.
    auto *cell = v->liveCell(jdataview_getnthsection(dv, 0), 2, static_cast<int>(jcolumn_getid(c)));
    ASSERT_NE(cell, nullptr);
    cell->notifyContextualClicked();
    EXPECT_EQ(selection(v), std::vector<intptr_t>{3});
    EXPECT_EQ(take().back(), "contextualclick c 3");
}

// --- Type-ahead ------------------------------------------------------------------------------

TEST_F(DataViewScreen, TypingSelectsTheMatchingRow) {
    t_jcolumn *a = column("a");
    rows(3);
    client->t->texts[{"a", 2}] = "banana";
    client->t->texts[{"a", 3}] = "cherry";
    jdataview_setsearchcolumn(dv, a);
    DataViewComponent *v = show();
    auto &w = window_of(v);
    ASSERT_TRUE(w.focus(*v->getList()));
    w.type("ch");
    settle();
    EXPECT_EQ(selection(v), std::vector<intptr_t>{3});
}

// The text of a cell being edited: the focused text editor inside the first
// view answers whether it has focus and highlighted text, and is cut, copied
// and pasted; a focused editor outside every view is left alone.
TEST_F(DataViewScreen, CellTextClipboardReachesTheFocusedEditorInTheView) {
    column("a");
    rows(2);
    DataViewComponent *v = show();
    EXPECT_EQ(jdataview_iscelltextselected(dv, 1), 0) << "no editor yet";
    juce::TextEditor editor;
    editor.setBounds(5, 30, 100, 18);
    v->getList()->addAndMakeVisible(editor);
    editor.setText("alpha beta");
    ASSERT_TRUE(window_of(v).focus(editor));
    settle();
    EXPECT_EQ(jdataview_iscelltextselected(dv, 1), 1);
    editor.setHighlightedRegion({});
    EXPECT_EQ(jdataview_iscelltextselected(dv, 0), 0) << "nothing highlighted";
    editor.setHighlightedRegion({6, 10});
    EXPECT_EQ(jdataview_iscelltextselected(dv, 0), 1);
    jdataview_cellcopy(dv);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "beta");
    EXPECT_EQ(editor.getText(), "alpha beta");
    editor.setHighlightedRegion({0, 6});
    jdataview_cellcut(dv);
    EXPECT_EQ(editor.getText(), "beta");
    editor.setCaretPosition(4);
    jdataview_cellpaste(dv);
    EXPECT_EQ(editor.getText(), "betaalpha ");

    // An editor elsewhere with the focus is not the cell's.
    juce::TextEditor outside;
    Window other({400, 40, 200, 100});
    other.addAndMakeVisible(outside);
    outside.setBounds(0, 0, 150, 20);
    outside.setText("keep");
    ASSERT_TRUE(other.focus(outside));
    outside.selectAll();
    EXPECT_EQ(jdataview_iscelltextselected(dv, 1), 0);
    jdataview_cellcut(dv);
    EXPECT_EQ(outside.getText(), "keep");
    v->getList()->removeChildComponent(&editor);
}

// --- Painting --------------------------------------------------------------------------------

t_jrgba rgba(double r, double g, double b) { return {r, g, b, 1}; }

TEST_F(DataViewScreen, PaintsRowsEmptyAreaInsetAndSelection) {
    column("a");
    rows(3);
    const t_jrgba one = rgba(1, 0, 0), two = rgba(0, 0, 1), sel = rgba(0, 0.6, 0);
    jdataview_setrowcolor1(dv, &one);
    jdataview_setrowcolor2(dv, &two);
    jdataview_setselectcolor(dv, &sel);
    jdataview_setdrawgrid(dv, 0);
    jdataview_setrowinset(dv, 1, 0);
    DataViewComponent *v = show({40, 40, 200, 160});
    auto &w = window_of(v);
    auto pic = [&] { return w.picture(*v); };
    juce::Image image = pic();
    qor::test::keep_png(image, "dataview", "rows.png");
    const juce::Colour red(255, 0, 0), blue(0, 0, 255), white(255, 255, 255);
    // Rows of 18 under a header of 22: row 0 (parity 0, colour 2) at 22..39.
    EXPECT_EQ(image.getPixelAt(100, 22), white) << "the inset's white line";
    EXPECT_EQ(image.getPixelAt(100, 30), blue);
    EXPECT_EQ(image.getPixelAt(100, 48), red);
    // The empty area starts at 76 and goes on from parity 1 (row 3: odd).
    EXPECT_EQ(image.getPixelAt(100, 80), red);
    EXPECT_EQ(image.getPixelAt(100, 98), blue);

    // A selected row: no line, and half its opacity without the focus.
    click(v, row_at(v, 0));
    ASSERT_TRUE(w.focus(*v->getList()));
    v->getList()->repaint();
    settle();
    image = pic();
    const juce::Colour focused = image.getPixelAt(100, 30);
    EXPECT_EQ(image.getPixelAt(100, 23), focused) << "the selection fills from the inset";
    EXPECT_EQ(image.getPixelAt(100, 40), white) << "the unselected row below keeps its line";
    // Without the focus (read at once: the window's focus events may give it back).
    juce::Component::unfocusAllComponents();
    ASSERT_FALSE(v->hasKeyboardFocus(true));
    juce::Image row(juce::Image::RGB, 200, 18, true);
    {
        juce::Graphics g(row);
        g.fillAll(juce::Colours::white);
        v->paintSectionRowBackground(g, jdataview_getnthsection(dv, 0), 0, 200, 18, true);
    }
    const juce::Colour unfocused = row.getPixelAt(100, 8);
    // Half the green over the white window.
    EXPECT_NEAR(focused.getGreen(), 153, 3);
    EXPECT_NEAR(unfocused.getRed(), 128, 4);
    EXPECT_NEAR(unfocused.getGreen(), 204, 4);
}

// The list makes a row component for each row its height shows: a view
// sized far past any screen (a saved box two million high) keeps the list
// within a bound, and its rows still paint from the top.
TEST_F(DataViewScreen, AViewTallerThanAnyScreenMakesABoundedNumberOfRows) {
    column("a");
    rows(3);
    DataViewComponent *v = show({40, 40, 200, 160});
    v->setSize(200, 2'000'000);
    settle();
    juce::Component *content = v->getList()->getViewport()->getViewedComponent();
    ASSERT_NE(content, nullptr);
    EXPECT_LT(content->getNumChildComponents(), 2000);
    EXPECT_LE(v->getList()->getHeight(), 16384);
    v->setSize(200, 300);
    settle();
    EXPECT_EQ(v->getList()->getHeight(), 300) << "an ordinary height is the view's own";
}

TEST_F(DataViewScreen, TextPlacesByJustificationIndentAndInfoButton) {
    DataViewComponent v(dv);
    v.patchervis(nullptr);
    juce::Image image(juce::Image::ARGB, 200, 18, true);
    auto rightmost_ink = [&](const juce::Image &im) {
        int right = -1;
        for (int x = 0; x < im.getWidth(); ++x)
            for (int y = 0; y < im.getHeight(); ++y)
                if (im.getPixelAt(x, y).getAlpha() > 0) right = x;
        return right;
    };
    {
        juce::Graphics g(image);
        // Right-justified with an indent of 10 in a cell 200 wide.
        v.drawTextInCell(g, juce::Colours::black, "right", 0, 2, 10, 190, 18, false);
    }
    const int right = rightmost_ink(image);
    EXPECT_LE(right, 190);
    EXPECT_GE(right, 186);

    // Left-aligned: the info button takes 0.5 x height + 7 off the text box only.
    const juce::String longText = "a text long enough to be cut short by the edge of the box";
    juce::Image plain(juce::Image::ARGB, 200, 18, true), badge(juce::Image::ARGB, 200, 18, true);
    {
        juce::Graphics g(plain);
        v.drawTextInCell(g, juce::Colours::black, longText, 0, 1, 0, 200, 18, false);
    }
    {
        juce::Graphics g(badge);
        v.drawTextInCell(g, juce::Colours::black, longText, 0, 1, 0, 200, 18, true);
    }
    const int shift = rightmost_ink(plain) - rightmost_ink(badge);
    EXPECT_NEAR(shift, 16, 3);  // 0.5 x 18 + 7
}

// A cell keeps its text's layout between paints: each step of the table
// changes one thing the layout depends on (or nothing, or hides the text),
// and the kept layout must draw what the toolkit draws for the same call.
TEST_F(DataViewScreen, KeptTextLayoutsDrawWhatTheToolkitDraws) {
    DataViewComponent v(dv);
    v.patchervis(nullptr);
    const juce::Font base = v.getFont();
    struct step {
        const char *what;
        juce::String text;
        juce::Rectangle<int> area;
        juce::Justification justification;
        juce::Font font;
        juce::Rectangle<int> clip;  // the paint's clip
    };
    const juce::Rectangle<int> all(0, 0, 200, 36), box(4, 0, 150, 18);
    const auto left = juce::Justification::centredLeft, right = juce::Justification::centredRight;
    const std::vector<step> steps = {
        {"first", "0.25", box, left, base, all},
        {"unchanged", "0.25", box, left, base, all},
        {"new text", "0.5", box, left, base, all},
        {"moved", "0.5", box.translated(0, 18), left, base, all},
        {"narrower, cut", "a text long enough to be cut", box.withWidth(60), left, base, all},
        {"justified right", "a text long enough to be cut", box.withWidth(60), right, base, all},
        {"bold", "a text long enough to be cut", box.withWidth(60), right, base.boldened(), all},
        {"larger", "Param 12", box, left, base.withHeight(base.getHeight() + 3), all},
        {"clipped away", "hidden", box, left, base, {0, 20, 200, 16}},
        {"after the clip", "hidden", box, left, base, all},
        {"empty", "", box, left, base, all},
        {"back", "0.25", box, left, base, all},
    };
    // The same layout object across all steps, for the single line and the
    // fitted text, as a cell's label and menu keep theirs.
    KeptTextLayout line, fitted;
    for (const step &s : steps) {
        juce::Image kept(juce::Image::ARGB, 200, 36, true), toolkit(juce::Image::ARGB, 200, 36, true);
        juce::Image keptFitted(juce::Image::ARGB, 200, 36, true), toolkitFitted(juce::Image::ARGB, 200, 36, true);
        auto draw = [&](juce::Image &image, auto how) {
            juce::Graphics g(image);
            g.reduceClipRegion(s.clip);
            g.setColour(juce::Colours::black);
            g.setFont(s.font);
            how(g);
        };
        draw(kept, [&](juce::Graphics &g) { line.drawText(g, s.text, s.area.toFloat(), s.justification, true); });
        draw(toolkit, [&](juce::Graphics &g) { g.drawText(s.text, s.area.toFloat(), s.justification, true); });
        draw(keptFitted, [&](juce::Graphics &g) { fitted.drawFittedText(g, s.text, s.area, s.justification, 1, 0.7f); });
        draw(toolkitFitted, [&](juce::Graphics &g) { g.drawFittedText(s.text, s.area, s.justification, 1, 0.7f); });
        int differ = 0, differFitted = 0, ink = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 200; ++x) {
                differ += kept.getPixelAt(x, y) != toolkit.getPixelAt(x, y);
                differFitted += keptFitted.getPixelAt(x, y) != toolkitFitted.getPixelAt(x, y);
                ink += toolkit.getPixelAt(x, y).getAlpha() > 0;
            }
        EXPECT_EQ(differ, 0) << s.what;
        EXPECT_EQ(differFitted, 0) << s.what;
        EXPECT_EQ(ink > 0, s.text.isNotEmpty() && s.clip.intersects(s.area)) << s.what;
    }
}

// --- Auto-size -------------------------------------------------------------------------------

TEST_F(DataViewScreen, AutoSizeWidths) {
    t_jcolumn *a = column("a");
    jcolumn_setlabel(a, S("a"));
    jcolumn_setminwidth(a, 10);
    jcolumn_setautosize(a, 1);
    t_jcolumn *m = column("m");
    jcolumn_setlabel(m, S("m"));
    jcolumn_setautosize(m, 1);
    jcolumn_setrowcomponentmsg(m, S("rowcomp"));
    jdataview_addrow(dv, R(1));
    client->t->texts[{"a", 1}] = "i";
    client->t->texts[{"m", 1}] = "i";
    client->t->kinds[{"m", 1}] = 5;
    DataViewComponent *v = show();
    void *s = jdataview_getnthsection(dv, 0);
    const int header = std::max(32, juce::roundToInt(v->getFont().getStringWidthFloat("a")));
    EXPECT_EQ(v->getColumnAutoSizeWidthForSection(s, static_cast<int>(jcolumn_getid(a))), header + 8);
    const int text = juce::roundToInt(v->getFont().getStringWidthFloat("i"));
    EXPECT_EQ(v->getColumnAutoSizeWidthForSection(s, static_cast<int>(jcolumn_getid(m))),
              std::max(header, text + 20) + 8);
    // The header menu's "all columns" item sizes each column.
    auto &h = v->getList()->getHeader();
    h.reactToMenuItem(HierarchicalTableHeaderComponent::autoSizeThisColumn, static_cast<int>(jcolumn_getid(a)));
    EXPECT_EQ(h.getColumnWidth(static_cast<int>(jcolumn_getid(a))), header + 8);
}

// The right column reaches the right edge however many rows there are: a
// vertical scroll bar that comes with rows or goes with them refits the
// columns to the width left.
TEST_F(DataViewScreen, ColumnsFollowAVerticalScrollBarThatComesAndGoes) {
    jdataview_setautosizerightcolumn(dv, 1);
    column("a");
    column("b");
    rows(2);
    DataViewComponent *v = show();
    auto *list = v->getList();
    auto &bar = list->getVerticalScrollBar();
    auto &header = list->getHeader();
    ASSERT_FALSE(bar.isVisible());
    EXPECT_EQ(header.getTotalWidth(), list->getVisibleContentWidth());
    for (intptr_t i = 3; i <= 40; ++i) {
        jdataview_addrow(dv, R(i));
        client->t->texts[{"a", i}] = "row " + std::to_string(i);
    }
    settle();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(header.getTotalWidth(), list->getVisibleContentWidth());
    for (intptr_t i = 40; i >= 3; --i) jdataview_deleterow(dv, R(i));
    settle();
    ASSERT_FALSE(bar.isVisible());
    EXPECT_EQ(header.getTotalWidth(), list->getVisibleContentWidth());
    EXPECT_EQ(list->getVisibleContentWidth(), list->getWidth());
}

// --- Cells -----------------------------------------------------------------------------------

struct CellCase : DataViewScreen {
    t_jcolumn *c = nullptr;
    DataViewComponent *v = nullptr;
    void make(long kind, long options = 0, intptr_t n = 2) {
        column("a");
        c = column("c");
        jcolumn_setrowcomponentmsg(c, S("rowcomp"));
        rows(n);
        for (intptr_t i = 1; i <= n; ++i) {
            client->t->kinds[{"c", i}] = kind;
            client->t->options[{"c", i}] = options;
        }
        v = show();
        take();
    }
    // The cell's component, made for it when the row paints it.
    template <typename T>
    T *cell(int row) {
        return dynamic_cast<T *>(v->liveCell(jdataview_getnthsection(dv, 0), row, static_cast<int>(jcolumn_getid(c))));
    }
};

TEST_F(CellCase, CheckBoxClickCommitsOnceThenSelects) {
    make(1);
    client->t->values[{"c", 1}] = 0;
    auto *box = cell<CheckBoxCustomComponent>(0);
    ASSERT_NE(box, nullptr);
    auto &w = window_of(v);
    // Hovering changes nothing and sends nothing.
    w.pointer(box->button, box->button.getLocalBounds().getCentre(), {});
    settle();
    EXPECT_TRUE(take().empty());
    w.click(box->button);
    settle();
    const Heard got = take();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(Heard(got.begin(), got.begin() + 3), (Heard{"begin c 1", "set c 1 i1", "end c 1"}));
    EXPECT_NE(std::find(got.begin(), got.end(), "selected c 1"), got.end());
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string &s) { return s.rfind("set", 0) == 0; }), 1);
}

TEST_F(CellCase, DisabledOptionAndRefreshKeepsOrReplaces) {
    make(1, 0x1000);
    auto *box = cell<CheckBoxCustomComponent>(0);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEnabled());
    juce::Component::SafePointer<juce::Component> first(box);
    jdataview_redrawrow(dv, nullptr);
    settle();
    EXPECT_EQ(cell<CheckBoxCustomComponent>(0), first.getComponent()) << "the same row keeps its component";
    // Kind 0 removes it.
    client->t->kinds[{"c", 1}] = 0;
    object_method(dv, S("notifycomponents"), S("rowchanged"), nullptr);
    settle();
    EXPECT_EQ(cell<CheckBoxCustomComponent>(0), nullptr);
    EXPECT_EQ(first.getComponent(), nullptr);
    // A new row pointer in the place gets a new component.
    client->t->kinds[{"c", 1}] = 1;
    object_method(dv, S("notifycomponents"), S("rowchanged"), nullptr);
    settle();
    juce::Component::SafePointer<juce::Component> second(cell<CheckBoxCustomComponent>(0));
    ASSERT_NE(second.getComponent(), nullptr);
    // A row deleted: the component in its place, of the same kind and
    // options, serves the row that takes the place, with that row's value
    // and still disabled; the one of the place left empty goes.
    juce::Component::SafePointer<juce::Component> below(cell<CheckBoxCustomComponent>(1));
    ASSERT_NE(below.getComponent(), nullptr);
    client->t->values[{"c", 2}] = 1;
    jdataview_deleterow(dv, R(1));
    settle();
    EXPECT_EQ(below.getComponent(), nullptr);
    auto *kept = cell<CheckBoxCustomComponent>(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept, second.getComponent());
    EXPECT_EQ(kept->getRowRef(), R(2));
    EXPECT_TRUE(kept->button.getToggleState());
    EXPECT_FALSE(kept->isEnabled());
}

// A component that serves another row starts enabled, as a new one would:
// the disabling of the row it showed does not carry over.
TEST_F(CellCase, AComponentServingAnotherRowStartsEnabled) {
    make(2);
    jdataview_enablecell(dv, S("c"), R(1), 0);
    settle();
    auto *text = cell<LabelCustomComponent>(0);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->isEnabled());
    jdataview_deleterow(dv, R(1));
    settle();
    // The cell may keep its component for the row now in its place or be
    // given a new one; either way it is enabled.
    auto *now = cell<LabelCustomComponent>(0);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->getRowRef(), R(2));
    EXPECT_TRUE(now->isEnabled());
}

// A column redrawn after its cells changed kind: the list, which holds the
// components, replaces them; none is freed behind its back (AddressSanitizer
// catches the list touching a freed one on its next update).
TEST_F(CellCase, ColumnRedrawWithANewKindLetsTheListReplaceTheCells) {
    make(1);
    juce::Component::SafePointer<juce::Component> first(cell<CheckBoxCustomComponent>(0));
    ASSERT_NE(first.getComponent(), nullptr);
    for (intptr_t i = 1; i <= 2; ++i) client->t->kinds[{"c", i}] = 3;
    jdataview_redrawcolumn(dv, S("c"));
    settle();
    v->getList()->updateContent();
    settle();
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_NE(cell<SliderCustomComponent>(0), nullptr);
    for (intptr_t i = 1; i <= 2; ++i) client->t->kinds[{"c", i}] = 0;
    jdataview_redrawcolumn(dv, S("c"));
    settle();
    v->getList()->updateContent();
    settle();
    EXPECT_EQ(cell<SliderCustomComponent>(0), nullptr);
}

TEST_F(CellCase, SliderRefreshEchoesOnlyAChangedValue) {
    make(3, 0x1 | 0x2 | 0x4);
    client->t->values[{"c", 1}] = 0.5;
    object_method(dv, S("notifycomponents"), S("rowchanged"), nullptr);
    settle();
    auto *slider = cell<SliderCustomComponent>(0);
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->slider.getValue(), 0.5);
    for (const auto &h : take()) EXPECT_EQ(h.rfind("set", 0), std::string::npos) << "no echo of the client's own value";
    // A value outside the range is clamped and the clamped value is sent back.
    client->t->values[{"c", 1}] = 3;
    object_method(dv, S("notifycomponents"), S("rowchanged"), nullptr);
    settle();
    EXPECT_EQ(take(), Heard{"set c 1 f1.000000"});
    // A drag: floats between one begin and one end.
    auto &w = window_of(v);
    auto &s = slider->slider;
    const auto a = juce::Point<int>(s.getWidth() / 4, s.getHeight() / 2);
    w.pointer(s, a, {});
    w.pointer(s, a, Window::left());
    w.pointer(s, a + juce::Point<int>(10, 0), Window::left());
    w.pointer(s, a + juce::Point<int>(20, 0), Window::left());
    w.pointer(s, a + juce::Point<int>(20, 0), {});
    settle();
    const Heard got = take();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "begin c 1");
    EXPECT_EQ(got.back(), "end c 1");
    EXPECT_EQ(std::count(got.begin(), got.end(), "begin c 1"), 1);
    for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].rfind("set c 1 f", 0), 0u) << got[i];
    // A double click returns to the client's default value.
    w.pointer(s, a, {});
    w.pointer(s, a, Window::left());
    w.pointer(s, a, {});
    w.pointer(s, a, Window::left());
    w.pointer(s, a, {});
    settle();
    EXPECT_DOUBLE_EQ(s.getValue(), 0.25);
}

// A value that is no number shows as no value would. Given to the slider it
// never compares equal to itself: each refresh sent it back to the client and
// the slider itself kept announcing it, so the view never came to rest.
TEST_F(CellCase, SliderGivenNoNumberShowsNoValueAndComesToRest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    client->t->defaultvalue = nan;
    client->t->keep = true;
    client->t->values[{"c", 1}] = nan;
    make(3, 0x1 | 0x4);
    settle();
    auto *slider = cell<SliderCustomComponent>(0);
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->slider.getValue(), 0.0);
    EXPECT_DOUBLE_EQ(slider->slider.getDoubleClickReturnValue(), 0.0);
    for (const auto &h : take()) EXPECT_EQ(h.rfind("set", 0), std::string::npos) << h;
    for (int i = 0; i < 3; ++i) {
        object_method(dv, S("notifycomponents"), S("rowchanged"), nullptr);
        settle();
    }
    EXPECT_DOUBLE_EQ(slider->slider.getValue(), 0.0);
    for (const auto &h : take()) EXPECT_EQ(h.rfind("set", 0), std::string::npos) << h;
}

// A slider whose row goes while it is dragged closes the change it began:
// a client keeps a change open (an undoable step) until it hears the end.
TEST_F(CellCase, SliderGoneDuringADragEndsItsChange) {
    make(3, 0x1 | 0x2);
    auto *slider = cell<SliderCustomComponent>(0);
    ASSERT_NE(slider, nullptr);
    juce::Component::SafePointer<juce::Component> gone(slider);
    auto &w = window_of(v);
    auto &s = slider->slider;
    const auto a = juce::Point<int>(s.getWidth() / 4, s.getHeight() / 2);
    w.pointer(s, a, {});
    w.pointer(s, a, Window::left());
    w.pointer(s, a + juce::Point<int>(10, 0), Window::left());
    settle();
    Heard got = take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "begin c 1");
    jdataview_deleterow(dv, R(1));
    settle();
    v->getList()->updateContent();
    settle();
    ASSERT_EQ(gone.getComponent(), nullptr) << "the cell left for the other row";
    got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "end c 1"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "begin c 2"), 0);
}

TEST_F(CellCase, MenuItemsSeparatorsAndChoices) {
    make(5);
    client->t->menu = {"a", "-", "b"};
    auto *menu = cell<MenuCustomComponent>(0);
    ASSERT_NE(menu, nullptr);
    int ticked = 0, separators = 0;
    juce::PopupMenu built = menu->buildMenu(ticked, separators);
    int items = 0, seps = 0;
    for (juce::PopupMenu::MenuItemIterator it(built); it.next();) {
        if (it.getItem().isSeparator) ++seps;
        else ++items;
    }
    EXPECT_EQ(items, 2);
    EXPECT_EQ(seps, 1);
    menu->choose(3);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 sb", "end c 1"}));

    client->t->menu = {"only"};
    EXPECT_EQ(menu->buildMenu(ticked, separators).getNumItems(), 0) << "fewer than two items open nothing";
}

TEST_F(CellCase, MenuIndexModeCommitsZeroForFirst) {
    make(5, 0x1);
    client->t->menu = {"x", "y"};
    auto *menu = cell<MenuCustomComponent>(0);
    ASSERT_NE(menu, nullptr);
    int ticked = 0, separators = 0;
    menu->buildMenu(ticked, separators);
    menu->choose(1);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 i0", "end c 1"}));
}

std::vector<symbol *> two_recent(bool) { return {gensym("Beta"), gensym("Alpha")}; }
std::vector<symbol *> favourite_current() { return {gensym("Alpha")}; }

TEST_F(CellCase, FontMenuNumbersAndFavourites) {
    auto &source = dataview_font_menu_source();
    const font_menu_source saved = source;
    source.recent = two_recent;
    source.favorites = nullptr;
    make(5, 0x2 | 0x20);
    auto *menu = cell<MenuCustomComponent>(0);
    ASSERT_NE(menu, nullptr);
    int ticked = 0, separators = 0;
    juce::PopupMenu built = menu->buildMenu(ticked, separators);
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(built); it.next();)
        if (it.getItem().itemID) ids.push_back(it.getItem().itemID);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    menu->choose(4);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 sBeta", "end c 1"}));

    // A current font among the favourites offers no "Add ... to Favorites".
    source.favorites = favourite_current;
    juce::PopupMenu again;
    menu->populateFontMenu(again, gensym("Alpha"), separators);
    bool add = false;
    for (juce::PopupMenu::MenuItemIterator it(again); it.next();) add = add || it.getItem().itemID == 2000;
    EXPECT_FALSE(add);
    source = saved;
}

// A style cell's menu is the style service's menu of the view's object,
// its current style checked; a choice commits the style's name.
TEST_F(CellCase, StyleMenuOffersTheObjectsStylesAndCommitsTheChosenName) {
    using namespace qor::test;
    install_style_classes();
    object *patcher = make_patcher();
    t_jbox *box = style_box(patcher);
    ASSERT_NE(box, nullptr);
    style_store(patcher, gensym("mine"), style_with("mine", "bgcolor", colour(0, 1, 0)));
    jdataview_setcontext(dv, box);
    make(5, 0x40);
    client->t->lists[{"c", 1}] = "mine";
    auto *menu = cell<MenuCustomComponent>(0);
    ASSERT_NE(menu, nullptr);
    int ticked = -1, separators = -1;
    juce::PopupMenu built = menu->buildMenu(ticked, separators);
    std::vector<std::pair<int, std::string>> items;
    for (juce::PopupMenu::MenuItemIterator it(built); it.next();)
        if (it.getItem().itemID) items.emplace_back(it.getItem().itemID, it.getItem().text.toStdString());
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], std::make_pair(1, std::string("No Style")));
    EXPECT_EQ(items[1].first, 2000) << "the first local style";
    EXPECT_EQ(ticked, 3) << "No Style, its separator, the local header, then the current style";
    EXPECT_EQ(separators, 1);
    menu->choose(2000);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 smine", "end c 1"}));
    menu->choose(1);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 s", "end c 1"})) << "No Style commits the empty name";
    menu->choose(2999);
    EXPECT_TRUE(take().empty()) << "an id that names no style commits nothing";
    object *st = style_lookup(patcher, gensym("mine"));
    style_remove(patcher, gensym("mine"), 0);
    if (st) style_free(st);
    object_free(patcher);
}

TEST_F(CellCase, ViewFreedInsideACommitSkipsTheEnd) {
    make(1);
    client->t->values[{"c", 1}] = 0;
    auto *box = cell<CheckBoxCustomComponent>(0);
    ASSERT_NE(box, nullptr);
    // The client rebuilds its window: the view goes while it commits.
    DataViewComponent *view = v;
    client->t->on_commit = [view] { delete view; };
    box->button.triggerClick();
    settle();
    client->t->on_commit = nullptr;
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 i1"}));
}

TEST_F(CellCase, WantFreeSkipsTheEnd) {
    make(1);
    client->t->values[{"c", 1}] = 0;
    auto *box = cell<CheckBoxCustomComponent>(0);
    ASSERT_NE(box, nullptr);
    v->handle(dv, S("wantfree"), nullptr);
    box->button.triggerClick();
    settle();
    const Heard got = take();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(Heard(got.begin(), got.begin() + 2), (Heard{"begin c 1", "set c 1 i1"}));
    EXPECT_EQ(std::find(got.begin(), got.end(), "end c 1"), got.end());
}

// --- The colour cell -------------------------------------------------------------------------
// The cell drives a hidden colour well and a colour popup by message; here
// both are stand-ins that note what reaches them, and the test speaks for the
// well (its reports) as the popup's grid, slider and theme colours make it.

std::vector<std::string> g_colour_log;

struct t_standin_well {
    object ob;
    double color[4];
    long colorcount;
    char dynamiccolor_on, dynamiccolor_fillgradient;
};

t_qor_err standin_well_notify(t_standin_well *x, symbol *, symbol *msg, void *, void *) {
    // As the program's well does: its clients hear the popup close.
    if (msg == S("popuphiding")) object_notify(x, msg, nullptr);
    return 0;
}

qorclass *standin_well_class() {
    static qorclass *c = [] {
        auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
        qorclass *k = class_new("dvview.colourwell", nullptr, nullptr, sizeof(t_standin_well), nullptr, 0);
        class_addattr(k, attr_offset_array_new("color", S("float64"), 4, 0, nullptr, nullptr,
                                               offsetof(t_standin_well, colorcount), offsetof(t_standin_well, color)));
        class_addattr(k, attr_offset_new("dynamiccolor_on", S("char"), 0, nullptr, nullptr,
                                         offsetof(t_standin_well, dynamiccolor_on)));
        class_addattr(k, attr_offset_new("dynamiccolor_fillgradient", S("char"), 0, nullptr, nullptr,
                                         offsetof(t_standin_well, dynamiccolor_fillgradient)));
        class_addmethod(k, M(standin_well_notify), "notify", ARG_DIRECT, 0);
        class_addmethod(k, M(+[](t_standin_well *, symbol *name, long on) {
                            g_colour_log.push_back(std::string("well enabledynamiccolor ") + name->name + " " +
                                                   std::to_string(on));
                        }),
                        "enabledynamiccolor", ARG_DIRECT, 0);
        class_addmethod(k, M(+[](t_standin_well *, t_fillspec *, long) { g_colour_log.push_back("well set"); }), "set",
                        ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<std::string> g_well_texts;
object *standin_make_well(DataViewComponent *, const char *text) {
    g_well_texts.emplace_back(text);
    return static_cast<object *>(object_alloc(standin_well_class()));
}

struct t_standin_popup {
    object ob;
    object *owner;
    t_atom_long flags;
};

void *standin_popup_new(object *owner, t_atom_long, t_atom_long flags) {
    auto *x = static_cast<t_standin_popup *>(
        object_alloc(class_findbyname(S("nobox"), S("colorpopup"), nullptr)));
    x->owner = owner;
    x->flags = flags;
    object_register(S("nobox"), symbol_unique(), x);
    g_colour_log.push_back("popup new " + std::to_string(flags));
    return x;
}

void standin_popup_free(t_standin_popup *x) {
    g_colour_log.push_back("popup free");
    if (x->owner) object_method(x->owner, S("notify"), S("nobox"), S("popuphiding"), x->owner, nullptr);
    object_unregister(x);
}

void register_standin_popup() {
    static bool done = false;
    if (done) return;
    done = true;
    auto M = [](auto f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); };
    qor::test::displace_class("nobox", "colorpopup");
    qorclass *k = class_new("colorpopup", M(standin_popup_new), M(standin_popup_free), sizeof(t_standin_popup),
                            nullptr, ARG_OBJ, ARG_LONG, ARG_LONG, 0);
    class_addmethod(k, M(+[](t_standin_popup *, object *, object *, t_rect *) { g_colour_log.push_back("popup show"); }),
                    "show", ARG_DIRECT, 0);
    class_addmethod(k, M(+[](t_standin_popup *) { g_colour_log.push_back("popup update_dynamic"); }), "update_dynamic",
                    0);
    class_register(S("nobox"), k);
}

struct ColourCell : CellCase {
    void SetUp() override {
        CellCase::SetUp();
        if (IsSkipped()) return;
        register_standin_popup();
        colour_cell_outside().make_well = standin_make_well;
        g_colour_log.clear();
        g_well_texts.clear();
    }
    void TearDown() override {
        CellCase::TearDown();
        colour_cell_outside().make_well = nullptr;
    }
    // A colour cell in row 1 whose value is the text's atoms; the client keeps commits.
    ColorCustomComponent *make_colour(const std::string &value) {
        client->t->lists[{"c", 1}] = value;
        client->t->keep = true;
        make(4, 0, 1);
        auto *cc = cell<ColorCustomComponent>(0);
        take();
        return cc;
    }
    void report(ColorCustomComponent *cc, const char *msg, void *data = nullptr) {
        ASSERT_NE(cc->well, nullptr);
        object_notify(cc->well, S(msg), data);
    }
    static t_fillspec plain(double r, double g, double b, double a = 1) {
        t_fillspec f{};
        f.color = {r, g, b, a};
        return f;
    }
    static long sets(const Heard &h) {
        return std::count_if(h.begin(), h.end(), [](const std::string &s) { return s.rfind("set ", 0) == 0; });
    }
};

TEST_F(ColourCell, EachChoiceIsOneChangeAndADragBetweenTransactionsIsOne) {
    auto *cc = make_colour("1 0 0 1");
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(cc->returnKeyPressed());
    ASSERT_NE(cc->popup, nullptr);
    ASSERT_EQ(g_well_texts.size(), 1u);
    EXPECT_NE(g_well_texts[0].find("@colorattrname"), std::string::npos);
    EXPECT_NE(g_well_texts[0].find("@hidden 1"), std::string::npos);
    EXPECT_EQ(g_colour_log, (Heard{"popup new 0", "popup show"}));
    EXPECT_NE(v->getClickScreen(), nullptr);
    EXPECT_EQ(v->colourCell, cc);
    EXPECT_TRUE(take().empty()) << "opening changes nothing";

    // Three separate grid clicks: three changes.
    for (double red : {0.1, 0.2, 0.3}) {
        t_fillspec f = plain(red, 0, 0);
        report(cc, "colorchange", &f);
    }
    const Heard three = take();
    ASSERT_EQ(three.size(), 9u);
    for (size_t i = 0; i < 9; i += 3) {
        EXPECT_EQ(three[i], "begin c 1");
        EXPECT_EQ(three[i + 1].rfind("set c 1 f", 0), 0u) << three[i + 1];
        EXPECT_EQ(three[i + 2], "end c 1");
    }
    EXPECT_EQ(three[1], "set c 1 f0.100000 f0.000000 f0.000000 f1.000000");

    // An opacity drag: one change whatever the number of steps.
    report(cc, "colorwell_begintransaction");
    for (double a : {0.9, 0.7, 0.5, 0.3}) {
        t_fillspec f = plain(0.3, 0, 0, a);
        report(cc, "colorchange", &f);
    }
    report(cc, "colorwell_endtransaction");
    const Heard drag = take();
    EXPECT_EQ(std::count(drag.begin(), drag.end(), "begin c 1"), 1);
    EXPECT_EQ(std::count(drag.begin(), drag.end(), "end c 1"), 1);
    EXPECT_EQ(sets(drag), 4);
    EXPECT_EQ(drag.front(), "begin c 1");
    EXPECT_EQ(drag.back(), "end c 1");

    // An end of transaction with no change open ends nothing.
    report(cc, "colorwell_endtransaction");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(cc->proxy->intransaction, 0);
}

TEST_F(ColourCell, AThemeColourChosenTwiceIsOneChangeOfSixAtoms) {
    auto *cc = make_colour("1 0 0 1 dynamiccolor");
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->valueKind, 1);
    cc->returnKeyPressed();
    EXPECT_EQ(g_colour_log, (Heard{"well enabledynamiccolor  0", "popup new 16", "popup show"}));
    report(cc, "colorchange_dynamic", S("live_surface_bg"));
    report(cc, "colorchange_dynamic", S("live_surface_bg"));
    const Heard got = take();
    ASSERT_EQ(got.size(), 3u) << "the second choice only repaints";
    EXPECT_EQ(got[0], "begin c 1");
    EXPECT_EQ(got[1], "set c 1 f1.000000 f0.000000 f0.000000 f1.000000 slive_surface_bg i1");
    EXPECT_EQ(got[2], "end c 1");
    // An empty name does nothing at all.
    report(cc, "colorchange_dynamic", S(""));
    EXPECT_TRUE(take().empty());
}

TEST_F(ColourCell, ReturnOpensAndClosesAndTheCloseHoldsOffAReopeningFor500ms) {
    auto *cc = make_colour("0 0 1 1");
    ASSERT_NE(cc, nullptr);
    cc->returnKeyPressed();
    ASSERT_NE(cc->popup, nullptr);
    EXPECT_TRUE(cc->returnKeyPressed());
    EXPECT_EQ(cc->popup, nullptr);
    EXPECT_EQ(cc->well, nullptr);
    EXPECT_EQ(v->getClickScreen(), nullptr);
    EXPECT_EQ(v->colourCell, nullptr);
    EXPECT_FALSE(cc->pickerOpen);
    // The click that closed it does not open it again.
    cc->returnKeyPressed();
    EXPECT_EQ(cc->popup, nullptr);
    cc->proxy->closetime -= 600;
    cc->returnKeyPressed();
    EXPECT_NE(cc->popup, nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(ColourCell, AClickOutsideClosesOnceEvenAfterThePopupFreedItself) {
    auto *cc = make_colour("0 1 0 1");
    ASSERT_NE(cc, nullptr);
    // A drag cut short by the popup closing by itself still ends its change.
    cc->returnKeyPressed();
    report(cc, "colorwell_begintransaction");
    t_fillspec f = plain(0, 0.5, 0);
    report(cc, "colorchange", &f);
    object_free(cc->popup);  // the popup closes itself
    EXPECT_EQ(cc->popup, nullptr);
    EXPECT_EQ(cc->proxy->popupgone, 1);
    EXPECT_EQ(v->getClickScreen(), nullptr);
    const Heard got = take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "end c 1");
    g_colour_log.clear();
    object_method(&cc->proxy->ob, S("clickinscreen"));
    EXPECT_TRUE(g_colour_log.empty()) << "nothing is freed twice";
    EXPECT_NE(cc->well, nullptr) << "the well waits for the next opening or the cell's end";

    // Open again and click outside: popup, well and screen go.
    cc->proxy->closetime -= 600;
    cc->returnKeyPressed();
    ASSERT_NE(cc->popup, nullptr);
    ASSERT_NE(v->getClickScreen(), nullptr);
    g_colour_log.clear();
    click(v, row_at(v, 0));
    EXPECT_EQ(g_colour_log, Heard{"popup free"});
    EXPECT_EQ(cc->popup, nullptr);
    EXPECT_EQ(cc->well, nullptr);
    EXPECT_EQ(v->getClickScreen(), nullptr);
    EXPECT_EQ(v->colourCell, nullptr);
}

TEST_F(ColourCell, TheSwatchIsAtMost180WideAndATranslucentColourIsSplitOverBlackAndWhite) {
    struct row {
        int width;
        int swatch;
    };
    for (const row &r : {row{300, 180}, row{100, 92}}) {
        auto *cc = make_colour("1 0 0");
        ASSERT_NE(cc, nullptr);
        EXPECT_EQ(ColorCustomComponent::swatchRect(r.width, 20).getWidth(), r.swatch);
        cc->setSize(r.width, 20);
        const juce::Image img = cc->createComponentSnapshot(cc->getLocalBounds());
        EXPECT_EQ(img.getPixelAt(4 + r.swatch - 10, 10).getRed(), 255) << r.width;
        EXPECT_EQ(img.getPixelAt(4 + r.swatch - 10, 10).getGreen(), 0) << "three atoms are opaque";
        EXPECT_EQ(img.getPixelAt(4 + r.swatch + 3, 10).getAlpha(), 0) << r.width;
        views.clear();
        jdataview_clear(dv);
    }
    auto *cc = make_colour("1 0 0 0.5");
    ASSERT_NE(cc, nullptr);
    cc->setSize(300, 20);
    const juce::Image img = cc->createComponentSnapshot(cc->getLocalBounds());
    const juce::Colour overBlack = img.getPixelAt(20, 7), overWhite = img.getPixelAt(170, 14);
    EXPECT_NEAR(overBlack.getRed(), 128, 3);
    EXPECT_NEAR(overBlack.getGreen(), 0, 3);
    EXPECT_NEAR(overWhite.getRed(), 255, 3);
    EXPECT_NEAR(overWhite.getGreen(), 128, 3);
    qor::test::keep_png(img, "dataview", "colour_cell_translucent.png");
}

TEST_F(ColourCell, DroppingAThemeColourOnAThemeColourCellCommitsSixAtoms) {
    auto *cc = make_colour("0 0 0 1 live_a 1 0 0 0 1 A 0");
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->valueKind, 2);
    const char *text = jdrag_color_tostring(S("color"), 1, S("live_b"), 1, 0.2, 0.4, 0.6, 1);
    ASSERT_NE(text, nullptr);
    const juce::DragAndDropTarget::SourceDetails details(juce::String(text), nullptr, {});
    EXPECT_TRUE(cc->isInterestedInDragSource(details));
    cc->itemDragEnter(details);
    EXPECT_TRUE(cc->dropHover);
    cc->itemDropped(details);
    EXPECT_FALSE(cc->dropHover);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 f0.200000 f0.400000 f0.600000 f1.000000 slive_b i1", "end c 1"}));
}

TEST_F(ColourCell, AFillIsCommittedAsOneDictionary) {
    t_dictionary *d = dictionary_new();
    t_fillspec start = plain(0, 0, 0);
    fillspec_setdictionary(&start, d);
    client->t->keep = false;
    // The client answers one dictionary atom.
    auto *cc = make_colour("0 0 0 1");
    ASSERT_NE(cc, nullptr);
    client->t->lists.erase({"c", 1});
    client->t->dictionary = d;
    cc->setState();
    EXPECT_TRUE(cc->fillMode);
    cc->returnKeyPressed();
    EXPECT_EQ(g_colour_log.front(), "well set");
    t_fillspec f = plain(0.5, 0.5, 0.5);
    report(cc, "colorchange", &f);
    const Heard got = take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].rfind("set c 1 ", 0), 0u);
    EXPECT_EQ(got[1].find(" f"), std::string::npos) << "no colour atoms beside the dictionary: " << got[1];
    client->t->dictionary = nullptr;
    object_free(d);
}

// --- The text cell ---------------------------------------------------------------------------

TEST(TextCellDrag, TheIncrementFollowsTheDigitPressed) {
    if (!session().ready()) GTEST_SKIP() << "no Xvfb";
    const juce::Font font(14.0f);
    const float left = 4;
    // The middle of the character at index i of the text.
    auto at = [&](const juce::String &text, int i) {
        return left + font.getStringWidthFloat(text.substring(0, i)) +
               font.getStringWidthFloat(text.substring(i, i + 1)) / 2;
    };
    const juce::String t = "12.345";
    struct row {
        float x;
        double increment;
    };
    const row rows[] = {{at(t, 1), 1},       {at(t, 2), 0.1},        {at(t, 3), 0.1},
                        {at(t, 4), 0.05},    {at(t, 5), 1.0 / 30},   {left - 2, 1},
                        {at(t, 5) + 40, 0.01}};
    for (const row &r : rows) EXPECT_DOUBLE_EQ(boxy_increment(t, font, left, r.x), r.increment) << r.x;
    EXPECT_DOUBLE_EQ(boxy_increment("125", font, left, at("125", 1)), 0.01) << "no point";
    EXPECT_EQ(boxy_drag_area({0, 0, 1024, 768}), juce::Rectangle<int>(10, 10, 1004, 748));
    EXPECT_EQ(boxy_drag_area({100, 50, 15, 30}), juce::Rectangle<int>(110, 60, 0, 10));
}

struct TextCell : CellCase {
    LabelCustomComponent *text(int row = 0) { return cell<LabelCustomComponent>(row); }
    void drag(LabelCustomComponent *t, std::vector<int> ys) {
        auto &w = window_of(v);
        const juce::Point<int> start = t->label->getLocalBounds().getCentre();
        w.pointer(*t->label, start, {});
        w.pointer(*t->label, start, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        for (int y : ys) w.pointer(*t->label, start.translated(0, y), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    }
    void release(LabelCustomComponent *t, int y) {
        auto &w = window_of(v);
        w.pointer(*t->label, t->label->getLocalBounds().getCentre().translated(0, y), {});
        w.pointer_at({-1000, -1000}, {});
        settle();
    }
};

TEST_F(TextCell, AnIntegerDragCommitsOncePerMoveInOneChange) {
    make(2, 0x200);
    client->t->values[{"c", 1}] = 5;
    client->t->keep = true;
    auto *t = text();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->label->dragEnabled);
    EXPECT_FALSE(t->label->floatDrag);
    take();
    drag(t, {-2, -4, -4, -7, -10});
    release(t, -10);
    const Heard got = take();
    const Heard sets = [&] {
        Heard s;
        for (const auto &h : got)
            if (h.rfind("set", 0) == 0 || h.rfind("begin", 0) == 0 || h.rfind("end", 0) == 0) s.push_back(h);
        return s;
    }();
    EXPECT_EQ(sets, (Heard{"begin c 1", "set c 1 i7", "set c 1 i9", "set c 1 i12", "set c 1 i15", "end c 1"}))
        << "a move that changes nothing commits nothing; heard: " << ::testing::PrintToString(got);
}

// The cells share one look, kept when a view and its cells go: every test
// of this group makes a view anew, and its labels draw with the same look.
TEST_F(TextCell, TheLabelsShareOneLookThatOutlivesTheirView) {
    make(2, 0, 3);
    auto *first = text(0), *second = text(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    juce::LookAndFeel *look = &first->label->getLookAndFeel();
    EXPECT_NE(dynamic_cast<BoxyLabelLookAndFeel *>(look), nullptr);
    EXPECT_EQ(&second->label->getLookAndFeel(), look);
    EXPECT_NE(look, &juce::LookAndFeel::getDefaultLookAndFeel());
    static juce::LookAndFeel *earlier = nullptr;  // the look of an earlier run of this test, when repeated
    if (earlier) {
        EXPECT_EQ(look, earlier);
    }
    earlier = look;
    const juce::Image shot = v->createComponentSnapshot(v->getLocalBounds());
    EXPECT_TRUE(shot.isValid());
}

// The in-place editor's menu (its look is the label's) is in the theme's
// menu colours of the moment the editor opens, also when the theme changed
// after the cell was made.
TEST_F(TextCell, TheEditorsMenuTakesTheThemeOfTheMomentItOpens) {
    symbol *name = gensym("menu_text");
    t_jrgba saved{0, 0, 0, 1};
    const bool had = jcolor_getcolor(name, &saved, nullptr) == 0;
    const t_jrgba before{0.2, 0.4, 0.6, 1}, after{0.8, 0.2, 0.6, 1};
    if (had)
        jcolor_setcolor(name, &before, nullptr);
    else
        jcolor_new(name, &before, nullptr, 0, nullptr, nullptr, nullptr);
    make(2, 0);
    auto *t = text();
    ASSERT_NE(t, nullptr);
    jcolor_setcolor(name, &after, nullptr);
    t->edit();
    juce::TextEditor *editor = t->label->getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getLookAndFeel().findColour(juce::PopupMenu::textColourId),
              juce::Colour(204, 51, 153));
    t->label->hideEditor(true);
    jcolor_setcolor(name, &saved, nullptr);
}

// Colours set on a cell's label itself are drawn: its background and its
// outline (the label takes them from where the toolkit keeps them).
TEST_F(TextCell, ALabelDrawsTheBackgroundAndOutlineSetOnIt) {
    make(2, 0);
    auto *t = text();
    ASSERT_NE(t, nullptr);
    const juce::Colour fill(10, 200, 30), edge(200, 10, 30);
    t->label->setColour(juce::Label::backgroundColourId, fill);
    t->label->setColour(juce::Label::outlineColourId, edge);
    const juce::Image shot = t->label->createComponentSnapshot(t->label->getLocalBounds());
    ASSERT_GT(shot.getWidth(), 4);
    EXPECT_EQ(shot.getPixelAt(0, 0), edge);
    EXPECT_EQ(shot.getPixelAt(shot.getWidth() - 3, shot.getHeight() / 2), fill);
}

TEST_F(TextCell, APointerNearTheScreenEdgeIsPutBackAtTheCentre) {
    make(2, 0x100);
    client->t->values[{"c", 1}] = 1;
    auto *t = text();
    ASSERT_NE(t, nullptr);
    const auto *display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    const auto centre = boxy_drag_area(display->userArea).getCentre();
    const int toTop = t->label->getScreenBounds().getCentreY() - display->userArea.getY() - 5;
    drag(t, {-toTop});
    EXPECT_EQ(juce::Desktop::getMousePosition(), centre);
    EXPECT_EQ(t->label->lastY, centre.y) << "the next step counts from the centre";
    const juce::Point<int> down = t->label->downScreen;
    release(t, -toTop);
    EXPECT_EQ(juce::Desktop::getMousePosition(), down) << "the pointer goes back to where it was pressed";
    EXPECT_FALSE(t->label->dragging);
}

TEST_F(TextCell, HoldingOpensTheMenuAQuickClickDoesNot) {
    make(2, 0x800);
    client->t->menu = {"one", "two"};
    auto *t = text();
    ASSERT_NE(t, nullptr);
    auto &w = window_of(v);
    w.click(*t->label);
    gui_session::dispatch_for(300);
    EXPECT_FALSE(v->popupShowing);
    w.press(*t->label, t->label->getLocalBounds().getCentre());
    gui_session::dispatch_for(300);
    EXPECT_TRUE(v->popupShowing);
    juce::PopupMenu::dismissAllActiveMenus();
    release(t, 0);
    gui_session::dispatch_until([&] { return !v->popupShowing; });
}

TEST_F(TextCell, AValueWithAUnitEditsTheNumberAndChoosesTheUnit) {
    make(2, 0x80);
    client->t->lists[{"c", 1}] = "500 ms";
    client->t->units = {"ms", "hz", "s"};
    v->getList()->updateContent();
    settle();
    auto *t = text();
    ASSERT_NE(t, nullptr);
    t->setState();
    EXPECT_EQ(t->label->getText(), "500");
    EXPECT_EQ(t->label->getWidth(), 60);
    take();
    auto type = [&](const juce::String &s) {
        t->edit();
        ASSERT_TRUE(t->isEditing());
        t->label->getCurrentTextEditor()->setText(s, false);
        t->label->hideEditor(false);
    };
    type("250");
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 i250 sms", "end c 1"}));
    type("  ");
    EXPECT_EQ(take(), (Heard{"begin c 1", "end c 1"})) << "text that gives no atoms commits nothing";
    int ticked = -1;
    juce::PopupMenu menu = t->buildMenu(ticked);
    EXPECT_EQ(menu.getNumItems(), 3);
    EXPECT_EQ(ticked, 0);
    t->choose(2);
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 i500 shz", "end c 1"}));
    // More values than the list holds: the first fifteen and the unit.
    type("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18");
    const Heard got = take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "set c 1 i1 i2 i3 i4 i5 i6 i7 i8 i9 i10 i11 i12 i13 i14 i15 sms");
}

// A text cell is painted by its row until the pointer comes over it: then
// it has its component, which the press and the double-click reach as
// before; once the pointer has left and its editor is closed, it is given
// back.
TEST_F(TextCell, ThePointerGivesACellItsComponentForThePressAndTheEdit) {
    make(2);
    auto *list = v->getList();
    void *section = jdataview_getnthsection(dv, 0);
    const int id = static_cast<int>(jcolumn_getid(c));
    auto component = [&](int row) {
        return dynamic_cast<LabelCustomComponent *>(list->getSectionCellComponent(section, id, row));
    };
    auto &w = window_of(v);
    w.pointer_at({-1000, -1000}, {});
    settle();
    ASSERT_EQ(component(0), nullptr) << "painted by its row";
    ASSERT_EQ(component(1), nullptr);
    const auto at = w.getLocalPoint(list, list->getSectionCellPosition(section, id, 1, true).getCentre()).toFloat();
    w.pointer_at(at, {});
    LabelCustomComponent *t = component(1);
    ASSERT_NE(t, nullptr) << "the cell under the pointer has its component at once";
    EXPECT_EQ(component(0), nullptr);
    take();
    w.pointer_at(at, Window::left());
    w.pointer_at(at, {});
    const Heard pressed = take();
    EXPECT_NE(std::find(pressed.begin(), pressed.end(), "selected c 2"), pressed.end())
        << ::testing::PrintToString(pressed);
    EXPECT_TRUE(list->isRowSelectedInSection(section, 1));
    juce::Thread::sleep(1);
    w.pointer_at(at, Window::left());
    w.pointer_at(at, {});
    ASSERT_EQ(component(1), t);
    EXPECT_TRUE(t->isEditing()) << "the double-click opened its editor";
    // Away from the cell, its editor still open: it keeps its component.
    w.pointer_at({-1000, -1000}, {});
    settle();
    ASSERT_EQ(component(1), t);
    t->label->hideEditor(true);
    settle();
    EXPECT_EQ(component(1), nullptr) << "given back";
}

// How many pixels of the picture of cells painted by their rows differ from
// the one of the same cells with their components; both are kept for a look
// when any do.
int pictures_differ(const juce::Image &painted, const juce::Image &live, const std::string &name) {
    if (painted.getBounds() != live.getBounds()) return live.getWidth() * live.getHeight();
    int differ = 0;
    for (int y = 0; y < live.getHeight(); ++y)
        for (int x = 0; x < live.getWidth(); ++x) differ += painted.getPixelAt(x, y) != live.getPixelAt(x, y);
    if (differ) {
        qor::test::keep_png(painted, "dataview", name + "_painted.png");
        qor::test::keep_png(live, "dataview", name + "_live.png");
    }
    return differ;
}

// The cells a paint draws are read before any is drawn (a paint of the view
// reads all its rows, a row painted on its own its own cells): each cell
// painted is asked for its text once a paint, only the cells in the painted
// area are asked, a text changed since the last paint is the one drawn, and in
// a table of more columns than a row's store first has places for (34 text
// and menu cells for 32) each cell keeps its own answers and draws its own
// text: the picture is the one of the same cells each with its component.
TEST_F(DataViewScreen, EachCellPaintedIsAskedOnceAPaintAndDrawsItsOwnAnswers) {
    constexpr int columns = 34, shownRows = 5;
    std::vector<int> ids;
    for (int i = 1; i <= columns; ++i) {
        const std::string name = "c" + std::to_string(i);
        t_jcolumn *col = column(name.c_str(), 25);
        jcolumn_setrowcomponentmsg(col, S("rowcomp"));
        ids.push_back(static_cast<int>(jcolumn_getid(col)));
        for (intptr_t r = 1; r <= shownRows; ++r) {
            client->t->kinds[{name, r}] = i % 2 ? 2 : 5;
            client->t->options[{name, r}] = i % 2 ? 0 : 0x200;  // a menu showing the client's text
        }
    }
    for (intptr_t r = 1; r <= shownRows; ++r) jdataview_addrow(dv, R(r));
    auto texts = [&](const std::string &suffix) {
        for (int i = 1; i <= columns; ++i)
            for (intptr_t r = 1; r <= shownRows; ++r)
                client->t->texts[{"c" + std::to_string(i), r}] = std::to_string(i) + suffix + std::to_string(r);
    };
    texts(".");
    DataViewComponent *view = show({40, 40, 900, 200});
    window_of(view).pointer_at({-1000, -1000}, {});
    settle();
    auto *list = view->getList();
    void *section = jdataview_getnthsection(dv, 0);
    ASSERT_EQ(list->getHeader().getColumnPosition(columns - 1).getRight(), columns * 25) << "all columns in sight";
    for (int id : {ids.front(), ids[1], ids.back()})
        ASSERT_EQ(dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, 0)), nullptr)
            << "painted by the row";

    client->t->textsasked = 0;
    (void)view->createComponentSnapshot(view->getLocalBounds());
    EXPECT_EQ(client->t->textsasked, columns * shownRows) << "each cell once";
    const juce::Rectangle<int> fifth = view->getLocalArea(list, list->getSectionCellPosition(section, ids[4], 0, true));
    client->t->textsasked = 0;
    (void)view->createComponentSnapshot(fifth.withY(0).withHeight(view->getHeight()));
    EXPECT_EQ(client->t->textsasked, shownRows) << "the painted column's cells alone";
    // A row painted on its own, after the view's paints, asks for itself.
    juce::Component *first = list->getComponentForRowNumber(0);
    ASSERT_NE(first, nullptr);
    client->t->textsasked = 0;
    (void)first->createComponentSnapshot(first->getLocalBounds());
    EXPECT_EQ(client->t->textsasked, columns) << "the row's cells, once";

    texts(" new ");  // no notification: the next paint asks again
    const juce::Image painted = view->createComponentSnapshot(view->getLocalBounds());
    for (int r = 0; r < shownRows; ++r)
        for (int id : ids) ASSERT_NE(view->liveCell(section, r, id), nullptr);
    settle();
    ASSERT_NE(dynamic_cast<MenuCustomComponent *>(list->getSectionCellComponent(section, ids[1], 0)), nullptr);
    EXPECT_EQ(pictures_differ(painted, view->createComponentSnapshot(view->getLocalBounds()), "row_read"), 0);
}

// Check boxes are painted by their rows too, looking as their components do
// (ticked or not, disabled by their options or by the view, in a selected
// row), unless a cell separator is drawn, where they keep their components.
TEST_F(DataViewScreen, CheckBoxesPaintedByTheRowLookAsTheirComponents) {
    t_jcolumn *c = check_boxes({1, 0, 1, 0});
    client->t->options[{"c", 3}] = 0x1000;
    DataViewComponent *v = show();
    jdataview_enablecell(dv, S("c"), R(4), 0);
    click(v, row_at(v, 1));
    take();
    auto *list = v->getList();
    void *section = jdataview_getnthsection(dv, 0);
    const int id = static_cast<int>(jcolumn_getid(c));
    for (int r = 0; r < 4; ++r)
        ASSERT_EQ(dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, r)), nullptr) << r;
    const juce::Image painted = v->createComponentSnapshot(v->getLocalBounds());
    for (int r = 0; r < 4; ++r) ASSERT_NE(dynamic_cast<CheckBoxCustomComponent *>(v->liveCell(section, r, id)), nullptr);
    settle();
    EXPECT_EQ(pictures_differ(painted, v->createComponentSnapshot(v->getLocalBounds()), "check"), 0);

    jdataview_setpaintcellseparator(dv, 1);
    DataViewComponent *separated = show();
    EXPECT_NE(dynamic_cast<CheckBoxCustomComponent *>(separated->getList()->getSectionCellComponent(section, id, 0)),
              nullptr);
}

// A painted check box takes a press (the cell under the pointer gets its
// component) and Return on its selected row; the component made for the
// key is given back once the box has changed.
TEST_F(DataViewScreen, APaintedCheckBoxTakesAPressAndReturn) {
    t_jcolumn *c = check_boxes({0, 0});
    DataViewComponent *v = show();
    auto *list = v->getList();
    void *section = jdataview_getnthsection(dv, 0);
    const int id = static_cast<int>(jcolumn_getid(c));
    click(v, row_at(v, 0, 120));
    Heard got = take();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(Heard(got.begin(), got.begin() + 3), (Heard{"begin c 1", "set c 1 i1", "end c 1"}));
    settle();
    EXPECT_EQ(dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, 0)), nullptr)
        << "given back once the pointer has left";

    click(v, row_at(v, 1));
    take();
    v->returnKeyPressedInSection(section, 1);
    settle();
    got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "set c 2 i1"), got.end());
    settle();
    EXPECT_EQ(dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, 1)), nullptr);
}

// Return on a selected row that is out of sight (one the list keeps just
// below the window, and one far below) brings it into sight and opens the
// editor of its text cell, which the row painted.
TEST_F(TextCell, ReturnOnASelectedRowOutOfSightEditsItsCell) {
    make(2, 0, 40);
    auto *list = v->getList();
    void *section = jdataview_getnthsection(dv, 0);
    const int id = static_cast<int>(jcolumn_getid(c));
    const int kept = list->getNumRowsOnScreen() + 1;
    ASSERT_NE(list->getSectionRowComponent(section, kept), nullptr) << "a row the list keeps below the window";
    for (int row : {kept, 35}) {
        list->getViewport()->setViewPosition(0, 0);
        list->selectRowInSection(section, row, true, true);
        settle();
        ASSERT_EQ(dynamic_cast<DataTableComponent *>(list->getSectionCellComponent(section, id, row)), nullptr) << row;
        v->returnKeyPressedInSection(section, row);
        auto *t = dynamic_cast<LabelCustomComponent *>(list->getSectionCellComponent(section, id, row));
        ASSERT_NE(t, nullptr) << row;
        EXPECT_TRUE(t->isEditing()) << row;
        EXPECT_TRUE(list->getViewport()->getBounds().contains(list->getSectionCellPosition(section, id, row, true)))
            << row << " in sight";
        t->label->hideEditor(true);
        settle();
    }
}

TEST_F(TextCell, AValueNotInTheMenuTicksOtherWhichOpensTheEditor) {
    make(2, 0x800);
    client->t->menu = {"one", "two"};
    client->t->ticked = -1;
    auto *t = text();
    ASSERT_NE(t, nullptr);
    int ticked = 0;
    juce::PopupMenu menu = t->buildMenu(ticked);
    ASSERT_EQ(menu.getNumItems(), 3);
    EXPECT_EQ(ticked, 2) << "Other... is ticked";
    juce::PopupMenu::MenuItemIterator it(menu);
    for (int i = 0; i < 3; ++i) it.next();
    EXPECT_TRUE(it.getItem().isTicked);
    t->choose(3);
    EXPECT_TRUE(t->isEditing());
    t->label->hideEditor(true);
    client->t->ticked = 1;
    t->buildMenu(ticked);
    EXPECT_EQ(ticked, 1);
}

TEST_F(TextCell, ButtonsClearChooseFoldersAndLayOutBesideTheLabel) {
    auto &dialogs = text_cell_dialogs_get();
    const text_cell_dialogs saved = dialogs;
    std::vector<std::string> asked;
    dialogs.choose_folder = [&](juce::String &path) {
        asked.push_back("folder");
        path = "/tmp/samples";
        return true;
    };
    dialogs.choose_file = [&](const std::vector<t_fourcc> &, juce::String &path) {
        asked.push_back("file");
        path = "tune.wav";
        return true;
    };
    make(2, 0x10000 | 0x8);
    client->t->texts[{"c", 1}] = "old.wav";
    client->t->keep = true;
    auto *t = text();
    ASSERT_NE(t, nullptr);
    t->setState();
    EXPECT_EQ(t->button->getButtonText(), "clear");
    take();
    t->button->triggerClick();
    settle();
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1", "end c 1"})) << "one click commits the empty text";
    t->setState();
    EXPECT_EQ(t->button->getButtonText(), "set");
    EXPECT_TRUE(asked.empty());
    dialogs = saved;
}

TEST_F(TextCell, AChooserOfFoldersOnlyAsksForAFolder) {
    auto &dialogs = text_cell_dialogs_get();
    const text_cell_dialogs saved = dialogs;
    std::vector<std::string> asked;
    dialogs.choose_folder = [&](juce::String &path) {
        asked.push_back("folder");
        path = "/tmp/samples";
        return true;
    };
    dialogs.choose_file = [&](const std::vector<t_fourcc> &, juce::String &) {
        asked.push_back("file");
        return false;
    };
    make(2, 0x10 | 0x8);
    client->t->filetypes = {('f' << 24) | ('o' << 16) | ('l' << 8) | 'd'};
    auto *t = text();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->button->getButtonText(), "choose");
    take();
    t->button->triggerClick();
    settle();
    EXPECT_EQ(asked, (std::vector<std::string>{"folder"}));
    EXPECT_EQ(take(), (Heard{"begin c 1", "set c 1 s/tmp/samples", "end c 1"}));
    client->t->filetypes = {('W' << 24) | ('A' << 16) | ('V' << 8) | 'E'};
    t->button->triggerClick();
    settle();
    EXPECT_EQ(asked.back(), "file");
    dialogs = saved;
}

TEST_F(TextCell, AButtonWithAMenuLaysOutTheButtonNotTheShortLabel) {
    make(2, 0x8 | 0x800);
    auto *t = text();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->button, nullptr);
    EXPECT_EQ(t->button->getBounds(), juce::Rectangle<int>(0, 0, 40, t->getHeight()));
    EXPECT_EQ(t->label->getBounds(), juce::Rectangle<int>(40, 0, t->getWidth() - 40, t->getHeight()));
}

TEST_F(TextCell, AFilteredCellDropsTheCharactersItRefusesAsTheyAreTyped) {
    make(2, 0x2000);
    client->t->texts[{"c", 1}] = "ab";
    client->t->filterval = "/:";
    auto *t = text();
    ASSERT_NE(t, nullptr);
    t->setState();
    auto &w = window_of(v);
    w.pointer(*t->label, t->label->getLocalBounds().getCentre(), {});
    t->edit();
    ASSERT_TRUE(t->isEditing());
    juce::TextEditor *editor = t->label->getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("", false);
    ASSERT_TRUE(editor->hasKeyboardFocus(true)) << "the keys go to the cell's editor";
    take();
    for (const char c : std::string("x/y:z")) {
        w.key(juce::KeyPress(c, {}, static_cast<juce::juce_wchar>(c)));
        settle();
    }
    EXPECT_EQ(editor->getText(), "xyz");
    qor::test::keep_png(w.picture(*v), "dataview", "filtered_cell.png");
    w.key(juce::KeyPress(juce::KeyPress::returnKey));
    settle();
    const Heard got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "set c 1 sxyz"), got.end()) << ::testing::PrintToString(got);
}

TEST_F(TextCell, TheEditButtonOpensTheModalEditorUnderTheCellsDescription) {
    auto &dialogs = text_cell_dialogs_get();
    const text_cell_dialogs saved = dialogs;
    struct asked_for {
        std::string label, text;
        size_t heard_before;
    };
    std::vector<asked_for> asked;
    bool confirm = true;
    dialogs.edit_text = [&](juce::Component *, const juce::String &label, juce::String &text) {
        asked.push_back({label.toStdString(), text.toStdString(), heard().size()});
        text = "new words";
        return confirm;
    };
    make(2, 0x8 | 0x40);
    client->t->texts[{"c", 1}] = "old words";
    client->t->description = "Box Size";
    auto *t = text();
    ASSERT_NE(t, nullptr);
    t->setState();
    ASSERT_NE(t->button, nullptr);
    EXPECT_EQ(t->button->getButtonText(), "edit");
    auto &w = window_of(v);
    take();
    w.click(*t->button);
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].label, "Box Size");
    EXPECT_EQ(asked[0].text, "old words");
    Heard got = take();
    ASSERT_GE(asked[0].heard_before, 1u);
    EXPECT_EQ(got[asked[0].heard_before - 1], "modal 1") << "the client is modal while the editor runs";
    const auto modal_off = std::find(got.begin(), got.end(), "modal 0");
    const auto set = std::find(got.begin(), got.end(), "set c 1 snew swords");
    ASSERT_NE(modal_off, got.end()) << ::testing::PrintToString(got);
    ASSERT_NE(set, got.end()) << ::testing::PrintToString(got);
    EXPECT_LT(modal_off, set) << "the commit follows the editor's close";
    // Cancelled: modal on and off, nothing committed.
    confirm = false;
    w.click(*t->button);
    settle();
    got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "modal 1"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "modal 0"), 1);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string &s) { return s.rfind("set", 0) == 0; }), 0);
    dialogs = saved;
}

TEST_F(TextCell, TheScanButtonSaysScanning) {
    make(2, 0x8 | 0x20000);
    client->t->texts[{"c", 1}] = "3 plug-ins";
    auto *t = text();
    ASSERT_NE(t, nullptr);
    t->setState();
    ASSERT_NE(t->button, nullptr);
    EXPECT_EQ(t->button->getButtonText(), "scan");
    EXPECT_EQ(t->button->getWidth(), 40);
    take();
    window_of(v).click(*t->button);
    settle();
    EXPECT_EQ(t->label->getText(), "scanning...");
    const Heard got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "set c 1 sscanning..."), got.end()) << ::testing::PrintToString(got);
}

TEST_F(TextCell, AClientWithoutATextLengthGivesTheLongBuffer) {
    make(2);
    client->t->texts[{"c", 1}] = "hello";
    auto *t = text();
    ASSERT_NE(t, nullptr);
    t->setState();
    EXPECT_EQ(client->t->textsize, 2048);
    EXPECT_EQ(t->label->getText(), "hello");
}

TEST_F(TextCell, ADisabledCellRefusesDragsAndEdits) {
    make(2, 0x200 | 0x1000);
    client->t->values[{"c", 1}] = 5;
    auto *t = text();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->isEnabled());
    take();
    t->edit();
    EXPECT_FALSE(t->isEditing());
    EXPECT_TRUE(take().empty());
}

TEST_F(TextCell, AViewFreedDuringADragSendsNoEndChange) {
    make(2, 0x200);
    client->t->values[{"c", 1}] = 5;
    auto *t = text();
    ASSERT_NE(t, nullptr);
    drag(t, {-3});
    EXPECT_TRUE(t->label->dragging);
    delete v;
    settle();
    const Heard got = take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "end c 1"), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "begin c 1"), 1);
    views.back()->window->pointer_at({-1000, -1000}, {});
    settle();
}

// --- Info button, click screen, captions ---------------------------------------------------

TEST_F(DataViewScreen, InfoButtonShowsTheClueAfter200ms) {
    column("a");
    t_jcolumn *c = column("c");
    jcolumn_setshowinfobutton(c, 1);
    jcolumn_setcellcluemsg(c, S("clue"));
    rows(2);
    client->t->clue = "what this is";
    DataViewComponent *v = show();
    auto &w = window_of(v);
    ASSERT_TRUE(w.focus());
    void *s = jdataview_getnthsection(dv, 0);
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, v, v,
                             juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    v->mouseEnteredSectionCell(s, 0, static_cast<int>(jcolumn_getid(c)), e);
    InfoButtonComponent *button = v->getInfoButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isOnDesktop());
    gui_session::dispatch_until([&] { return button->isOnDesktop(); }, 1000);
    EXPECT_TRUE(button->isOnDesktop());
    button->showBubble();
    ASSERT_NE(button->bubble, nullptr);
    EXPECT_EQ(button->bubble->getText(), "what this is");
    client->t->clue = nullptr;
    button->bubble.reset();
    button->showBubble();
    EXPECT_EQ(button->bubble, nullptr) << "no clue, no bubble";
}

TEST_F(DataViewScreen, ClickScreenSendsOneClickInScreen) {
    column("a");
    rows(1);
    DataViewComponent *v = show();
    static int clicks = 0;
    clicks = 0;
    static qorclass *proxy_class = nullptr;
    if (!proxy_class) {
        proxy_class = class_new("dvview.proxy", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(proxy_class, reinterpret_cast<method>(reinterpret_cast<void (*)()>(+[](object *) { ++clicks; })), "clickinscreen", 0);
    }
    object *proxy = static_cast<object *>(object_alloc(proxy_class));
    v->addClickScreen(proxy);
    settle();
    click(v, row_at(v, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(selection(v).empty()) << "the click went to the screen, not the rows";
    v->removeClickScreen();
    object_free(proxy);
}

TEST_F(DataViewScreen, HeaderCaptionsFollowThePointer) {
    column("a");
    column("b");
    jdataview_setshowcolumnheadercaptions(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, S("headerclue"));
    DataViewComponent *v = show();
    auto *tracker = v->getCaptionTracker();
    ASSERT_NE(tracker, nullptr);
    const int a = static_cast<int>(jdataview_colname2id(dv, S("a")));
    const int b = static_cast<int>(jdataview_colname2id(dv, S("b")));
    // A clue equal to the label shows nothing.
    client->t->headerclue = "a";
    tracker->columnId = a;
    tracker->showCaption();
    EXPECT_EQ(tracker->caption, nullptr);
    // A longer one shows above the column.
    client->t->headerclue = "the full name of a";
    tracker->showCaption();
    ASSERT_NE(tracker->caption, nullptr);
    auto &header = v->getList()->getHeader();
    EXPECT_EQ(tracker->caption->getBottom(), header.getScreenY());
    EXPECT_NEAR(tracker->caption->getBounds().getCentreX(),
                (header.getColumnPosition(0) + header.getScreenPosition()).getCentreX(), 2);
    // Moving to the next column replaces it; leaving removes it.
    auto &w = window_of(v);
    w.pointer(header, header.getColumnPosition(1).getCentre(), {});
    settle();
    EXPECT_EQ(tracker->columnId, b);
    ASSERT_NE(tracker->caption, nullptr);
    EXPECT_EQ(tracker->caption->text, "the full name of a");
    w.pointer_at({290, 150}, {});
    settle();
    EXPECT_EQ(tracker->caption, nullptr);
}

// --- Drag ------------------------------------------------------------------------------------

TEST_F(DataViewScreen, DragCarriesOnlyRowsWhoseObjectsAllowIt) {
    column("a");
    rows(2);
    DataViewComponent *v = show();
    juce::SparseSet<int> rows;
    rows.addRange({0, 2});
    void *s = jdataview_getnthsection(dv, 0);
    EXPECT_TRUE(v->getSectionDragSourceDescription(s, rows).isEmpty()) << "dragging is off";
    jdataview_setdragenabled(dv, 1);
    static qorclass *refusing = nullptr, *willing = nullptr;
    if (!refusing) {
        refusing = class_new("dvview.refusing", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(refusing, reinterpret_cast<method>(+[](object *) -> void * { return nullptr; }), "candrag", 0);
        willing = class_new("dvview.willing", nullptr, nullptr, sizeof(object), nullptr, 0);
    }
    g_row_objects[1] = static_cast<object *>(object_alloc(refusing));
    g_row_objects[2] = static_cast<object *>(object_alloc(refusing));
    EXPECT_TRUE(v->getSectionDragSourceDescription(s, rows).isEmpty()) << "every row object refuses";
    object_free(g_row_objects[2]);
    g_row_objects[2] = static_cast<object *>(object_alloc(willing));
    // The description names a drag whose one item is the willing row's object.
    const juce::String text = v->getSectionDragSourceDescription(s, rows);
    t_jdrag *drag = jdrag_fromstring(text.toRawUTF8());
    ASSERT_NE(drag, nullptr) << text;
    EXPECT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), g_row_objects[2]);
    object_free(g_row_objects[1]);
    object_free(g_row_objects[2]);
    g_row_objects[1] = g_row_objects[2] = nullptr;
}

// --- The demonstration boxes --------------------------------------------------------------

// A patcher view as the box sees one: it takes the component the box makes
// and puts it in a window of the test's. As the program's view does, it
// hands its canvas out through the pointer it is given; what it returns is
// no component.
juce::Component *g_contained = nullptr;
void pv_setcontained(object *, object *, juce::Component *c) { g_contained = c; }
void *pv_patchercomponent(object *, juce::Component **out) {
    static juce::Component canvas;
    if (out) *out = &canvas;
    return reinterpret_cast<void *>(1);
}
object *standin_view() {
    static qorclass *c = nullptr;
    if (!c) {
        c = class_new("dvview.pv", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(pv_setcontained)), "setcontainedcomponent", ARG_DIRECT, 0);
        class_addmethod(c, reinterpret_cast<method>(pv_patchercomponent), "patchercomponent", ARG_DIRECT, 0);
    }
    return static_cast<object *>(object_alloc(c));
}

class DemoBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session().ready()) GTEST_SKIP() << "no Xvfb";
        dataview_component_install();
        ASSERT_TRUE(qor::test::register_own_copy("box", "fcb", fcb_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("box", "jdatatest", jdatatest_initclass));
        patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
    }
    void TearDown() override {
        if (patcher) object_free(patcher);
    }
    object *make(const char *cls) {
        return static_cast<object *>(newobject_sprintf(patcher, "@qorclass %s @patching_rect 10 10 320 240", cls));
    }
    std::string text(object *box, const char *col, intptr_t row) {
        char buf[64] = "";
        object_method(box, S("getcelltext"), S(col), R(row), buf, reinterpret_cast<void *>(sizeof buf));
        return buf;
    }
    object *patcher = nullptr;
};

TEST_F(DemoBoxes, JdatatestShowsItsTableInAView) {
    object *box = make("jdatatest");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(box, "one", 1), "1--1");
    EXPECT_EQ(text(box, "two", 2), "4");
    // Shown through a patcher view: two sections of five columns.
    object *pv = standin_view();
    g_contained = nullptr;
    object_method(box, S("newpatcherview"), pv);
    auto *view = dynamic_cast<DataViewComponent *>(g_contained);
    ASSERT_NE(view, nullptr);
    Window w({40, 40, 420, 260});
    view->setBounds(w.getLocalBounds());
    w.addAndMakeVisible(view);
    gui_session::dispatch_for(50);
    qor::test::keep_png(w.picture(*view), "dataview", "jdatatest.png");
    EXPECT_EQ(view->getNumSections(), 3);  // the default one, empty, and the two
    EXPECT_EQ(view->getList()->getHeader().getNumColumns(true), 5);
    EXPECT_EQ(view->getList()->getHeaderHeight(), 40);
    object_method(box, S("freepatcherview"), pv);
    delete view;
    object_free(pv);
    // Out of range: refused with the box named.
    const std::string posted = posts_of([&] {
        atom a;
        atom_setlong(&a, 1);
        object_method(box, S("check4"), S("four"), R(1000), reinterpret_cast<void *>(1), &a);
    });
    EXPECT_NE(posted.find("jdatatest"), std::string::npos) << posted;
}

TEST_F(DemoBoxes, FcbStoresFloatsAndAnswersLists) {
    object *box = make("fcb");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(box, "c 3", 3), "26.00");  // 20 + 2 x 3
    EXPECT_EQ(text(box, "c 4", 2), "24.00");
    atom v;
    atom_setfloat(&v, 5.);
    object_method(box, S("setcellvalue"), S("c 4"), R(2), reinterpret_cast<void *>(1), &v);
    EXPECT_EQ(text(box, "c 4", 2), "5.00");
    atom_setlong(&v, 7);
    object_method(box, S("setcellvalue"), S("c 4"), R(2), reinterpret_cast<void *>(1), &v);
    EXPECT_EQ(text(box, "c 4", 2), "5.00") << "an integer leaves the cell";

    std::vector<std::string> log;
    auto *r = static_cast<qor::test::message_recorder *>(object_alloc(qor::test::message_recorder_class()));
    r->log = &log;
    r->tag = nullptr;
    outlet_add(outlet_nth(box, 0), &r->ob);
    atom list[2];
    atom_setlong(list, 2);
    atom_setlong(list + 1, 3);
    object_method_typed(box, S("list"), 2, list, nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "list|2|3|26");
    t_jrgba c{};
    object_method(box, S("getcellcolor"), S("c 3"), R(3), nullptr, &c);
    EXPECT_NEAR(c.green, 0.67, 1e-9) << "that cell is the selected one";

    // Cells outside the grid are refused with the box named; nothing goes out.
    atom_setlong(list, 20);
    const std::string posted = posts_of([&] { object_method_typed(box, S("list"), 2, list, nullptr); });
    EXPECT_NE(posted.find("fcb"), std::string::npos) << posted;
    EXPECT_EQ(log.size(), 1u);
    outlet_rm(outlet_nth(box, 0), &r->ob);  // before the recorder goes
    object_free(&r->ob);
}

}  // namespace
