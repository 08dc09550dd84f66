// The command line's shortcut bar: buttons that stand for target words. The
// highlighted one keeps its word in front of the line; "+" opens a menu of
// the named objects and receive names to add as shortcuts.
#include <algorithm>
#include <cstring>

#include "editor/console/repler.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

namespace qor::editor::console {

namespace {

using qor::kernel::as_method;
using qor::kernel::could_be_object;

qorclass *g_shortcut = nullptr;

void shortcut_free(t_shortcut *s) { delete s->description; }

double bar_font_size(t_repler *x) {
    const double size = jbox_get_fontsize(&x->box);
    return size > 0 ? size : 12;
}

void em_size(t_repler *x, double *w, double *h) {
    *w = *h = 0;
    if (t_jfont *f = jfont_create("Lato", 0, 0, bar_font_size(x))) {
        jfont_text_measure(f, "M", w, h);
        jfont_destroy(f);
    }
}


void start_editing(t_repler *x) { repler_select(x); }

}  // namespace

void shortcut_initclass() {
    if (g_shortcut) return;
    qorclass *c = class_new("repler.shortcut", nullptr, as_method(shortcut_free), sizeof(t_shortcut), nullptr, 0);
    if (!c) return;
    class_register(S("nobox"), c);
    g_shortcut = c;
}

t_shortcut *shortcut_find(t_repler *x, symbol *key) {
    for (t_shortcut *s : *x->shortcuts)
        if (s->key == key) return s;
    return nullptr;
}

t_shortcut *shortcut_add(t_repler *x, symbol *key, symbol *name, symbol *icon, const char *description,
                         bool permanent, bool saved) {
    if (!key || !g_shortcut) return nullptr;
    if (!permanent)
        if (t_shortcut *there = shortcut_find(x, key)) return there;
    auto *s = static_cast<t_shortcut *>(object_alloc(g_shortcut));
    if (!s) return nullptr;
    s->key = key;
    s->name = name ? name : key;
    s->icon = icon ? icon : S("");
    s->description = new std::string(description ? description : key->name);
    s->permanent = permanent;
    s->saved = saved;
    auto &bar = *x->shortcuts;
    if (permanent || bar.empty())
        bar.insert(permanent ? bar.end() : bar.begin(), s);
    else
        bar.insert(bar.end() - 1, s);
    shortcuts_position(x);
    jbox_redraw(&x->box);
    return s;
}

void shortcut_remove(t_repler *x, symbol *key) {
    auto &bar = *x->shortcuts;
    auto it = std::find_if(bar.begin(), bar.end(), [&](t_shortcut *s) { return s->key == key; });
    if (it == bar.end() || (*it)->permanent) return;
    t_shortcut *s = *it;
    if (x->hilited == s) x->hilited = nullptr;
    bar.erase(it);
    object_free(s);
    shortcuts_position(x);
    jbox_redraw(&x->box);
}

void shortcuts_free(t_repler *x) {
    if (!x->shortcuts) return;
    for (t_shortcut *s : *x->shortcuts) object_free(s);
    x->shortcuts->clear();
    x->hilited = nullptr;
}

void shortcut_offer(t_repler *x, symbol *word, object *target) {
    if (!word || !could_be_object(target)) return;
    method m = zgetfn(target, S("getshortcutinfo"));
    if (!m) return;
    symbol *name = word, *icon = S("");
    const char *description = nullptr;
    char permanent = 0;
    object_method(target, S("getshortcutinfo"), word, &name, &icon, &description, &permanent);
    shortcut_add(x, word, name, icon, description ? description : word->name, permanent != 0, false);
}

void shortcuts_position(t_repler *x) {
    double E = 0, H = 0;
    em_size(x, &E, &H);
    t_jfont *f = jfont_create("Lato", 0, 0, bar_font_size(x));
    double at = 1.5 * E;
    for (t_shortcut *s : *x->shortcuts) {
        double w = H, h = 0;
        if (s->icon == S("") && f) jfont_text_measure(f, s->key->name, &w, &h);
        s->x = at;
        s->y = 12;
        s->width = w;
        s->height = H;
        at += 1.5 * E + w;
    }
    if (f) jfont_destroy(f);
}

void shortcuts_paint(t_repler *x, t_jgraphics *g) {
    t_jrgba hilite{}, off{};
    if (jcolor_getcolor(S("toolbar_active_unique"), &hilite, &off) != 0)
        jgraphics_jrgba_darker(&hilite, &x->buttoncolor, 0.8);
    double E = 0, H = 0;
    em_size(x, &E, &H);
    t_jfont *f = jfont_create("Lato", 0, 0, bar_font_size(x));
    auto &bar = *x->shortcuts;
    for (size_t i = 0; i < bar.size(); ++i) {
        t_shortcut *s = bar[i];
        const t_jrgba &colour = s == x->hilited ? hilite : x->buttoncolor;
        if (s->icon == S("")) {
            if (f) {
                t_jtextlayout *layout = jtextlayout_withbgcolor(g, &x->bgcolor);
                jtextlayout_set(layout, s->key->name, f, s->x, s->y, s->width, s->height, 1, 1);
                jtextlayout_settextcolor(layout, &colour);
                jtextlayout_draw(layout, g);
                jtextlayout_destroy(layout);
            }
        } else {
            t_jsvg *svg = nullptr;
            jsvg_load_cached(s->icon, &svg);
            if (svg) {
                t_jsvg *tinted = nullptr;
                if (t_jsvg_remap *remap = jsvg_remap_create(svg)) {
                    jsvg_remap_addsinglecolor(remap, &colour);
                    jsvg_remap_perform(remap, &tinted);
                    jsvg_remap_destroy(remap);
                }
                jgraphics_draw_jsvg(g, tinted ? tinted : svg, t_rect{s->x, s->y, s->width, s->height}, 0, 1);
                if (tinted) jsvg_destroy(tinted);
            }
        }
        if (i + 1 < bar.size()) {
            jgraphics_set_source_jrgba(g, &x->buttoncolor);
            jgraphics_set_line_width(g, 1);
            const double lx = s->x + s->width + 0.75 * E;
            jgraphics_move_to(g, lx, s->y + 1);
            jgraphics_line_to(g, lx, s->y + H - 2);
            jgraphics_stroke(g);
        }
    }
    if (f) jfont_destroy(f);
}

void shortcut_inserttext(t_repler *x, t_shortcut *s) {
    if (!s) return;
    const std::string text = repler_text(x);
    const std::string name = s->name->name;
    if (text.compare(0, name.size(), name) == 0) return;
    repler_settext(x, name + " " + text);
}

void shortcut_removetext(t_repler *x, t_shortcut *s) {
    if (!s) return;
    const std::string text = repler_text(x);
    const std::string name = s->name->name;
    if (text.compare(0, name.size(), name) != 0) return;
    std::string rest = text.substr(name.size());
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    repler_settext(x, rest);
}

void shortcut_hilite(t_repler *x, t_shortcut *s) {
    x->hilited = s;
    jbox_redraw(&x->box);
}

t_shortcut *shortcut_at(t_repler *x, t_pt pt) {
    for (t_shortcut *s : *x->shortcuts)
        if (pt.x >= s->x && pt.x < s->x + s->width && pt.y >= s->y && pt.y < s->y + s->height) return s;
    return nullptr;
}

void shortcut_hint(t_repler *x, t_pt pt) {
    if (t_shortcut *s = shortcut_at(x, pt))
        jclue_writetext(0, &x->box.b_ob, nullptr, s->description->c_str());
    else
        jclue_clear(0, 0);
}

namespace {

t_rect screen_rect(t_repler *x, object *view, t_shortcut *s) {
    t_rect box{};
    long sx = 0, sy = 0;
    if (view) {
        jbox_get_rect_for_view(&x->box, view, &box);
        patcherview_canvas_to_screen(view, box.x, box.y, &sx, &sy);
    }
    return t_rect{static_cast<double>(sx) + s->x, static_cast<double>(sy) + s->y, s->width, s->height};
}

void delete_menu(t_repler *x, object *view, t_shortcut *s) {
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    char text[600];
    std::snprintf(text, sizeof text, "Delete Shortcut %s", s->key->name);
    jpopupmenu_additem(menu, 1, text, nullptr, 0, 0, nullptr);
    const int chosen = jpopupmenu_popup_aboverect(menu, screen_rect(x, view, s), 0);
    jpopupmenu_destroy(menu);
    if (chosen != 1) return;
    if (x->hilited == s) shortcut_removetext(x, s);
    shortcut_remove(x, s->name);
}

void receiver_popup(t_repler *x, object *view, t_shortcut *plus) {
    const receiver_menu built = receiver_menu_build(x->controllee);
    if (built.named.empty() && built.global.empty()) return;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu) return;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    t_jrgba header{}, off{};
    if (jcolor_getcolor(S("patcher_circle_fill"), &header, &off) == 0) jpopupmenu_setheadercolor(menu, header);
    for (const auto &e : built.entries) {
        if (e.header)
            jpopupmenu_addheader(menu, e.text.c_str());
        else
            jpopupmenu_additem(menu, e.id, e.text.c_str(), nullptr, 0, 0, nullptr);
    }
    const int chosen = jpopupmenu_popup_aboverect(menu, screen_rect(x, view, plus), 0);
    jpopupmenu_destroy(menu);
    receiver_menu_choose(x, built, chosen);
}

}  // namespace

void receiver_menu_choose(t_repler *x, const receiver_menu &menu, long item) {
    if (item < 1) return;
    symbol *word = nullptr;
    bool named = false;
    if (item < 10000) {
        if (item - 1 >= static_cast<long>(menu.named.size())) return;
        word = menu.named[static_cast<size_t>(item - 1)];
        named = item - 1 < menu.namedobjects;
    } else {
        if (item - 10000 >= static_cast<long>(menu.global.size())) return;
        word = menu.global[static_cast<size_t>(item - 10000)];
    }
    t_shortcut *s = shortcut_add(x, word, word, S(""), named ? "Named Object" : "Receive Object", false, true);
    if (!s) return;
    if (x->hilited && x->hilited != s) shortcut_removetext(x, x->hilited);
    shortcut_hilite(x, s);
    shortcut_inserttext(x, s);
    start_editing(x);
}

void shortcut_mousedown(t_repler *x, object *view, t_pt pt, long modifiers) {
    t_shortcut *s = shortcut_at(x, pt);
    if (!s) return;
    if (s == x->hilited) {
        if (!(modifiers & 128)) {
            shortcut_removetext(x, s);
            x->hilited = nullptr;
        } else if (!s->permanent) {
            delete_menu(x, view, s);
        }
        start_editing(x);
        jbox_redraw(&x->box);
    } else if (s->key == S("+") && s->permanent) {
        receiver_popup(x, view, s);
    } else {
        if (x->hilited) shortcut_removetext(x, x->hilited);
        shortcut_hilite(x, s);
        shortcut_inserttext(x, s);
        start_editing(x);
    }
}

void shortcuts_save(t_repler *x, t_dictionary *d) {
    if (!d) return;
    std::vector<atom> names;
    for (t_shortcut *s : *x->shortcuts) {
        if (!s->saved || static_cast<long>(names.size()) >= kMostSavedShortcuts) continue;
        atom a;
        atom_setsym(&a, s->name);
        names.push_back(a);
    }
    if (!names.empty()) dictionary_appendatoms(d, S("shortcuts"), static_cast<long>(names.size()), names.data());
    if (x->hilited) dictionary_appendsym(d, S("hilitedshortcut"), x->hilited->name);
}

void shortcuts_restore(t_repler *x, t_dictionary *d) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, S("shortcuts"), &ac, &av) == 0 && av) {
        long added = 0;
        for (long i = 0; i < ac && added < kMostSavedShortcuts; ++i) {
            if (atom_gettype(av + i) != ATOM_SYM) continue;
            symbol *n = atom_getsym(av + i);
            shortcut_add(x, n, n, S(""), n->name, false, true);
            ++added;
        }
    }
    symbol *hilited = nullptr;
    if (dictionary_getsym(d, S("hilitedshortcut"), &hilited) == 0 && hilited)
        if (t_shortcut *s = shortcut_find(x, hilited)) {
            shortcut_hilite(x, s);
            shortcut_inserttext(x, s);
        }
}

void shortcut_add_message(t_repler *x, symbol *, long argc, atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    symbol *n = atom_getsym(argv);
    shortcut_add(x, n, n, S(""), n->name, false, true);
}

void shortcut_del_message(t_repler *x, symbol *, long argc, atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    symbol *n = atom_getsym(argv);
    if (x->hilited && x->hilited->name == n) {
        t_shortcut *s = shortcut_find(x, n);
        if (s && s->permanent) return;  // permanent ones stay, with their highlight
        shortcut_removetext(x, x->hilited);
        x->hilited = nullptr;
        shortcut_remove(x, n);
        start_editing(x);
    } else {
        shortcut_remove(x, n);
    }
}

}  // namespace qor::editor::console
