// The debug output object. Its class and instance are found where the object
// system keeps them (the "nobox" class registry and the symbol qordebug), so
// every caller sees the same object however it reached these functions.
#include "app/console/debug_output.h"

#include <atomic>
#include <cstdarg>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;
using qor::kernel::is_object;

struct t_qordebug {
    object ob;
    char enabledebug;
};

symbol *nobox() {
    static symbol *const s = gensym("nobox");
    return s;
}
symbol *name_qordebug() {
    static symbol *const s = gensym("qordebug");
    return s;
}

// Never an external's: looked up among the loaded classes only, so that a
// report never searches the disk; once found, kept (a class lives as long
// as the program), since every box made and freed reports.
qorclass *debug_class() {
    static std::atomic<qorclass *> found{nullptr};
    if (qorclass *c = found.load(std::memory_order_acquire)) return c;
    qorclass *c = class_getifloaded(nobox(), name_qordebug(), nullptr);
    if (c) found.store(c, std::memory_order_release);
    return c;
}

// The bound instance, when it is one of ours.
t_qordebug *instance() {
    auto *x = static_cast<object *>(name_qordebug()->binding);
    qorclass *c = debug_class();
    if (!c || !is_object(x) || object_class(x) != c) return nullptr;
    return reinterpret_cast<t_qordebug *>(x);
}

// Lives until the program ends.
void qordebug_free(t_qordebug *) {}

qorclass *register_class() {
    if (qorclass *c = debug_class()) return c;
    qorclass *c = class_new("qordebug", as_method(qordebug_new), as_method(qordebug_free), sizeof(t_qordebug),
                            nullptr, 0);
    if (!c) return nullptr;
    class_addattr(c, attr_offset_new("enabledebug", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_qordebug, enabledebug)));
    class_register(nobox(), c);
    return c;
}

// The instance, made when there is none; null without the class or when it
// cannot be made.
t_qordebug *instance_made() {
    if (!debug_class()) return nullptr;
    if (t_qordebug *x = instance()) return x;
    object_new(nobox(), name_qordebug());
    return instance();
}

}  // namespace

extern "C" {

void qordebug_initclass(void) { register_class(); }

object *qordebug_new(void) {
    qorclass *c = register_class();
    if (!c) return nullptr;
    auto *x = static_cast<t_qordebug *>(object_alloc(c));
    if (!x) return nullptr;
    x->enabledebug = 0;
    auto *registered = static_cast<object *>(object_register(nobox(), symbol_unique(), x));
    if (!registered) return nullptr;
    name_qordebug()->binding = registered;
    return registered;
}

long qordebug_isenabled(void) {
    t_qordebug *x = instance();
    return x ? x->enabledebug : 0;
}

t_qor_err qordebug_setatoms(symbol *name, long ac, atom *av) {
    t_qordebug *x = instance_made();
    if (!x || !x->enabledebug || !name) return -1;
    if (!object_attr_get(x, name)) {
        const t_qor_err err = object_addattr(x, attribute_new(name->name, gensym("atom"), 0, nullptr, nullptr));
        if (err) return err;
    }
    return object_attr_setvalueof(x, name, ac, av);
}

t_qor_err qordebug_setformat(symbol *name, const char *fmt, ...) {
    t_qordebug *x = instance_made();
    if (!x || !x->enabledebug) return 0;
    long ac = 0;
    atom *av = nullptr;
    va_list args;
    va_start(args, fmt);
    const long made = atom_setformat_va(&ac, &av, fmt, args);
    va_end(args);
    if (made != 0) return made;
    const t_qor_err err = qordebug_setatoms(name, ac, av);
    if (av) sysmem_freeptr(av);
    return err;
}

}  // extern "C"
