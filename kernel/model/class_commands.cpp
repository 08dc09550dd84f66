// Class commands: named menu and key commands a class offers for its objects,
// each with a handler and, optionally, an enabler that says whether the
// command can run now. Both are kept per class, by selector.
#include "kernel/containers/containers.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

constexpr long kCommandSlots = 59;

using enabler_fn = long (*)(void *, symbol *);

symbol *commandtab_sym() {
    static symbol *const s = gensym("commandtab");
    return s;
}
symbol *enablertab_sym() {
    static symbol *const s = gensym("enablertab");
    return s;
}

// The class's table under key, made when missing and make is set.
t_hashtab *command_table(qorclass *c, symbol *key, bool make) {
    auto *t = static_cast<t_hashtab *>(class_extra_lookup(c, key));
    if (t || !make) return t;
    t = hashtab_new(kCommandSlots);
    if (!t) return nullptr;
    hashtab_readonly(t, 1);
    if (class_extra_storeflags(c, key, &t->ob, 0) != 0) {
        freeobject(&t->ob);
        return nullptr;
    }
    return t;
}

// 0 and the function filed under the selector in the object's class's table;
// -1 when there is none.
long find_function(object *x, symbol *key, symbol *selector, method *fn) {
    if (!fn) return -1;
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    t_hashtab *t = c ? command_table(c, key, false) : nullptr;
    if (!t) return -1;
    *fn = nullptr;
    object *v = nullptr;
    if (hashtab_lookup(t, selector, &v) != 0 || !v) return -1;
    *fn = reinterpret_cast<method>(v);
    return 0;
}

}  // namespace

extern "C" {

long class_addcommand_flags(qorclass *c, method handler, method enabler, method m, const char *selector,
                            long flags) {
    if (!c || !selector) return -2;
    t_hashtab *commands = command_table(c, commandtab_sym(), true);
    t_hashtab *enablers = command_table(c, enablertab_sym(), true);
    if (!commands || !enablers) return -1;
    if (!(flags & CLASS_COMMAND_NOMETHOD)) class_addmethod(c, m ? m : handler, selector, ARG_ATOMSRET, 0);
    symbol *s = gensym(selector);
    hashtab_storeflags(commands, s, reinterpret_cast<object *>(handler), OWNFLAG_DATA);
    if (enabler) hashtab_storeflags(enablers, s, reinterpret_cast<object *>(enabler), OWNFLAG_DATA);
    return 0;
}

long class_addcommand(qorclass *c, method handler, method enabler, method m, const char *selector) {
    return class_addcommand_flags(c, handler, enabler, m, selector, 0);
}

long object_getcommand(object *x, symbol *selector, method *fn) {
    return find_function(x, commandtab_sym(), selector, fn);
}

long object_getenabler(object *x, symbol *selector, method *fn) {
    return find_function(x, enablertab_sym(), selector, fn);
}

long object_commandenabled(object *x, symbol *selector) {
    method fn = nullptr;
    if (find_function(x, enablertab_sym(), selector, &fn) != 0 || !fn) return 0;
    return fn_cast<enabler_fn>(fn)(x, selector);
}

long object_handlecommand(object *x, symbol *selector, long argc, atom *argv, atom *rv) {
    method fn = nullptr;
    if (find_function(x, commandtab_sym(), selector, &fn) != 0 || !fn) return 0;
    return reinterpret_cast<long>(fn_cast<atoms_rv_fn>(fn)(x, selector, argc, argv, rv));
}

}  // extern "C"
