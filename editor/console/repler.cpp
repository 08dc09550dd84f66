// The command-line box: see repler.h. The shortcut bar is in
// shortcut_bar.cpp, the shared history in repl_history.cpp.
#include "editor/console/repler.h"

#include <cstring>
#include <unordered_set>

#include "app/console/repl_dispatch.h"
#include "editor/console/repl_history.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"

namespace qor::editor::console {

namespace {

using qor::kernel::as_method;
using qor::kernel::could_be_object;

// Set last in repler_initclass. While it is null repler_new makes no box, and once set a second
// class set-up returns at once.
qorclass *g_class = nullptr;
// The boxes alive: a line entered may close the window the box is in.
std::unordered_set<const t_repler *> *g_live = new std::unordered_set<const t_repler *>;

constexpr long kClassFlags = 10240;
constexpr long kBoxFlags = 2379;
constexpr long kShiftBit = 2;
constexpr long kReturnChar = 13, kUpChar = 30, kDownChar = 31;

object *textfield_of(t_repler *x) { return jbox_get_textfield(&x->box); }

// Every measurement of the box starts from this size, so a size of 0 or less falls back to 12
// rather than giving empty fonts and margins.
double font_size(t_repler *x) {
    const double size = jbox_get_fontsize(&x->box);
    return size > 0 ? size : 12;
}

// The line height of a font of the box's family or of "Lato".
double line_height(const char *family, double size) {
    t_jfont *f = jfont_create(family, 0, 0, size);
    // Without a font the point size stands in for the height, so the margins and the box height
    // stay usable.
    if (!f) return size;
    t_jfont_metrics m{};
    jfont_extents(f, &m);
    jfont_destroy(f);
    return m.height;
}

// Measures the prompt in the font repler_paint draws it with, Lato at 1.3 times the box's size
// (15.6 for 12). Both results stay 0 when the font cannot be made. Layout and painting must share
// this measure, or the prompt would run into the text.
void prompt_size(t_repler *x, double *w, double *h) {
    *w = *h = 0;
    t_jfont *f = jfont_create("Lato", 0, 0, 1.3 * font_size(x));
    if (!f) return;
    jfont_text_measure(f, x->prompt && x->prompt->name ? x->prompt->name : "", w, h);
    jfont_destroy(f);
}

void set_margins(t_repler *x, double l, double t, double r, double b) {
    if (object *tf = textfield_of(x)) {
        double m[4] = {l, t, r, b};
        object_attr_setdouble_array(tf, S("textmargins"), 4, m);
    }
}

void recompute_layout(t_repler *x) {
    double w = 0, h = 0;
    prompt_size(x, &w, &h);
    // The prompt is painted from w to 2w, so a left margin of 2.75w leaves a gap of 0.75w before
    // the text: a prompt 8 wide puts the text at 22. The top margin keeps one line of Lato plus 20
    // free above the text for the shortcuts.
    set_margins(x, 2.75 * w, line_height("Lato", font_size(x)) + 20, 7, 12);
    shortcuts_position(x);
    jbox_redraw(&x->box);
}

t_hashtab *globaltargets() { return qor::app::repl_globaltargets(); }

void post_to_console(t_repler *x, const char *fmt, const char *a, const char *b = nullptr, const char *c = nullptr,
                     const char *d = nullptr) {
    object_post(&x->box.b_ob, fmt, a, b, c, d);
}

// --- History -------------------------------------------------------------------

// Through the box's own queue element, which goes with the box.
void restart_editing(t_repler *x) {
    // The element calls repler_select later, after the key or message being handled is done, and
    // by then the field holds the new text.
    if (x->editqelem) qelem_set(x->editqelem);
}

// Changes the kept line and the field together. history_down compares x->line with the entries to
// tell what is showing, so setting the field alone would mislead it.
void take_entry(t_repler *x, const std::string &entry) {
    *x->line = entry;
    if (object *tf = textfield_of(x)) textfield_settext(tf, entry.c_str());
    jbox_redraw(&x->box);
}

// histpos is the entry the next press shows, not the one showing. With three entries and histpos
// 0, three presses show entries 0, 1 and 2; the position then stays at 2 and further presses show
// the oldest again. An empty history does nothing, since 0 is already past its end.
void history_up(t_repler *x) {
    const auto &h = repl_history();
    const auto n = static_cast<t_atom_long>(h.size());
    const t_atom_long k = x->histpos;
    if (k < 0 || k >= n) return;
    take_entry(x, h[static_cast<size_t>(k)]);
    restart_editing(x);
    if (k != n - 1) ++x->histpos;
}

void history_down(t_repler *x) {
    const auto &h = repl_history();
    if (h.empty()) return;
    const auto n = static_cast<t_atom_long>(h.size());
    // The history is shared and can be cleared or read anew while this box keeps its position, so
    // the position is brought back into range before it is used as an index.
    t_atom_long k = x->histpos < n ? x->histpos : n - 1;
    if (k < 0) k = 0;
    if (k == 0) {
        const std::string &e = h.front();
        if (*x->line != e) {
            take_entry(x, e);
        } else {
            // The newest entry is already the current line, so one more press leaves an empty
            // field to type in. x->line keeps the entry, so pressing again also ends here instead
            // of bringing the entry back.
            if (object *tf = textfield_of(x)) textfield_settext(tf, "");
            jbox_redraw(&x->box);
        }
    } else {
        if (*x->line == h[static_cast<size_t>(k)]) --k;
        take_entry(x, h[static_cast<size_t>(k)]);
        if (k > 0) --k;
    }
    x->histpos = k;
    restart_editing(x);
}

// --- Keys ------------------------------------------------------------------------

void enter_line(t_repler *x, long modifiers) {
    // The next press of the up key starts from the newest entry, which is the line about to be
    // added.
    x->histpos = 0;
    *x->line = repler_text(x);
    repl_history_add(*x->line);
    // With Shift held, the first word of the line also becomes a shortcut: "foo bar" gives one
    // named foo. A word that already has a shortcut only has it highlighted, and a line starting
    // with a number makes none.
    if (modifiers & kShiftBit) {
        long ac = 0;
        atom *av = nullptr;
        if (atom_setparse(&ac, &av, x->line->c_str()) == 0 && av && ac > 0 && atom_gettype(av) == ATOM_SYM) {
            symbol *word = atom_getsym(av);
            t_shortcut *s = shortcut_find(x, word);
            if (!s) s = shortcut_add(x, word, word, S(""), word->name, false, true);
            if (s) shortcut_hilite(x, s);
        }
        if (av) sysmem_freeptr(av);
    }
    // The listeners of "repler_enter" carry out the line. The string is separate from the box, so
    // it can be released afterwards even when the box has gone; x itself must not be touched until
    // g_live confirms it.
    t_string *str = string_new(x->line->c_str());
    object_notify(x, S("repler_enter"), str);
    if (str) object_free(str);
    // The line may have closed the window, and this box with it.
    if (!g_live->count(x)) return;
    jbox_redraw(&x->box);
}

// Return is consumed (0) once the line is entered; other keys, the arrows included, give 1 after
// any history step. Nothing may use x after enter_line, because the line may have freed the box.
long repler_keyfilter(t_repler *x, object *, long *, long *modifiers, long *character) {
    const long c = character ? *character : 0;
    if (c == kReturnChar) {
        enter_line(x, modifiers ? *modifiers : 0);
        return 0;
    }
    if (c == kUpChar) history_up(x);
    else if (c == kDownChar) history_down(x);
    return 1;
}

// --- Documentation -------------------------------------------------------------

const char *text_entry(t_dictionary *d, const char *a, const char *b) {
    // Takes the text under a as a string, then as a symbol, and only then tries b the same way.
    // The inner call passes no second key, so it goes one level deep at most. Null means neither
    // key holds text.
    const char *text = nullptr;
    if (dictionary_getstring(d, S(a), &text) == 0 && text) return text;
    symbol *sym = nullptr;
    if (dictionary_getsym(d, S(a), &sym) == 0 && sym) return sym->name;
    if (b) return text_entry(d, b, nullptr);
    return nullptr;
}

// Posts the description of a class or, when terms follow, of its methods and attributes with those
// names. A class without a reference page gets a message, while a term that is not found is passed
// over silently.
void doc_lookup(t_repler *x, symbol *name, long nterms, atom *terms) {
    if (!name) return;
    if (qor_target_flags_get() & QOR_TARGET_QTX) {
        object_post(&x->box.b_ob, "Qor documentation is not available within Tarv");
        return;
    }
    symbol *space = S("box");
    if (x->controllee) {
        symbol *ns = object_attr_getsym(x->controllee, S("classnamespace"));
        if (ns && ns != S("")) space = ns;
    }
    (void)space;  // the reference pages answer by class name
    t_dictionary *info = qorcore_object_refpage_get_class_info_fromclassname(name);
    if (!info) {
        post_to_console(x, "no documentation available for %s", name->name);
        return;
    }
    if (nterms <= 0) {
        if (const char *text = text_entry(info, "description", "digest"))
            post_to_console(x, "%s: %s", name->name, text);
        return;
    }
    for (long i = 0; i < nterms; ++i) {
        if (atom_gettype(terms + i) != ATOM_SYM) continue;
        symbol *term = atom_getsym(terms + i);
        struct part {
            const char *key;
            const char *word;
        };
        // Methods come before attributes, and the first entry with text ends the search, so a name
        // that is both is reported as a method. A method entry without text does not end it, and
        // the attributes are still tried.
        for (const part &p : {part{"methods", "method"}, part{"attributes", "attribute"}}) {
            object *sub = nullptr;
            if (dictionary_getdictionary(info, S(p.key), &sub) != 0 || !sub) continue;
            object *entry = nullptr;
            if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(sub), term, &entry) != 0 || !entry) continue;
            if (const char *text = text_entry(reinterpret_cast<t_dictionary *>(entry), "description", "digest")) {
                post_to_console(x, "%s - %s (%s): %s", name->name, term->name, str_tr(p.word), text);
                break;
            }
        }
    }
}

// Accepts several phrasings. "whatis toggle size" and "what is toggle size" both look up toggle
// with the one term size; "what toggle" and a lone "toggle" ask for the class itself. More than
// one word with any other beginning is ignored.
void repler_doc(t_repler *x, symbol *, long argc, atom *argv) {
    if (argc <= 0) return;
    // Gives null for a missing or non-symbol argument, which doc_lookup takes as nothing to do, so
    // the branches below need no checks of their own.
    auto sym_at = [&](long i) { return i < argc && atom_gettype(argv + i) == ATOM_SYM ? atom_getsym(argv + i) : nullptr; };
    if (argc == 1) {
        doc_lookup(x, sym_at(0), 0, nullptr);
        return;
    }
    symbol *first = sym_at(0);
    if (first == S("whatis")) {
        doc_lookup(x, sym_at(1), argc - 2, argv + 2);
    } else if (first == S("what")) {
        if (sym_at(1) == S("is") && argc > 2)
            doc_lookup(x, sym_at(2), argc - 3, argv + 3);
        else
            doc_lookup(x, sym_at(1), 0, nullptr);
    }
}

void repler_help(t_repler *x, symbol *) { object_post(&x->box.b_ob, "commands are: add <button> or del <button>"); }

// The box's own words through the "repl" protocol.
void repler_repl(t_repler *x, symbol *word, object *, object *, object *, const char *, long argc, atom *argv,
                 object *, symbol *, object *) {
    // The arguments start at argv + 1, so a bare word has nothing to act on. For "? toggle size"
    // the class is argv + 1 and one term is left; for "? whatis toggle" the class is argv + 2 and
    // no terms are left.
    if (argc < 2 || !word) return;
    if (word == S("?") || word == S("man")) {
        if (argc > 2 && atom_gettype(argv + 1) == ATOM_SYM && atom_getsym(argv + 1) == S("whatis"))
            doc_lookup(x, atom_gettype(argv + 2) == ATOM_SYM ? atom_getsym(argv + 2) : nullptr, argc - 3, argv + 3);
        else
            doc_lookup(x, atom_gettype(argv + 1) == ATOM_SYM ? atom_getsym(argv + 1) : nullptr, argc - 2, argv + 2);
    } else if (word == S("_")) {
        if (atom_gettype(argv + 1) != ATOM_SYM) return;
        // "_" addresses the box itself: the word after it goes out as a message with this box as
        // the object, and the remaining atoms as its arguments.
        qor::app::repl_send(&x->box.b_ob, atom_getsym(argv + 1), argc - 2, argv + 2);
    }
}

// --- Targets ---------------------------------------------------------------------

object *lookup(t_hashtab *t, symbol *key) {
    // An entry whose value could_be_object rejects counts as missing, so callers can use any
    // result that is not null.
    object *o = nullptr;
    if (t && hashtab_lookup(t, key, &o) == 0 && could_be_object(o)) return o;
    return nullptr;
}

// Finds the object a word stands for. The part before the first dot is tried first, in the box's
// own table and then in the global one, and after that the whole word in the same order. "a.b"
// thus reaches a target "a" ahead of one stored as "a.b", and a box's own target hides a global
// one of the same name.
void repler_target(t_repler *x, symbol *word, object **out) {
    if (!out) return;
    *out = nullptr;
    if (!word || !word->name) return;
    const char *dot = std::strchr(word->name, '.');
    symbol *head = dot ? gensym(std::string(word->name, dot).c_str()) : word;
    object *found = lookup(x->targets, head);
    if (!found) found = lookup(globaltargets(), head);
    if (!found) found = lookup(x->targets, word);
    if (!found) found = lookup(globaltargets(), word);
    *out = found;
}

void repler_addtarget(t_repler *x, object *, symbol *word, object *target) {
    if (x->targets && word) hashtab_store(x->targets, word, target);
}

// The table hangs on the patcher itself, so every command line controlling that patcher finds the
// same one. With make false, a patcher without a table gives null and is left unchanged.
t_hashtab *patcher_table(object *patcher, bool make) {
    object *t = nullptr;
    if (object_obex_lookup(patcher, S("##patcher_repltab##"), &t) == 0 && could_be_object(t))
        return reinterpret_cast<t_hashtab *>(t);
    if (!make) return nullptr;
    t_hashtab *table = hashtab_new(5);
    hashtab_flags(table, OWNFLAG_KEEP);
    object_obex_store(patcher, S("##patcher_repltab##"), reinterpret_cast<object *>(table));
    return table;
}

// Copies one entry of the patcher's table into the box's own, because repler_target does not
// search the patcher's table, and offers a shortcut for it.
long take_patcher_target(t_hashtab_entry *e, void *arg) {
    auto *x = static_cast<t_repler *>(arg);
    if (x->targets && e->key) {
        hashtab_store(x->targets, e->key, e->value);
        shortcut_offer(x, e->key, e->value);
    }
    return 0;
}

// Undoes take_patcher_target when the controllee changes. A permanent shortcut stays in the bar
// even though its target leaves the table.
long drop_patcher_target(t_hashtab_entry *e, void *arg) {
    auto *x = static_cast<t_repler *>(arg);
    if (x->targets && e->key) hashtab_chuckkey(x->targets, e->key);
    if (t_shortcut *s = shortcut_find(x, e->key); s && !s->permanent) shortcut_remove(x, e->key);
    return 0;
}

// Moves the box from one patcher to another. Everything taken from the old one (the "<p>" target
// and shortcut, the table's entries, both attachments) goes before the new one is stored. No
// argument, or one that is not an object, lets go of the current patcher.
t_qor_err controllee_set(t_repler *x, object *, long argc, atom *argv) {
    object *now = argc > 0 && atom_gettype(argv) == ATOM_OBJ ? atom_getobj(argv) : nullptr;
    if (now && !could_be_object(now)) now = nullptr;
    // Setting the same patcher again must change nothing, or the box would attach twice and offer
    // its shortcuts twice.
    if (now == x->controllee) return 0;
    if (x->controllee) {
        object_detach_byptr(x, x->controllee);
        shortcut_remove(x, S("<p>"));
        if (x->patchertable) {
            // The entries are dropped while the old table is still at hand, since its keys say
            // which of the box's targets came from it.
            hashtab_funall(x->patchertable, reinterpret_cast<t_hashtab_fn>(drop_patcher_target), x);
            object_detach_byptr(x, x->patchertable);
            x->patchertable = nullptr;
        }
    }
    x->controllee = now;
    if (x->targets) hashtab_chuckkey(x->targets, S("<p>"));
    if (now) {
        object_attach_byptr(x, now);
        if (x->targets) hashtab_store(x->targets, S("<p>"), now);
        shortcut_add(x, S("<p>"), S("<p>"), S(""), "Patcher", false, false);
        if (t_hashtab *t = patcher_table(now, true)) {
            x->patchertable = t;
            // Being attached only reports later changes, so the entries already in the table are
            // taken by hand.
            hashtab_funall(t, reinterpret_cast<t_hashtab_fn>(take_patcher_target), x);
            object_attach_byptr_register(x, t, S("nobox"));
        }
    }
    return 0;
}

// --- Messages ----------------------------------------------------------------------

void repler_init(t_repler *x, object *, long, t_dictionary *state) {
    if (x->targets) hashtab_chuck(x->targets);
    x->targets = hashtab_new(0);
    // The table refers to objects it does not own, this box and its patcher among them. Discarding
    // it must not free them.
    hashtab_flags(x->targets, OWNFLAG_KEEP | OWNFLAG_SILENT);
    for (const char *w : {"_", "?", "man"}) hashtab_store(x->targets, S(w), &x->box.b_ob);
    if (object *qor = static_cast<object *>(S("qor")->binding); could_be_object(qor))
        hashtab_store(x->targets, S("qor"), qor);
    // The controllee can be set before "init", when there was no table to put it in, so it is
    // stored here.
    if (x->controllee) hashtab_store(x->targets, S("<p>"), x->controllee);
    auto offer_all = [](t_hashtab *t, t_repler *r) {
        if (!t) return;
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(t, &n, &keys);
        // "_", "?", "man" and "qor" first, in that order; the rest as the table gives them.
        for (const char *w : {"_", "?", "man", "qor"})
            if (object *o = lookup(t, S(w))) shortcut_offer(r, S(w), o);
        // The four words offered above are left out, so none of them is offered twice from the
        // same table.
        for (long i = 0; i < n; ++i) {
            const char *k = keys[i]->name;
            if (!std::strcmp(k, "_") || !std::strcmp(k, "?") || !std::strcmp(k, "man") || !std::strcmp(k, "qor"))
                continue;
            if (object *o = lookup(t, keys[i])) shortcut_offer(r, keys[i], o);
        }
        if (keys) sysmem_freeptr(keys);
    };
    offer_all(x->targets, x);
    offer_all(globaltargets(), x);
    shortcut_add(x, S("+"), S(""), S(""), "Add Shortcut Menu", true, false);
    if (state) shortcuts_restore(x, state);
}

// Fills in only what the caller asks for, and only for "?" and "_". For any other word the outputs
// keep the values the caller gave them.
void repler_getshortcutinfo(t_repler *, symbol *word, symbol **, symbol **, const char **description,
                            char *permanent) {
    if (word == S("?")) {
        if (description) *description = "Documentation";
        if (permanent) *permanent = 1;
    } else if (word == S("_")) {
        if (description) *description = "REPL";
        if (permanent) *permanent = 1;
    }
}

// The name to post under is the prompt, or ">" when the prompt has been set to nothing.
void repler_postname(t_repler *x, symbol **name) {
    if (name) *name = x->prompt ? x->prompt : S(">");
}

void repler_clear(t_repler *x) {
    if (object *tf = textfield_of(x)) textfield_settext(tf, "");
    jbox_redraw(&x->box);
    // A line being edited takes the emptied text.
    restart_editing(x);
}

// Puts a posted line back on the command line for editing; it is not entered until Return is
// pressed. A null or invalid string gives an empty line.
void repler_revealaction(t_repler *x, t_string *str) {
    const char *text = str && could_be_object(str) ? string_getptr(str) : nullptr;
    take_entry(x, text ? text : "");
    repler_select(x);
}

void repler_inserthilitedshortcut(t_repler *x) {
    if (x->hilited) shortcut_inserttext(x, x->hilited);
}

void repler_getheight(t_repler *x, double *height) {
    if (!height) return;
    const symbol *family = jbox_get_fontname(&x->box);
    *height = line_height("Lato", font_size(x)) + 10 +
              line_height(family && family->name[0] ? family->name : "Arial", font_size(x)) + 10 + 12;
}

// "setfont" name size, as a message: a name that is not a symbol or is empty
// keeps the font, a size not above 0 keeps the size.
void repler_setfont(t_repler *x, symbol *, long argc, atom *argv) {
    symbol *name = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
    const double size = argc > 1 ? atom_getfloat(argv + 1) : 0;
    if (name && name->name[0]) object_attr_setsym(x, S("fontname"), name);
    if (size > 0) object_attr_setfloat(x, S("fontsize"), size);
    // The margins and shortcut places come from the font size, so they are worked out again even
    // when just one of the two attributes changed.
    recompute_layout(x);
}

void repler_resized(t_repler *x) { recompute_layout(x); }

void repler_selectall(t_repler *x) {
    if (object *view = jpatcher_get_firstview(jbox_get_patcher(&x->box)))
        object_method(view, S("seteditboxhighlightedregion"), 0, -1);
}

void repler_appendtodictionary(t_repler *x, t_dictionary *d) { shortcuts_save(x, d); }

// Paints from back to front: background, rounded frame 5 inside the edges, prompt, and the
// shortcuts on top. Coordinates are the box's own, starting at 0, 0, so only the width and height
// of the rectangle are used.
void repler_paint(t_repler *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double W = r.width, H = r.height;
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle(g, 0, 0, W, H);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &x->framecolor);
    jgraphics_set_line_width(g, 1);
    jgraphics_rectangle_rounded(g, 5, 5, W - 10, H - 10, 10, 10);
    jgraphics_stroke(g);
    double w = 0, h = 0;
    prompt_size(x, &w, &h);
    if (t_jfont *f = jfont_create("Lato", 0, 0, 1.3 * font_size(x))) {
        t_jtextlayout *layout = jtextlayout_withbgcolor(g, &x->bgcolor);
        // The prompt starts one prompt width from the left, in an area twice its measured size so
        // that it is not cut off. Its place is counted from the bottom, like the text's lower
        // margin, so the two stay together when the box grows.
        jtextlayout_set(layout, x->prompt ? x->prompt->name : "", f, w, H - 12 - 0.9 * h, 2 * w, 2 * h, 9, 1);
        jtextlayout_settextcolor(layout, &x->textcolor);
        jtextlayout_draw(layout, g);
        jtextlayout_destroy(layout);
        jfont_destroy(f);
    }
    shortcuts_paint(x, g);
}

void repler_mousedown(t_repler *x, object *view, t_pt pt, long modifiers) { shortcut_mousedown(x, view, pt, modifiers); }
void repler_mousemove(t_repler *x, object *, t_pt pt, long) { shortcut_hint(x, pt); }

void repler_nothing(t_repler *) {}

// Used when the patcher itself is being freed, so unlike controllee_set it does not detach; it
// only drops the references.
void forget_controllee(t_repler *x) {
    shortcut_remove(x, S("<p>"));
    if (x->targets) hashtab_chuckkey(x->targets, S("<p>"));
    x->controllee = nullptr;
}

// Keeps targets and shortcuts in step with the tables and the patcher the box is attached to. The
// patcher table's own end is tested first, ahead of the branch for changes to its entries.
// Whatever comes from another sender goes on to the box's standard handling.
t_qor_err repler_notify(t_repler *x, symbol *s, symbol *msg, void *sender, void *data) {
    // A controllee or a patcher table that goes is forgotten, so that the box
    // never reaches it again.
    if (sender && sender == x->patchertable && (msg == S("free") || msg == S("hashtab_free"))) {
        x->patchertable = nullptr;
        return 0;
    }
    if (sender && sender == x->controllee) {
        if (msg == S("free")) forget_controllee(x);
        return 0;
    }
    if (sender == globaltargets() || (x->patchertable && sender == x->patchertable)) {
        auto *key = static_cast<symbol *>(data);
        const bool fromglobal = sender == globaltargets();
        if (msg == S("hashtab_entry_new") && key) {
            object *target = lookup(static_cast<t_hashtab *>(sender), key);
            // Only the patcher's entries are copied. repler_target searches the global table
            // directly, so for a global entry just the shortcut needs adding or removing.
            if (!fromglobal && x->targets) hashtab_store(x->targets, key, target);
            shortcut_offer(x, key, target);
        } else if (msg == S("hashtab_entry_free") && key) {
            if (!fromglobal && x->targets) hashtab_chuckkey(x->targets, key);
            if (t_shortcut *sc = shortcut_find(x, key); sc && !sc->permanent) shortcut_remove(x, key);
        }
        return 0;
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

t_qor_err colour_set(t_repler *x, object *attr, long argc, atom *argv) {
    const t_qor_err err = jgraphics_attr_setrgba(&x->box.b_ob, attr, argc, argv);
    // This setter serves all five colours. The field holds a text colour of its own, which is sent
    // again each time; the array call reads four doubles from red on, so the colour's components
    // must stay next to each other in that order.
    if (object *tf = textfield_of(x)) object_attr_setdouble_array(tf, S("textcolor"), 4, &x->textcolor.red);
    jbox_redraw(&x->box);
    return err;
}

t_qor_err emptytext_set(t_repler *x, object *, long argc, atom *argv) {
    // Anything but a symbol clears the hint, so emptytext is not null when the field receives it.
    x->emptytext = argc > 0 && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : S("");
    if (object *tf = textfield_of(x)) object_attr_setsym(tf, S("emptytext"), x->emptytext);
    jbox_redraw(&x->box);
    return 0;
}

void *repler_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_class) return nullptr;
    auto *x = static_cast<t_repler *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Made before jbox_new, because a failure there goes through object_free to repler_free, which
    // works with these members and deletes them.
    x->line = new std::string;
    x->shortcuts = new std::vector<t_shortcut *>;
    x->emptytext = S("");
    x->prompt = S(">");
    x->editqelem = qelem_new(x, as_method(repler_select));
    if (jbox_new(&x->box, kBoxFlags, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    g_live->insert(x);
    // The attributes are read only once the box exists, since their setters reach for its text
    // field and redraw it.
    attr_dictionary_process(x, d);
    if (object *tf = textfield_of(x)) {
        object_attr_setchar(tf, S("autoscroll"), 1);
        object_attr_setchar(tf, S("wantsreturn"), 1);
        // Editing starts with the caret in the text rather than with everything selected, so a
        // recalled history entry can be extended without being typed over.
        object_attr_setchar(tf, S("selectallonedit"), 0);
        // Starting margins for the time before the first recompute_layout, which derives them from
        // the font.
        set_margins(x, 32, 35, 7, 12);
    }
    // From here on repler_notify hears of global targets that come and go; repler_free detaches
    // again.
    object_attach_byptr_register(x, globaltargets(), S("nobox"));
    jbox_ready(&x->box);
    return x;
}

// The order matters. The box leaves g_live first, so enter_line can tell it has gone, and the
// queue element goes next, so it cannot call repler_select on a freed box. The targets are told
// while the controllee is still known, and the box's own storage goes last.
void repler_free(t_repler *x) {
    g_live->erase(x);
    if (x->editqelem) qelem_free(x->editqelem);
    // Writing marks the history unchanged, so when several boxes close one after another only the
    // first stores it, unless a line was added in between.
    if (repl_history_changed()) repl_history_write(simpleprefs_dictionary());
    if (x->targets) {
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(x->targets, &n, &keys);
        // Each target with a "freerepl" method learns that this command line is going. The box is
        // a target of its own and is left out.
        for (long i = 0; i < n; ++i)
            if (object *t = lookup(x->targets, keys[i]); t && t != &x->box.b_ob && zgetfn(t, S("freerepl")))
                object_method(t, S("freerepl"), x->controllee);
        if (keys) sysmem_freeptr(keys);
        hashtab_chuck(x->targets);
        x->targets = nullptr;
    }
    if (x->controllee) object_detach_byptr(x, x->controllee);
    if (x->patchertable) object_detach_byptr(x, x->patchertable);
    object_detach_byptr(x, globaltargets());
    shortcuts_free(x);
    jbox_free(&x->box);
    delete x->line;
    delete x->shortcuts;
}

// Adds a colour as four doubles at the given offset, set through colour_set so that a change
// reaches the field and redraws the box. Without a value of its own a colour is opaque white.
void add_colour(qorclass *c, const char *name, long offset) {
    class_addattr(c, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, as_method(colour_set), 0, offset));
    class_attr_addattr_parse(c, name, "style", S("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "default", S("float64"), 0, "1. 1. 1. 1.");
}

}  // namespace

// Gives "" when there is no field or no text, so the result is not null. The characters are not
// copied here: use them at once or copy them before the field changes, as enter_line and
// repler_select do.
const char *repler_text(t_repler *x) {
    object *tf = textfield_of(x);
    char *text = nullptr;
    long size = 0;
    if (tf) object_method(tf, S("gettextptr"), &text, &size);
    return text ? text : "";
}

void repler_settext(t_repler *x, const std::string &text) { take_entry(x, text); }

// Starts editing the line, showing the field's text with the caret at its
// end (a line being edited takes the text too). Without a view yet, the
// patcher keeps a "selectbox" (box and positions as atoms) for its first.
void repler_select(t_repler *x) {
    object *p = jbox_get_patcher(&x->box);
    if (!p) return;
    // A copy, because the view is handed this text to put into the same field it was read from.
    const std::string text = repler_text(x);
    if (object *view = jpatcher_get_firstview(p)) {
        object_method(view, S("insertboxtext"), &x->box.b_ob, const_cast<char *>(text.c_str()));
        return;
    }
    // The length counts bytes, not characters. Start and end are the same, which makes a caret and
    // no selection: "abc" gives 3 and 3.
    const auto end = static_cast<t_atom_long>(text.size());
    atom a[3];
    atom_setobj(a, &x->box.b_ob);
    atom_setlong(a + 1, end);
    atom_setlong(a + 2, end);
    object_method_typed(p, S("selectbox"), 3, a, nullptr);
}

}  // namespace qor::editor::console

using namespace qor::editor::console;

// Registers the class once; a second call returns at the guard. g_class is set only after the
// registration, so no box can be made from a class that is half set up.
extern "C" void repler_initclass(void) {
    if (g_class) return;
    shortcut_initclass();
    qorclass *c = class_new("repler", as_method(repler_new), as_method(repler_free), sizeof(t_repler), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassFlags);
    // These three messages are accepted and ignored: a line is entered by the Return key in
    // repler_keyfilter, not by the end of editing.
    class_addmethod(c, as_method(repler_nothing), "enter", 0);
    class_addmethod(c, as_method(repler_nothing), "entertext", 0);
    class_addmethod(c, as_method(repler_nothing), "textchanged", 0);
    class_addmethod(c, as_method(repler_clear), "clear", 0);
    class_addmethod(c, as_method(repler_paint), "paint", ARG_DIRECT, 0);
    // One handler serves entering, moving and leaving, since in each case the pointer's position
    // alone decides the shortcut hint.
    class_addmethod(c, as_method(repler_mousemove), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_mousemove), "mousemove", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_mousemove), "mouseleave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_keyfilter), "keyfilter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_select), "select", 0);
    class_addmethod(c, as_method(repler_selectall), "selectall", 0);
    class_addmethod(c, as_method(repler_postname), "postname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_revealaction), "revealaction", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_inserthilitedshortcut), "inserthilitedshortcut", 0);
    class_addmethod(c, as_method(repler_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_getheight), "getheight", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_setfont), "setfont", ARG_ATOMS, 0);
    class_addmethod(c, as_method(repler_resized), "resized", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_init), "init", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_target), "target", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_addtarget), "addtarget", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_getshortcutinfo), "getshortcutinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_repl), "repl", ARG_DIRECT, 0);
    class_addmethod(c, as_method(repler_help), "help", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(shortcut_add_message), "add", ARG_ATOMS, 0);
    class_addmethod(c, as_method(shortcut_del_message), "del", ARG_ATOMS, 0);
    class_addmethod(c, as_method(repler_doc), "doc", ARG_ATOMS, 0);
    class_addattr(c, attr_offset_new("emptytext", S("symbol"), 0, nullptr, as_method(emptytext_set),
                                     offsetof(t_repler, emptytext)));
    class_addattr(c, attr_offset_new("prompt", S("symbol"), 0, nullptr, nullptr, offsetof(t_repler, prompt)));
    add_colour(c, "bgcolor", offsetof(t_repler, bgcolor));
    add_colour(c, "textcolor", offsetof(t_repler, textcolor));
    add_colour(c, "hilitecolor", offsetof(t_repler, hilitecolor));
    add_colour(c, "buttoncolor", offsetof(t_repler, buttoncolor));
    add_colour(c, "framecolor", offsetof(t_repler, framecolor));
    // The setter is essential here: storing the pointer alone would skip the attachment through
    // which repler_notify learns that the patcher has been freed.
    class_addattr(c, attr_offset_new("controllee", S("object"), 0, nullptr, as_method(controllee_set),
                                     offsetof(t_repler, controllee)));
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 120. 21.");
    class_attr_addattr_parse(c, "fontname", "default", S("symbol"), 0, "Arial");
    class_attr_addattr_parse(c, "fontsize", "default", S("float64"), 0, "12");
    class_register(S("box"), c);
    g_class = c;
    // The history comes back from the last run.
    repl_history_read(simpleprefs_dictionary());
}

namespace {

// Runs when the library loads and only files the function under its name. The class itself is made
// later, when the class set-up runs that step.
const bool g_repler_filed = [] {
    qor::patcher::interface_step_set("repler_initclass", repler_initclass);
    return true;
}();

}  // namespace
