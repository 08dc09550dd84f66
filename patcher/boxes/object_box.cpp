// The object box ("newobj", alias "newex"): a box that holds the object its
// text names. Making one evaluates the text through the patcher's class
// factory; "p" and "patcher" make a subpatcher; text that makes nothing leaves
// a placeholder, so that the box keeps its text and its cords. Saving writes
// what the held object keeps beyond its box (its "save" messages, its own
// dictionary entries and its saved attributes), and the console names the box
// by its object's class, or by its first word when nothing was made.
#include <cstring>

#include "formats/dictionary.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

// The most atoms an object box hands to the object maker: its count is read
// as a 16-bit number on the way, so a longer text is refused, never cut.
constexpr t_atom_long kMostTextAtoms = 32767;

// Box flags of the class and of each new box.
constexpr long kClassBoxFlags = 0xe82800;
constexpr long kNewBoxFlags = 0x1c802;

qorclass *g_newobj_class = nullptr;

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
    t_atom_long donewobj = 0, noeval = 0;
    dictionary_getlong(d, s.donewobj, &donewobj);
    dictionary_getlong(d, s.noeval, &noeval);
    if (!donewobj) qor::kernel::set_newest_object(nullptr);

    bool placeholder = false;
    const bool box_space = !is_patcher(b->b_patcher) || as_patcher(b->b_patcher)->classnamespace == s.box;
    if (!donewobj && names_subpatcher(b) && box_space) {
        make_subpatcher(b, d);
    } else if (t_atombuf *saved = saved_text(d, s.save)) {
        owned_atoms args;
        patcher_arguments(b->b_patcher, args);
        atombuf_replaceargs(saved, args.ac, args.av, '$', 1);
        t_atombuf *substituted = nullptr;
        jnewobj_substitute(b, saved, &substituted, 1);
        evaluate(substituted, nullptr);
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

    object *made = qor::kernel::newest_object();
    if (made && !attachable(b, made, donewobj != 0)) {
        // An interface object made from the text belongs in a box of its own
        // class; what the caller made is left alone.
        if (!donewobj && class_is_ui(object_class(made))) object_free(made);
        made = nullptr;
    }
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
        evaluate(substituted, nullptr);
        if (substituted != saved) atombuf_free(substituted);
        atombuf_free(saved);
    }
    restore_saved_state(b, held_object(b), d);
    attr_dictionary_process(b, d);
    // A subpatcher takes the box text as a message: "p name" names it.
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

}  // namespace

extern "C" {

void jnewobj_initclass(void) {
    if (g_newobj_class) return;
    const newobj_symbols &s = nsyms();
    qorclass *c = class_new("newobj", as_method(jnewobj_new), as_method(jnewobj_free), sizeof(t_jbox), nullptr,
                            ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kClassBoxFlags);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 100. 0.");
    // Until styles give the border colour and the justification their
    // defaults, a box that keeps the values it started with does not write
    // them: a saved file holds only what was set.
    class_attr_addattr_parse(c, "color", "default", gensym("float64"), 0, "1. 1. 1. 1.");
    class_attr_addattr_parse(c, "textjustification", "default", gensym("long"), 0, "0");
    class_addmethod(c, as_method(jnewobj_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_postname), "postname", ARG_DIRECT, 0);
    class_register(s.box, c);
    class_alias(c, s.newex);
    g_newobj_class = c;
}

long jnewobj_substitute(t_jbox *, t_atombuf *text, t_atombuf **result, long) {
    // No substitution is declared: every text is evaluated as it stands.
    if (result) *result = text;
    return 0;
}

}  // extern "C"
