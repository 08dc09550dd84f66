// Two small objects beside the message debugger: the event reporter, a box
// that answers any message by describing the event being handled on the
// calling thread, and the global event notifier, through which the
// application broadcasts global key events to its clients.
#include "kernel/debugging/event_reporter.h"

#include <iterator>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_debugger.h"

using namespace qor::kernel;

namespace {

// Reports the calling thread's event context, either as one "event" message with six atoms or as
// posted lines for the whole chain of contexts, and sets up a single notifier object bound to a
// symbol. For the message, eventreporter_anything turns the context's numbers into names, then
// goes from the event's object to its patcher, the top patcher and that patcher's project. The
// attribute helpers free what they fetch and supply fallbacks, so a field that cannot be filled
// still has a symbol. eventreporter_init and global_eventnotifier_init are independent, and each
// must run before its own objects can be created.
struct t_eventreporter {
    object ob;
    void *outlet;
};

struct t_eventnotifier {
    object ob;
};

struct reporter_symbols {
    symbol *none, *empty, *event, *pound_P, *jpatcher, *project, *filename, *project_attr, *name, *patcher_untitled,
        *project_untitled, *variant_other, *class_other;
};

// Values are matched to fields by position, so both lists must change together. "project" appears
// twice, once as a class name and once as an attribute name, and both fields hold the same symbol.
const reporter_symbols &rsyms() {
    static const reporter_symbols s{gensym("<none>"),           gensym(""),
                                    gensym("event"),            gensym("#P"),
                                    gensym("jpatcher"),         gensym("project"),
                                    gensym("filename"),         gensym("project"),
                                    gensym("name"),             gensym("patcher_untitled"),
                                    gensym("project_untitled"), gensym("variant_other"),
                                    gensym("class_other")};
    return s;
}

qorclass *g_reporter_class = nullptr;
qorclass *g_notifier_class = nullptr;
object *g_notifier = nullptr;
symbol *g_notifier_symbol = nullptr;

symbol *kind_name(t_atom_long kind) {
    static const char *const names[] = {"class_unknown",  "class_startup", "class_ui",
                                        "class_queue",    "class_scheduler", "class_sysqueue",
                                        "class_audio",    "class_midi",    "class_loading"};
    // The kind is used directly as an index, so the table's order must follow the numbering of the
    // kinds. 0 gives "class_unknown", 8 gives "class_loading", and 9 or -1 gives "class_other".
    if (kind < 0 || kind >= static_cast<t_atom_long>(std::size(names))) return rsyms().class_other;
    return gensym(names[kind]);
}

// Matches on the named constants and not by position, so the order of the cases does not matter.
symbol *variant_name(t_atom_long variant) {
    switch (variant) {
        case EVENTCONTEXT_VARIANT_NONE: return gensym("variant_none");
        case EVENTCONTEXT_VARIANT_COMMAND: return gensym("variant_command");
        case EVENTCONTEXT_VARIANT_MOUSE: return gensym("variant_mouse");
        case EVENTCONTEXT_VARIANT_KEYBOARD: return gensym("variant_keyboard");
        case EVENTCONTEXT_VARIANT_ENTERTEXT: return gensym("variant_entertext");
        case EVENTCONTEXT_VARIANT_PAINT: return gensym("variant_paint");
        case EVENTCONTEXT_VARIANT_WINDOW: return gensym("variant_window");
        case EVENTCONTEXT_VARIANT_CONSTRUCTION: return gensym("variant_construction");
        case EVENTCONTEXT_VARIANT_LOADBANG: return gensym("variant_loadbang");
        case EVENTCONTEXT_VARIANT_QORTILDE: return gensym("variant_qortilde");
        case EVENTCONTEXT_VARIANT_TZDV: return gensym("variant_tzdv");
        default: return rsyms().variant_other;
    }
}

// An attribute read as a symbol; the empty symbol when it cannot be read.
symbol *attr_symbol(object *x, symbol *name) {
    long ac = 0;
    atom *av = nullptr;
    symbol *s = nullptr;
    // The symbol is taken out before the atom array is freed. The array is freed whenever one came
    // back, even if the read failed or gave no atoms.
    if (object_attr_getvalueof_imp(x, name, &ac, &av, 0) == 0 && ac >= 1 && av) s = atom_getsym(av);
    if (av) sysmem_freeptr(av);
    return s ? s : rsyms().empty;
}

// Recognises the fallback that attr_symbol returns by comparing pointers, so both must use
// rsyms().empty.
symbol *or_untitled(symbol *s, symbol *untitled) { return s == rsyms().empty ? untitled : s; }

// The project a patcher belongs to: its "project" attribute's object, or null.
object *project_of(object *patcher) {
    long ac = 0;
    atom *av = nullptr;
    object *p = nullptr;
    // The type is checked before the union is read as an object. Another kind of atom gives null,
    // and the patcher then counts as having no project.
    if (object_attr_getvalueof_imp(patcher, rsyms().project_attr, &ac, &av, 0) == 0 && ac >= 1 && av &&
        av[0].type == ATOM_OBJ)
        p = av[0].value.w_obj;
    if (av) sysmem_freeptr(av);
    return p;
}

// Allocates from g_reporter_class, so eventreporter_init must have run. The arguments are ignored.
void *eventreporter_new(symbol *, long, atom *) {
    auto *x = static_cast<t_eventreporter *>(object_alloc(g_reporter_class));
    if (!x) return nullptr;
    x->outlet = outlet_new(x, nullptr);
    return x;
}

void eventreporter_anything(t_eventreporter *x, symbol *, long, atom *) {
    const reporter_symbols &s = rsyms();
    symbol *kind = s.none, *variant = s.none, *cls = s.none, *patcher = s.none, *project = s.none;
    t_atom_long info = 0;
    if (t_eventcontext *e = eventcontext_get()) {
        kind = kind_name(e->kind);
        variant = variant_name(e->variant);
        info = e->info;
        auto *o = static_cast<object *>(e->object);
        if (o && is_object(o)) {
            qorclass *c = class_of_valid(o);
            cls = c && c->name ? c->name : s.empty;
            object *p = nullptr;
            // The patcher is the object's "#P" entry. Without one, the object itself is used if it
            // is a "jpatcher", and otherwise there is no patcher.
            if (object_obex_lookup(o, s.pound_P, &p) != 0 || !p) p = cls == s.jpatcher ? o : nullptr;
            object *top = p ? interface_jpatcher_get_toppatcher(p) : nullptr;
            if (top) {
                patcher = or_untitled(attr_symbol(top, s.filename), s.patcher_untitled);
                // The project is looked up on the top patcher, so an object inside a nested
                // patcher reports the project of the outermost one.
                if (object *proj = project_of(top)) project = or_untitled(attr_symbol(proj, s.name), s.project_untitled);
            } else if (cls == s.project) {
                project = or_untitled(attr_symbol(o, s.name), s.project_untitled);
            }
        }
    } else {
        object_post(&x->ob, "no event context");
    }
    atom av[6];
    atom_setsym(av, kind);
    atom_setsym(av + 1, variant);
    atom_setlong(av + 2, info);
    atom_setsym(av + 3, cls);
    atom_setsym(av + 4, patcher);
    atom_setsym(av + 5, project);
    outlet_anything(x->outlet, s.event, 6, av);
}

void eventreporter_printeventstack(t_eventreporter *x) {
    long number = 1;
    // Starts at the current context, numbered 1, and follows the previous links outwards, so
    // higher numbers are older events. With no context nothing is posted.
    for (t_eventcontext *e = eventcontext_get(); e; e = e->previous, ++number) {
        object_post(&x->ob, "%ld: id: %ld class: %ld variant: %ld flags: %ld", number, static_cast<long>(e->id),
                    static_cast<long>(e->kind), static_cast<long>(e->variant), static_cast<long>(e->info));
        // A context without an object gets only its numbers line. The loop's step still runs on
        // continue, so the numbering stays in sequence.
        if (!e->object) continue;
        qorclass *c = checked_class_of(e->object);
        object_post(&x->ob, "object class: %s", c && c->name ? c->name->name : "");
    }
}

// Gives null until global_eventnotifier_init has stored the class.
void *global_eventnotifier_new(void) { return g_notifier_class ? object_alloc(g_notifier_class) : nullptr; }

void global_eventnotifier_free(t_eventnotifier *) {}

}  // namespace

extern "C" long global_eventnotifier_init(void) {
    // Once everything is set up, a repeated call returns 1 and changes nothing.
    if (g_notifier_class && g_notifier && g_notifier_symbol) return 1;
    if (!g_notifier_class) {
        qorclass *c = class_new("##global_eventnotifier##", as_method(global_eventnotifier_new),
                                as_method(global_eventnotifier_free), sizeof(t_eventnotifier), nullptr, ARG_DIRECT, 0);
        // The class is kept only if registration succeeds. After a failure the pointer stays null,
        // the function returns 0, and a later call tries again.
        if (c && class_register(gensym("nobox"), c) == 0) g_notifier_class = c;
    }
    if (!g_notifier_class || g_notifier) return 0;
    g_notifier = static_cast<object *>(object_alloc(g_notifier_class));
    g_notifier_symbol = gensym("##eventnotifier##");
    // Binding the object to the symbol lets other code reach the notifier by name without a
    // pointer from here.
    g_notifier_symbol->binding = g_notifier;
    return 1;
}

namespace qor::kernel {

void eventreporter_init() {
    qorclass *c = class_new("eventreporter", as_method(eventreporter_new), nullptr, sizeof(t_eventreporter), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(eventreporter_anything), "anything", ARG_ATOMS, 0);
    // Registered without argument types, so the method takes only the object, whereas "anything"
    // also receives the selector and its atoms.
    class_addmethod(c, as_method(eventreporter_printeventstack), "printeventstack", 0);
    g_reporter_class = c;
    class_register(gensym("box"), c);
}

}  // namespace qor::kernel
