// The code box and the dictionary viewer on a virtual display of the
// program's own, each beside the toolkit doing the same work directly:
// - a key typed into a code box holding 100 KB of script, shown in one view
//   and in four views of its patcher (every key copies the whole text into
//   each other view), from the key to the end of the repaint of all views;
//   beside it a lone code editor taking the same keys;
// - a "dict.view" rebuilding its tree from a dictionary of 10,000 keys three
//   levels deep; beside it a tree view filled with the same items directly.
// Medians of the rounds. Pinned to one processor, with the program's own copy
// of the code box, its view, the dictionary viewer and the toolkit.
//
//   codebox_compare [rounds] [--cpu N]
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "editor/text/codebox.h"
#include "editor/text/dictionary_view.h"
#include "editor/text/tokenisers/tokenisers.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include <gtest/gtest.h>  // before the X headers gui_session.h brings

#include "displaced_class.h"
#include "gui_session.h"
#include "editor_bench.h"

#undef KeyPress
#undef KeyRelease

namespace {

using qor::bench::percentile;
using qor::kernel::as_method;

symbol *S(const char *s) { return gensym(s); }

// A patcher view as the box sees it: a holder in the window for the
// component the box hands over.
struct t_view {
    // The object header has to come first, because the kernel allocates a view by its class and
    // treats the start of that memory as an object.
    object ob;
    juce::Component *holder;
    juce::Component *contained;
};

// The box calls this while it handles "newpatcherview". The pointer kept here is how the runs
// later reach the component to type into it and to delete it. The component takes the holder's
// size as it is now, so the holder needs its bounds before the box is told of the view.
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->holder->addAndMakeVisible(c);
    c->setBounds(x->holder->getLocalBounds());
}
juce::Component *view_getcontained(t_view *x, object *) { return x->contained; }

// The static local registers the class on the first call and hands back the same class afterwards,
// so the code box runs and the dictionary run share one registration.
qorclass *view_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("codebox_bench_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
        // The arguments arrive exactly as the caller passes them, with no atoms in between, so the
        // C signatures of both methods must match what the box sends.
        class_addmethod(k, as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
        class_addmethod(k, as_method(view_getcontained), "getcontainedcomponent", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The limit counts characters, 102,400 of them. A shorter source text would come back whole.
juce::String hundred_kb() {
    const juce::String all = qor::bench::javascript_text();
    return all.substring(0, 100 * 1024);
}

// Returns the median milliseconds for a key, or -1 if the patcher makes no box. Keys go into the
// first view only; the other views get the text through the box.
double run_codebox(object *patcher, int views, int keys) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("qorclass"), S("codebox"));
    dictionary_appendstring(d, S("code"), hundred_kb().toRawUTF8());
    atom a, rv;
    atom_setobj(&a, d);
    object_method_typed(patcher, S("newobject"), 1, &a, &rv);
    // The dictionary serves only to describe the new box, with its class and its script, and is
    // freed once the box has been made from it.
    object_free(d);
    object *box = atom_getobj(&rv);
    if (!box) return -1;
    juce::Component content;
    qor::bench::bench_window w(content, 1400, 900);
    std::vector<t_view *> made;
    for (int i = 0; i < views; ++i) {
        auto *v = static_cast<t_view *>(object_alloc(view_class()));
        object_register(S("nobox"), symbol_unique(), v);
        v->holder = new juce::Component();
        v->contained = nullptr;
        content.addAndMakeVisible(v->holder);
        // Places the views in two columns. View 3 lands at x 700, y 430 and ends at 1390 by 850,
        // so four views fit the 1400 by 900 window without overlapping, and all of them have to be
        // repainted.
        v->holder->setBounds((i % 2) * 700, (i / 2) * 430, 690, 420);
        object_method(box, S("newpatcherview"), v);
        made.push_back(v);
    }
    w.settle();
    auto *first = static_cast<qor::editor::CodeBoxComponent *>(made.front()->contained);
    // The caret starts at character 500, as in the plain editor, so both insert at the same place
    // with nearly all of the text behind it.
    first->codeEditor().moveCaretTo(juce::CodeDocument::Position(first->textEditor().document(), 500), false);
    std::vector<double> times;
    // Each key makes the text one character longer. 200 keys take it from 102,400 to 102,600
    // characters, too little to shift the median.
    for (int i = 0; i < keys; ++i)
        times.push_back(w.timed([&] { first->codeEditor().insertTextAtCaret("x"); }));
    // The box lets go of a view while its component and holder still exist. The component is
    // deleted before its holder, since a JUCE parent does not own its children, and the box itself
    // goes last.
    for (t_view *v : made) {
        object_method(box, S("freepatcherview"), v);
        delete v->contained;
        delete v->holder;
        object_free(v);
    }
    object_free(box);
    return percentile(times, 0.5);
}

double run_plain_editor(int keys) {
    juce::CodeDocument doc;
    doc.setNewLineCharacters("\n");
    qor::editor::JSCodeTokeniser tokeniser;
    // The editor keeps references to the document and the tokeniser, so both are declared before
    // it and outlive it.
    juce::CodeEditorComponent editor(doc, &tokeniser);
    juce::Component content;
    qor::bench::bench_window w(content, 1400, 900);
    content.addAndMakeVisible(editor);
    // This is the size of one code box view, so both paint the same area.
    editor.setBounds(0, 0, 690, 420);
    doc.replaceAllContent(hundred_kb());
    w.settle();
    editor.moveCaretTo(juce::CodeDocument::Position(doc, 500), false);
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) times.push_back(w.timed([&] { editor.insertTextAtCaret("x"); }));
    return percentile(times, 0.5);
}

// 10,000 keys three levels deep: 22 top keys of 22 keys of about 21 values.
t_dictionary *big_dictionary() {
    t_dictionary *top = dictionary_new();
    int made = 0;
    // The running count ends this loop. A full top key holds 22 * 21 = 462 values, so 21 of them
    // make 9,702. The 22nd takes the last 298 as 14 full leaves and one leaf of 4.
    for (int i = 0; made < 10000; ++i) {
        t_dictionary *mid = dictionary_new();
        for (int j = 0; j < 22 && made < 10000; ++j) {
            t_dictionary *leaf = dictionary_new();
            for (int k = 0; k < 21 && made < 10000; ++k, ++made)
                dictionary_appendlong(leaf, gensym(("v" + std::to_string(k)).c_str()), made);
            dictionary_appenddictionary(mid, gensym(("m" + std::to_string(j)).c_str()), reinterpret_cast<object *>(leaf));
        }
        dictionary_appenddictionary(top, gensym(("t" + std::to_string(i)).c_str()), reinterpret_cast<object *>(mid));
    }
    return top;
}

double run_dictview(object *patcher, int rounds) {
    t_dictionary *d = big_dictionary();
    symbol *name = S("codebox_bench_big");
    // The registry may hand back another dictionary or name than it was given, so the rest of the
    // run uses what comes back.
    d = dictobj_register(d, &name);
    object *box = newobject_sprintf(patcher, "@qorclass dict.view @patching_rect 0 0 400 800");
    if (!box) return -1;
    juce::Component content;
    qor::bench::bench_window w(content, 1400, 900);
    auto *v = static_cast<t_view *>(object_alloc(view_class()));
    v->holder = new juce::Component();
    v->contained = nullptr;
    content.addAndMakeVisible(v->holder);
    v->holder->setBounds(0, 0, 400, 800);
    object_method(box, S("newpatcherview"), v);
    atom arg;
    atom_setsym(&arg, name);
    object_method_typed(box, S("dictionary"), 1, &arg, nullptr);
    // Runs the work that the message may have left on the queues, so that the first fill is not
    // counted in the first timed round.
    sysqelem_dequeue();
    sched_dequeue();
    w.settle();
    auto *c = static_cast<qor::editor::DictionaryViewComponent *>(v->contained);
    std::vector<double> times;
    // Calls the component directly, so a round holds the rebuild and its repaint but not the
    // message that names the dictionary.
    for (int i = 0; i < rounds; ++i) times.push_back(w.timed([&] { c->regenerateTree(); }));
    object_method(box, S("freepatcherview"), v);
    delete v->contained;
    delete v->holder;
    object_free(v);
    object_free(box);
    // The box is already gone here, and the name is withdrawn before the dictionary behind it is
    // freed.
    dictobj_unregister(d);
    object_free(d);
    return percentile(times, 0.5);
}

struct plain_item final : juce::TreeViewItem {
    explicit plain_item(juce::String t, bool branch) : text(std::move(t)), isBranch(branch) {}
    bool mightContainSubItems() override { return isBranch; }
    // At 20 pixels a row, the 800 pixel tree shows about 40 rows, so painting touches few of the
    // items built.
    int getItemHeight() const override { return 20; }
    void paintItem(juce::Graphics &g, int w, int h) override {
        g.setColour(juce::Colours::black);
        g.drawText(text, 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
    juce::String text;
    bool isBranch;
};

double run_plain_tree(int rounds) {
    t_dictionary *d = big_dictionary();
    juce::Component content;
    qor::bench::bench_window w(content, 1400, 900);
    juce::TreeView tree;
    plain_item root("root", true);
    tree.setRootItem(&root);
    tree.setRootItemVisible(false);
    // Every branch starts open, so the layout covers all 10,499 items: 22 top keys, 477 middle
    // keys and 10,000 values.
    tree.setDefaultOpenness(true);
    content.addAndMakeVisible(tree);
    tree.setBounds(0, 0, 400, 800);
    // A std::function gives the lambda a name through which it can call itself for each nested
    // dictionary.
    std::function<void(juce::TreeViewItem *, t_dictionary *)> fill = [&](juce::TreeViewItem *parent, t_dictionary *dd) {
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(dd, &n, &keys);
        for (long i = 0; i < n; ++i) {
            atom a;
            dictionary_getatom(dd, keys[i], &a);
            if (atom_gettype(&a) == ATOM_OBJ) {
                auto *b = new plain_item(keys[i]->name, true);
                // The parent owns the item from here on, which is why nothing in this function
                // deletes items one by one.
                parent->addSubItem(b);
                fill(b, reinterpret_cast<t_dictionary *>(atom_getobj(&a)));
            } else {
                parent->addSubItem(new plain_item(juce::String(keys[i]->name) + ": " + juce::String(atom_getlong(&a)), false));
            }
        }
        dictionary_freekeys(dd, n, keys);
    };
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(w.timed([&] {
            // Deletes the items of the round before, so from the second round on the time includes
            // tearing down the old tree.
            root.clearSubItems();
            fill(&root, d);
            root.treeHasChanged();
            // Back to the top, so that each round paints the same rows.
            tree.getViewport()->setViewPosition(0, 0);
        }));
    // The root is declared after the tree and so is destroyed first. Detaching it keeps the tree
    // from reaching a dead item in its own destructor.
    tree.setRootItem(nullptr);
    object_free(d);
    return percentile(times, 0.5);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const qor::bench::bench_options options = qor::bench::parse_options(argc, argv, 200);
    std::optional<qor::test::gui_session> toolkit;
    if (!qor::bench::start_editor_on_display(options, toolkit)) return 1;
    {
        // Has to run before the two initclass calls below, which register the program's own
        // classes under these names.
        for (const char *name : {"codebox", "codebox~", "dict.codebox", "dict.view", "dictionaryview", "dvwindow"})
            qor::test::displace_class("box", name);
        codebox_initclass();
        dictionaryview_initclass();
        object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        const int keys = options.rounds;
        const double one = run_codebox(patcher, 1, keys);
        const double four = run_codebox(patcher, 4, keys);
        const double plain = run_plain_editor(keys);
        std::printf("key in a 100 KB code box: one view %6.2f ms  four views %6.2f ms  plain editor %6.2f ms"
                    "  (one/plain %.2f)\n",
                    one, four, plain, plain > 0 ? one / plain : 0.0);
        // A rebuild costs far more than a key, so there are fewer of them: 200 rounds give 10
        // rebuilds, and fewer than 120 rounds give the minimum of 5.
        const int rebuilds = std::max(5, options.rounds / 20);
        const double view = run_dictview(patcher, rebuilds);
        const double direct = run_plain_tree(rebuilds);
        std::printf("dict.view rebuild of 10,000 keys: %7.2f ms  direct tree %7.2f ms  (ratio %.2f)\n", view, direct,
                    direct > 0 ? view / direct : 0.0);
        object_free(patcher);
    }
    // The toolkit closes only after the block above has freed the patcher and its runs have
    // destroyed their windows.
    toolkit.reset();
    return 0;
}
