// The chooser box's record, shared by its list, selection and painting
// (chooser.cpp) and its file population and preview (chooser_files.cpp).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "objects/ui_neighbours.h"
#include "qor/qor.h"

namespace qor::objects::chooser {

struct t_chooseritem {
    object ob;
    std::string *text;
    short path;  // the folder a file item was found in; 0 for items from messages
    char disabled;
};

struct t_chooser {
    t_jbox box;
    char useselectioncolor;
    void *out[6];
    ui::dataview dv;
    std::vector<t_chooseritem *> *items;  // guarded by lock
    std::vector<t_chooseritem *> *spare;  // items of past clears, taken by the next appends; guarded by lock
    std::mutex *lock;
    void *rebuild;                        // qelem: the data view's rows are rebuilt on the main thread
    void *redrawq;                        // qelem: a redraw asked for on another thread
    t_atom_long margin;
    t_atom_long effmargin;
    t_atom_long headerheight;
    symbol *headerlabel;
    char enabledrag;
    std::atomic<t_atom_long> selected;
    char focus;
    char measurepending;
    std::atomic<char> selecting;
    double rowheight;
    char multiselect;
    t_atom_long connectflags;
    char selectedclick;
    double lastselection;
    char keynavigate;
    object *listener;
    double bgcolor[4], stripecolor[4], textcolor[4], selectioncolor[4];
    // Files.
    char autopopulate, showdotfiles, factorycontent;
    symbol *prefix;
    short prefixpath;
    t_atom_long prefixmode;
    symbol *collection;
    t_atom_long depth;
    t_filetypelist *types;
    symbol *filekind;
    symbol *filtertext;
    // Preview.
    char preview;
    object *player;
    char playerkind;  // 1 brz.movie(~), 2 movie or imovie, 3 any other
    symbol *openmsg;
    char playstate;
    double position;
    t_atom_long playing;
    void *pollclock, *pollqelem;
};

// The list's one column.
symbol *column_name();

// Item list, under the lock; the data view is refreshed later.
t_chooseritem *item_new(const char *text, short path);
void item_free(t_chooseritem *item);
// Empties the list; its items wait for the next appends (a list filled
// again after each clear makes no new items).
void clear_items(t_chooser *x);
// Frees the items the clears kept.
void free_spare_items(t_chooser *x);
void append_item(t_chooser *x, const char *text, short path);
// Makes the list the texts of the count string objects given (a null one is
// an empty text), as a clear and an append of each would: the items in place
// are kept, with their text when it is the same, and spares are taken first.
void replace_items(t_chooser *x, long count, t_string **strs);
void refresh(t_chooser *x);
long item_count(t_chooser *x);
// The item's text and folder, false when there is no item at i.
bool item_at(t_chooser *x, long i, std::string *text, short *path);
void redraw(t_chooser *x);

// Files (chooser_files.cpp).
void files_initclass(qorclass *c);
void files_attributes(qorclass *c);
void files_init(t_chooser *x);
void files_free(t_chooser *x);
// The output of an item's text with the prefix folder: the selector and, in
// prepend mode, the one atom after it.
symbol *prefixed(t_chooser *x, const std::string &text, short itempath, bool multiple, symbol **argument);
// Fills the list from the file source and reports the count when asked.
void populate(t_chooser *x, bool report);
// Escapes a name for a database query term.
std::string query_term(const char *name);
std::string database_query(symbol *collection, symbol *filekind, bool factory);
// Preview.
void preview_click(t_chooser *x, long row, double px, double py);
void preview_paint(t_chooser *x, t_jgraphics *g, long row, double h);
// A notification of the linked player; false when it came from elsewhere.
bool preview_notify(t_chooser *x, symbol *msg, void *sender);

}  // namespace qor::objects::chooser
