// The List category over a patcher of a few boxes seen through a view of the
// tests' own: its orders and kind filters, the search text, the two
// selections in step, the cell calls and the layout of its labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/browser/category_owner.h"
#include "content/browser/patcherlist_category.h"
#include "displaced_class.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor_jbox.h"
#include "mapping_standin.h"
#include "qor/qor.h"

using namespace qor::content;
using qor::kernel::as_method;

namespace {

// A patcher view as the owner sees it: its patcher, lock and presentation,
// its selected boxes, and the tinges it was asked for.
struct t_testview {
    object ob;
    object *patcher;
    char locked;
    char presentation;
    std::vector<object *> *selected;
    std::vector<std::string> *heard;
};

t_qor_err view_getselected(t_testview *x, object *, long *ac, atom **av) {
    char alloc = 0;
    const long n = static_cast<long>(x->selected->size());
    *ac = 0;
    if (n == 0) return 0;
    if (atom_alloc_array(n, ac, av, &alloc) != 0) return -1;
    for (long i = 0; i < n; ++i) atom_setobj(*av + i, (*x->selected)[static_cast<size_t>(i)]);
    *ac = n;
    return 0;
}

t_qor_err view_setselected(t_testview *x, object *attr, long ac, atom *av) {
    x->selected->clear();
    for (long i = 0; i < ac; ++i) x->selected->push_back(static_cast<object *>(atom_getobj(av + i)));
    x->heard->push_back("selectedboxes " + std::to_string(ac));
    object_notify(x, gensym("attr_modified"), attr);
    return 0;
}

void *view_tinge(t_testview *x, long count, atom *, void *, long, long, long) {
    x->heard->push_back("tinge " + std::to_string(count));
    return x;
}
void view_fadetinge(t_testview *x, void *, long ms) { x->heard->push_back("fadetinge " + std::to_string(ms)); }

void view_free(t_testview *x) {
    delete x->selected;
    delete x->heard;
}

qorclass *view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test151_patcherview", nullptr, as_method(view_free), sizeof(t_testview), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(t_testview, patcher)));
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(t_testview, locked)));
        class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_testview, presentation)));
        class_addattr(k, attr_offset_new("selectedboxes", gensym("atom"), 0, as_method(view_getselected),
                                         as_method(view_setselected), 0));
        class_addmethod(k, as_method(view_tinge), "tinge", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_fadetinge), "fadetinge", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The chooser as the owner uses it: its rows, its selection (rows from 0)
// and its listener, without a data view on screen.
struct t_listbox {
    t_jbox box;
    object *listener;
    char multiselect;
    t_atom_long margin;
    char enabledrag;
    std::vector<std::string> *items;
    std::vector<long> *selection;
    long bangs;
};

void listbox_clear(t_listbox *x) { x->items->clear(); }
void listbox_appendstring(t_listbox *x, object *str) {
    x->items->push_back(string_getptr(reinterpret_cast<t_string *>(str)));
}
void listbox_setstring(t_listbox *x, long row, object *str) {
    if (row >= 0 && static_cast<size_t>(row) < x->items->size())
        (*x->items)[static_cast<size_t>(row)] = string_getptr(reinterpret_cast<t_string *>(str));
}
void listbox_set(t_listbox *x, symbol *, long ac, atom *av) {
    x->selection->clear();
    for (long i = 0; i < ac; ++i) x->selection->push_back(static_cast<long>(atom_getlong(av + i)));
    object_notify(x, gensym("modified"), nullptr);
}
void listbox_deselect(t_listbox *x) { x->selection->clear(); }
void listbox_bang(t_listbox *x) { ++x->bangs; }
void listbox_getselection(t_listbox *x, long *ac, atom **av) {
    char alloc = 0;
    *ac = 0;
    if (x->selection->empty()) return;
    atom_alloc_array(static_cast<long>(x->selection->size()), ac, av, &alloc);
    for (size_t i = 0; i < x->selection->size(); ++i) atom_setlong(*av + i, (*x->selection)[i]);
}
// Its value is its selection, as a value-bearing box's is.
t_qor_err listbox_getvalueof(t_listbox *x, long *ac, atom **av) {
    char alloc = 0;
    *ac = 0;
    if (x->selection->empty()) return 0;
    if (atom_alloc_array(static_cast<long>(x->selection->size()), ac, av, &alloc) != 0) return -1;
    for (size_t i = 0; i < x->selection->size(); ++i) atom_setlong(*av + i, (*x->selection)[i]);
    return 0;
}
void listbox_free(t_listbox *x) {
    jbox_free(&x->box);
    delete x->items;
    delete x->selection;
}
qorclass *listbox_class();
void *listbox_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_listbox *>(object_alloc(listbox_class()));
    x->items = new std::vector<std::string>;
    x->selection = new std::vector<long>;
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}
qorclass *listbox_class() {
    static qorclass *c = [] {
        qor::test::displace_class("box", "chooser");
        qorclass *k = class_new("chooser", as_method(listbox_new), as_method(listbox_free), sizeof(t_listbox), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addmethod(k, as_method(listbox_clear), "clear", 0);
        class_addmethod(k, as_method(listbox_appendstring), "appendstring", ARG_DIRECT, 0);
        class_addmethod(k, as_method(listbox_setstring), "setstring", ARG_DIRECT, 0);
        class_addmethod(k, as_method(listbox_set), "set", ARG_ATOMS, 0);
        class_addmethod(k, as_method(listbox_deselect), "deselect", 0);
        class_addmethod(k, as_method(listbox_bang), "bang", 0);
        class_addmethod(k, as_method(listbox_getselection), "getselection", ARG_DIRECT, 0);
        class_addmethod(k, as_method(listbox_getvalueof), "getvalueof", ARG_DIRECT, 0);
        class_addattr(k, attr_offset_new("listener", gensym("object"), 0, nullptr, nullptr, offsetof(t_listbox, listener)));
        class_addattr(k, attr_offset_new("multiselect", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_listbox, multiselect)));
        class_addattr(k, attr_offset_new("margin", gensym("long"), 0, nullptr, nullptr, offsetof(t_listbox, margin)));
        class_addattr(k, attr_offset_new("enabledrag", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_listbox, enabledrag)));
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// The user selects rows: the chooser reports the change.
void user_selects(object *chooser, std::vector<long> rows) {
    auto *x = reinterpret_cast<t_listbox *>(chooser);
    *x->selection = std::move(rows);
    object_notify(x, gensym("modified"), nullptr);
}

class PatcherList : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool own = [] {
            qor::test::displace_class("nobox", "patcherlist_categoryowner");
            patcherlist_categoryowner_initclass();
            listbox_class();
            return true;
        }();
        (void)own;
        target_ = qor::test::make_patcher();
        browser_ = qor::test::make_patcher();
        ASSERT_NE(target_, nullptr);
        view_ = static_cast<t_testview *>(object_alloc(view_class()));
        view_->patcher = target_;
        view_->selected = new std::vector<object *>;
        view_->heard = new std::vector<std::string>;
        // Back to front: print, a comment, a chooser, a placeholder.
        metro_ = add("@qorclass newobj @text \"print zed\" @patching_rect 300 40 60 22 @varname zed");
        comment_ = add("@qorclass comment @text \"Apples here\" @patching_rect 10 200 80 20");
        number_ = add("@qorclass chooser @patching_rect 150 10 50 22 @varname alpha @presentation 1");
        missing_ = add("@qorclass newobj @text \"nosuchobject151 1\" @patching_rect 20 120 100 22");
        for (object *b : {metro_, comment_, number_, missing_}) jbox_bringtofront(reinterpret_cast<t_jbox *>(b));
        owner_ = patcherlist_categoryowner_new(gensym("browser_patcherlist"), gensym("box"));
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        object_free(owner_);
        object_free(browser_);
        object_free(&view_->ob);
        object_free(target_);
    }
    object *add(const char *text) {
        object *box = newobject_sprintf(target_, "%s", text);
        EXPECT_NE(box, nullptr) << text;
        return box;
    }
    void create(symbol *ns = gensym("box")) {
        object_method(owner_, gensym("createobjects"), browser_, &view_->ob, ns);
        ASSERT_NE(patcherlist_state(owner_).chooser, nullptr);
    }
    std::vector<object *> rows() {
        std::vector<object *> out;
        for (long i = 0; i < patcherlist_state(owner_).rows; ++i) out.push_back(patcherlist_rowbox(owner_, i));
        return out;
    }
    std::vector<long> chooser_selection() {
        long ac = 0;
        atom *av = nullptr;
        object_method(patcherlist_state(owner_).chooser, gensym("getselection"), &ac, &av);
        std::vector<long> out;
        for (long i = 0; i < ac; ++i) out.push_back(static_cast<long>(atom_getlong(av + i)));
        if (av) sysmem_freeptr(av);
        return out;
    }
    object *target_ = nullptr, *browser_ = nullptr, *owner_ = nullptr;
    t_testview *view_ = nullptr;
    object *metro_ = nullptr, *comment_ = nullptr, *number_ = nullptr, *missing_ = nullptr;
};

TEST_F(PatcherList, SortOrders) {
    create();
    // Front to back first: the patcher's order reversed.
    EXPECT_EQ(rows(), (std::vector<object *>{missing_, number_, comment_, metro_}));
    struct Case {
        long order;
        std::vector<object *> expected;
    } cases[] = {
        {6, {metro_, comment_, number_, missing_}},   // back to front
        {5, {number_, metro_, missing_, comment_}},   // top to bottom
        {11, {comment_, missing_, metro_, number_}},  // bottom to top: the lowest first
        {4, {comment_, missing_, number_, metro_}},   // left to right
        {10, {metro_, number_, missing_, comment_}},  // right to left
        {3, {comment_, missing_, number_, metro_}},   // scripting name, empty names first
        {9, {metro_, number_, comment_, missing_}},
    };
    for (const Case &c : cases) {
        patcherlist_setsort(owner_, c.order);
        EXPECT_EQ(rows(), c.expected) << patcherlist_sortname(c.order);
    }
    // The rows show the boxes' summaries; by text, case aside.
    patcherlist_setsort(owner_, 1);
    const auto &items = *reinterpret_cast<t_listbox *>(patcherlist_state(owner_).chooser)->items;
    // A comment is compared without the first character of its summary.
    EXPECT_EQ(items, (std::vector<std::string>{"chooser (alpha)", "nosuchobject151 1", "comment: Apples here",
                                               "print zed (zed)"}));
    patcherlist_setsort(owner_, 9);
    // Orders out of range change nothing.
    patcherlist_setsort(owner_, 12);
    EXPECT_EQ(rows(), cases[6].expected);
}

TEST_F(PatcherList, KindsSearchAndPresentation) {
    create();
    patcherlist_setkind(owner_, 7);
    EXPECT_EQ(rows(), (std::vector<object *>{missing_}));
    patcherlist_setkind(owner_, 1);  // interface objects are their own box
    EXPECT_EQ(rows(), (std::vector<object *>{number_, comment_}));
    patcherlist_setkind(owner_, 2);
    EXPECT_EQ(rows(), (std::vector<object *>{missing_, metro_}));
    // MIDI-mapped: the parameter named after the box's object is mapped to
    // MIDI (the services called as the parameter layer answers them).
    qor::test::install_mapping_standin();
    qor::test::mapping().names[jbox_getobject(reinterpret_cast<t_jbox *>(metro_))] = gensym("zed");
    qor::test::mapping().mapped_as[gensym("zed")] = gensym("midi");
    patcherlist_setkind(owner_, 5);
    EXPECT_EQ(rows(), (std::vector<object *>{metro_}));
    qor::test::remove_mapping_standin();
    patcherlist_setkind(owner_, 0);

    // The text matches anywhere in the summary, and case counts.
    object_method(owner_, gensym("searchtext"), gensym("rint z"));
    EXPECT_EQ(rows(), (std::vector<object *>{metro_}));
    object_method(owner_, gensym("searchtext"), gensym("PRINT"));
    EXPECT_TRUE(rows().empty());
    object_method(owner_, gensym("searchtext"), gensym(""));
    EXPECT_EQ(rows().size(), 4u);

    // In presentation only presentation boxes; leaving it lists all again.
    symbol *attr = gensym("presentation");
    view_->presentation = 1;
    object_notify(&view_->ob, gensym("attr_modified"), class_attr_get(view_class(), attr));
    EXPECT_EQ(rows(), (std::vector<object *>{number_}));
    view_->presentation = 0;
    object_notify(&view_->ob, gensym("attr_modified"), class_attr_get(view_class(), attr));
    EXPECT_EQ(rows().size(), 4u);

    // A box added in a transaction is listed after it.
    object *late = add("@qorclass newobj @text \"late 1\" @patching_rect 0 0 40 22");
    jbox_bringtofront(reinterpret_cast<t_jbox *>(late));
    object_notify(&view_->ob, gensym("endtransaction"), target_);
    EXPECT_EQ(rows().front(), late);
}

// The rows' texts are kept between rebuilds: a box renamed, given another
// value or edited in a transaction is filtered and sorted by its new text,
// and a box gone is not listed.
TEST_F(PatcherList, ChangedBoxesShowTheirNewTextInTheNextFilterAndSort) {
    create();
    const auto &items = *reinterpret_cast<t_listbox *>(patcherlist_state(owner_).chooser)->items;
    object_method(owner_, gensym("searchtext"), gensym("omega"));
    EXPECT_TRUE(rows().empty());

    // Renamed without a transaction.
    object_attr_setsym(metro_, gensym("varname"), gensym("omega"));
    object_method(owner_, gensym("searchtext"), gensym("omega"));
    EXPECT_EQ(rows(), (std::vector<object *>{metro_}));
    EXPECT_EQ(items, (std::vector<std::string>{"print zed (omega)"}));

    // A value change the box reports: its row shows it at once, and the
    // next filter finds it.
    object_method(owner_, gensym("searchtext"), gensym(""));
    ASSERT_EQ(patcherlist_rowbox(owner_, 1), number_);
    *reinterpret_cast<t_listbox *>(number_)->selection = {3};
    object_notify(number_, gensym("modified"), nullptr);
    EXPECT_EQ(items[1], "chooser (alpha): 3");
    object_method(owner_, gensym("searchtext"), gensym("): 3"));
    EXPECT_EQ(rows(), (std::vector<object *>{number_}));

    // A comment's text edited in a transaction, then sorted by text.
    atom pears;
    atom_setsym(&pears, gensym("Pears"));
    object_method_typed(comment_, gensym("set"), 1, &pears, nullptr);
    object_notify(&view_->ob, gensym("endtransaction"), target_);
    object_method(owner_, gensym("searchtext"), gensym("Pears"));
    EXPECT_EQ(rows(), (std::vector<object *>{comment_}));
    object_method(owner_, gensym("searchtext"), gensym(""));
    patcherlist_setsort(owner_, 7);
    EXPECT_EQ(items, (std::vector<std::string>{"print zed (omega)", "comment: Pears", "nosuchobject151 1",
                                               "chooser (alpha): 3"}));

    // The view reports a box made anew in its place: the comment's new text
    // is read.
    atom plums;
    atom_setsym(&plums, gensym("Plums"));
    object_method_typed(comment_, gensym("set"), 1, &plums, nullptr);
    object_notify(&view_->ob, gensym("boxnotify_newobject"), comment_);
    object_method(owner_, gensym("searchtext"), gensym("Plums"));
    EXPECT_EQ(rows(), (std::vector<object *>{comment_}));

    // A box freed without a transaction is gone from the next rebuild.
    object_free(missing_);
    missing_ = nullptr;
    object_method(owner_, gensym("searchtext"), gensym("1"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(PatcherList, SelectionsFollowEachOther) {
    create();
    // Selecting boxes selects their rows, without echo to the patcher.
    object_attr_setvalueof(&view_->ob, gensym("selectedboxes"), 0, nullptr);
    view_->heard->clear();
    view_->selected->assign({metro_, number_});
    object_notify(&view_->ob, gensym("attr_modified"), class_attr_get(view_class(), gensym("selectedboxes")));
    auto selection = chooser_selection();
    std::sort(selection.begin(), selection.end());
    EXPECT_EQ(selection, (std::vector<long>{1, 3}));
    EXPECT_TRUE(view_->heard->empty());

    // Nothing selected in the patcher: no row selected.
    view_->selected->clear();
    object_notify(&view_->ob, gensym("attr_modified"), class_attr_get(view_class(), gensym("selectedboxes")));
    EXPECT_TRUE(chooser_selection().empty());

    // Selecting two rows in the chooser selects their two boxes.
    object *chooser = patcherlist_state(owner_).chooser;
    user_selects(chooser, {0, 2});
    EXPECT_EQ(*view_->selected, (std::vector<object *>{missing_, comment_}));
    // A row whose box is gone selects nothing for it.
    user_selects(chooser, {1, 40});
    EXPECT_EQ(*view_->selected, (std::vector<object *>{number_}));

    // A locked view keeps its selection.
    view_->locked = 1;
    user_selects(chooser, {3});
    EXPECT_EQ(*view_->selected, (std::vector<object *>{number_}));
}

TEST_F(PatcherList, CellCalls) {
    create();
    t_pt inside{2, 5}, beyond{200, 5};
    object_method(owner_, gensym("chooser_cellenter"), gensym("c"), reinterpret_cast<void *>(1), &beyond);
    object_method(owner_, gensym("chooser_cellexit"), gensym("c"), reinterpret_cast<void *>(1), &beyond);
    EXPECT_EQ(*view_->heard, (std::vector<std::string>{"tinge 1", "fadetinge -1"}));
    // Rows that are gone do nothing.
    view_->heard->clear();
    object_method(owner_, gensym("chooser_cellenter"), gensym("c"), reinterpret_cast<void *>(99), &inside);
    EXPECT_TRUE(view_->heard->empty());
    // Return on a row that is gone does nothing either.
    object_method(owner_, gensym("chooser_cellreturn"), reinterpret_cast<void *>(99));
    // Return bangs the row's object (row 2 is the chooser box, front to back).
    ASSERT_EQ(patcherlist_rowbox(owner_, 1), number_);
    object_method(owner_, gensym("chooser_cellreturn"), reinterpret_cast<void *>(2));
    EXPECT_EQ(reinterpret_cast<t_listbox *>(number_)->bangs, 1);
}

TEST_F(PatcherList, ReturnDoesNothingInAnotherNamespace) {
    create(gensym("tarv"));
    ASSERT_EQ(patcherlist_rowbox(owner_, 1), number_);
    object_method(owner_, gensym("chooser_cellreturn"), reinterpret_cast<void *>(2));
    EXPECT_EQ(reinterpret_cast<t_listbox *>(number_)->bangs, 0);
}

TEST_F(PatcherList, LabelsGoBelowTheirCaptionsWhenNarrow) {
    create();
    auto rect_of = [](object *box) {
        double r[4] = {};
        long ac = 4;
        atom *av = nullptr;
        object_attr_getvalueof(box, gensym("patching_rect"), &ac, &av);
        for (long i = 0; i < ac && i < 4; ++i) r[i] = atom_getfloat(av + i);
        if (av) sysmem_freeptr(av);
        return std::vector<double>(r, r + 4);
    };
    browser_rect wide{0, 50, 300, 400};
    object_method(owner_, gensym("layout"), nullptr, &wide);
    const patcherlist_view v = patcherlist_state(owner_);
    EXPECT_EQ(rect_of(v.sort_value), (std::vector<double>{48, 50, 250, 24}));
    EXPECT_EQ(rect_of(v.kind_value), (std::vector<double>{48, 74, 250, 24}));
    EXPECT_EQ(rect_of(v.chooser), (std::vector<double>{0, 106, 300, 344}));
    browser_rect narrow{0, 50, 140, 400};
    object_method(owner_, gensym("layout"), nullptr, &narrow);
    EXPECT_EQ(rect_of(v.sort_label), (std::vector<double>{0, 50, 48, 24}));
    EXPECT_EQ(rect_of(v.sort_value), (std::vector<double>{0, 74, 250, 24}));
    EXPECT_EQ(rect_of(v.kind_label), (std::vector<double>{0, 98, 48, 24}));
    EXPECT_EQ(rect_of(v.kind_value), (std::vector<double>{0, 122, 250, 24}));
    EXPECT_EQ(rect_of(v.chooser), (std::vector<double>{0, 154, 140, 296}));
}

// A chooser that takes a whole list at once is handed each rebuild's rows in
// one call; the search finds its text anywhere in short and long summaries.
long g_handovers = 0;
void listbox_setstrings(t_listbox *x, long n, t_string **strs) {
    ++g_handovers;
    x->items->clear();
    for (long i = 0; i < n; ++i) x->items->push_back(string_getptr(strs[i]));
}

TEST_F(PatcherList, AChooserTakingTheWholeListIsHandedItInOneCall) {
    class_addmethod(listbox_class(), as_method(listbox_setstrings), "setstrings", ARG_DIRECT, 0);
    const std::string words = "Remember to check the levels before the show; the last word is xylophone";
    object *note = add(("@qorclass comment @text \"" + words + "\" @patching_rect 10 300 400 20").c_str());
    jbox_bringtofront(reinterpret_cast<t_jbox *>(note));
    g_handovers = 0;
    create();
    EXPECT_EQ(g_handovers, 1);
    const auto &items = *reinterpret_cast<t_listbox *>(patcherlist_state(owner_).chooser)->items;
    EXPECT_EQ(items, (std::vector<std::string>{"comment: " + words, "nosuchobject151 1", "chooser (alpha)",
                                               "comment: Apples here", "print zed (zed)"}));
    struct Case {
        const char *search;
        std::vector<object *> expected;
    } cases[] = {
        {"ed (z", {metro_}},
        {"zz", {}},                    // a first character found, the rest not
        {"1 1", {missing_}},           // after a partial match ("151")
        {"here", {comment_}},          // at the end
        {"xylophone", {note}},         // at the end of a long summary
        {"the l", {note}},
        {"xylophones", {}},            // longer than what is left
        {"c", {note, missing_, number_, comment_}},
    };
    for (const Case &c : cases) {
        g_handovers = 0;
        object_method(owner_, gensym("searchtext"), gensym(c.search));
        EXPECT_EQ(rows(), c.expected) << c.search;
        EXPECT_EQ(items.size(), c.expected.size()) << c.search;
        EXPECT_EQ(g_handovers, 1) << c.search;
    }
    // Summaries of boxes changed since are read again.
    object_attr_setsym(metro_, gensym("varname"), gensym("xylophone"));
    object_method(owner_, gensym("searchtext"), gensym("xylophone"));
    EXPECT_EQ(rows(), (std::vector<object *>{note, metro_}));
    EXPECT_EQ(items.back(), "print zed (xylophone)");
}

}  // namespace
