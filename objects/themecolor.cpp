// themecolor: a named theme colour in a patch. It reports the colour, sets
// it, and bangs (then reports) whenever the colour changes.
#include "objects/builtin_helpers.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"

namespace {

using qor::objects::as_method;
using qor::objects::assist_text;

// Follows one theme colour, looked up by name each time it is needed rather than held by pointer.
// Messages read or set the colour through find, which accepts an id or a label. Each object
// registers with the colour table when made, and the table's notifications arrive in
// themecolor_notify, which picks out those for its own colour. The table must therefore exist
// before registration, and the object detaches from it when freed.
struct t_themecolor {
    object ob;
    symbol *color;  // an id or a label; the empty symbol for none
    void *bangout;  // right
    void *listout;  // left
};

qorclass *g_themecolor_class = nullptr;

// The table is whatever object is bound to this symbol, which may be none, so callers test for
// null.
object *id_table() { return static_cast<object *>(gensym("jcolor_id2color")->binding); }

// An id takes precedence over a label when a name could be either. A null or empty name finds
// nothing.
t_jcolor *find(symbol *name) {
    if (!name || !*name->name) return nullptr;
    if (t_jcolor *c = jcolor_lookup(name)) return c;
    return jcolor_lookup_label(name);
}

void report(t_themecolor *x, symbol *name) {
    t_jcolor *c = find(name);
    if (!c) {
        // The name may be null here, since find accepts that, so it is replaced before formatting.
        object_error(&x->ob, "unknown color name '%s'", name ? name->name : "");
        return;
    }
    atom av[4];
    jrgba_to_atoms(&c->oncolor, av);
    outlet_list(x->listout, nullptr, 4, av);
}

void set(t_themecolor *x, symbol *name, long argc, atom *argv) {
    t_jcolor *c = find(name);
    if (!c) {
        object_error(&x->ob, "unknown color name '%s'", name ? name->name : "");
        return;
    }
    t_jrgba value;
    // Atoms that do not convert leave the theme unchanged.
    if (atoms_to_jrgba(argc, argv, &value) != 0) return;
    // The colour's own id is used, so a name given as a label still changes the right entry.
    jcolor_setcolor(c->id, &value, nullptr);
}

// True for an empty list as well; callers check for exactly four atoms first.
bool numbers(long argc, const atom *argv) {
    for (long i = 0; i < argc; ++i)
        if (argv[i].type != ATOM_LONG && argv[i].type != ATOM_FLOAT) return false;
    return true;
}

bool named(const t_themecolor *x) { return x->color && *x->color->name; }

void themecolor_bang(t_themecolor *x) {
    if (named(x)) report(x, x->color);
}

void themecolor_list(t_themecolor *x, symbol *, long argc, atom *argv) {
    // A list sets the object's own colour, and anything other than four numbers is ignored without
    // an error.
    if (argc == 4 && numbers(argc, argv) && named(x)) set(x, x->color, argc, argv);
}

// The selector itself is the colour name, so this can read or set a colour other than the stored
// one. A name alone reports, a name with four numbers sets, and other forms are ignored.
void themecolor_anything(t_themecolor *x, symbol *s, long argc, atom *argv) {
    if (argc == 0)
        report(x, s);
    else if (argc == 4 && numbers(argc, argv))
        set(x, s, argc, argv);
}

t_qor_err themecolor_notify(t_themecolor *x, symbol *, symbol *msg, void *, void *data) {
    static symbol *const modified = gensym("color_modified"), *const toolbar = gensym("toolbar_background_active");
    if (msg != modified || !data) return 0;
    auto *id = static_cast<symbol *>(data);
    // An object with no name follows the active toolbar background instead.
    bool ours = id == x->color || (!named(x) && id == toolbar);
    if (!ours && named(x)) {
        const t_jcolor *c = jcolor_lookup(id);
        // The notification carries an id, but the stored name may be a label, so the id is turned
        // into its label's symbol. Symbols are unique per text, which makes the pointer comparison
        // enough.
        symbol *human = c && c->label ? gensym(c->label) : id;
        ours = human == x->color;
    }
    if (!ours) return 0;
    // The bang on the right goes out before the colour on the left; an unnamed object sends the
    // bang alone.
    outlet_bang(x->bangout);
    if (named(x)) report(x, x->color);
    return 0;
}

void themecolor_assist(t_themecolor *, void *, long m, long a, char *s) {
    if (m == qor::objects::assist_inlet)
        assist_text(s, "list Sets Color, bang Reports Color");
    else if (a == 0)
        assist_text(s, "(list) Color Value");
    else
        assist_text(s, "bang When Color Changes");
}

void *themecolor_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_themecolor *>(object_alloc(g_themecolor_class));
    if (!x) return nullptr;
    // Counts the plain arguments before the first attribute, so an attribute is not taken for the
    // colour name.
    const long plain = attr_args_offset(static_cast<short>(argc), argv);
    x->color = plain > 0 && argv[0].type == ATOM_SYM ? argv[0].value.w_sym : gensym("");
    x->bangout = bangout(x);
    x->listout = listout(x);
    // Runs after the plain argument is stored, so a color attribute overrides it.
    attr_args_process(x, static_cast<short>(argc), argv);
    // Must come before the table is fetched, so that the table is there to register with.
    jcolor_initclass();
    if (object *table = id_table()) object_attach_byptr_register(x, table, gensym("nobox"));
    return x;
}

void themecolor_free(t_themecolor *x) {
    if (object *table = id_table()) object_detach_byptr(x, table);
}

}  // namespace

extern "C" void themecolor_initclass(void) {
    if (g_themecolor_class) return;
    qorclass *c = class_new("themecolor", as_method(themecolor_new), as_method(themecolor_free),
                            sizeof(t_themecolor), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(themecolor_bang), "bang", 0);
    class_addmethod(c, as_method(themecolor_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(themecolor_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(themecolor_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(themecolor_assist), "assist", ARG_DIRECT, 0);
    // The attribute writes straight into the field with no setter, so the name can change between
    // messages; the methods read it afresh each time.
    class_addattr(c, attr_offset_new("color", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_themecolor, color)));
    class_attr_addattr_parse(c, "color", "label", gensym("symbol"), 0, "Color Name");
    class_attr_addattr_parse(c, "color", "basic", gensym("long"), 0, "1");
    qor::objects::register_box_class(g_themecolor_class, c);
}
