// The object box ("newobj", alias "newex"): a box that holds the object its
// text names. Making one evaluates the text through the patcher's class
// factory; "p" and "patcher" make a subpatcher; text that makes nothing leaves
// a placeholder, so that the box keeps its text and its cords. Saving writes
// what the held object keeps beyond its box (its "save" messages, its own
// dictionary entries and its saved attributes), and the console names the box
// by its object's class, or by its first word when nothing was made. Text
// naming an interface class gives a box of that class instead. "enter"
// makes the box again from the text typed into it (substitutions.cpp holds
// the rewriting of texts, object_box_paint.cpp the painting, transforms.cpp
// the transforms).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/dictionary.h"
#include "kernel/model/object_model.h"
#include "patcher/boxes/completion_records.h"
#include "patcher/boxes/object_box.h"
#include "patcher/boxes/substitutions.h"
#include "patcher/boxes/text_cut.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor_loader.h"
#include "qor/qor_styles.h"

using namespace qor::patcher;

namespace {

// The most atoms an object box hands to the object maker: its count is read
// as a 16-bit number on the way, so a longer text is refused, never cut.
constexpr t_atom_long kMostTextAtoms = 32767;

// Box flags of the class and of each new box.
constexpr long kClassBoxFlags = 0xe82800;
constexpr long kNewBoxFlags = 0x1c802;
// A class whose objects take new text as a message instead of being made again.
constexpr long kClassFlagRetypeInPlace = 0x80000;

qorclass *g_newobj_class = nullptr;

// The object box: a box and its background colour.
struct t_newobj {
    t_jbox box;
    t_jrgba bgcolor;
};

struct newobj_symbols {
    symbol *newex, *box, *nobox, *jpatcher, *jbogus, *p, *patcher, *pound_N, *pound_B, *pound_P, *fresh_pound_B,
        *donewobj, *noeval, *save, *save2, *arguments, *vol, *newobj_subpatcher_template, *saved_object_attributes,
        *frozen_object_attributes, *saved_attribute_attributes, *saved_newobj_attribute_attributes,
        *parameter_enable, *dontsave, *frozen, *appendtodictionary;
};

const newobj_symbols &nsyms() {
    static const newobj_symbols s{gensym("newex"),
                                  gensym("box"),
                                  gensym("nobox"),
                                  gensym("jpatcher"),
                                  gensym("jbogus"),
                                  gensym("p"),
                                  gensym("patcher"),
                                  gensym("#N"),
                                  gensym("#B"),
                                  gensym("#P"),
                                  gensym("##fresh_#B##"),
                                  gensym("donewobj"),
                                  gensym("noeval"),
                                  gensym("save"),
                                  gensym("save2"),
                                  gensym("arguments"),
                                  gensym("vol"),
                                  gensym("newobj_subpatcher_template"),
                                  gensym("saved_object_attributes"),
                                  gensym("frozen_object_attributes"),
                                  gensym("saved_attribute_attributes"),
                                  gensym("saved_newobj_attribute_attributes"),
                                  gensym("parameter_enable"),
                                  gensym("dontsave"),
                                  gensym("frozen"),
                                  gensym("appendtodictionary")};
    return s;
}

t_dictionary *sub_dictionary(t_dictionary *d, symbol *key) {
    object *o = nullptr;
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &o) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

symbol *first_word(t_jbox *b) {
    if (!b->b_binbuf || b->b_binbuf->a_argc < 1 || atom_gettype(b->b_binbuf->a_argv) != ATOM_SYM) return nullptr;
    return atom_getsym(b->b_binbuf->a_argv);
}

bool names_subpatcher(t_jbox *b) {
    symbol *s = first_word(b);
    return s && (s == nsyms().p || s == nsyms().patcher);
}

object *held_object(t_jbox *b) { return b->b_firstin && b->b_firstin != &b->b_ob ? b->b_firstin : nullptr; }

// The object that makes objects from box text for the patcher's class name space.
object *class_factory(object *p) { return jpatcher_getclassfactory(p); }

// Sends "jbogus" to the object maker: it makes a placeholder and records it
// as the newest object.
void make_placeholder() {
    if (auto *maker = static_cast<object *>(nsyms().pound_N->binding)) typedmess(maker, nsyms().jbogus, 0, nullptr);
}

// Evaluates atoms as a message text with no receiver of its own (each
// message names its receiver) or to the receiver given.
void evaluate(t_atombuf *text, object *receiver) {
    if (text && text->a_argc > 0) atombuf_eval(text, 0, nullptr, receiver);
}

// Evaluates a box's saved message text ("save", "save2") the way a legacy
// patcher file is read: lines to the patcher records ("#N", "#P", "#X") are
// evaluated as they stand, lines to "#B" go to the box's own object, and any
// other line is refused, naming the box, so that a document cannot message
// the application or any named receiver through a box.
void evaluate_saved(t_jbox *b, t_atombuf *text) {
    if (!text || text->a_argc <= 0) return;
    static symbol *const pound_B = gensym("#B");
    std::vector<atom> kept, line;
    const auto flush = [&](const atom *separator) {
        if (line.empty()) return;
        if (describes_patcher(line)) {
            kept.insert(kept.end(), line.begin(), line.end());
            if (separator) kept.push_back(*separator);
        } else if (atom_gettype(&line[0]) == ATOM_SYM && atom_getsym(&line[0]) == pound_B && line.size() > 1 &&
                   held_object(b)) {
            if (t_atombuf *message = atombuf_new(static_cast<long>(line.size() - 1), line.data() + 1)) {
                atombuf_eval(message, 0, nullptr, held_object(b));
                atombuf_free(message);
            }
        } else {
            object_error(&b->b_ob, "%s: ignored \"%s\": a box's saved text may only message its patcher or its object",
                         first_word(b) ? first_word(b)->name : "newobj", message_text(line).c_str());
        }
        line.clear();
    };
    for (long i = 0; i < text->a_argc; ++i) {
        if (atom_gettype(text->a_argv + i) == ATOM_SEMI)
            flush(text->a_argv + i);
        else
            line.push_back(text->a_argv[i]);
    }
    flush(nullptr);
    if (kept.empty()) return;
    if (t_atombuf *k = atombuf_new(static_cast<long>(kept.size()), kept.data())) {
        atombuf_eval(k, 0, nullptr, nullptr);
        atombuf_free(k);
    }
}

// A message text saved as atoms ("save", "save2"), its placeholders and
// separators made again; null when the box dictionary has none.
t_atombuf *saved_text(t_dictionary *d, symbol *key) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac <= 0 || !av) return nullptr;
    t_atombuf *b = atombuf_new(ac, av);
    if (b) atombuf_set(b, 0, 0);
    return b;
}

// A subpatcher for "p" or "patcher": rebuilt from the box dictionary's saved
// "patcher" (with the parent's arguments and no folder of its own), else new
// and empty, visible and unlocked. The patcher names its box through "#B"
// while it is made, and becomes the newest object.
void make_subpatcher(t_jbox *b, t_dictionary *box) {
    const newobj_symbols &s = nsyms();
    t_dictionary *saved = sub_dictionary(box, s.patcher);
    t_dictionary *d = saved;
    if (!d) {
        d = dictionary_sprintf("@visible 1 @locked 0");
        if (!d) return;
        dictionary_readonly(d, 1);
        symbol *tmpl = is_patcher(b->b_patcher) ? as_patcher(b->b_patcher)->subpatcher_template : nullptr;
        if (tmpl && tmpl != psyms().empty) dictionary_appendsym(d, s.newobj_subpatcher_template, tmpl);
    } else {
        owned_atoms args;
        if (patcher_arguments(b->b_patcher, args)) dictionary_appendatoms(d, s.arguments, args.ac, args.av);
        dictionary_appendlong(d, s.vol, 0);
    }
    dictionary_appendobject_flags(d, s.pound_B, &b->b_ob, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(d));
    object_new_typed(s.nobox, s.jpatcher, 1, &a);
    dictionary_deleteentry(d, s.arguments);
    dictionary_chuckentry(d, s.pound_B);
    if (!saved) object_free(d);
}

// The box text evaluated by the class factory, which makes the object that
// the first word names and records it as the newest object. While it runs
// the box counts as failed, so that what it posts names the box by its text.
void make_from_text(t_jbox *b) {
    t_atombuf *text = b->b_binbuf;
    if (text->a_argc > kMostTextAtoms) {
        object_error(&b->b_ob, "object box text has %ld atoms, more than %ld", static_cast<long>(text->a_argc),
                     static_cast<long>(kMostTextAtoms));
        return;
    }
    object *factory = class_factory(b->b_patcher);
    if (!factory) return;
    b->b_bogus = 1;
    t_atombuf *substituted = nullptr;
    jnewobj_substitute(b, text, &substituted, 1);
    evaluate(substituted, factory);
    if (substituted != text) atombuf_free(substituted);
    b->b_bogus = 0;
}

// Applies each entry of a saved attribute dictionary to the object, but not
// "parameter_enable", whose value is handed back, nor (unless frozen, when
// each is frozen once set) an attribute that is never saved.
void apply_saved_attributes(object *o, t_dictionary *saved, bool freeze, t_atom_long *parameter_enable) {
    const newobj_symbols &s = nsyms();
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(saved, &n, &keys);
    for (long i = 0; i < n; ++i) {
        symbol *key = keys[i];
        if (key == s.parameter_enable) {
            dictionary_getlong(saved, key, parameter_enable);
            continue;
        }
        if (!freeze && object_attr_attr_getlong(o, key, s.dontsave)) continue;
        dictionary_getattribute(saved, key, key, o);
        if (freeze) object_attr_freeze(o, key, 1);
    }
    if (keys) dictionary_freekeys(saved, n, keys);
}

// What the held object saved beyond its box, restored once it is attached:
// its attributes (as a load sets them), its frozen attributes, and the
// attribute-attributes of the object and of the box.
void restore_saved_state(t_jbox *b, object *o, t_dictionary *d) {
    const newobj_symbols &s = nsyms();
    t_atom_long parameter_enable = 0;
    if (t_dictionary *saved = sub_dictionary(d, s.saved_object_attributes); saved && o) {
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 8192, 0, &b->b_ob);
        apply_saved_attributes(o, saved, false, &parameter_enable);
        eventcontext_end();
    }
    if (t_dictionary *frozen = sub_dictionary(d, s.frozen_object_attributes); frozen && o)
        apply_saved_attributes(o, frozen, true, &parameter_enable);
    if (t_dictionary *saved = sub_dictionary(d, s.saved_attribute_attributes); saved && o) {
        apply_saved_attr_attributes(o, saved);
        // The box keeps a copy of the same entries for itself: those the
        // object took are not the box's.
        object *cached = nullptr;
        object_obex_lookup(b, s.saved_attribute_attributes, &cached);
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys_ordered(saved, &n, &keys);
        for (long i = 0; cached && i < n; ++i)
            if (sub_dictionary(saved, keys[i]) && object_attr_get(o, keys[i]))
                dictionary_deleteentry(reinterpret_cast<t_dictionary *>(cached), keys[i]);
        if (keys) dictionary_freekeys(saved, n, keys);
    }
    if (t_dictionary *saved = sub_dictionary(d, s.saved_newobj_attribute_attributes))
        apply_saved_attr_attributes(&b->b_ob, saved);
    if (parameter_enable) {
        object *target = o ? o : &b->b_ob;
        if (object_attr_get(target, s.parameter_enable)) object_attr_setlong(target, s.parameter_enable, 1);
    }
}

// Whether the box may hold the object: not an interface object (a box of
// its own), nor a patcher that holds the box, nor an object another box
// holds. What the box takes as made before it (taken) must moreover be an
// object of a box class, or the patcher that a legacy subpatcher definition
// just ended in the box's patcher: the newest object may be anything the
// kernel made last, a patch cord or another document's patcher among them.
bool attachable(t_jbox *b, object *o, bool taken) {
    qorclass *c = object_class(o);
    if (!c || class_is_ui(c)) return false;
    object *p = b->b_patcher;
    for (int depth = 0; is_patcher(p) && depth < 1024; ++depth, p = jpatcher_get_parentpatcher(p))
        if (p == o) return false;
    if (taken) {
        if (is_patcher(o)) {
            if (!is_patcher(b->b_patcher) || as_patcher(b->b_patcher)->lastmade != o || jpatcher_get_box(o))
                return false;
        } else if (!(c->flags & CLASS_FLAG_BOX)) {
            return false;
        }
    }
    object *holder = nullptr;
    if (object_obex_lookup(o, nsyms().pound_B, &holder) == 0 && holder && holder != &b->b_ob && live_serial(holder) &&
        class_is_ui(object_class(holder)) && reinterpret_cast<t_jbox *>(holder)->b_firstin == o)
        return false;
    return true;
}

symbol *first_symbol_of(t_atombuf *text) {
    if (!text || text->a_argc < 1 || atom_gettype(text->a_argv) != ATOM_SYM) return nullptr;
    return atom_getsym(text->a_argv);
}

// The interface class the word names in the name space, or null.
qorclass *interface_class_named(symbol *name_space, symbol *word) {
    if (!word || !word->name[0]) return nullptr;
    qorclass *c = class_findbyname_casefree(name_space, word);
    return c && class_is_ui(c) ? c : nullptr;
}

bool attribute_word(const atom *a) { return atom_gettype(a) == ATOM_SYM && atom_getsym(a)->name[0] == '@'; }

// Copies the first two numbers of a rectangle (or a position) of D into E
// as a position, when E has neither.
void copy_position(t_dictionary *e, t_dictionary *d, const char *position, const char *rect) {
    symbol *pos = gensym(position), *r = gensym(rect);
    if (dictionary_hasentry(e, pos) || dictionary_hasentry(e, r)) return;
    long ac = 0;
    atom *av = nullptr;
    if ((dictionary_getatoms(d, pos, &ac, &av) == 0 && ac >= 2 && av) ||
        (dictionary_getatoms(d, r, &ac, &av) == 0 && ac >= 2 && av))
        dictionary_appendatoms(e, pos, 2, av);
}

// The object box becomes a box of the interface class C that its text T
// names: the new box takes T's attributes, the object box's place, name and
// id, and the class's defaults (not the object box's fonts and colours).
t_jbox *convert_to_interface(t_jbox *b, t_dictionary *d, t_atombuf *text, qorclass *c) {
    object *p = b->b_patcher;
    t_dictionary *e = dictionary_sprintf("@qorclass %s", class_nameget(c)->name);
    if (!e) {
        object_free(b);
        return nullptr;
    }
    long first = 1;
    while (first < text->a_argc && !attribute_word(text->a_argv + first)) ++first;
    if (first < text->a_argc)
        attr_args_dictionary(e, static_cast<short>(std::min<t_atom_long>(text->a_argc - first, 32767)),
                             text->a_argv + first);
    copy_position(e, d, "patching_position", "patching_rect");
    copy_position(e, d, "presentation_position", "presentation_rect");
    for (const char *key : {"id", "varname", "orderbefore"}) {
        symbol *v = nullptr;
        if (!dictionary_hasentry(e, gensym(key)) && dictionary_getsym(d, gensym(key), &v) == 0 && v)
            dictionary_appendsym(e, gensym(key), v);
    }
    for (const char *key : {"hidden", "orderfront", "presentation"}) {
        t_atom_long v = 0;
        if (!dictionary_hasentry(e, gensym(key)) && dictionary_getlong(d, gensym(key), &v) == 0)
            dictionary_appendlong(e, gensym(key), v);
    }
    const char *typed = nullptr;
    if (dictionary_getstring(d, gensym("text"), &typed) == 0 && typed)
        dictionary_appendstring(e, gensym("boxtext"), typed);
    text_as_string(e);
    dictionary_copyunique_defaults(e, c);
    object_free(b);
    t_jbox *made = send_newobject(p, e);
    object_free(e);
    return made;
}

// Margins of the text: 4 all round, 6 above and below in a patcher that
// asks for tall object boxes.
double vertical_margin(t_jbox *b) { return is_patcher(b->b_patcher) && as_patcher(b->b_patcher)->tallnewobj ? 6 : 4; }

void jnewobj_updatetextmargins(t_jbox *b) {
    object *tf = b ? b->b_textfield : nullptr;
    if (!tf) return;
    const double v = vertical_margin(b);
    textfield_set_textmargins(tf, 4, v, 4, v);
}

// The field edits in an unlocked patcher through the editor, widens as the
// text grows, does not start editing on a click, and ends on Return.
void set_up_textfield(t_jbox *b) {
    object *tf = b->b_textfield;
    if (!tf) return;
    // Every box of a loaded document comes here: the names are looked up once.
    static symbol *const editwhenunlocked = gensym("editwhenunlocked"), *const autofixwidth = gensym("autofixwidth"),
                         *const editonclick = gensym("editonclick"), *const wantsreturn = gensym("wantsreturn"),
                         *const setupbox = gensym("setupbox");
    // A field no one hears yet takes its settings at once; otherwise each
    // is set and announced.
    if (method m = zgetfn(tf, setupbox)) {
        using setup_fn = long (*)(object *, long, long, long, long, const double *);
        const double v = vertical_margin(b);
        const double margins[4] = {4, v, 4, v};
        if (qor::kernel::fn_cast<setup_fn>(m)(tf, 1, 1, 0, 0, margins) == 0) return;
    }
    object_attr_setchar(tf, editwhenunlocked, 1);
    object_attr_setchar(tf, autofixwidth, 1);
    object_attr_setchar(tf, editonclick, 0);
    object_attr_setchar(tf, wantsreturn, 0);
    jnewobj_updatetextmargins(b);
}

void *jnewobj_new(symbol *, long argc, atom *argv) {
    const newobj_symbols &s = nsyms();
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_newobj_class) return nullptr;
    auto *b = static_cast<t_jbox *>(object_alloc(g_newobj_class));
    if (!b) return nullptr;
    void *previous_box = s.pound_B->binding;
    s.pound_B->binding = b;
    s.fresh_pound_B->binding = reinterpret_cast<void *>(1);
    jbox_processlegacydefaults(b, d, 0);
    // A box without a patcher cannot be placed anywhere.
    if (jbox_new(b, kNewBoxFlags, argc, argv) != 0) {
        s.pound_B->binding = previous_box;
        object_free(b);
        return nullptr;
    }
    jrgba_set(&reinterpret_cast<t_newobj *>(b)->bgcolor, 1., 1., 1., 1.);
    t_atom_long donewobj = 0, noeval = 0;
    dictionary_getlong(d, s.donewobj, &donewobj);
    dictionary_getlong(d, s.noeval, &noeval);
    if (!donewobj) qor::kernel::set_newest_object(nullptr);

    bool placeholder = false;
    const bool box_space = !is_patcher(b->b_patcher) || as_patcher(b->b_patcher)->classnamespace == s.box;
    symbol *name_space = is_patcher(b->b_patcher) ? as_patcher(b->b_patcher)->classnamespace : s.box;
    if (!name_space || !name_space->name[0]) name_space = s.box;

    // Text naming an interface class, typed outside a load, gives a box of
    // that class instead.
    if (patcher_load_depth() == 0) {
        if (qorclass *c = interface_class_named(name_space, first_word(b))) {
            t_jbox *made = convert_to_interface(b, d, b->b_binbuf, c);
            s.pound_B->binding = previous_box;
            return made;
        }
    }

    object *made = nullptr;
    // An object made from the text that turns out to be an interface object
    // is freed; when neither the text nor its substitution names an interface
    // class, the text is evaluated once more, then a placeholder is kept.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!donewobj && names_subpatcher(b) && box_space) {
            make_subpatcher(b, d);
        } else if (t_atombuf *saved = saved_text(d, s.save)) {
            owned_atoms args;
            patcher_arguments(b->b_patcher, args);
            atombuf_replaceargs(saved, args.ac, args.av, '$', 1);
            t_atombuf *substituted = nullptr;
            jnewobj_substitute(b, saved, &substituted, 1);
            evaluate_saved(b, substituted);
            if (substituted != saved) atombuf_free(substituted);
            atombuf_free(saved);
        } else if (donewobj) {
            // The caller made the object: it is only attached.
        } else if (atombuf_misc(b->b_binbuf) & 2) {
            object_error(&b->b_ob, "%s", str_tr("object box has comma or semicolon"));
        } else if (noeval || b->b_binbuf->a_argc == 0) {
            make_placeholder();
            placeholder = true;
        } else {
            make_from_text(b);
        }
        made = qor::kernel::newest_object();
        // An interface class that the object maker cannot make from text
        // (it is made from a box dictionary) is converted the same way.
        const bool evaluated = !donewobj && !placeholder && b->b_binbuf->a_argc > 0 && !names_subpatcher(b) &&
                               !(atombuf_misc(b->b_binbuf) & 2) && !dictionary_hasentry(d, s.save);
        if (made ? (donewobj || !class_is_ui(object_class(made))) : !evaluated) break;
        const bool freed = made != nullptr;
        if (made) object_free(made);
        made = nullptr;
        qor::kernel::set_newest_object(nullptr);
        t_atombuf *substituted = nullptr;
        jnewobj_substitute(b, b->b_binbuf, &substituted, 1);
        qorclass *c = substituted ? interface_class_named(name_space, first_symbol_of(substituted)) : nullptr;
        if (c) {
            // The conversion frees this box (and its own text with it).
            const bool own_copy = substituted != b->b_binbuf;
            t_jbox *converted = convert_to_interface(b, d, substituted, c);
            if (own_copy) atombuf_free(substituted);
            s.pound_B->binding = previous_box;
            return converted;
        }
        if (substituted != b->b_binbuf) atombuf_free(substituted);
        // Nothing was made and no interface class is named: the maker has
        // said why; only an interface object made is tried once more.
        if (!freed) break;
    }

    if (made && !attachable(b, made, donewobj != 0)) made = nullptr;
    if (!made && !placeholder) {
        qor::kernel::set_newest_object(nullptr);
        make_placeholder();
        made = qor::kernel::newest_object();
        placeholder = true;
        b->b_bogus = 1;
    }
    if (made) {
        jbox_setinlet(b, made);
        object *named = nullptr;
        if (object_obex_lookup(made, s.pound_B, &named) != 0 || named != &b->b_ob) {
            object_obex_store(made, s.pound_B, &b->b_ob);
            object *patcher = nullptr;
            if (object_obex_lookup(made, s.pound_P, &patcher) != 0 || !patcher)
                object_obex_store(made, s.pound_P, b->b_patcher);
        }
        // A placeholder has at least one inlet and one outlet to be joined.
        if (placeholder) {
            jbogus_makeinlet(b, 0);
            jbogus_makeoutlet(b, 0);
        }
    }
    qor::kernel::set_newest_object(nullptr);

    if (t_atombuf *saved = saved_text(d, s.save2)) {
        t_atombuf *substituted = nullptr;
        jnewobj_substitute(b, saved, &substituted, 1);
        evaluate_saved(b, substituted);
        if (substituted != saved) atombuf_free(substituted);
        atombuf_free(saved);
    }
    restore_saved_state(b, held_object(b), d);
    attr_dictionary_process(b, d);
    // A subpatcher takes the box text as a message: "p name" names it.
    set_up_textfield(b);
    if (object *o = held_object(b); o && is_patcher(o) && names_subpatcher(b)) evaluate(b->b_binbuf, o);
    jbox_ready(b);
    s.pound_B->binding = previous_box;
    return b;
}

void jnewobj_free(t_jbox *b) {
    if (object *o = held_object(b)) {
        b->b_firstin = nullptr;
        b->b_ob.inlet = b->b_ob.outlet = nullptr;
        object_free(o);
    }
    if (nsyms().pound_B->binding == b) nsyms().pound_B->binding = nullptr;
    jbox_free(b);
}

// The text the box's field holds now; false when there is no field or text.
bool field_text(t_jbox *b, std::string &out) {
    object *tf = b->b_textfield;
    if (!tf) return false;
    char *text = nullptr;
    if (zgetfn(tf, gensym("gettextptr"))) {
        long size = 0;
        object_method(tf, gensym("gettextptr"), &text, &size);
    } else if (zgetfn(tf, gensym("getptr"))) {
        text = static_cast<char *>(object_method(tf, gensym("getptr")));
    }
    if (!text) return false;
    out = text;
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first word of a text: up to the first white space, among the first
// 1023 bytes.
std::string first_word_of(const std::string &text) {
    const std::string head = utf8_cut(text.c_str(), 1023);
    size_t end = 0;
    while (end < head.size() && !is_space(head[end])) ++end;
    return head.substr(0, end);
}

void append_value(t_dictionary *d, object *x, symbol *name) {
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == 0 && ac > 0 && av) dictionary_appendatoms(d, name, ac, av);
    if (av) sysmem_freeptr(av);
}

// Whether the attribute holds its class default; a colour the box takes
// from its style does.
bool holds_default(object *x, symbol *name) {
    if (object_attr_isstyleattr(x, name) && object_attr_getinherited(x, name)) return true;
    long dc = 0, vc = 0;
    atom *dv = nullptr, *vv = nullptr;
    bool same = false;
    if (object_attr_attr_getvalueof(x, name, gensym("default"), &dc, &dv) == 0 && dv &&
        object_attr_getvalueof(x, name, &vc, &vv) == 0 && vv && dc == vc) {
        same = true;
        for (long i = 0; i < dc && same; ++i) {
            if (atom_gettype(dv + i) == ATOM_SYM || atom_gettype(vv + i) == ATOM_SYM)
                same = atom_gettype(dv + i) == atom_gettype(vv + i) && atom_getsym(dv + i) == atom_getsym(vv + i);
            else
                same = std::abs(atom_getfloat(dv + i) - atom_getfloat(vv + i)) < 1e-9;
        }
    }
    if (dv) sysmem_freeptr(dv);
    if (vv) sysmem_freeptr(vv);
    return same;
}

}  // namespace

extern "C" {

// What of the box a box that replaces it keeps: no line count (it is
// measured again), the text settings and colours that differ from their
// defaults, and the visibility and scripting name.
void jnewobj_appendchangedattrs(t_jbox *b, t_dictionary *d) {
    if (!b || !d) return;
    dictionary_appendlong(d, gensym("linecount"), -1);
    dictionary_appendlong(d, gensym("presentation_linecount"), -1);
    for (const char *name :
         {"fontname", "fontsize", "fontface", "textjustification", "color", "bgcolor", "textcolor", "style"})
        if (object_attr_get(b, gensym(name)) && !holds_default(&b->b_ob, gensym(name)))
            append_value(d, &b->b_ob, gensym(name));
    for (const char *name : {"background", "hidden", "ignoreclick"}) append_value(d, &b->b_ob, gensym(name));
    if (b->b_name && b->b_name->name[0]) dictionary_appendsym(d, gensym("varname"), b->b_name);
}

void jnewobj_enter(t_jbox *b) {
    if (!b) return;
    object *o = held_object(b);
    if (msg_stack_contains_object(&b->b_ob) || (o && msg_stack_contains_object(o))) {
        object_error(&b->b_ob, "object in use by debugger");
        return;
    }
    if (!b->b_textfield) {
        object_error(nullptr, "jnewobj_enter: no textfield!");
        return;
    }
    std::string text;
    if (!field_text(b, text)) {
        object_error(nullptr, "jnewobj_enter: textPtr is NULL!");
        return;
    }
    if (text.empty() && !o) return;
    size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    std::string word = first_word_of(text.substr(start));
    symbol *name_space = is_patcher(b->b_patcher) ? as_patcher(b->b_patcher)->classnamespace : nsyms().box;
    if (!name_space || !name_space->name[0]) name_space = nsyms().box;
    if (!word.empty()) {
        const editor_services &services = editor_services_get();
        if (services.object_typed) services.object_typed(nullptr, gensym(word.c_str()));
        userhistory_add(gensym("newobj"), gensym(word.c_str()), gensym("object"), nullptr);
        if (services.objectcollection_addtext)
            services.objectcollection_addtext(name_space, gensym("newobj"), gensym("recent"), text.c_str());
    }
    const bool subpatcher_text = word == "p" || word == "patcher";
    bool names_interface = false;
    if (!subpatcher_text) {
        symbol *prepend = nullptr;
        if (object_obex_lookupsym(b, gensym("boxprepend"), &prepend) == 0 && prepend && prepend->name[0]) {
            text = utf8_cut((std::string(prepend->name) + " " + text).c_str(), 1023);
            word = first_word_of(text);
        }
        names_interface = interface_class_named(nsyms().box, gensym(word.c_str())) != nullptr;
    }

    if (o) {
        qorclass *c = object_class(o);
        bool in_place = false;
        if (c && (c->flags & kClassFlagRetypeInPlace) && word == object_classname(o)->name) {
            in_place = true;
            if (zgetfn(o, gensym("noretype"))) {
                atom a;
                atom_setsym(&a, gensym(text.c_str()));
                in_place = object_method(o, gensym("noretype"), &a) == nullptr;
            }
        }
        if (!in_place && names_subpatcher(b) && subpatcher_text) in_place = true;
        if (in_place) {
            object_attr_setvalueof(b, gensym("frozen_text"), 0, nullptr);
            box_read_text(b, text.c_str(), static_cast<long>(text.size()), 3);
            if (b->b_binbuf) {
                atombuf_eval(b->b_binbuf, 0, nullptr, o);
                if (is_patcher(o))
                    jpatcher_process_patcherattr_args(o, static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv);
            }
            return;
        }
    }

    t_dictionary *box = dictionary_sprintf("@qorclass %s", "newobj");
    if (!box) return;
    t_dictionary *old = nullptr;
    symbol *old_key = gensym("__newobj_old_object__");
    if (o && zgetfn(o, nsyms().appendtodictionary)) {
        t_dictionary *wrote = dictionary_new();
        object_method(o, nsyms().appendtodictionary, wrote);
        old = dictionary_new();
        dictionary_appendsym(old, gensym("newobj_old_object_classname"), object_classname(o));
        dictionary_appenddictionary(old, gensym("newobj_old_object_dictionary"), reinterpret_cast<object *>(wrote));
        old_key->binding = old;
    }
    if (!names_interface) {
        append_value(box, &b->b_ob, gensym("patching_rect"));
        append_value(box, &b->b_ob, gensym("presentation_rect"));
        jnewobj_appendchangedattrs(b, box);
        const char *annotation = jbox_get_annotation(b), *hint = jbox_get_hintstring(b);
        if (annotation && *annotation) dictionary_appendsym(box, gensym("annotation"), gensym(annotation));
        if (hint && *hint) dictionary_appendsym(box, gensym("hint"), gensym(hint));
        jbox_append_boxview_attributes(b, box);
    }
    const char *replacement = substitute_text(gensym(word.c_str()));
    dictionary_appendstring(box, gensym("text"), replacement ? replacement : text.c_str());
    dictionary_readonly(box, 1);
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, gensym("box"), reinterpret_cast<object *>(box));
    dictionary_readonly(wrapper, 1);
    t_dictionary *top = dictionary_new();
    atom a;
    atom_setobj(&a, reinterpret_cast<object *>(wrapper));
    dictionary_appendatoms(top, gensym("boxes"), 1, &a);
    jpatcher_appendappversiontodictionary(top);
    dictionary_readonly(top, 1);
    jbox_swapme(b, top);  // frees this box
    object_free(top);
    if (old) {
        if (old_key->binding == old) old_key->binding = nullptr;
        object_free(old);
    }
}

// "pupdate" (a file the box depends on changed): an object that reloads
// itself is asked to; otherwise the typed text is put back and the box is
// made again. A patcher is not such an object: its "pupdate" asks its holder,
// this box, to reload it, which would come straight back here.
void jnewobj_pupdate(t_jbox *b, object *holder, object *patcher) {
    if (object *o = held_object(b); o && !is_patcher(o) && zgetfn(o, gensym("pupdate"))) {
        object_method(o, gensym("pupdate"), holder, patcher);
        return;
    }
    if (object *frozen = object_attr_getobj(b, gensym("frozen_text"))) {
        if (auto *text = static_cast<const char *>(object_method(frozen, gensym("getptr"))))
            interface_textfield_settext(b->b_textfield, text);
    }
    jnewobj_enter(b);
}

symbol *jnewobj_firstname(t_jbox *b) {
    symbol *s = b ? first_word(b) : nullptr;
    return s ? s : gensym("");
}

long jnewobj_noautolockunselected(t_jbox *) { return 1; }

void jnewobj_mousedoubleclick(t_jbox *b, object *view, t_pt pt, long modifiers) {
    object *o = held_object(b);
    if (!o) return;
    using click_fn = void (*)(object *, object *, t_pt, long);
    method m = zgetfn(o, gensym("dblclick"));
    if (!m) m = zgetfn(o, gensym("mousedoubleclick"));
    if (m) qor::kernel::fn_cast<click_fn>(m)(o, view, pt, modifiers);
}

void jnewobj_nothing(t_jbox *) {}
void *jnewobj_getimage(t_jbox *) { return nullptr; }

void jnewobj_drag_newobj_message(t_jbox *b, object *drag, symbol *selector) {
    object *o = held_object(b);
    if (!o || !drag || !selector) return;
    long n = 0;
    atom *items = nullptr;
    if (object_attr_getvalueof(drag, gensym("items"), &n, &items) == 0 && items)
        for (long i = 0; i < n; ++i) {
            atom a;
            atom_setsym(&a, atom_gettype(items + i) == ATOM_SYM ? atom_getsym(items + i) : gensym(""));
            typedmess(o, selector, 1, &a);
        }
    if (items) sysmem_freeptr(items);
}

// The completion popup asks the box itself (written into the place given).
object *jnewobj_autocompletion(t_jbox *b, object **provider) {
    object *self = b ? &b->b_ob : nullptr;
    if (provider) *provider = self;
    return self;
}

// The object's own choices in the box's menu, passed through unchanged.
void *jnewobj_objectspecific_enumerate(t_jbox *b, void *a, void *c, void *d, void *e) {
    object *o = held_object(b);
    return o && zgetfn(o, gensym("objectspecific_enumerate"))
               ? object_method(o, gensym("objectspecific_enumerate"), a, c, d, e)
               : nullptr;
}
void *jnewobj_objectspecific_itemchosen(t_jbox *b, void *a, void *c, void *d, void *e) {
    object *o = held_object(b);
    return o && zgetfn(o, gensym("objectspecific_itemchosen"))
               ? object_method(o, gensym("objectspecific_itemchosen"), a, c, d, e)
               : nullptr;
}

// The help name of a box whose first word is not its object's class (an
// abstraction, a substituted name): the name table's help name for the word,
// else the word; with a suffix, only when that file is found.
void jnewobj_instancehelpname(t_jbox *b, object *o, const char *suffix, char *name) {
    symbol *word = b ? first_word(b) : nullptr;
    if (!word || !name || (o && word == object_classname(o))) return;
    char help[512] = "";
    std::string n = nametab_helpname(help, word) && help[0] ? help : word->name;
    if (suffix && *suffix) {
        char file[512];
        std::snprintf(file, sizeof file, "%s%s", n.c_str(), suffix);
        t_path path = 0;
        t_fourcc type = 0;
        if (locatefile_extended(file, &path, &type, nullptr, 0) != 0) return;
    }
    utf8_copy(name, 256, n.c_str());
}

long jnewobj_substitute_message(t_jbox *b, t_atombuf *text, t_atombuf **result, long marker) {
    return jnewobj_substitute(b, text, result, marker);
}

void jnewobj_boxprepend_set(t_jbox *b, void *, long ac, atom *av) {
    if (ac >= 1 && atom_gettype(av) == ATOM_SYM) object_obex_storesym(b, gensym("boxprepend"), atom_getsym(av));
}
t_qor_err jnewobj_boxprepend_get(t_jbox *, void *, long *ac, atom **) {
    *ac = 0;
    return 0;
}

}  // extern "C"

namespace {

// Saving: what the held object keeps beyond its box. A patcher is written
// only when the box made it as a subpatcher (an abstraction has its file).
void jnewobj_jsave(t_jbox *b, t_dictionary *d) {
    const newobj_symbols &s = nsyms();
    if (!d) return;
    // The box wrote its own attribute-attributes under the name its object's
    // take; they are the object box's.
    object *own = nullptr;
    if (dictionary_getdictionary(d, s.saved_attribute_attributes, &own) == 0 && own) {
        dictionary_chuckentry(d, s.saved_attribute_attributes);
        dictionary_appenddictionary(d, s.saved_newobj_attribute_attributes, own);
    }
    object *o = held_object(b);
    if (!o || (is_patcher(o) && !names_subpatcher(b))) return;
    for (symbol *key : {s.save, s.save2}) {
        if (!zgetfn(o, key)) continue;
        t_binbuf *text = binbuf_new();
        if (!text) continue;
        object_method(o, key, text);
        dictionary_appendbinbuf(d, key, text);
        freeobject(reinterpret_cast<object *>(text));
    }
    if (zgetfn(o, s.appendtodictionary)) object_method(o, s.appendtodictionary, d);
    object_appendobjectattributes(o, d, s.save, 0, s.saved_object_attributes);
    object_appendobjectattributes(o, d, s.frozen, 1, s.frozen_object_attributes);
    object_append_saved_attr_attributes(o, d);
}

// The name the console shows for the box: the class of its object, or for a
// box whose text made nothing, the first word of its text.
symbol *jnewobj_postname(t_jbox *b, symbol **name) {
    symbol *s = nullptr;
    if (b->b_bogus) {
        s = first_word(b);
        if (!s) s = psyms().empty;
    } else {
        s = object_classname(jbox_getobject(b));
    }
    if (name) *name = s;
    return s;
}

// The box's text colour follows its style until the box is given one: the
// class gives it no default of its own (the box attribute's default, the
// text field's starting black, would be set on every new box from the class
// prototype and mark it as the box's own, so that no style or theme colour
// ever reached it, and a box given black would not save it). Documents
// saved before the modern interface had black text on white boxes: their
// boxes that set one of the two colours get the other as it was then.
void jnewobj_addlegacycolours(qorclass *c) {
    if (object *text = class_attr_get(c, gensym("textcolor"))) object_deleteattr(text, gensym("default"));
    class_attr_addattr_parse(c, "textcolor", "legacydefault", gensym("float64"), 0, "0. 0. 0. 1.");
    class_attr_addattr_parse(c, "bgcolor", "legacydefault", gensym("float64"), 0, "1. 1. 1. 1.");
    t_dictionary *legacy = dictionary_new();
    for (const char *name : {"textcolor", "bgcolor"}) dictionary_appendsym(legacy, gensym(name), gensym(name));
    class_extra_store(c, gensym("legacydefaults"), reinterpret_cast<object *>(legacy));
}

}  // namespace

extern "C" {

void jnewobj_initclass(void) {
    if (g_newobj_class) return;
    const newobj_symbols &s = nsyms();
    qorclass *c = class_new("newobj", as_method(jnewobj_new), as_method(jnewobj_free), sizeof(t_newobj), nullptr,
                            ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassBoxFlags);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 100. 0.");
    // A box that keeps the justification it started with does not write it
    // (its colours come from its style until set): a saved file holds only
    // what was set.
    class_attr_addattr_parse(c, "textjustification", "default", gensym("long"), 0, "0");
    class_addmethod(c, as_method(jnewobj_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_postname), "postname", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_newobj, bgcolor)));
    class_attr_addattr_parse(c, "bgcolor", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "bgcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "bgcolor", "label", gensym("symbol"), 0, "\"Background Color\"");
    class_attr_addattr_parse(c, "bgcolor", "category", gensym("symbol"), 0, "Color");
    class_addattr(c, attribute_new("boxprepend", gensym("atom"), 0, as_method(jnewobj_boxprepend_get),
                                   as_method(jnewobj_boxprepend_set)));
    class_attr_addattr_parse(c, "boxprepend", "invisible", gensym("long"), 0, "1");
    class_addmethod(c, as_method(jnewobj_enter), "enter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_pupdate), "pupdate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_firstname), "firstname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_noautolockunselected), "noautolockunselected", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_mousedoubleclick), "mousedoubleclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_nothing), "preset", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_nothing), "setimage", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_getimage), "getimage", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_drag_newobj_message), "drag_newobj_message", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_substitute_message), "substitute", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_cansubstitute), "cansubstitute", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_appendchangedattrs), "appendchangedattrs", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_updatetextmargins), "updatetextmargins", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_autocompletion), "autocompletion", ARG_DIRECT, 0);
    jnewobj_addcompletion(c);
    class_addmethod(c, as_method(jnewobj_objectspecific_enumerate), "objectspecific_enumerate", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_objectspecific_itemchosen), "objectspecific_itemchosen", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_instancehelpname), "instancehelpname", ARG_DIRECT, 0);
    jnewobj_addpainting(c);
    jnewobj_addstandardtransforms(c);
    // The box's colours follow its style unless set on the box: the border
    // in the accent colour, the text in the text colour for dark
    // backgrounds, the background in the object background colour.
    class_attr_stylemap(c, "color", "accentcolor");
    class_attr_setstyle(c, "color");
    class_attr_stylemap(c, "textcolor", "textcolor_inverse");
    class_attr_setstyle(c, "textcolor");
    class_attr_setstyle(c, "bgcolor");
    jnewobj_addlegacycolours(c);
    class_register(s.box, c);
    class_alias(c, s.newex);
    g_newobj_class = c;
}


}  // extern "C"
