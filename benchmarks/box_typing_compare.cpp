// Typing into an object box of a view of 200 boxes, side by side with a
// plain toolkit text editor in a window taking the same keys: a 20-character
// object text typed one key at a time, each key timed from the key press to
// the end of the repaint of the box and of the completion list (the
// editors' text-change messages delivered at once, the windows' pending
// repaints done). The completion list asks the object box, with every class
// of the program plus 5,000 more names registered and a full box history.
// Then each completion query over the whole list, timed alone. Medians and
// 99th percentiles, pinned to one processor, with the program's own copy of
// the patcher view; for the box's argument keys and the plain editor's keys
// also the median processor time of a key and, per key, how often the
// thread gave up the processor (waiting for the display) and how many pages
// it touched first.
//
//   box_typing_compare [rounds] [--cpu N]
//
// The box's argument keys (the 5th to the 20th) and the plain editor's keys
// go through functions of their own, so that an instruction count can take
// them alone:
//   valgrind --tool=callgrind --toggle-collect='*time_argument_key*' box_typing_compare 2
// With BOX_TYPING_PICTURES=<folder>, the display's picture after each key of
// the first round is written there ("key01.png" ...), to compare two builds'
// pictures pixel for pixel.
#include <juce_gui_basics/juce_gui_basics.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_documents.h"
#include "child_process.h"
#include "editor_session.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/completion_popup.h"
#include "editor/boxes/textfield_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "patcher_file.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

constexpr int kBoxes = 200;
constexpr int kMoreNames = 5000;
constexpr const char *kText = "pack 0 0 0 0 0 0 0 0";  // 20 characters
// The toolkit editor's text-change message (its listeners hear it).
constexpr int kTextChangeMessage = 0x10003001;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

using qor::bench::percentile;

void *nothing_new(symbol *, long, atom *) { return nullptr; }

void register_more_names() {
    char name[32];
    for (int i = 0; i < kMoreNames; ++i) {
        std::snprintf(name, sizeof name, "p%c%c.bench%04d", 'a' + i % 26, 'a' + (i / 26) % 26, i);
        qorclass *c = class_new(name, reinterpret_cast<method>(nothing_new), nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_register(gensym("box"), c);
    }
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "pa.bench%04d", i);
        userhistory_add(gensym("newobj"), gensym(name), gensym("object"), nullptr);
    }
}

object *make_view_patcher() {
    std::vector<std::string> boxes;
    for (int i = 0; i < kBoxes; ++i)
        boxes.push_back(qor::bench::box_json(i + 1, "+ 1", qor::bench::chain_x(i), qor::bench::chain_y(i), 2, 1));
    boxes.push_back(qor::bench::box_json(kBoxes + 1, "", 40, 700, 1, 0));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qor_box_typing.qorpat";
    std::ofstream(file) << qor::bench::patcher_json(boxes, {});
    object *p = qor::bench::read_patcher_file(file.string());
    std::filesystem::remove(file);
    return p;
}

void repaint_now(juce::Component *c) {
    if (c && c->getPeer()) c->getPeer()->performAnyPendingRepaintsNow();
}

// What a key cost besides its time: the processor time of the thread (the
// rest of the time it waited, for the display's answers or for a processor),
// the times it gave up the processor on its own and the pages it touched
// first.
struct key_costs {
    std::vector<double> cpu;
    long waits = 0, faults = 0, keys = 0;
};
key_costs *g_costs = nullptr;

struct cost_counter {
    explicit cost_counter(key_costs *into) : into_(into) {
        if (!into_) return;
        getrusage(RUSAGE_THREAD, &before_);
        cpu0_ = qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID);
    }
    ~cost_counter() {
        if (!into_) return;
        const double cpu = qor::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu0_;
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        into_->cpu.push_back(cpu);
        into_->waits += after.ru_nvcsw - before_.ru_nvcsw;
        into_->faults += after.ru_minflt - before_.ru_minflt;
        ++into_->keys;
    }
    key_costs *into_;
    rusage before_{};
    double cpu0_ = 0;
};

// One key into an editor: the key press, the text-change message delivered,
// the windows' repaints.
double time_key(juce::TextEditor *e, juce::juce_wchar ch, juce::Component *window, juce::Component *popup) {
    const cost_counter costs(g_costs);
    const double t0 = now_ms();
    e->keyPressed(juce::KeyPress(ch, juce::ModifierKeys(), ch));
    static_cast<juce::Component *>(e)->handleCommandMessage(kTextChangeMessage);
    repaint_now(window);
    repaint_now(popup);
    return now_ms() - t0;
}

// An argument key of the box, and a key of the plain editor: the same as
// any key, kept apart for counting.
key_costs g_argument_costs, g_plain_costs;

__attribute__((noinline)) double time_argument_key(juce::TextEditor *e, juce::juce_wchar ch, juce::Component *window,
                                                    juce::Component *popup) {
    g_costs = &g_argument_costs;
    const double t = time_key(e, ch, window, popup);
    g_costs = nullptr;
    return t;
}
__attribute__((noinline)) double time_plain_key(juce::TextEditor *e, juce::juce_wchar ch, juce::Component *window) {
    g_costs = &g_plain_costs;
    const double t = time_key(e, ch, window, nullptr);
    g_costs = nullptr;
    return t;
}

// Untimed, between keys: the display's answers to the last blits are read.
// A window whose last image the display has not yet taken skips its next
// repaint, so without this only the first key of a run would be painted.
void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(3); }

// The whole display's picture, as the display shows it, into folder/keyNN.png.
void take_picture(const char *folder, int key) {
    settle();
    char command[1024];
    std::snprintf(command, sizeof command, "import -window root '%s/key%02d.png'", folder, key);
    if (std::system(command) != 0) std::fprintf(stderr, "could not take the picture of key %d\n", key);
}

}  // namespace

int main(int argc, char **argv) {
    const qor::bench::count_and_cpu options = qor::bench::parse_count_and_cpu(argc, argv, 20, 1);
    const int rounds = options.count;
    qor::bench::editor_session session(options.cpu);
    if (!session.ready()) return 1;
    register_more_names();
    object *p = make_view_patcher();
    if (!p) return 1;
    jpatcher_set_locked(p, 0);
    object *view = qor::bench::open_view(p, 1400, 1000);
    if (!view) return 1;
    qor::editor::PatcherComponent *canvas = qor::editor::as_view(view)->canvas;
    canvas->addToDesktop(0);
    canvas->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    object *last = nullptr;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) last = b;
    auto *box = dynamic_cast<qor::editor::BoxComponent *>(canvas->boxComponentFromBox(last));
    if (!box) return 1;

    juce::DocumentWindow plainWindow("plain", juce::Colours::white, 0);
    auto *plain = new juce::TextEditor();
    plain->setMultiLine(true);
    plain->setSize(300, 60);
    plainWindow.setContentOwned(plain, true);
    // Taking pictures, the plain editor's window is put below the canvas,
    // so that the view and the completion list are seen whole.
    const char *pictures = std::getenv("BOX_TYPING_PICTURES");
    plainWindow.setTopLeftPosition(50, pictures ? 1050 : 50);
    plainWindow.addToDesktop(0);
    plainWindow.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    std::vector<double> boxKeys, plainKeys;
    for (int r = 0; r < rounds; ++r) {
        if (!box->beginEdit(nullptr)) return 1;
        qor::editor::TextfieldTextEditor *e = box->getTextfieldComponent()->getEditor();
        plain->clear();
        for (const char *c = kText; *c; ++c) {
            auto *popup = box->getAutocompletion();
            const auto ch = static_cast<juce::juce_wchar>(*c);
            boxKeys.push_back(c - kText >= 4 ? time_argument_key(e, ch, canvas, popup) : time_key(e, ch, canvas, popup));
            settle();
            plainKeys.push_back(time_plain_key(plain, ch, &plainWindow));
            settle();
            if (r == 0 && pictures) take_picture(pictures, static_cast<int>(c - kText) + 1);
        }
        e->setText("", true);
        e->checkForChanges();
        box->endEdit();
        // The box the edit ended is built again and its old picture fades
        // out over the box; the next round waits for the fade to end, so
        // that its keys do not paint the fade's frames with theirs.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        for (int waited = 0; juce::Desktop::getInstance().getAnimator().isAnimating() && waited < 1000; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        canvas = qor::editor::as_view(view)->canvas;
        for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) last = b;
        box = dynamic_cast<qor::editor::BoxComponent *>(canvas->boxComponentFromBox(last));
        if (!box) return 1;
    }

    // Each completion query over the whole list, alone.
    // The query of "p" with type 0, which lists every one of the 5,019
    // names, is also kept apart: the slowest of them sets the 99th percentile.
    std::vector<double> queries, widest;
    for (int r = 0; r < (std::getenv("BOX_TYPING_NO_QUERIES") ? 0 : rounds * 10); ++r)
        for (const char *word : {"p", "pa", "pac", "pack", "b"}) {
            for (long type : {0L, 1L, 2L}) {
                long count = 0, rank = 0;
                symbol **names = nullptr, **kinds = nullptr;
                t_hashtab *history = nullptr;
                const double t0 = now_ms();
                object_method(last, gensym("autocompletion_query"), const_cast<char *>(word),
                              reinterpret_cast<void *>(type), &count, &names, &kinds, &history, &rank);
                queries.push_back(now_ms() - t0);
                if (type == 0 && !std::strcmp(word, "p")) widest.push_back(queries.back());
                if (names) sysmem_freeptr(names);
                if (kinds) sysmem_freeptr(kinds);
                if (history) object_free(history);
            }
        }

    std::printf("keys typed: %zu each (%d rounds of \"%s\")\n", boxKeys.size(), rounds, kText);
    std::printf("%-28s %10s %10s\n", "", "median ms", "p99 ms");
    std::printf("%-28s %10.3f %10.3f\n", "object box with completion", percentile(boxKeys, 0.5), percentile(boxKeys, 0.99));
    // The box's keys by their place in the text: the first opens the list
    // and ranks every name beginning with "p"; the next three narrow it.
    const size_t n = std::strlen(kText);
    std::vector<double> first, narrowing, arguments;
    for (size_t i = 0; i < boxKeys.size(); ++i) (i % n == 0 ? first : i % n < 4 ? narrowing : arguments).push_back(boxKeys[i]);
    std::printf("%-28s %10.3f %10.3f\n", "  first key (\"p\")", percentile(first, 0.5), percentile(first, 0.99));
    std::printf("%-28s %10.3f %10.3f\n", "  keys 2-4 (\"ack\")", percentile(narrowing, 0.5), percentile(narrowing, 0.99));
    std::printf("%-28s %10.3f %10.3f\n", "  keys 5-20 (arguments)", percentile(arguments, 0.5), percentile(arguments, 0.99));
    std::printf("%-28s %10.3f %10.3f\n", "plain toolkit text editor", percentile(plainKeys, 0.5), percentile(plainKeys, 0.99));
    std::printf("%-28s %10.3f %10.3f\n", "completion query alone", percentile(queries, 0.5), percentile(queries, 0.99));
    std::printf("%-28s %10.3f %10.3f\n", "  \"p\", type 0", percentile(widest, 0.5), percentile(widest, 0.99));
    std::printf("%-28s %10s %10s %10s\n", "", "cpu ms", "waits/key", "faults/key");
    for (const auto &[name, c] : {std::pair{"  keys 5-20 (arguments)", &g_argument_costs},
                                  std::pair{"plain toolkit text editor", &g_plain_costs}}) {
        const double keys = static_cast<double>(std::max(1L, c->keys));
        std::printf("%-28s %10.3f %10.2f %10.2f\n", name, percentile(c->cpu, 0.5), static_cast<double>(c->waits) / keys,
                    static_cast<double>(c->faults) / keys);
    }
    plainWindow.removeFromDesktop();
    object_free(view);
    object_free(p);
    return 0;
}
