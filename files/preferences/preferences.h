// The preferences store's internal operations, shared by the catalogue, the
// audio rows, the skins and the Preferences window's receiver side.
#pragma once

#include "qor/qor.h"

namespace qor::files {

// Getter and setter shapes of attribute methods.
using attr_get_fn = t_qor_err (*)(object *x, object *attr, long *ac, atom **av);
using attr_set_fn = t_qor_err (*)(object *x, object *attr, long ac, atom *av);
using option_notify_fn = void (*)(object *attr, long value);

inline method as_attr_method(attr_get_fn f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); }
inline method as_attr_method(attr_set_fn f) { return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f)); }

// The receiver's class (the one the catalogue was given, once it ran) and the
// receiver itself (the object bound to "qor"), or null.
qorclass *preferences_class();
void preferences_setclass(qorclass *c);
object *preferences_receiver();

// Adds the attribute attributes of a preference to an attribute of the class.
void preferences_addattrattrs(qorclass *c, const char *name, const char *label, const char *category,
                              const char *style, char *variable, method notify, long flags);

// Sets (or adds) one attribute attribute of an attribute object.
void preferences_set_attrattr(object *attr, const char *name, const char *type, long ac, atom *av);
void preferences_set_attrattr_sym(object *attr, const char *name, symbol *value);
void preferences_set_attrattr_long(object *attr, const char *name, t_atom_long value);

// Restores an object's attributes from the named JSON file of the folder,
// from the dictionary under key; both dictionaries are handed to the caller.
// 0, or -1 when the file cannot be read or lacks the key (nothing kept).
long preferences_restore(object *x, const char *filename, const char *key, t_path path, t_dictionary **file,
                         t_dictionary **sub);
// The object's attributes under key as JSON text in a new handle. Filter
// bits: 1 every attribute but those marked "dontsave"; without 1, only
// saved ones, and with 4 not those left out of the support information; 2
// leaves out values equal to the class prototype's.
long preferences_savetohandle(object *x, const char *key, t_handle *handle, long filter);
// The same attributes into a new dictionary (no key).
t_dictionary *preferences_savetodictionary(object *x, long filter);

// The getter and setter of on/off preferences bound to a variable.
t_qor_err preferences_attr_getoption(object *x, object *attr, long *ac, atom **av);
t_qor_err preferences_attr_setoption(object *x, object *attr, long ac, atom *av);

// Room for one answer atom: the caller's when it passed some, else a new one.
t_qor_err preferences_answer(long n, long *ac, atom **av);

// Registration hooks on the receiver's class.
void preferences_qorclass(qorclass *c);
// The defaults' skin messages, on the "defaults" class and on the receiver.
void defaults_register_editor(qorclass *c);
void qorobj_register_defaults(qorclass *c);
void audiopreferences_setup(qorclass *c);
void preferences_window_setup(qorclass *c);
// Relabels and enables the audio option rows from the driver's options.
void audiopreferences_setoptions();
void audiopreferences_touch(object *x);

// Reports a settings file of the folder that is there but could not be read
// and renames it "<name>.unreadable" (replacing an older one), so that the
// next save does not put the defaults over it; where settings are never saved
// (the host-sequencer edition, the editor without saving) it only reports.
// Nothing when it is not there.
void preferences_set_aside_unreadable(t_path settings, const char *name);

// Starts the simple preferences (the early start-up calls it).
void simpleprefs_init();

// The restart alert of engine changes.
void brz_gl_alertrestartifloaded(object *x, const char *message);

}  // namespace qor::files

extern "C" {
// The application side of the core's preferences table.
symbol *preferences_getdefaultfontname(void);
symbol *preferences_getsystemfontname(void);
double preferences_getdefaultfontsize(void);
long preferences_getdefaultjpatcherintegercoordinates(void);
long preferences_attr_gettemplate_enum(object *x, void *attr, long *argc, atom **argv);
}
