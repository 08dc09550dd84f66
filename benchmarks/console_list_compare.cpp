// The console's row list beside a toolkit text editor, as a simple console is
// often built, on an Xvfb of the program's own: 100,000 rows appended one at
// a time to a shown window (time per row by tenths, the message loop run
// after every 1,000 rows so that the window paints), a filter change over the
// 100,000 rows (substring and regular expression) and one paint of the full
// window. With the copy of the list and of the console the list tests build.
#include <gtest/gtest.h>  // before the X headers gui_session.h brings
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/console/postrow.h"
#include "app/console/qorwindow.h"
#include "child_process.h"
#include "editor/console/list_view.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_regex.h"
#include "gui_session.h"

namespace {

using qor::editor::console::EventViewerComponent;
using qor::editor::console::QorWindowEventViewerModel;

constexpr int kRows = 100000;
constexpr int kTenth = kRows / 10;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

std::string row_text(int i) {
    return "row " + std::to_string(i) + (i % 7 == 0 ? " with a somewhat longer text that says more" : " posted");
}

void run_loop(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct window_holder {
    std::unique_ptr<juce::Component> window;
    explicit window_holder(juce::Component *content) {
        window = std::make_unique<juce::Component>();
        window->setBounds(40, 40, 800, 900);
        window->setOpaque(true);
        window->addAndMakeVisible(content);
        content->setBounds(window->getLocalBounds());
        window->addToDesktop(0);
        window->setVisible(true);
    }
};

// Milliseconds per row of each tenth.
void print_tenths(const char *what, const std::vector<double> &tenths) {
    std::printf("%-22s", what);
    if (tenths.empty()) std::printf(" (no tenth finished)");
    for (double t : tenths) std::printf(" %7.2f", t * 1000.0 / kTenth);
    std::printf("   (us per row by tenths)\n");
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QOR_LOGGING", "disabled", 0);
    // The display with the window-manager atoms, and the toolkit started on it.
    std::optional<qor::test::gui_session> toolkit;
    toolkit.emplace("1280x1024x24");
    if (!toolkit->ready()) {
        std::fprintf(stderr, "no virtual display\n");
        return 1;
    }
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    qorpcre_init();
    // The copy's console, whose rows the copy's list shows.
    qorwindow_initclass();
    {
        auto *console = reinterpret_cast<t_qorwindow *>(qorwindow_new());
        auto model = std::make_unique<QorWindowEventViewerModel>(console, nullptr, juce::Font("Arial", 12, 0));
        auto component = std::make_unique<EventViewerComponent>(model.get());
        window_holder list_window(component.get());
        run_loop(50);

        // The list, appending as the viewer box does on each "add".
        std::vector<double> list_tenths;
        const double list_start = now_ms();
        double t0 = list_start;
        for (int i = 0; i < kRows; ++i) {
            const std::string text = row_text(i);
            t_postrow *row = qor::app::postrow_new(nullptr, i % 11 == 0 ? 1 : 0, 7, text.c_str(), 0, nullptr);
            qor::app::qorwindow_addrows(console, &row, 1);
            // The rows shown before keep their lines but for the last.
            const int first_changed = std::max(0, model->getNumRows() - 1);
            if (model->performFilter(row)) model->add(row);
            model->seenCount = console->rows->size();
            component->forgetRowUnderMouse();
            model->recalculateLastRow();
            juce::IrregularListBox &list = component->getListBox();
            list.updateContentFrom(first_changed);
            list.repaintRow(model->getNumRows() - 1);
            list.scrollToEnsureRowIsOnscreen(model->getNumRows() - 1);
            if ((i + 1) % 1000 == 0) run_loop(1);
            if ((i + 1) % kTenth == 0) {
                const double t = now_ms();
                list_tenths.push_back(t - t0);
                t0 = t;
            }
        }
        const double list_total = now_ms() - list_start;

        // Filter changes over the 100,000 rows.
        auto filter_ms = [&](const char *filter) {
            const double s = now_ms();
            model->setTextFilter(filter);
            component->getListBox().updateContent();
            return now_ms() - s;
        };
        const double substring = filter_ms("row 5");
        const int substring_rows = model->getNumRows();
        const double cleared = filter_ms("");
        const double regex = filter_ms("/row [0-9]*5 /");
        const int regex_rows = model->getNumRows();
        filter_ms("");
        component->getListBox().scrollToEnsureRowIsOnscreen(model->getNumRows() - 1);
        run_loop(20);

        // One paint of the full window.
        juce::Image image(juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        double paint = 1e9;
        for (int r = 0; r < 5; ++r) {
            juce::Graphics g(image);
            const double s = now_ms();
            component->paintEntireComponent(g, true);
            paint = std::min(paint, now_ms() - s);
        }

        // The same rows appended to a toolkit text editor.
        auto editor = std::make_unique<juce::TextEditor>();
        editor->setMultiLine(true);
        editor->setReadOnly(true);
        editor->setFont(juce::Font("Arial", 12, 0));
        window_holder editor_window(editor.get());
        run_loop(50);
        std::vector<double> editor_tenths;
        const double editor_start = now_ms();
        double e0 = editor_start;
        // Past ten times the list's whole time the comparison is settled.
        const double editor_limit_ms = list_total * 10;
        int appended = 0;
        for (int i = 0; i < kRows; ++i) {
            editor->moveCaretToEnd();
            editor->insertTextAtCaret(juce::String(row_text(i)) + "\n");
            ++appended;
            if ((i + 1) % 1000 == 0) run_loop(1);
            if ((i + 1) % kTenth == 0) {
                const double t = now_ms();
                editor_tenths.push_back(t - e0);
                e0 = t;
            }
            if ((i + 1) % 1000 == 0 && now_ms() - editor_start > editor_limit_ms) break;
        }
        const double editor_total = now_ms() - editor_start;

        std::printf("rows appended: list %d, text editor %d\n", kRows, appended);
        print_tenths("row list", list_tenths);
        print_tenths("toolkit text editor", editor_tenths);
        std::printf("all rows: list %.0f ms, text editor %.0f ms%s (%.1fx)\n", list_total, editor_total,
                    appended < kRows ? " (stopped at ten times the list's)" : "", editor_total / list_total);
        std::printf("list last tenth / first tenth: %.2f\n", list_tenths.back() / list_tenths.front());
        std::fflush(stdout);
        std::printf("filter change over %d rows: substring %.1f ms (%d rows), back to none %.1f ms, "
                    "regular expression %.1f ms (%d rows)\n",
                    kRows, substring, substring_rows, cleared, regex, regex_rows);
        std::printf("one paint of the full window (%dx%d) at %d rows: %.2f ms\n", component->getWidth(),
                    component->getHeight(), kRows, paint);
        component->forgetModel();
        model.reset();
        object_free(console);
    }
    toolkit.reset();
    return 0;
}
