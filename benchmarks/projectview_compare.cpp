// The project view over a project of 5,000 items in 6 categories beside a
// toolkit tree view filled with the same rows directly, on an Xvfb of the
// program's own: building the tree (a new view and its paint), a typed filter
// character ("7": the rows whose name holds it, then the paint) and a sort
// change (descending, then the paint). Median of 15 runs each, in
// milliseconds. With the copy of the box the tests build; the project is the
// tests' recording model.
#include <gtest/gtest.h>  // before the X headers gui_session.h brings
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "contained_view_standin.h"
#include "content/browser/project_view.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "project_model_standin.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

constexpr int kCategories = 6;
constexpr int kItems = 5000;
constexpr int kRuns = 15;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }
symbol *S(const char *s) { return gensym(s); }

// The category number is 0 to 5, so the filter "7" can match only in the item number:
// file1_7.qorpat stays. Of the numbers 0 to 4999, 5 * 9 * 9 * 9 = 3645 have no 7, which leaves
// 1355 rows.
std::string item_name(int c, int i) { return "file" + std::to_string(c) + "_" + std::to_string(i) + ".qorpat"; }

using qor::bench::median;

// The snapshot draws at once into an image that is thrown away, so the caller's clock covers the
// whole paint without waiting for the window's own repaint.
void paint(juce::Component &c) { (void)c.createComponentSnapshot(c.getLocalBounds()); }

// The direct tree: plain items painting their text.
struct plain_item : juce::TreeViewItem {
    juce::String text;
    // Set for category rows, which may hold sub-items and get the grey background and the smaller
    // text indent.
    bool header;
    plain_item(juce::String t, bool h) : text(std::move(t)), header(h) {}
    bool mightContainSubItems() override { return header; }
    int getItemHeight() const override { return 24; }
    void paintItem(juce::Graphics &g, int w, int h) override {
        g.fillAll(header ? juce::Colour(210, 210, 210) : juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawText(text, header ? 29 : 48, 0, w - 48, h, juce::Justification::centredLeft, true);
    }
};

// Rebuilds the whole tree below the root: the old items are deleted, then each category's names
// are filtered, sorted if asked and added as new items. Without descending the rows keep the order
// of cats.
void fill(plain_item &root, const std::vector<std::vector<std::string>> &cats, const std::string &filter,
          bool descending) {
    root.clearSubItems();
    for (size_t c = 0; c < cats.size(); ++c) {
        auto *header = new plain_item("Category " + juce::String(static_cast<int>(c)), true);
        std::vector<std::string> rows;
        for (const std::string &n : cats[c])
            if (filter.empty() || n.find(filter) != std::string::npos) rows.push_back(n);
        // Names compare as text, not by number, so file0_996 comes before file0_4998 here.
        if (descending) std::stable_sort(rows.begin(), rows.end(), std::greater<>());
        for (const std::string &n : rows) header->addSubItem(new plain_item(juce::String(n), false));
        // A category with no row left is not shown. Its header was never handed to the root, which
        // would own it, so it is deleted here.
        if (header->getNumSubItems())
            root.addSubItem(header);
        else
            delete header;
    }
    root.treeHasChanged();
}

// The ratio is the project view's time over the plain tree's: 30 ms against 20 prints 1.50x, and
// above 1 the project view is the slower. A plain time of 0 prints 0 instead of dividing by it.
void print_row(const char *what, double view, double plain) {
    std::printf("%-34s %9.2f %9.2f %7.2fx\n", what, view, plain, plain > 0 ? view / plain : 0.0);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The last argument 0 leaves a QOR_LOGGING already set in the environment as it is.
    setenv("QOR_LOGGING", "disabled", 0);
    std::optional<qor::test::gui_session> toolkit;
    toolkit.emplace("1280x1024x24");
    if (!toolkit->ready()) {
        std::fprintf(stderr, "no virtual display\n");
        return 1;
    }
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    // The copy's classes in place of the program's.
    if (t_hashtab *space = class_namespace_fromsym(S("box"))) hashtab_chuckkey(space, S("projectview"));
    // The watching class is looked up in "nobox", not "box". Both names are taken out before
    // projectview_initclass runs.
    if (t_hashtab *space = class_namespace_fromsym(S("nobox"))) hashtab_chuckkey(space, S("projectview_modelwatch"));
    projectview_initclass();

    std::vector<std::vector<std::string>> cats(kCategories);
    qor::test::t_model_standin *model = qor::test::model_standin_new();
    // Items are dealt out in turn: 5000 = 6 * 833 + 2, so categories 0 and 1 get 834 items and the
    // others 833.
    for (int i = 0; i < kItems; ++i) cats[static_cast<size_t>(i % kCategories)].push_back(item_name(i % kCategories, i));
    // The model gets the same lists that fill reads, so both sides show the same rows.
    for (int c = 0; c < kCategories; ++c) model->state->add("Category " + std::to_string(c), cats[static_cast<size_t>(c)]);

    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    std::vector<double> build, filter, sort, plain_build, plain_filter, plain_sort;
    for (int run = 0; run < kRuns; ++run) {
        object *box = jbox_get_object(newobject_sprintf(patcher, "@qorclass projectview @patching_rect 0 0 300 900"));
        atom a;
        atom_setobj(&a, &model->ob);
        object_attr_setvalueof(box, S("model"), 1, &a);
        // The model is shared by all runs and the run before left its sort mode at 2, so it is put
        // back before the new view is built.
        model->sortmode = 0;
        auto view = std::make_unique<qor::test::contained_view>(juce::Rectangle<int>{40, 40, 300, 900});
        // The box, its model and the window exist by now; the build figure covers making the view
        // and painting it.
        double t = now_ms();
        object_method(box, S("newpatcherview"), view->ob());
        paint(*view->v->contained);
        build.push_back(now_ms() - t);
        t = now_ms();
        object_attr_setsym(box, S("filtertext"), S("7"));
        paint(*view->v->contained);
        filter.push_back(now_ms() - t);
        // The filter is cleared off the clock, so that the sort is measured over all 5,000 items.
        object_attr_setsym(box, S("filtertext"), S(""));
        model->sortmode = 2;
        t = now_ms();
        // The sort mode was written straight into the model's field, so the box is told to
        // refresh, and that work is timed.
        object_method(box, S("refresh"));
        paint(*view->v->contained);
        sort.push_back(now_ms() - t);
        // The view goes before the box it was made for.
        view.reset();
        object_free(box);
        // Lets messages still waiting run now, so that they do not fall into the plain tree's
        // timings.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

        auto window = std::make_unique<juce::Component>();
        window->setBounds(40, 40, 300, 900);
        window->addToDesktop(0);
        window->setVisible(true);
        // The window is made before the clock starts, as on the other side; the tree and its items
        // are made after.
        t = now_ms();
        auto root = std::make_unique<plain_item>("", true);
        auto tree = std::make_unique<juce::TreeView>();
        tree->setRootItem(root.get());
        tree->setRootItemVisible(false);
        // No indent from the tree itself: plain_item::paintItem sets the text in by its own 29 or
        // 48 pixels.
        tree->setIndentSize(0);
        // Categories start open, so their rows are laid out and the visible ones painted, without
        // a click.
        tree->setDefaultOpenness(true);
        window->addAndMakeVisible(*tree);
        tree->setBounds(window->getLocalBounds());
        fill(*root, cats, "", false);
        paint(*tree);
        plain_build.push_back(now_ms() - t);
        t = now_ms();
        fill(*root, cats, "7", false);
        paint(*tree);
        plain_filter.push_back(now_ms() - t);
        // Brings all rows back, in ascending item order, before the clock starts, so the sort
        // figure does not begin from the filtered tree.
        fill(*root, cats, "", false);
        t = now_ms();
        fill(*root, cats, "", true);
        paint(*tree);
        plain_sort.push_back(now_ms() - t);
        // The tree does not own its root item, so it has to let go of it before root is deleted.
        tree->setRootItem(nullptr);
        tree.reset();
        root.reset();
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    object_free(patcher);
    // Freed last, as every box made in the loop pointed to this model.
    object_free(model);
    std::printf("%-34s %9s %9s %8s\n", "5,000 items in 6 categories", "view ms", "tree ms", "ratio");
    print_row("build the tree, then paint", median(build), median(plain_build));
    print_row("a typed filter character", median(filter), median(plain_filter));
    print_row("a sort change", median(sort), median(plain_sort));
    return 0;
}
