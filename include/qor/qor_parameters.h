/* Parameters: the class set-up that makes an object class parameter-capable
   and the owner range hooks. */
#ifndef QOR_PARAMETERS_H
#define QOR_PARAMETERS_H

#include "qor_types.h"

QOR_BEGIN_C

/* A class's declaration of its own range (class_parameter_mappable): a plain
   record of machine words, in this order. */
typedef struct _parameter_mappable {
    t_ptr_int flags;         /* bits 0-3 the kind; 0x10 the class supplies overrides; 0x1000 not mappable */
    t_ptr_int overridekind;  /* 1 minimum and maximum attributes, 2 a size attribute, 3 functions */
    void *override_a;        /* 1: minimum name; 2: size name; 3: range getter */
    void *override_b;        /* 1: maximum name; 2: read-only flag; 3: range setter */
    void *override_c;        /* 1: read-only flag; 3: name of an attribute to watch */
    void *hasminmax_getter;  /* long (*)(object *owner); none: always true */
    void *hasminmax_setter;  /* void (*)(object *owner, long flag); optional */
    void *enum_getter;       /* long (*)(object *owner, long *count, atom **atoms, long index) */
    void *enum_setter;       /* long (*)(object *owner, long count, atom *atoms) */
} t_parameter_mappable;

#define PARAMETER_MAPPABLE_OVERRIDES 0x10L
#define PARAMETER_MAPPABLE_NOTMAPPABLE 0x1000L

/* Gives a class the parameter-mode switch, the mapping switch, the
   annotation attributes and the "_parameter_*" proxies; 0. */
QOR_API long class_parameter_init(qorclass *c);
/* One class parameter default by info-type code; -1 for an unassigned code
   or a class without a prototype dictionary. */
QOR_API long class_parameter_setinfo(qorclass *c, long code, long ac, atom *av);
QOR_API long class_parameter_getinfo(qorclass *c, long code, long *ac, atom **av);
QOR_API long class_parameter_mappable(qorclass *c, t_parameter_mappable *info);
QOR_API long object_parameter_hasminmax_true(object *x);
QOR_API long object_parameter_hasminmax_false(object *x);
/* One property of the owner's parameter by info-type code: the setter's
   result, 0 for a read-only attribute, -1 when nothing could be set. */
QOR_API long object_parameter_setinfo(object *x, long code, long ac, atom *av);

/* The value road. Forms of object_parameter_value_set: 0 normalized, 1 real,
   2 read both, 3 and 4 as 0 and 1 without notification. 0, or -1 when the
   value was refused (no companion yet, a conversion only, the companion
   writing its own value, a normalized form for a blob or file). */
QOR_API long object_parameter_value_set(object *x, long form, double *normalized, double *real, char dirty);
/* Source 1 the automation value, else the current one; form 2 real, 0
   normalized (unclipped), else linear. */
QOR_API long object_parameter_value_get(object *x, long source, long form, double *out);
QOR_API long object_parameter_current_to_initial(object *x);
QOR_API long object_parameter_value_getvalueof(object *x, long *ac, atom **av);
QOR_API long object_parameter_value_setvalueof(object *x, long ac, atom *av, char dirty);
QOR_API long object_parameter_value_setvalueof_nonotify(object *x, long ac, atom *av, char dirty);
QOR_API long object_parameter_value_changed(object *x, char dirty);
QOR_API long object_parameter_value_changed_nonotify(object *x, char dirty);
/* The display text of a value in a new 256-byte block the caller frees. */
QOR_API long object_parameter_string_get(object *x, char **text, double value);
QOR_API long object_parameter_stringtovalue(object *x, double *value, const char *text);

/* Instance set-up and questions. */

/* What the companion's news meant to its owner: an info-type code (-1 when
   nothing applies) and its atoms, allocated for the caller. */
typedef struct _param_info_record {
    long code;
    long ac;
    atom *av;
} t_param_info_record;

/* Prepares a new instance's parameter (type -1: the class's own; flag bit 0:
   a fixed type). 0; -1 without an object extension. An object that already
   has its companion is left as it is. */
QOR_API long object_parameter_init_flags(object *x, long type, long flags);
QOR_API long object_parameter_init(object *x, long type);
/* Applies saved settings as attributes, never the "_parameter_" proxies. */
QOR_API long object_parameter_dictionary_process(object *x, t_dictionary *d);
/* Takes the owner out of parameter mode's attributes and its companion. */
QOR_API long object_parameter_free(object *x);
QOR_API long object_parameter_is_initialized(object *x);
QOR_API long object_parameter_is_in_qortilde(object *x);
QOR_API t_atom_long object_parameter_get_order(object *x);
QOR_API long object_parameter_is_automated(object *x);
/* One property by info-type code; 35 the device state, 40 the real value,
   41 the normalized value, 42 the linear value. 0, -1, or -4 when the atoms
   cannot be allocated. */
QOR_API long object_parameter_getinfo(object *x, long code, long *ac, atom **av);
/* While a box loads: whether it was saved in parameter mode (1 or 0); -1
   when unknown. */
QOR_API long object_parameter_getenable_savestate(void);
QOR_API long object_parameter_wants_focus(object *x);
QOR_API long object_parameter_set_active_state(object *x, char active);
/* An owner's notify method passes its news here; 1 when the record was
   filled. */
QOR_API long object_parameter_notify(object *x, symbol *s, symbol *msg, void *sender, void *data,
                                     t_param_info_record *info);
/* Routes a message through the parameter layer. Flags: 0x8000 the function
   as it is; 0x4 a wrapper of one's own follows; 0x1 a pre-method and 0x2 a
   post-method follow. Then up to seven argument types ending with 0. 0; -2
   for a null class. */
QOR_API long class_parameter_addmethod(qorclass *c, method m, const char *name, long flags, ...);
QOR_API long parameter_default_int(object *x, t_atom_long n);
QOR_API long parameter_default_float(object *x, double f);
QOR_API long parameter_default_anything(object *x, symbol *s, long ac, atom *av);
/* Deprecated: a colour attribute defaulting to a host colour. */
QOR_API long class_parameter_register_default_color(qorclass *c, symbol *attrname, symbol *colorname);

/* Capturing state into the preset being stored. While a preset box asks an
   object for its state (its "preset" method), these append one message to the
   capture; at any other time they do nothing. The format letters of
   preset_store: "o" an object, "s" a symbol, "l" a 64-bit integer ("t_atom_long"),
   "f" a double. The message begins with the object, its class name and the
   selector, as preset_set and preset_int write it. */
QOR_API void preset_store(const char *fmt, ...);
QOR_API void preset_set(object *x, t_atom_long value);
QOR_API void preset_int(object *x, t_atom_long value);
/* Sends a stored entry (a dictionary with "message" and "arguments", or a
   group with "list") to x; the result of the last send. */
QOR_API void *preset_executedictionary(object *x, t_dictionary *entry);
/* The host sequencer's colours: 72 default colours by index (0-71) and
   name, each also the interface colour "tarv_" + name. Outside the table
   the texts are "", the symbol the empty one, the colour all zero. */
QOR_API long tarv_default_color_count(void);
QOR_API const char *tarv_default_color_string(int index);
QOR_API symbol *tarv_default_color_symbol(int index);
QOR_API const char *tarv_default_dynamic_color_string(int index);
/* "%0.15f %0.15f %0.15f %0.15f" of the table colour. */
QOR_API const char *tarv_default_color_rgbastring(int index);
/* The current colour: the host's last, else the table's. */
QOR_API t_jrgba tarv_default_color_rgba(int index);
/* Opaque black for a name that is no host colour. */
QOR_API t_jrgba tarv_default_color_rgba_from_symbol(symbol *name);
/* A host colour by name (short, with "tarv_" or the interface colour's
   label); 0, or -1 with only the alpha set to 1. The object is not used. */
QOR_API long object_parameter_color_get(object *x, symbol *name, t_jrgba *colour);
/* Every host colour back to the table's. 0. */
QOR_API long param_global_initializecolors(void);

QOR_END_C

#endif
