// Function names added from two threads while a code editor paints a text
// that uses them: the word lists are the main thread's (it reads them at
// every paint), so the calls from the threads must reach them only through
// the main thread. Run under ThreadSanitizer with the concurrency tests.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "editor/text/code_editor.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "gui_session.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor;
using qor::test::gui_session;

constexpr int kNames = 150;

std::string name_of(const char *prefix, int i) { return std::string(prefix) + std::to_string(i); }

TEST(SyntaxThreads, NamesAddedFromTwoThreadsWhileAnEditorPaintsAreAddedOnTheMainThread) {
    gui_session &session = qor::test::shared_gui_session();
    if (!session.ready()) GTEST_SKIP() << "no Xvfb";

    // A script that names every function the threads add, on screen.
    juce::String text;
    for (int i = 0; i < kNames; ++i)
        text << name_of("thr_js_", i).c_str() << "; " << name_of("thr_expr_", i).c_str() << " = 1;\n";
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    JSCodeTokeniser tokeniser;
    JedCodeAnnotationComponent view(doc, &tokeniser);
    juce::Component window;
    window.setBounds(20, 20, 500, 700);
    window.addAndMakeVisible(view);
    view.setBounds(window.getLocalBounds());
    window.addToDesktop(0);
    window.setVisible(true);
    gui_session::dispatch_until([&] { return window.isShowing(); });

    std::atomic<int> running{2};
    auto adder = [&running](const char *syntax, const char *prefix, long kind) {
        for (int i = 0; i < kNames; ++i) syntax_addtoken(gensym(syntax), name_of(prefix, i).c_str(), kind);
        --running;
    };
    std::thread js(adder, ".js", "thr_js_", 0L);
    std::thread expr(adder, ".expr", "thr_expr_", 1L);
    // The main thread paints and serves its queue meanwhile.
    int paints = 0;
    while (running.load() > 0 || paints < 20) {
        view.getCodeEditor().repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        juce::Image image(juce::Image::RGB, 200, 200, true);
        juce::Graphics g(image);
        view.getCodeEditor().paintEntireComponent(g, false);
        sched_dequeue();
        ++paints;
    }
    js.join();
    expr.join();
    for (int i = 0; i < 200 && (JSTokeniser::coreFunctions().size() < kNames ||
                                ExprTokeniser::userFunctions().size() < kNames);
         ++i)
        sched_dequeue();

    for (int i = 0; i < kNames; ++i) {
        EXPECT_TRUE(JSTokeniser::coreFunctions().contains(name_of("thr_js_", i).c_str())) << i;
        EXPECT_TRUE(ExprTokeniser::userFunctions().contains(name_of("thr_expr_", i).c_str())) << i;
    }
    EXPECT_EQ(JSTokeniser::coreFunctions().size(), kNames);
    EXPECT_EQ(ExprTokeniser::userFunctions().size(), kNames);
}

}  // namespace
