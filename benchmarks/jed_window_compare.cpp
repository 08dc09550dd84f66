// The text window on a 1 MB JavaScript text, side by side with a plain
// toolkit document window holding the toolkit's code editor on the same text,
// each on a virtual display of the program's own: opening (from setting the
// text to the end of the first paint), a find step through 10,000
// occurrences of a word (the window's "findnext": the hit selected and
// painted; beside it a plain search over the toolkit's document with the
// same selection), and a key typed into the find field. Medians and 99th
// percentiles of the rounds. Pinned to one processor, with the program's own
// copy of the window, the code editor and the toolkit.
//
//   jed_window_compare [rounds] [--cpu N]
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "editor/text/jed_window.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include <gtest/gtest.h>  // before the X headers gui_session.h brings

#include "gui_session.h"
#include "editor_bench.h"

#undef KeyPress
#undef KeyRelease

namespace {


using qor::bench::percentile;

using qor::bench::javascript_text;  // "weight" occurs over 10,000 times in it

// What the window serves: it tells the ".js" syntax.
struct t_served {
    object ob;
    char dirty;
    symbol *syntax;
};

object *new_served() {
    static qorclass *const c = [] {
        qorclass *k = class_new("jed_window_bench_served", nullptr, nullptr, sizeof(t_served), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(t_served, dirty)));
        class_addattr(k, attr_offset_new("syntax", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_served, syntax)));
        return k;
    }();
    auto *x = static_cast<t_served *>(object_alloc(c));
    x->dirty = 0;
    x->syntax = gensym(".js");
    return &x->ob;
}


struct results {
    double open = 0, find = 0, find_p99 = 0, field_key = 0;
};

constexpr int kSteps = 10000;

results run_window(const juce::String &text, int rounds) {
    results r;
    std::vector<double> opens, finds, keys;
    for (int round = 0; round < std::max(1, rounds / 20); ++round) {
        object *served = new_served();
        {
            qor::editor::JedFrameComponent frame(served);
            frame.makeEditorComponents();
            qor::bench::bench_window w(frame, 900, 700);
            opens.push_back(w.timed([&] { frame.textEditor()->setText(text, true); }));
            w.settle();
            if (round == 0) {
                frame.showFindBar();
                frame.findBar()->setFindText("weight");
                w.settle();
                for (int i = 0; i < kSteps; ++i) finds.push_back(w.timed([&] { frame.findNext(); }));
                auto &field = frame.findBar()->getSearchField().getEditor();
                for (int i = 0; i < std::min(rounds, 100); ++i)
                    keys.push_back(w.timed([&] { field.insertTextAtCaret("w"); }));
            }
        }
        object_free(served);
    }
    r.open = percentile(opens, 0.5);
    r.find = percentile(finds, 0.5);
    r.find_p99 = percentile(finds, 0.99);
    r.field_key = percentile(keys, 0.5);
    return r;
}

results run_plain(const juce::String &text, int rounds) {
    results r;
    std::vector<double> opens, finds;
    for (int round = 0; round < std::max(1, rounds / 20); ++round) {
        juce::CodeDocument doc;
        doc.setNewLineCharacters("\n");
        qor::editor::JSCodeTokeniser tokeniser;
        juce::CodeEditorComponent editor(doc, &tokeniser);
        qor::bench::bench_window w(editor, 900, 700);
        opens.push_back(w.timed([&] {
            doc.replaceAllContent(text);
            doc.clearUndoHistory();
            doc.setSavePoint();
        }));
        w.settle();
        if (round != 0) continue;
        const juce::String what = "weight";
        for (int i = 0; i < kSteps; ++i)
            finds.push_back(w.timed([&] {
                const juce::String all = doc.getAllContent();
                const int from = editor.getHighlightedRegion().getEnd();
                int hit = all.indexOfIgnoreCase(from, what);
                if (hit < 0) hit = all.indexOfIgnoreCase(0, what);
                if (hit >= 0)
                    editor.selectRegion(juce::CodeDocument::Position(doc, hit),
                                        juce::CodeDocument::Position(doc, hit + what.length()));
            }));
    }
    r.open = percentile(opens, 0.5);
    r.find = percentile(finds, 0.5);
    r.find_p99 = percentile(finds, 0.99);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const qor::bench::bench_options options = qor::bench::parse_options(argc, argv, 100);
    const int rounds = options.rounds;
    std::optional<qor::test::gui_session> toolkit;
    if (!qor::bench::start_editor_on_display(options, toolkit)) return 1;
    {
        const juce::String js = javascript_text();
        std::printf("JavaScript %d bytes, %d open rounds, %d find steps\n", static_cast<int>(js.getNumBytesAsUTF8()),
                    std::max(1, rounds / 20), kSteps);
        const results ours = run_window(js, rounds);
        const results plain = run_plain(js, rounds);
        std::printf("text window:     open %8.1f ms  find step %6.2f ms (p99 %6.2f)  find field key %6.2f ms\n",
                    ours.open, ours.find, ours.find_p99, ours.field_key);
        std::printf("plain window:    open %8.1f ms  find step %6.2f ms (p99 %6.2f)\n", plain.open, plain.find,
                    plain.find_p99);
        std::printf("open ratio %.2f\n", plain.open > 0 ? ours.open / plain.open : 0.0);
    }
    toolkit.reset();
    return 0;
}
