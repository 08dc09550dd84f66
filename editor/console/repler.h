// The command-line box "repler": a one-line text entry with a prompt, the
// shared history, a table of command targets, documentation questions and a
// bar of shortcut buttons that put a target word in front of every line.
#pragma once

#include <string>
#include <vector>

#include "editor/console/shortcut_menu.h"
#include "qor/qor.h"

namespace qor::editor::console {

struct t_shortcut {
    object ob;
    symbol *key;
    std::string *description;
    symbol *name;
    symbol *icon;
    char permanent;
    char saved;
    double x, y, width, height;
};

struct t_repler {
    t_jbox box;
    std::string *line;
    std::vector<t_shortcut *> *shortcuts;
    t_jrgba textcolor, bgcolor, hilitecolor, buttoncolor, framecolor;
    symbol *emptytext;
    symbol *prompt;
    t_shortcut *hilited;
    object *controllee;
    t_atom_long histpos;
    t_hashtab *targets;
    t_hashtab *patchertable;  // the controllee's table the box listens to
    void *editqelem;          // restarts editing from the low-priority queue
};

// The most saved shortcuts a state keeps.
constexpr long kMostSavedShortcuts = 1000;

// --- The shortcut bar (shortcut_bar.cpp) ---------------------------------------
void shortcut_initclass();
t_shortcut *shortcut_add(t_repler *x, symbol *key, symbol *name, symbol *icon, const char *description,
                         bool permanent, bool saved);
void shortcut_remove(t_repler *x, symbol *key);
t_shortcut *shortcut_find(t_repler *x, symbol *key);
void shortcut_offer(t_repler *x, symbol *word, object *target);
void shortcuts_free(t_repler *x);
void shortcuts_position(t_repler *x);
void shortcuts_paint(t_repler *x, t_jgraphics *g);
void shortcut_inserttext(t_repler *x, t_shortcut *s);
void shortcut_removetext(t_repler *x, t_shortcut *s);
void shortcut_hilite(t_repler *x, t_shortcut *s);
t_shortcut *shortcut_at(t_repler *x, t_pt pt);
void shortcut_mousedown(t_repler *x, object *view, t_pt pt, long modifiers);
void shortcut_hint(t_repler *x, t_pt pt);
void shortcuts_save(t_repler *x, t_dictionary *d);
void shortcuts_restore(t_repler *x, t_dictionary *d);
void shortcut_add_message(t_repler *x, symbol *s, long argc, atom *argv);
void shortcut_del_message(t_repler *x, symbol *s, long argc, atom *argv);

// Applies a chosen item of the menu.
void receiver_menu_choose(t_repler *x, const receiver_menu &menu, long item);

// --- The box (repler.cpp) --------------------------------------------------------
const char *repler_text(t_repler *x);
void repler_settext(t_repler *x, const std::string &text);
void repler_select(t_repler *x);

}  // namespace qor::editor::console

extern "C" void repler_initclass(void);
