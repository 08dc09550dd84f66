// Measuring and painting 1,000 boxes with text fields twice, as the canvas
// does when it shows a patcher and then repaints it: each box measures its
// text (the box component asks on every resize and repaint) and paints it
// with syntax colouring (the box reads the text for the view, colours its
// words and draws them). The boxes measure and paint their text themselves,
// as the object box does, and count their measurements.
//
// The second pass should find every measurement in the text field's cache:
// reading the text for painting leaves it valid. For comparison, the same
// passes where painting takes the text through the writable buffer
// ("gettextptr"), which invalidates the cache as any hand-out of the text
// pointer once did.
//
// Counters: first_ms and second_ms (the two passes), second_measured (the
// measurements the second pass made), second_over_first; and the same with
// the hand-out (handout_second_ms, handout_second_measured); and the cached
// passes with everything but drawing the glyphs (undrawn_first_ms,
// undrawn_second_ms), which shows what the drawing itself costs; and
// painted_mb, what the process grew by over the first measuring and
// painting of the 1,000 boxes (the painting layouts and what they keep).
//
// BM_LoadWithAndWithoutTextFields: a patcher document of 2,000 "+ 0" object
// boxes, each joined to the next, built from its dictionary and freed, in
// turns with the program's text field and without it (the class taken out
// of its name space, as before there was one: boxes then have no text
// field). Counters: the medians of each and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace {

template <typename F>
method as_method(F *f) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

constexpr long kFlags = JBOX_TEXTFIELD | JBOX_FONTATTR | JBOX_COLOR;
constexpr int kBoxes = 1000;

long g_measured = 0;
bool g_handout = false;
bool g_skipdraw = false;  // everything but drawing the glyphs

void bench_willpainttext(object *, char *flag) { *flag = 1; }

t_jstring *coloured(const char *text, t_jfont *font);

// Measures the coloured text it paints, as a box that colours its words does.
void bench_measuretext(object *, t_jfont *font, const char *text, long flag, double *width, double *height,
                       double wrap, long *lines) {
    ++g_measured;
    t_jstring *s = coloured(text, font);
    t_jtextlayout *layout = jtextlayout_create();
    jtextlayout_settext_jstring_justified(layout, s, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0, 0, 0, wrap, 1e9);
    jtextlayout_measuretext(layout, 0, -1, flag, width, height, lines);
    jtextlayout_destroy(layout);
    jstring_destroy(s);
}

// The text with its first word in one colour and the arguments in another
// (numbers in a third).
t_jstring *coloured(const char *text, t_jfont *font) {
    static const t_jrgba name{0.1, 0.1, 0.1, 1}, number{0.2, 0.4, 0.8, 1}, word{0.6, 0.3, 0.1, 1};
    t_jstring *s = jstring_create();
    const char *p = text;
    bool first = true;
    while (*p) {
        const char *end = std::strchr(p, ' ');
        const long n = end ? static_cast<long>(end - p + 1) : static_cast<long>(std::strlen(p));
        const t_jrgba *c = first ? &name : (*p >= '0' && *p <= '9') ? &number : &word;
        jstring_appendlength_utf8(s, p, n, font, c);
        first = false;
        p += n;
    }
    return s;
}

// Paints the coloured text at the box's place inside its margins, as the object
// box does in its view.
void bench_paint(t_jbox *b, object *view) {
    object *tf = jbox_get_textfield(b);
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!tf || !g) return;
    const char *text = nullptr;
    if (g_handout) {
        char *buffer = nullptr;
        object_method(tf, gensym("gettextptr"), &buffer, nullptr);
        text = buffer;
    } else {
        text = static_cast<const char *>(object_method(tf, gensym("getptr_forview"), view));
    }
    if (!text) return;
    t_jfont *font = jbox_createfont(b);
    t_jstring *s = coloured(text, font);
    t_rect r{};
    jbox_get_patching_rect(b, &r);
    // Laid out in the field's painting layout, as the object box does (a
    // fresh layout each time in the passes that hand out the buffer).
    t_jtextlayout *kept =
        g_handout ? nullptr : static_cast<t_jtextlayout *>(object_method(tf, gensym("paintlayout")));
    t_jtextlayout *layout = kept ? kept : jtextlayout_create();
    jtextlayout_settext_jstring_justified(layout, s, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0, 4, 3, r.width - 8,
                                          r.height - 6);
    // At the box's place, inside its margins.
    jgraphics_save(g);
    jgraphics_translate(g, r.x, r.y);
    if (!g_skipdraw) jtextlayout_draw(layout, g);
    jgraphics_restore(g);
    if (!kept) jtextlayout_destroy(layout);
    jstring_destroy(s);
    jfont_destroy(font);
}

void *bench_box_new(symbol *, long argc, atom *argv);
void bench_box_free(t_jbox *b) { jbox_free(b); }

qorclass *bench_box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench.textbox", as_method(bench_box_new), as_method(bench_box_free), sizeof(t_jbox),
                                nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, kFlags);
        class_addmethod(k, as_method(bench_willpainttext), "willpainttext", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bench_measuretext), "measuretext", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

void *bench_box_new(symbol *, long argc, atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(bench_box_class()));
    if (jbox_new(b, kFlags, argc, argv) != 0) {
        object_free(b);
        return nullptr;
    }
    b->b_firstin = &b->b_ob;
    jbox_ready(b);
    return b;
}

// A view of its own that lends the drawing context to what paints into it,
// as a view of another class does.
struct bench_view {
    object ob;
    t_jgraphics *g;
};
void bench_view_set_jgraphics(bench_view *v, t_jgraphics *g) { v->g = g; }
t_jgraphics *bench_view_get_jgraphics(bench_view *v) { return v->g; }

object *make_view_object() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench.view", nullptr, nullptr, sizeof(bench_view), nullptr, 0);
        class_addmethod(k, as_method(bench_view_set_jgraphics), "set_jgraphics", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bench_view_get_jgraphics), "get_jgraphics", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *v = static_cast<bench_view *>(object_alloc(c));
    v->g = nullptr;
    return &v->ob;
}

// The process's resident size in megabytes.
double resident_mb() {
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0) : 0;
}

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct passes {
    double first_ms = 0, second_ms = 0;
    long first_measured = 0, second_measured = 0;
};

void BM_MeasureAndPaintTwice(benchmark::State &state) {
    bench_box_class();
    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < kBoxes; ++i) {
        t_dictionary *d = dictionary_new();
        dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
        atom rect[4];
        atom_setfloat(rect, 20 + (i % 10) * 110);
        atom_setfloat(rect + 1, 20 + (i / 10) * 30);
        atom_setfloat(rect + 2, 100);
        atom_setfloat(rect + 3, 22);
        dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
        atom a;
        atom_setobj(&a, d);
        boxes.push_back(static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym("bench.textbox"), 1, &a)));
        object_free(d);
    }
    object *view = make_view_object();
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1200, 3100);
    t_jgraphics *g = jgraphics_create(surface);
    patcherview_set_jgraphics(view, g);
    if (patcherview_get_jgraphics(view) != g) state.SkipWithError("the view does not lend its drawing context");

    int round = 0;
    const auto run = [&](bool handout) {
        g_handout = handout;
        ++round;
        // New texts: nothing measured yet.
        for (int i = 0; i < kBoxes; ++i) {
            const std::string text = "metro " + std::to_string(100 + i) + " @active " + std::to_string(round % 2) +
                                     " @interval " + std::to_string(i % 7);
            textfield_settext(jbox_get_textfield(boxes[static_cast<size_t>(i)]), text.c_str());
        }
        passes p;
        for (int pass = 0; pass < 2; ++pass) {
            const long before = g_measured;
            const double start = now_ms();
            for (t_jbox *b : boxes) {
                double w = 100, h = 22, minw = 0, minh = 0;
                long lines = 0;
                interface_textfield_getlayoutinfo(jbox_get_textfield(b), 0, &w, &h, &lines, &minw, &minh);
                bench_paint(b, view);
            }
            const double ms = now_ms() - start;
            (pass == 0 ? p.first_ms : p.second_ms) = ms;
            (pass == 0 ? p.first_measured : p.second_measured) = g_measured - before;
        }
        return p;
    };

    passes cached, handout, undrawn;
    double grew_mb = -1;
    for (auto _ : state) {
        const double before_mb = resident_mb();
        cached = run(false);
        if (grew_mb < 0) grew_mb = resident_mb() - before_mb;
        handout = run(true);
        g_skipdraw = true;
        undrawn = run(false);
        g_skipdraw = false;
    }
    state.counters["first_ms"] = cached.first_ms;
    state.counters["second_ms"] = cached.second_ms;
    state.counters["first_measured"] = static_cast<double>(cached.first_measured);
    state.counters["second_measured"] = static_cast<double>(cached.second_measured);
    state.counters["second_over_first"] = cached.second_ms / cached.first_ms;
    state.counters["handout_first_ms"] = handout.first_ms;
    state.counters["handout_second_ms"] = handout.second_ms;
    state.counters["handout_second_measured"] = static_cast<double>(handout.second_measured);
    state.counters["undrawn_first_ms"] = undrawn.first_ms;
    state.counters["undrawn_second_ms"] = undrawn.second_ms;
    state.counters["painted_mb"] = grew_mb;

    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
    object_free(view);
    object_free(patcher);
}
BENCHMARK(BM_MeasureAndPaintTwice)->Iterations(5)->Unit(benchmark::kMillisecond);

std::string chain_document(int n) {
    std::string boxes, lines;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) boxes += ", ";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "+ 0", "numinlets": 2, "numoutlets": 1, "patching_rect": [)" +
                 std::to_string(20 + (i % 40) * 50) + ", " + std::to_string(20 + (i / 40) * 30) + R"(, 35, 22]}})";
        if (i > 1) {
            if (i > 2) lines += ", ";
            lines += R"({"patchline": {"source": ["obj-)" + std::to_string(i - 1) + R"(", 0], "destination": ["obj-)" +
                     std::to_string(i) + R"(", 0]}})";
        }
    }
    return R"({"patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}}";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_LoadWithAndWithoutTextFields(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    t_dictionary *document = dictionary_fromjson(chain_document(n).c_str());
    object *inner = nullptr;
    dictionary_getdictionary(document, gensym("patcher"), &inner);
    t_hashtab *nobox = class_namespace_fromsym(gensym("nobox"));
    qorclass *textfield = class_findbyname(gensym("nobox"), gensym("textfield"), nullptr);
    const auto load_ms = [&](bool with) {
        if (!with) hashtab_chuckkey(nobox, gensym("textfield"));
        atom a;
        atom_setobj(&a, inner);
        const double start = now_ms();
        auto *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        const double ms = now_ms() - start;
        if (!p || jpatcher_get_count(p) != n) state.SkipWithError("the document did not load whole");
        if (p) object_free(p);
        if (!with) hashtab_store(nobox, gensym("textfield"), reinterpret_cast<object *>(textfield));
        return ms;
    };
    std::vector<double> with, without;
    load_ms(true);  // the first load warms what both share
    for (auto _ : state) {
        with.push_back(load_ms(true));
        without.push_back(load_ms(false));
    }
    state.counters["with_ms"] = median(with);
    state.counters["without_ms"] = median(without);
    state.counters["with_over_without"] = median(with) / median(without);
    object_free(document);
}
BENCHMARK(BM_LoadWithAndWithoutTextFields)->Arg(2000)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
