// Placeholder boxes: what a patcher holds where an object could not be made.
//
// "jbogus" is the object an object box holds when its text made nothing; the
// box keeps the text, so the placeholder only carries inlets and outlets.
// "juibogus" is a box class of its own standing for an interface object of a
// missing class: it keeps every entry of the box dictionary as an attribute,
// so the box is written back as it was read. Both take any message and do
// nothing with it, and both grow inlets and outlets on demand so that every
// patch cord of a document still finds its end.
#include <cstdio>
#include <cstring>

#include "formats/dictionary.h"
#include "kernel/model/dispatch.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

struct t_jbogus {
    object ob;
};

struct t_juibogus {
    t_jbox box;
    symbol *realclass;
    t_dictionary *dictionary;  // the box dictionary it was made from; owned
};

qorclass *s_jbogus_class = nullptr;
qorclass *s_juibogus_class = nullptr;

constexpr long kJuibogusFlags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | 0x08 | JBOX_GROWBOTH;
constexpr size_t kHelpNameBytes = 256;

struct placeholder_symbols {
    symbol *jbogus, *juibogus, *realclass, *arguments, *pound_N, *pound_B, *pound_P, *getptr, *badarguments,
        *missingarguments, *save, *bogus, *character, *box;
};

const placeholder_symbols &bsyms() {
    static const placeholder_symbols s{gensym("jbogus"),       gensym("juibogus"),
                                       gensym("realclass"),    gensym("arguments"),
                                       gensym("#N"),           gensym("#B"),
                                       gensym("#P"),           gensym("getptr"),
                                       gensym("badarguments"), gensym("missingarguments"),
                                       gensym("save"),         gensym("bogus"),
                                       gensym("char"),         gensym("box")};
    return s;
}

long ignore_message(object *, ...) { return 0; }

void copy_name(char *out, const char *name) {
    if (!out) return;
    std::snprintf(out, kHelpNameBytes, "%s", name ? name : "");
}

// --- jbogus -------------------------------------------------------------------------------------

// The first word of the object box's text, or "jbogus" without a box, a text
// field or a text.
symbol *jbogus_getboxname(object *x) {
    const placeholder_symbols &s = bsyms();
    object *box = nullptr;
    if (object_obex_lookup(x, s.pound_B, &box) != 0 || !box) return s.jbogus;
    object *tf = reinterpret_cast<t_jbox *>(box)->b_textfield;
    if (!tf || !zgetfn(tf, s.getptr)) return s.jbogus;
    const auto *text = static_cast<const char *>(object_method(tf, s.getptr));
    char word[256] = "";
    if (!text || std::sscanf(text, "%255s", word) != 1 || !word[0]) return s.jbogus;
    return gensym(word);
}

// What a refused creation left on the object maker: reported once, then cleared.
void report_refused_arguments(object *x) {
    const placeholder_symbols &s = bsyms();
    auto *maker = static_cast<object *>(s.pound_N->binding);
    if (!maker) return;
    object *entry = nullptr;
    if (object_obex_lookup(maker, s.badarguments, &entry) == 0) {
        object_error(x, "bad arguments creating object");
        object_obex_chuck(maker, s.badarguments);
    }
    if (object_obex_lookup(maker, s.missingarguments, &entry) == 0) {
        object_error(x, "missing required arguments creating object");
        object_obex_chuck(maker, s.missingarguments);
    }
}

void *jbogus_new() {
    auto *x = static_cast<t_jbogus *>(object_alloc(s_jbogus_class));
    if (x) report_refused_arguments(&x->ob);
    return x;
}

void jbogus_helpname(object *x, char *out) {
    symbol *name = jbogus_getboxname(x);
    char help[kHelpNameBytes] = "";
    copy_name(out, nametab_helpname(help, name) && help[0] ? help : name->name);
}

// The name the console shows for what the placeholder posts.
symbol *jbogus_postname(object *x) { return jbogus_getboxname(x); }

// --- juibogus -----------------------------------------------------------------------------------

struct attrs_context {
    t_juibogus *x;
};

}  // namespace

extern "C" {

// One entry of the kept box dictionary: an instance attribute holding whatever
// the entry held, marked for saving, unless the box already knows the key.
long object_addattrs_fromdictionary_cb(t_dictionary_entry *entry, void *context) {
    const placeholder_symbols &s = bsyms();
    auto *x = static_cast<attrs_context *>(context)->x;
    symbol *key = dictionary_entry_getkey(entry);
    if (!key || key == s.arguments || key == s.pound_P || object_attr_get(x, key)) return 0;
    object *attr = attribute_new(key->name, nullptr, 0, nullptr, nullptr);
    if (!attr || object_addattr(x, attr) != 0) return 0;
    long ac = 0;
    atom *av = nullptr;
    // The entry's own atoms, not a copy; the dictionary outlives the attribute.
    dictionary_entry_getvalues_ext(entry, 0, &ac, &av);
    object_attr_setvalueof(x, key, ac, av);
    object_attr_addattr_parse(x, key, s.save, s.character, 0, "1");
    object_attr_addattr_parse(x, key, s.bogus, s.character, 0, "1");
    return 0;
}

}  // extern "C"

namespace {

void addattrs_step(t_dictionary_entry *entry, void *context) { object_addattrs_fromdictionary_cb(entry, context); }

void *juibogus_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto *x = static_cast<t_juibogus *>(object_alloc(s_juibogus_class));
    if (!x) return nullptr;
    if (jbox_new(&x->box, kJuibogusFlags, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    jbox_setinlet(&x->box, &x->box.b_ob);
    x->dictionary = dictionary_clone(d);
    if (x->dictionary) {
        attrs_context context{x};
        dictionary_funall(x->dictionary, addattrs_step, &context);
        attr_dictionary_process(x, x->dictionary);
    }
    jbox_ready(&x->box);
    return x;
}

// A placeholder interface box: an outline, hatching in the failed-object
// colour, and the missing class's name in parentheses, at the largest size
// from 24 down to 10 that fits (none when even 10 does not).
void juibogus_paint_imp(t_juibogus *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double w = r.width, h = r.height;
    jgraphics_set_source_rgba(g, 0.8, 0.8, 0.8, 1.);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_stroke(g);
    t_jrgba bogus{1., 0.5, 0.5, 1.}, off{};
    jcolor_getcolor(gensym("object_bogus_color"), &bogus, &off);
    jgraphics_set_source_rgba(g, bogus.red, bogus.green, bogus.blue, 0.6);
    jgraphics_diagonal_line_fill(g, 2., 0., 0., w, h);
    char label[256];
    std::snprintf(label, sizeof label, "(%s)",
                  x->realclass && x->realclass->name[0] ? x->realclass->name : "juibogus");
    for (double size = 24; size >= 10; size -= 1) {
        t_jfont *font = jfont_create(systemfontname(), 0, 1, size);
        if (!font) return;
        double tw = 0, th = 0;
        jfont_text_measure(font, label, &tw, &th);
        if (tw < 0.9 * w && th < 0.9 * h) {
            if (t_jtextlayout *layout = jtextlayout_create()) {
                jtextlayout_set(layout, label, font, 0.1 * w, 0.1 * h, 0.9 * w, 0.9 * h, 9, 3);
                const t_jrgba grey{0.4, 0.4, 0.4, 1.};
                jtextlayout_settextcolor(layout, &grey);
                jtextlayout_draw(layout, g);
                jtextlayout_destroy(layout);
            }
            jfont_destroy(font);
            return;
        }
        jfont_destroy(font);
    }
}

void juibogus_free(t_juibogus *x) {
    jbox_free(&x->box);
    if (x->dictionary) object_free(x->dictionary);
    x->dictionary = nullptr;
}

symbol *juibogus_postname(t_juibogus *x) { return x->realclass ? x->realclass : bsyms().juibogus; }

void juibogus_helpname(t_juibogus *x, char *out) { copy_name(out, x->realclass ? x->realclass->name : ""); }

void juibogus_summary(t_juibogus *x, object **out) {
    if (out) *out = reinterpret_cast<object *>(string_new(x->realclass ? x->realclass->name : ""));
}

void add_silent_methods(qorclass *c) {
    class_addmethod(c, as_method(ignore_message), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(ignore_message), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(ignore_message), "bang", ARG_NONE, 0);
    class_addmethod(c, as_method(ignore_message), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(ignore_message), "anything", ARG_ATOMS, 0);
}

// More inlets or outlets than any object has: a cord that names one beyond
// this (a damaged file) is refused rather than growing the box without end.
constexpr long kMostLets = 4096;

// Adds plain inlets or outlets to the box's held object until index n exists.
long grow(t_jbox *b, long n, bool outlets) {
    if (!b || n < 0) return -1;
    object *held = b->b_firstin;
    if (!held) return -1;
    if (n >= kMostLets) {
        object_error(&b->b_ob, "%s %ld: a placeholder has at most %ld", outlets ? "outlet" : "inlet", n, kMostLets);
        return -1;
    }
    // The left inlet is the object itself unless its class takes none.
    for (long have = outlets ? outlet_count(held) : inlet_count(held); have < n + 1; ++have) {
        void *made = outlets ? outlet_append(held, nullptr, nullptr) : inlet_append(held, held, nullptr, nullptr);
        if (!made) return -1;
    }
    jbox_io(b);
    return 0;
}

}  // namespace

extern "C" {

void jbogus_initclass(void) {
    if (!s_jbogus_class) {
        qorclass *c = class_new("jbogus", as_method(jbogus_new), nullptr, sizeof(t_jbogus), nullptr, 0);
        class_setnoinlet(c);
        add_silent_methods(c);
        class_addmethod(c, as_method(jbogus_helpname), "helpname", ARG_DIRECT, 0);
        class_addmethod(c, as_method(jbogus_postname), "postname", ARG_DIRECT, 0);
        class_register(bsyms().box, c);
        s_jbogus_class = c;
    }
    if (!s_juibogus_class) {
        qorclass *c = class_new("juibogus", as_method(juibogus_new), as_method(juibogus_free), sizeof(t_juibogus),
                                nullptr, ARG_ATOMS, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        class_setnoinlet(c);
        jbox_initclass(c, 0);
        add_silent_methods(c);
        class_addmethod(c, as_method(ignore_message), "mousedown", ARG_DIRECT, 0);
        class_addmethod(c, as_method(juibogus_postname), "postname", ARG_DIRECT, 0);
        class_addmethod(c, as_method(juibogus_helpname), "helpname", ARG_DIRECT, 0);
        class_addmethod(c, as_method(juibogus_summary), "summary", ARG_DIRECT, 0);
        class_addattr(c, attr_offset_new("realclass", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_juibogus, realclass)));
        run_class_registration_with_name(c, "juibogus");
        class_register(bsyms().box, c);
        s_juibogus_class = c;
    }
}

object *jpatcher_makejuibogus(object *p, symbol *classname, t_dictionary *d) {
    const placeholder_symbols &s = bsyms();
    if (!classname) classname = psyms().empty;
    t_dictionary *copy = d ? dictionary_clone(d) : dictionary_new();
    if (!copy) return nullptr;
    dictionary_readonly(copy, 1);
    if (dictionary_hasentry(copy, s.pound_P)) dictionary_deleteentry(copy, s.pound_P);
    if (dictionary_hasentry(copy, s.realclass)) dictionary_deleteentry(copy, s.realclass);
    dictionary_appendobject_flags(copy, s.pound_P, p, DICTIONARY_FLAG_REFERENCE);
    dictionary_appendsym(copy, s.realclass, classname);
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(copy));
    auto *box = static_cast<object *>(object_new_typed(s.box, s.juibogus, 1, &a));
    object_free(copy);
    if (!box) return nullptr;
    reinterpret_cast<t_jbox *>(box)->b_bogus = 1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    object_error(box, str_tr("%s: no such object"), classname->name);
#pragma GCC diagnostic pop
    return box;
}

long jbogus_makeinlet(t_jbox *b, long n) { return grow(b, n, false); }
long jbogus_makeoutlet(t_jbox *b, long n) { return grow(b, n, true); }

}  // extern "C"

extern "C" {

void juibogus_paint(t_jbox *box, object *view) {
    if (box && object_class(box) == s_juibogus_class) juibogus_paint_imp(reinterpret_cast<t_juibogus *>(box), view);
}

void jbogus_register_editor(qorclass *c) { class_addmethod(c, as_method(juibogus_paint), "paint", ARG_DIRECT, 0); }

}  // extern "C"
