// The objects-by-category box over 3,000 classes in 40 categories beside a
// plain toolkit list box over the same 3,040 rows, on an Xvfb of the
// program's own: the first paint of a shown view (building the categories
// included), a refilter on a typed text (only classes whose name holds "1")
// with the paint after it, and opening every section with its paint. Median
// of 15 runs each, in milliseconds. With the copy of the box the tests build.
#include <gtest/gtest.h>  // before the X headers gui_session.h brings
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/object_categories.h"
#include "child_process.h"
#include "content/browser/object_palette.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

constexpr int kCategories = 40;
constexpr int kPerCategory = 75;
constexpr int kRuns = 15;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }
symbol *S(const char *s) { return gensym(s); }

std::string class_name(int c, int i) { return "cls" + std::to_string(c) + "_" + std::to_string(i); }

std::vector<qor::app::object_category> all_classes(qor::app::object_test test, void *arg, long, long, object **) {
    std::vector<qor::app::object_category> out;
    for (int c = 0; c < kCategories; ++c) {
        qor::app::object_category cat{S(("Category " + std::to_string(c)).c_str()), {}};
        for (int i = 0; i < kPerCategory; ++i) {
            t_dictionary *d = dictionary_new();
            dictionary_appendsym(d, S("name"), S(class_name(c, i).c_str()));
            dictionary_appendsym(d, S("digest"), S("does one thing well"));
            if (test && !test(arg, d)) {
                object_free(reinterpret_cast<object *>(d));
                continue;
            }
            cat.objects.push_back(d);
        }
        if (!cat.objects.empty()) out.push_back(std::move(cat));
    }
    return out;
}

long holds_one(void *, t_dictionary *d) {
    symbol *name = nullptr;
    dictionary_getsym(d, S("name"), &name);
    return name && std::strchr(name->name + 3, '1') ? 1 : 0;
}

struct t_view {
    object ob;
    juce::Component *window;
    juce::Component *contained;
};
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->window->addAndMakeVisible(c);
    c->setBounds(x->window->getLocalBounds());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Paints the component as a frame would: into an image of its size.
void paint(juce::Component &c) { (void)c.createComponentSnapshot(c.getLocalBounds()); }

// The plain list: 3,040 rows of the same texts, no sections, read from the
// same answer of the database the box reads (a stand-in here, which makes a
// dictionary for each class), so that both sides pay for the answer alike.
struct plain_model : juce::ListBoxModel {
    std::vector<std::string> rows;
    int getNumRows() override { return static_cast<int>(rows.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int w, int h, bool) override {
        g.fillAll(row % 2 ? juce::Colours::white : juce::Colour(245, 245, 245));
        g.setColour(juce::Colours::black);
        g.drawText(juce::String(rows[static_cast<size_t>(row)]), 36, 0, w - 36, h, juce::Justification::centredLeft);
    }
    void fill(bool filtered) {
        rows.clear();
        for (qor::app::object_category &c : all_classes(filtered ? holds_one : nullptr, nullptr, 0, 0, nullptr)) {
            rows.push_back(c.name->name);
            for (t_dictionary *d : c.objects) {
                symbol *name = nullptr;
                dictionary_getsym(d, S("name"), &name);
                rows.push_back(name ? name->name : "");
                object_free(reinterpret_cast<object *>(d));
            }
        }
    }
};

void print_row(const char *what, double obc, double plain) {
    std::printf("%-34s %9.2f %9.2f %7.2fx\n", what, obc, plain, plain > 0 ? obc / plain : 0.0);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
    for (const char *name : {"obc"})
        if (t_hashtab *space = class_namespace_fromsym(S("box"))) hashtab_chuckkey(space, S(name));
    if (t_hashtab *space = class_namespace_fromsym(S("nobox"))) hashtab_chuckkey(space, S("obc_objectinfo"));
    obc_initclass();
    qor::app::object_categories().perform_filter = all_classes;
    qorclass *view_class = class_new("obc_bench_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
    class_addmethod(view_class, qor::kernel::as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
    class_register(S("nobox"), view_class);

    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    std::vector<double> first, refilter, openall, plain_first, plain_refilter, plain_openall;
    for (int run = 0; run < kRuns; ++run) {
        // The box.
        object *box = newobject_sprintf(patcher, "@qorclass obc @patching_rect 0 0 300 900");
        auto *view = static_cast<t_view *>(object_alloc(view_class));
        view->window = new juce::Component();
        view->window->setBounds(40, 40, 300, 900);
        view->window->addToDesktop(0);
        view->window->setVisible(true);
        double t = now_ms();
        object_method(box, S("newpatcherview"), view);
        object_method(box, S("performfilter"), nullptr, nullptr, 0L, 0L, nullptr);
        paint(*view->contained);
        first.push_back(now_ms() - t);
        t = now_ms();
        object_method(box, S("performfilter"), reinterpret_cast<void *>(holds_one), nullptr, 0L, 0L, nullptr);
        paint(*view->contained);
        refilter.push_back(now_ms() - t);
        object_method(box, S("performfilter"), nullptr, nullptr, 0L, 0L, nullptr);
        // Every section closed, then all opened.
        auto *c = dynamic_cast<qor::content::ObjectsByCategoryComponent *>(view->contained);
        for (int i = 0; i < c->model.getNumSections(); ++i) c->model.sectionSetOpen(c->model.getSectionAtIndex(i), false);
        c->list.listBox.updateContent();
        t = now_ms();
        object_method(box, S("disclosecategory"), S(""));
        paint(*view->contained);
        openall.push_back(now_ms() - t);
        object_method(box, S("freepatcherview"), view);
        delete view->contained;
        delete view->window;
        object_free(&view->ob);
        object_free(box);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);

        // The plain list over the same rows.
        plain_model model;
        auto window = std::make_unique<juce::Component>();
        window->setBounds(40, 40, 300, 900);
        window->addToDesktop(0);
        window->setVisible(true);
        t = now_ms();
        model.fill(false);
        auto list = std::make_unique<juce::ListBox>("plain", &model);
        list->setRowHeight(22);
        window->addAndMakeVisible(*list);
        list->setBounds(window->getLocalBounds());
        paint(*list);
        plain_first.push_back(now_ms() - t);
        t = now_ms();
        model.fill(true);
        list->updateContent();
        paint(*list);
        plain_refilter.push_back(now_ms() - t);
        model.rows.resize(kCategories);
        list->updateContent();
        t = now_ms();
        model.fill(false);
        list->updateContent();
        paint(*list);
        plain_openall.push_back(now_ms() - t);
        list.reset();
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    object_free(patcher);
    std::printf("%-34s %9s %9s %8s\n", "3,000 classes in 40 categories", "obc ms", "list ms", "ratio");
    print_row("first paint (with the filter)", median(first), median(plain_first));
    print_row("refilter on a typed text", median(refilter), median(plain_refilter));
    print_row("open all sections", median(openall), median(plain_openall));
    return 0;
}
