// The code editor component on a 1 MB JavaScript file and a 1 MB C file,
// side by side with the toolkit's own code editor and its C++ tokeniser on
// the same texts, each in a window on a virtual display of the program's
// own: opening (the text set and the first paint done), a key typed in the
// middle and at the end (from the key press to the end of the repaint,
// median and 99th percentile of the rounds), a page scroll, and Return on
// an indented line; then the tokenisers alone over the whole text in MB/s.
// Pinned to one processor, with the program's own copy of the tokenisers,
// the code editor and the toolkit.
//
//   code_editor_compare [rounds] [--cpu N]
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
#include "editor/text/code_editor.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include <gtest/gtest.h>  // before the X headers gui_session.h brings

#include "gui_session.h"
#include "editor_bench.h"

#undef KeyPress
#undef KeyRelease

namespace {

using qor::bench::javascript_text;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

using qor::bench::percentile;

juce::String c_text() {
    std::string out = "#include <stdio.h>\n#define WEIGHT(x) ((x) * 2)\n\n";
    out.reserve(1100000);
    for (int i = 0; out.size() < 1000000; ++i) {
        const std::string n = std::to_string(i);
        out += "/* Sums the weighted values of block " + n + " */\n"
               "static double block_" + n + "(const double *values, int count, int weight) {\n"
               "\tdouble total = 0x1F + " + n + ".5e-3;\n"
               "\tfor (int k = 0; k < count; k++) {\n"
               "\t\tif (values[k] != 0.0 && weight >= 2) { total += values[k] * WEIGHT(weight); }\n"
               "\t\telse { printf(\"skipped %d\\n\", k); }\n"
               "\t}\n"
               "\treturn total / 1000.25f;\n"
               "}\n\n";
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

// One editor in a window: ours (with its annotation component) or the
// toolkit's plain one.
struct bench_window {
    juce::CodeDocument doc;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::Component> content;
    juce::CodeEditorComponent *editor = nullptr;
    juce::Component window;

    bench_window(bool ours, std::unique_ptr<juce::CodeTokeniser> t) : tokeniser(std::move(t)) {
        doc.setNewLineCharacters("\n");
        if (ours) {
            auto c = std::make_unique<qor::editor::JedCodeAnnotationComponent>(doc, tokeniser.get());
            editor = &c->getCodeEditor();
            content = std::move(c);
        } else {
            auto c = std::make_unique<juce::CodeEditorComponent>(doc, tokeniser.get());
            editor = c.get();
            content = std::move(c);
        }
        window.setBounds(0, 0, 900, 700);
        window.setOpaque(true);
        content->setBounds(window.getLocalBounds());
        window.addAndMakeVisible(*content);
        window.addToDesktop(0);
        window.setVisible(true);
        settle();
    }
    // Delivers the pending messages (the editor rebuilds its lines on one)
    // and does the window's repaints.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            if (auto *peer = window.getPeer()) peer->performAnyPendingRepaintsNow();
        }
    }
    double timed(const std::function<void()> &step) {
        const double t0 = now_ms();
        step();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
        if (auto *peer = window.getPeer()) peer->performAnyPendingRepaintsNow();
        return now_ms() - t0;
    }
};

struct results {
    double open = 0, key_middle = 0, key_middle_p99 = 0, key_end = 0, key_end_p99 = 0, page = 0, ret = 0;
};

results run_editor(bool ours, const juce::String &text, const std::function<std::unique_ptr<juce::CodeTokeniser>()> &make,
                   int rounds) {
    results r;
    bench_window w(ours, make());
    r.open = w.timed([&] { w.doc.replaceAllContent(text); });
    w.settle();
    const int middle = w.doc.getNumLines() / 2;
    std::vector<double> middle_keys, end_keys, pages, returns;
    for (int i = 0; i < rounds; ++i) {
        w.editor->moveCaretTo(juce::CodeDocument::Position(w.doc, middle, 3), false);
        w.settle();
        middle_keys.push_back(w.timed([&] { w.editor->keyPressed(juce::KeyPress('x', {}, 'x')); }));
    }
    for (int i = 0; i < rounds; ++i) {
        w.editor->moveCaretToEnd(false);
        w.settle();
        end_keys.push_back(w.timed([&] { w.editor->keyPressed(juce::KeyPress('y', {}, 'y')); }));
    }
    for (int i = 0; i < std::min(rounds, 50); ++i) {
        w.editor->moveCaretTo(juce::CodeDocument::Position(w.doc, middle + i * 40, 0), false);
        w.settle();
        pages.push_back(w.timed([&] { w.editor->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)); }));
        // Return at the end of an indented line ("\t}").
        w.editor->moveCaretTo(juce::CodeDocument::Position(w.doc, middle + i * 40 + 6, 2), false);
        w.settle();
        returns.push_back(w.timed([&] { w.editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); }));
    }
    r.key_middle = percentile(middle_keys, 0.5);
    r.key_middle_p99 = percentile(middle_keys, 0.99);
    r.key_end = percentile(end_keys, 0.5);
    r.key_end_p99 = percentile(end_keys, 0.99);
    r.page = percentile(pages, 0.5);
    r.ret = percentile(returns, 0.5);
    return r;
}

// The tokeniser over the whole document; MB/s (best of three).
double throughput(juce::CodeTokeniser &t, const juce::String &text) {
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    const int total = doc.getAllContent().length();
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        juce::CodeDocument::Iterator it(doc);
        const double t0 = now_ms();
        while (it.getPosition() < total) {
            const int before = it.getPosition();
            t.readNextToken(it);
            if (it.getPosition() <= before) break;
        }
        best = std::min(best, now_ms() - t0);
    }
    return static_cast<double>(text.getNumBytesAsUTF8()) / 1e6 / (best / 1e3);
}

void print(const char *what, const results &r) {
    std::printf("%-34s open %8.1f ms  key middle %6.2f ms (p99 %6.2f)  key end %6.2f ms (p99 %6.2f)  page %6.2f ms  "
                "return %6.2f ms\n",
                what, r.open, r.key_middle, r.key_middle_p99, r.key_end, r.key_end_p99, r.page, r.ret);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const qor::bench::bench_options options = qor::bench::parse_options(argc, argv, 200);
    const int rounds = options.rounds;
    std::optional<qor::test::gui_session> toolkit;
    if (!qor::bench::start_editor_on_display(options, toolkit)) return 1;
    {
        const juce::String js = javascript_text(), c = c_text();
        std::printf("JavaScript %d bytes, C %d bytes, %d rounds\n", static_cast<int>(js.getNumBytesAsUTF8()),
                    static_cast<int>(c.getNumBytesAsUTF8()), rounds);
        using make_fn = std::function<std::unique_ptr<juce::CodeTokeniser>()>;
        const make_fn ours_js = [] { return std::make_unique<qor::editor::JSCodeTokeniser>(); };
        const make_fn ours_c = [] { return std::make_unique<qor::editor::QorCPlusPlusCodeTokeniser>(); };
        const make_fn toolkit_cpp = [] { return std::make_unique<juce::CPlusPlusCodeTokeniser>(); };
        print("JS, code editor (JS tokeniser)", run_editor(true, js, ours_js, rounds));
        print("JS, toolkit editor (C++ tokeniser)", run_editor(false, js, toolkit_cpp, rounds));
        print("C, code editor (C tokeniser)", run_editor(true, c, ours_c, rounds));
        print("C, toolkit editor (C++ tokeniser)", run_editor(false, c, toolkit_cpp, rounds));
        qor::editor::JSCodeTokeniser js_tokeniser;
        qor::editor::ExprCodeTokeniser expr_tokeniser;
        juce::CPlusPlusCodeTokeniser cpp_tokeniser;
        std::printf("tokeniser on JS: ours %.1f MB/s, toolkit C++ %.1f MB/s\n", throughput(js_tokeniser, js),
                    throughput(cpp_tokeniser, js));
        std::printf("tokeniser on C: expression reader %.1f MB/s, toolkit C++ %.1f MB/s\n",
                    throughput(expr_tokeniser, c), throughput(cpp_tokeniser, c));
    }
    toolkit.reset();
    return 0;
}
