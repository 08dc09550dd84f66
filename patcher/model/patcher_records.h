// The patcher record and what the patcher layer's sources share about it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/model/object_model.h"
#include "patcher/model/ordered_list.h"
#include "qor/qor.h"

namespace qor::patcher {

// The cords of a patcher's list by the boxes at their ends, kept by the list:
// each cord's node holds its entry, chained with the other cords of each of
// its boxes, so that finding a box's cords walks only those.
class cords_by_box {
public:
    struct entry {
        t_jpatchline *cord;
        const t_jbox *ends[2];          // the boxes it was listed under (null: none)
        entry *next[2], *prev[2];       // the other cords of each of them
    };
    void added(t_jpatchline *l, entry &e);
    void removed(t_jpatchline *l, entry &e);
    void cleared() { first_.clear(); }
    // Calls fn(cord) for each cord with the box at one end or both, in no
    // particular order; fn must not change the list.
    template <typename F>
    void each(const t_jbox *b, F &&fn) const {
        const auto *at = b ? first_.find(b) : nullptr;
        for (const entry *e = at ? at->value : nullptr; e; e = e->next[side(e, b)]) fn(e->cord);
    }

private:
    static int side(const entry *e, const t_jbox *b) { return e->ends[0] == b ? 0 : 1; }
    void link(entry &e, int s);
    void unlink(entry &e, int s);
    flat_map<const t_jbox *, entry *> first_;  // the latest cord listed under each box
};

using box_list = ordered_list<t_jbox *>;
using cord_list = ordered_list<t_jpatchline *, cords_by_box>;

struct t_jpatcher {
    object ob;
    t_hashtab *obex;
    // Contents and links
    box_list *boxes;                      // drawing order; a new box goes to the front
    cord_list *lines;                     // a new cord goes to the front; owned
    std::vector<object *> *views;         // not owned
    object *box;                          // the box that holds this patcher
    object *creation_parent;              // "#P" when this one was made
    object *creation_box;                 // "#B" when this one was made
    object *owner;
    object *controller;
    void *redraw_request;
    t_hashtab *nametable;                 // varname -> box, values not owned
    long nameslots;                       // its slot count, grown with the names it holds
    long namestores;                      // names stored since the table was last measured
    // Base name -> the first "base[n]" index not known to be taken: every
    // index below it is in the name table. Emptied whenever a name leaves
    // the table; made on first use.
    flat_map<symbol *, long> *namehints;
    flat_map<symbol *, t_jbox *> *idcache;  // box id -> box, every linked box with an id
    t_atom_long boxcounter;
    t_dictionary *namechanges;            // old id -> new id while a paste runs
    double pasteoffset[2];
    object *lastmade;
    std::vector<object *> *newobjectlog;  // boxes made while logging runs; null when not logging
    t_jpatchline *lastline;               // the last cord the box and cord messages made
    std::vector<t_dictionary *> *excerpts;  // owned, with their dictionaries
    // Identity and file
    symbol *title, *name, *filename, *patcherid, *globalpatchername, *classnamespace, *boxidprefix;
    symbol *description, *digest, *tags, *commentary, *subpatcher_template, *defaultfocusbox;
    short vol;
    t_atom_long dollarzero;
    t_atom_long fileversion;
    // Window, view and editing state
    char locked, presentation, openinpresentation, noedit, abstraction, editedabstraction, cansave, bglocked;
    char freeing, boxfreeing, constructing, openrectmode, gridonopen, gridsnaponopen, objectsnaponopen;
    char enablehscroll, enablevscroll, toolbarvisible, statusbarvisible, tallnewobj, importing, save_frozen_text;
    char outletsdisabled, hiddenmessage, visited, showrootpatcherontab, integercoordinates, imprint;
    char legacyform, textjustification, tracing;
    char followsapplication;  // attached to the application's receiver (top-level patchers)
    t_rect defrect, openrect;
    double devicewidth, deviceheight, zoomfactor;
    double gridsize[2];
    t_atom_long boxanimatetime, legacylinecount, visibleviews, loadbangserial;
    object *nextloadbang;                 // the next patcher in the loadbang queue
    object *prevloadbang;                 // the one before it, while the queue's links are ours
    char loadbangqueued;                  // in the loadbang queue
    symbol *fontname;
    double fontsize;
    t_atom_long fontface;
    // The legacy font setting of a legacy patcher being read ("window setfont"):
    // a font name, a legacy font number (kNoLegacyFont when there is no
    // setting) and a legacy font size. The boxes of the patcher's legacy lines
    // take their font from it (jpatcher_getboxfont).
    struct {
        symbol *name;
        uint16_t number;
        double size;
    } legacyfont;
    t_atom_long controlflags;             // construction flags byte of the notification layer
    // Colours and box geometry
    t_jrgba locked_bgcolor, editing_bgcolor, locked_iocolor, unlocked_iocolor, default_plcolor,
        default_sigplcolor, default_matrixplcolor, default_multichannelplcolor;
    double scale[2];
    double inlettargetwidth, inletscaleratio, inletinset;
    double iospacing, inletheight, inletoffset, outletheight, outletoffset;
    t_atom_long cornervalue;
    double edgevalue;
    t_jrgba boxbordercolor, boxfillcolor;
    double linedrawing[12];
    t_atom_long arguments_count;
    atom *arguments;
    // Temporary marks and bulk updates
    uint64_t tempmark;                    // the bit of the innermost open mark level, 0 when none
    t_atom_long refusedlevels;            // levels refused past the last bit, still to be closed
    char bulkupdate;
    char selectiondrag;                   // a view drags a selection rectangle
    // Counts the box notifications (every change of a box's rectangles and
    // flags sends one): with the box list's version, it tells whether the hit
    // test's copy of the boxes is still theirs.
    uint64_t boxserial;
    struct hit_cache *hitcache;           // owned; made by the first hit test
    // Box listeners, made on the first addition; not owned.
    std::vector<object *> *boxlisteners;
    // Settings that only the attribute table reads and writes.
    object *project, *collective, *saver, *knobwire;
    t_dictionary *snippetinfo;  // owned
    char showcpuusage, ishelpfile, lockededit, newviewdisabled, workspacedisabled, helpsidebarclosed, isolateaudio,
        assistshowspatchername, showcommentary, cluebar, titleindent, toolbars_unpinned_last_save,
        enabletransparentbgwithtitlebar;
    // The watcher of the patcher's file, and for a patcher opened as an
    // unsaved copy, the name of the file it was copied from.
    t_filewatcherclient *filewatcher;  // owned
    char iscopy;
    symbol *copyname;
    char allowmod;      // may be changed although read from a file
    char embeddedproject;  // holds the project it was given (embedproject)
    char compiled;
    char disposing;     // a "dispose" is queued
    object *dspchain;   // the signal chain compiled for the patcher
    char toolbarpinned[4];       // left, top, right, bottom
    t_jrgba stylecolors[20];     // the style colours, in the order of the attribute table
    struct osc_settings *osc;    // the OSC settings, sender and receiver; owned
    // Drags: actions are not added while a query asks whether a locked patcher
    // would take a drag; made boxes do not count as dropped while dropnoui is
    // set; each insertion without a pointer goes further right and down.
    char dragquery, dropnoui;
    t_atom_long insertdragcount;
};

inline t_jpatcher *as_patcher(object *p) { return reinterpret_cast<t_jpatcher *>(p); }
inline object *as_object(void *p) { return static_cast<object *>(p); }

// The legacy font number of a patcher without a legacy font setting.
constexpr uint16_t kNoLegacyFont = 0xFFFF;

using qor::kernel::as_method;

// True for a live object of class "jpatcher".
bool is_patcher(object *p);
// True for an object of a box class (a user-interface object).
inline bool is_box(object *o) {
    qorclass *c = o ? object_class(o) : nullptr;
    return c && (c->flags & CLASS_FLAG_UIOBJECT);
}

// Symbols of the patcher layer, interned once.
struct patcher_symbols {
    symbol *jpatcher, *jpatchline, *nobox, *box, *pound_P, *pound_B, *nextobexprototype, *patchernotify,
        *boxnotify, *linenotify, *free, *newobject, *linechanged, *hidden, *color, *lineconnected,
        *linedisconnected, *patching_rect, *presentation_rect, *attr_modified, *varname_set, *varname_unset,
        *getholder, *getsaverect, *rect, *viewownswindow, *locked, *completeconnection, *initpaintmethod,
        *cancelanimations, *eventprobe_stop, *endprobe, *addwiretap, *getchannels, *velk, *dictionary, *empty,
        *newobj, *message, *comment, *inletoutlet, *zorder, *textchanged, *getname, *patchlineupdate, *source,
        *destination, *midpoints, *disabled, *order, *watchpoint_id, *watchpoint_flags, *patchlinecolor,
        *straighten, *jboxattr, *linkview, *unlinkview, *title, *background, *ignoreclick, *annotation, *opaque,
        *useimagebuffer, *showcaption, *hidecaption, *grabfocus, *pendingoutletcalls, *showannotation,
        *clearannotation, *redraw, *viewvisibility, *viewvisibilitychanged, *freecontainedview,
        *rebuildcontainedview, *getname_attr, *paint, *text, *qorclass, *textfield, *id, *presentation,
        *jpatchercontroller, *textfield_class, *knobwire, *defrect, *patcherview, *wind, *imprint, *nextline,
        *isolateaudio, *startprogress, *stopprogress, *probechannels, *frozen_text, *getvalueof, *rect_key,
        *jbox, *pound_N, *newest_box, *plugin, *unplug, *jbogus;
};
const patcher_symbols &psyms();

// Frees the hit test's copy of the patcher's boxes (patcher/editing).
void free_hit_cache(t_jpatcher *x);

// The views of a patcher, in list order (a copy: a view may unlink itself).
std::vector<object *> views_of(object *p);

// Internal helpers shared by the sources.
void jpatcher_freeline(t_jpatchline *l);
t_qor_err attr_getrect(const t_rect &r, long *ac, atom **av);
t_qor_err attr_getdoubles(const double *v, long n, long *ac, atom **av);
t_qor_err attr_getcolor(const t_jrgba &c, long *ac, atom **av);
// One atom for an attribute getter: 0, or -1 when none could be allocated.
t_qor_err attr_getone(long *ac, atom **av);
t_qor_err attr_getobject(object *value, long *ac, atom **av);
// One integer or one symbol (the empty symbol for none) for an attribute getter.
t_qor_err attr_getlongvalue(t_atom_long value, long *ac, atom **av);
t_qor_err attr_getsymvalue(symbol *value, long *ac, atom **av);
// The entries of method tables whose behaviour belongs to later layers.
void *method_stub(void *x, ...);
// Reads red, green, blue and optional alpha: false with fewer than three numbers.
bool color_from_atoms(long ac, atom *av, t_jrgba *c);
void jpatcher_addattributes(qorclass *c);
// The patcher's file methods: filename, saveto, savetohandle and the file watcher.
void jpatcher_addsavingmethods(qorclass *c);
void jpatcher_dopatchernotify(object *p, symbol *s);
void jbox_setpatcherdefaults(t_jbox *b);
// Patch cords: the class, and making one (null when refused).
void jpatchline_initclass();
// Box geometry, marks and notifications.
// Boxes, cords and patchers alive now, each with the serial it was registered
// under; a serial is never reused, so a queued notification can tell whether
// its object is still the one it named without reading it.
void live_add(const void *x);
void live_remove(const void *x);
uint64_t live_serial(const void *x);  // 0 when not alive
uint64_t live_next_serial();          // the serial the next one registered gets
// After an "inlet" or "outlet" object moved inside a patcher shown in a box:
// the holding box's inlets or outlets follow the new order.
void jbox_renumber_holder(t_jbox *b);
// The patcher's notify method.
t_qor_err jpatcher_notify_imp(object *p, symbol *s, symbol *msg, void *sender, void *data);
// How a box's text is laid out once it can be measured: fit the width to the
// text (fixwidth), and the number of text lines of its patching and
// presentation rectangles (0: as it is).
struct box_textlayout {
    t_atom_long fixwidth = 0, lines = 0, presentation_lines = 0;
};
// Lays the box's text out now.
void jbox_apply_textlayout(t_jbox *b, const box_textlayout &layout);
// Keeps the layout on the box ("boxtextinfo") until its patcher is first
// shown; jbox_take_textlayout gives it back once and forgets it.
void jbox_defer_textlayout(t_jbox *b, const box_textlayout &layout);
bool jbox_take_textlayout(t_jbox *b, box_textlayout *layout);
// A copy of the patcher's cord list (empty for anything else): a walk over
// it is not disturbed when a cord is made or freed on the way.
std::vector<t_jpatchline *> lines_of(object *p);
// The cords of the patcher with the box at one end or both, in list order
// (a copy as well); found without a walk over the cord list.
std::vector<t_jpatchline *> cords_of(object *p, const t_jbox *b);
// The object bound to "qor", the application's receiver, or null.
object *application_receiver();
// The dictionaries a save builds: only the saving thread touches them, so
// they take no lock. And a rectangle written as four numbers.
t_dictionary *new_writing_dictionary();
void append_rect(t_dictionary *d, symbol *key, const t_rect &r);
// The object's own dictionary (its appendtodictionary) wrapped under the
// key; null when it wrote nothing, or (with *failed set) for want of memory.
t_dictionary *wrapped_dictionary_of(object *o, symbol *wrapper, bool *failed);
// A box named by an atom of a set: a box object of the patcher, or a box id.
t_jbox *box_from_setatom(object *p, const atom *a);
// A font size of a document written before "fileversion", in today's measure.
double legacy_font_size(symbol *fontname, double size);
// "patcher" and "p": the name from the atoms, then the "title" notification.
void jpatcher_patcher_message(object *p, symbol *s, long ac, atom *av);
// The patcher's place in the tree: "imbed" and "subpatcher" (null for others).
method hierarchy_method(const char *name);
// Sends the patcher "newobject" with the dictionary; the box it answers, or
// null. send_box_dictionary first wraps a box dictionary (which it takes) as
// the "box" of a document.
t_jbox *send_newobject(object *patcher, t_dictionary *d);
t_jbox *send_box_dictionary(object *patcher, t_dictionary *box);
// Evaluates a legacy patcher text with the given arguments: as
// binbuf_loadeval when load is set (its answer is returned), else as
// binbuf_eval (null is returned). Every object its "#N" lines made that no
// patcher took is freed at the end, the answer excepted, and with it what
// it held; an answer freed that way is answered as null.
object *legacy_evaluate(t_binbuf *b, short argc, atom *argv, bool load);
// The patcher methods of the editing messages (script, remove, replace, z-order
// and layout; null for others), and freeing the boxes taken out of a patcher
// that still wait to be freed (before the patcher itself goes).
method editing_method(const char *name);
void free_detached_boxes_of(object *p);
// The patcher methods of the box makers and the cord services (null for others).
method box_creation_method(const char *name);
// A box description's "text" held as atoms (words and numbers, or "@text"
// arguments) made the one text an object box reads; a string, or one word,
// is left as it is.
void text_as_string(t_dictionary *d);
method cord_service_method(const char *name);
// The saved state of a box while it is made: "#" arguments filled into the
// text and the dictionary with the unreplaced values kept frozen, then
// instance attributes, the attributes to freeze again and the saved
// attribute-attributes (jbox_new); freezing and applying them (jbox_ready);
// what is left when the box goes (jbox_free).
void jbox_replaceargs_keepfrozen(t_jbox *b, t_dictionary *d, bool text_in_buffer, bool has_textfield);
void jbox_readsavedstate(t_jbox *b, t_dictionary *d);
void jbox_freezepending(t_jbox *b);
void jbox_freesavedstate(t_jbox *b);
// Applies saved attribute-attributes (attribute name -> its attribute-
// attributes and their values) to the attributes x has.
void apply_saved_attr_attributes(object *x, t_dictionary *saved);
// The patcher itself or its nearest ancestor that accept takes; null when
// none does. The walk stops at anything that is not a patcher and at a chain
// that comes back on itself.
object *nearest_patcher(object *p, bool (*accept)(object *));
// Fills the "#" placeholders of every entry of d with the patcher's creation
// arguments (keeping unmatched ones when asked); false when it has none.
bool replace_patcher_arguments(object *p, t_dictionary *d, char keepunmatched);

// Atoms an attribute getter handed over, freed when they go.
struct owned_atoms {
    long ac = 0;
    atom *av = nullptr;
    owned_atoms() = default;
    owned_atoms(const owned_atoms &) = delete;
    owned_atoms &operator=(const owned_atoms &) = delete;
    ~owned_atoms() {
        if (av) sysmem_freeptr(av);
    }
};

// While boxes are described one after another (a document saved, boxes
// copied, deleted boxes recorded for undo), the attribute-attributes that
// decide what each box writes are read once for each attribute object: the
// marks ("frozen", "autofrozen", "save", "attr_attr_save", "defaultname")
// and the "default" value; so are the names of each class's attributes.
// Describing changes none of them; an attribute a box made its own is
// another object, read for itself. Scopes nest: the innermost serves.
class describing_scope {
public:
    describing_scope();
    ~describing_scope();
    describing_scope(const describing_scope &) = delete;
    describing_scope &operator=(const describing_scope &) = delete;

    struct marks;
    // The marks of the attribute object attr, read now or before in the open
    // scope; null without a scope.
    static const marks *of(object *attr);
    // The names of the class's attributes, in the order the class gives
    // them, read once in the open scope; null without a scope.
    static const std::vector<symbol *> *class_names(qorclass *c);

private:
    describing_scope *outer_;
    std::unordered_map<object *, marks *> read_;
    std::unordered_map<qorclass *, std::vector<symbol *>> names_;
};

// While the boxes of a document are made one after another (a patcher
// loaded, boxes pasted, deleted boxes made again), the defaults copied into
// every new box dictionary are read once for each class and prototype: the
// prototype's entries and, for a document from before the modern interface,
// the "legacydefault" each attribute gives instead. Making boxes changes no
// class's attributes and no prototype. Scopes nest: the innermost serves.
class making_scope {
public:
    making_scope();
    ~making_scope();
    making_scope(const making_scope &) = delete;
    making_scope &operator=(const making_scope &) = delete;

    // One default: the prototype's value under key (an object in it stays
    // the prototype's), or the attribute's legacy default in its place.
    struct default_value {
        symbol *key = nullptr;
        atom value{};
        std::vector<atom> legacy_values;  // empty when the attribute gives none
    };
    using defaults = std::vector<default_value>;
    // What proto gives the boxes of class c (with the legacy defaults when
    // legacy is true), in the prototype's order.
    static void read_defaults(t_dictionary *proto, qorclass *c, bool legacy, defaults &out);
    // The same, read now or before in the open scope; null without a scope.
    static const defaults *defaults_of(t_dictionary *proto, qorclass *c, bool legacy);
    // The prototype a box of class c made in patcher takes its defaults from
    // (the patcher's override of the class's, or the class's own), and
    // whether the document being loaded is read as older (its defaults are
    // the attributes' legacy ones): asked once in the open scope, for each
    // patcher and class, and for each document.
    static t_dictionary *prototype_of(object *patcher, qorclass *c);
    static bool legacy_document();
    // The theme colours a new object of class c starts bound to: each of
    // the class's theme-capable attributes that has a default colour, with
    // that colour's name (the empty symbol: one left to the style layer or
    // the host), in the class's order. Null without a scope; otherwise the
    // list kept for c in the open scope, which the caller fills when fresh
    // comes back true (the styles and the class's attributes stay as they
    // are while boxes are made).
    struct theme_binding {
        symbol *attr = nullptr;
        symbol *colour = nullptr;
    };
    static std::vector<theme_binding> *theme_bindings(qorclass *c, bool *fresh);

private:
    struct key {
        t_dictionary *proto;
        qorclass *c;
        bool legacy;
        bool operator==(const key &) const = default;
    };
    struct key_hash {
        std::size_t operator()(const key &k) const noexcept {
            return std::hash<void *>()(k.proto) ^ (std::hash<void *>()(k.c) * 31u) ^ static_cast<std::size_t>(k.legacy);
        }
    };
    struct source {
        object *patcher;
        qorclass *c;
        bool operator==(const source &) const = default;
    };
    struct source_hash {
        std::size_t operator()(const source &k) const noexcept {
            return std::hash<void *>()(k.patcher) ^ (std::hash<void *>()(k.c) * 31u);
        }
    };
    making_scope *outer_;
    std::unordered_map<key, defaults, key_hash> read_;
    std::unordered_map<source, t_dictionary *, source_hash> prototypes_;
    std::unordered_map<qorclass *, std::vector<theme_binding>> themes_;
    const void *document_ = nullptr;  // the document legacy_ was asked for
    bool document_asked_ = false;
    bool legacy_ = false;
};

// The patcher's creation arguments (its `arguments` attribute), which fill
// the "#" and "$" placeholders of what its boxes hold; false, with no atoms,
// when it has none.
bool patcher_arguments(object *p, owned_atoms &out);

// The plain cords of a document the loader reads to consume, kept small
// from the moment the JSON reader completes each one until the cord is made:
// a "lines" element of the top patcher whose "patchline" holds nothing but
// "source" and "destination" is noted here, and its place in the array holds
// the marker symbol (the reader never makes a symbol of a JSON value). The box
// descriptions, built first, no longer share the peak with some 900 bytes of
// dictionaries, arrays and texts per cord.
class compact_lines {
public:
    static symbol *marker();
    // The reader's element hook (formats/json_reader.h).
    static void take_element(void *self, symbol *const *keys, int nkeys, t_atom_long index, atom *value);
    compact_lines() = default;
    compact_lines(const compact_lines &) = delete;
    compact_lines &operator=(const compact_lines &) = delete;
    ~compact_lines();

    // The description of the element at index, as the reader made it; null
    // when that element was not noted here. It is lent until the next call:
    // one description serves every cord in turn, as making a cord only reads it.
    t_dictionary *description(t_atom_long index);

private:
    struct cord {
        t_atom_long index;
        symbol *source, *destination;
        t_atom_long outlet, inlet;
    };
    // In index order; each goes once its cord is described, so that the
    // records do not share the peak with the cords made from them.
    std::deque<cord> cords_;
    t_dictionary *lent_ = nullptr;  // the description lent out, made on first use
};

// While one of these is alive, building a patcher from the "patcher"
// dictionary it names frees each box and cord description as soon as its box
// or cord is made: the loader's own document, which nothing reads again, stops
// taking memory beside the patcher made from it. Its cords may have been
// kept apart while it was read (lines).
class consumed_document {
public:
    explicit consumed_document(t_dictionary *patcher_dictionary, compact_lines *lines = nullptr);
    ~consumed_document();
    consumed_document(const consumed_document &) = delete;
    consumed_document &operator=(const consumed_document &) = delete;

    // Takes the mark when it is on this dictionary: only the outermost build
    // of the document consumes it. lines receives the cords kept apart, if any.
    static bool take(t_dictionary *patcher_dictionary, compact_lines **lines = nullptr);

private:
    t_dictionary *previous_;
    compact_lines *previous_lines_;
};

// The patcher's count of visible views: changed on the main thread as views
// show and hide, read from any thread that redraws a box, so every access is
// atomic.
inline t_atom_long visible_views(const t_jpatcher *p) {
    return std::atomic_ref<t_atom_long>(const_cast<t_atom_long &>(p->visibleviews)).load(std::memory_order_relaxed);
}
inline void visible_views_add(t_jpatcher *p, t_atom_long step) {
    std::atomic_ref<t_atom_long>(p->visibleviews).fetch_add(step, std::memory_order_relaxed);
}

// A patcher's OSC settings (patcher_osc.cpp): made for every patcher, from
// the creation dictionary when it may expose its parameters (osc_allowed);
// osc_stop stops receiving and sending and forgets the parameter
// information object; osc_free also lets the settings go.
bool osc_allowed(object *p, t_dictionary *d);
void osc_init(object *p, t_dictionary *d);
void osc_stop(object *p);
void osc_free(object *p);
void osc_appendtodictionary(object *p, t_dictionary *d);
// The prefix made again from the mode in force (after the patcher's title or
// name changed).
void osc_prefix_update(object *p);
// An OSC setting of the application changed (the attribute of the
// application's receiver): the settings that follow it take it up.
void osc_application_changed(object *p, object *attr);

// Whether a line of legacy patcher text only describes a patcher ("#N", "#P",
// "#X" or the "qor v2" header): the only lines a file's text, or a box's
// saved text, may send. message_text gives the line as text for a refusal.
bool describes_patcher(const std::vector<atom> &message);
std::string message_text(const std::vector<atom> &message);
// Keeps only the lines of b that describe a patcher, posting each refused
// line as "<name>: ignored "<line>": <what> may only describe a patcher".
void keep_patcher_descriptions(t_binbuf *b, const char *name, const char *what);

// How many documents are being built into patchers right now (0 outside a
// load).
long &patcher_load_depth();

}  // namespace qor::patcher

// Functions of the companion layers, answering as if their state were empty.
extern "C" {
void jpatcher_initdefaults(object *p);
void jpatcher_disableOSC(object *p);
// Registers the placeholder classes "jbogus" and "juibogus" in "box".
void jbogus_initclass(void);
long jbox_appendtodictionary(t_jbox *b, t_dictionary *d);
long jbox_appendattributes(t_jbox *b, t_dictionary *d);
long jbox_append_boxview_attributes(t_jbox *b, t_dictionary *d);
long jbox_cache_saved_attr_attributes(t_jbox *b, t_dictionary *d);
long jbox_process_saved_attr_attributes(t_jbox *b);
long jbox_getinstanceattributes(t_jbox *b, t_dictionary *d);
// The patcher's document dictionary, and the canonical order of its boxes and cords.
long jpatcher_appendtodictionary(object *p, t_dictionary *d);
long jpatcher_sortdictionary(t_dictionary *d);
// Saving: the setting that sorts documents, the file a patcher belongs to,
// its dirty state, and the document text.
long jpatcher_get_sortonsave(void);
void jpatcher_set_sortonsave(long on);
void jpatcher_filename(object *p, const char *name, long path);
char jpatcher_get_dirty(object *p);
void jpatcher_set_dirty(object *p, char dirty);
long jpatcher_dosavetohandle(object *p, t_handle *out);
long jpatcher_savetohandle(object *p, t_handle *out);
long jpatcher_saveto(object *p, object *view, const char *name, t_path path, long flags);
void jbox_setfontsize(t_jbox *b, double size);
long jbox_settextjustification(t_jbox *b, long j);
void jpatcher_initstyle(object *p);
void jpatcher_getdefaultcolor(qorclass *c, symbol *attr, t_jrgba *out);
// The object substitutions of box text: *result is the text to evaluate in
// place of the given one, either that one itself or a new buffer the caller
// frees. The marker flag asks for the "@mfi" marker of a legacy class.
long jnewobj_substitute(t_jbox *b, t_atombuf *text, t_atombuf **result, long marker);
}
