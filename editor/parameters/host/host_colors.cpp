// The host sequencer's colours: its 72 default colours, the current ones it
// sends when its theme changes (each also the interface colour "tarv_" +
// name), lookups by index and name, and the singleton "param_global" that
// hears the host. Also whether an object lies inside a device patcher or
// runs inside the host.
#include "editor/parameters/host/host_colors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "editor/parameters/object/param_object.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_parameters.h"
#include "qor/qor_remote.h"

using qor::kernel::as_method;

namespace {

symbol *csym(const char *s) { return gensym(s); }

struct host_colour {
    const char *name;
    unsigned char r, g, b, a;
};

// The position of a row is its public index, used by index_to_colorname, colorname_to_index and
// the tarv_default_color functions. Inserting or reordering rows changes what stored indices mean.
// Names must be unique, since index_of stops at the first match.
constexpr host_colour kColours[] = {
    {"surface_bg", 135, 135, 135, 255},
    {"control_bg", 165, 165, 165, 255},
    {"control_text_bg", 195, 195, 195, 255},
    {"control_fg", 0, 0, 0, 255},
    {"control_fg_on", 0, 0, 0, 255},
    {"control_fg_off", 0, 0, 0, 255},
    {"control_selection", 255, 181, 50, 255},
    {"control_zombie", 195, 195, 195, 255},
    {"value_arc", 109, 215, 255, 255},
    {"value_bar", 109, 215, 255, 255},
    {"active_automation", 255, 88, 76, 255},
    {"inactive_automation", 200, 200, 200, 255},
    {"macro_assigned", 0, 218, 72, 255},
    {"contrast_frame", 80, 80, 80, 255},
    {"key_assignment", 255, 100, 0, 255},
    {"midi_assignment", 64, 52, 239, 255},
    {"macro_assignment", 0, 218, 72, 255},
    {"assignment_text_bg", 165, 165, 165, 255},
    {"control_fg_zombie", 105, 105, 105, 255},
    {"value_arc_zombie", 195, 195, 195, 255},
    {"numbox_triangle", 109, 215, 255, 255},
    {"macro_title", 165, 165, 165, 255},
    {"selection", 199, 237, 255, 255},
    {"led_bg", 90, 90, 90, 255},
    {"meter_bg", 40, 40, 40, 255},
    {"surface_frame", 90, 90, 90, 255},
    {"control_fg_off_zombie", 90, 90, 90, 255},
    {"control_fg_on_zombie", 90, 90, 90, 255},
    {"focus_frame", 80, 80, 80, 255},
    {"dial_triangle", 40, 40, 40, 255},
    {"dial_fg", 40, 40, 40, 255},
    {"dial_needle", 40, 40, 40, 255},
    {"dial_fg_zombie", 105, 105, 105, 255},
    {"dial_needle_zombie", 105, 105, 105, 255},
    {"control_text_zombie", 90, 90, 90, 255},
    {"control_text_selection", 0, 0, 0, 255},
    {"control_fill_handle", 165, 165, 165, 255},
    {"lcd_bg", 40, 40, 40, 255},
    {"lcd_frame", 80, 80, 80, 255},
    {"lcd_control_fg", 255, 181, 50, 255},
    {"lcd_control_fg_alt", 109, 215, 255, 255},
    {"lcd_control_fg_zombie", 140, 140, 140, 255},
    {"freeze_color", 79, 163, 252, 255},
    {"threshold_line_color", 109, 215, 255, 255},
    {"gain_reduction_line_color", 255, 181, 50, 255},
    {"input_curve_color", 255, 255, 255, 38},
    {"input_curve_outline_color", 0, 0, 0, 0},
    {"output_curve_color", 215, 221, 228, 38},
    {"output_curve_outline_color", 237, 240, 244, 255},
    {"spectrum_default_color", 100, 100, 100, 255},
    {"spectrum_alternative_color", 74, 161, 255, 255},
    {"spectrum_grid_lines", 159, 159, 159, 85},
    {"display_scale_text", 255, 255, 255, 102},
    {"display_line_one", 255, 177, 0, 255},
    {"display_line_two", 85, 222, 246, 255},
    {"display_handle_one", 255, 177, 0, 255},
    {"display_handle_two", 247, 110, 110, 255},
    {"modulation", 0, 236, 255, 255},
    {"selection_standby", 171, 198, 203, 255},
    {"control_text_selection_standby", 18, 18, 18, 255},
    {"value_bar_two", 248, 118, 128, 255},
    {"value_bar_three", 241, 172, 0, 255},
    {"prelisten", 26, 125, 241, 255},
    {"control_selection_alt", 0, 238, 255, 255},
    {"alert", 255, 125, 67, 255},
    {"surface_frame_focus", 110, 110, 110, 255},
    {"desktop", 129, 129, 129, 255},
    {"record", 255, 89, 95, 255},
    {"lcd_title", 206, 206, 206, 255},
    {"play", 0, 250, 163, 255},
    {"arranger_grid_tiles", 10, 10, 10, 255},
    {"scale_awareness", 190, 152, 255, 255},
};
constexpr int kCount = static_cast<int>(sizeof(kColours) / sizeof(kColours[0]));
static_assert(kCount == 72, "the host's default colours");

t_jrgba table_colour(int i) {
    const host_colour &c = kColours[i];
    return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

// The colours as text, "%0.15f %0.15f %0.15f %0.15f", made once (71
// characters: a 64-byte buffer would cut the alpha short).
const char *colour_text(int i) {
    static char texts[kCount][96];
    // Initializing the static fills all rows on the first call, exactly once even with several
    // threads. Later calls only return a pointer into the static array, which callers must not
    // free.
    static const bool filled = [] {
        for (int k = 0; k < kCount; ++k) {
            const t_jrgba c = table_colour(k);
            std::snprintf(texts[k], sizeof texts[k], "%0.15f %0.15f %0.15f %0.15f", c.red, c.green, c.blue, c.alpha);
        }
        return true;
    }();
    (void)filled;
    return texts[i];
}

// A linear, case-sensitive search for the short name without "tarv_"; null and unknown names give
// -1.
int index_of(const char *name) {
    if (!name) return -1;
    for (int i = 0; i < kCount; ++i)
        if (!std::strcmp(kColours[i].name, name)) return i;
    return -1;
}

bool in_table(int i) { return i >= 0 && i < kCount; }

// --- The alias table: "tarv_" + name, the short name and the interface
// colour's label all lead to the short name. Made once there are interface
// colours to make it from.

std::unordered_map<symbol *, symbol *> *g_aliases = nullptr;

void setup_colortab() {
    // A finished table is never rebuilt, so interface colours added later get no alias. When there
    // are no colours yet the pointer stays null, and the next call tries again.
    if (g_aliases) return;
    long n = 0;
    symbol **ids = nullptr;
    jcolor_getnames(&n, &ids);
    if (n <= 0 || !ids) {
        if (ids) sysmem_freeptr(ids);
        return;
    }
    auto *aliases = new std::unordered_map<symbol *, symbol *>;
    for (long i = 0; i < n; ++i) {
        if (std::strncmp(ids[i]->name, "tarv_", 5) != 0) continue;
        // Skips the 5 characters of "tarv_": "tarv_lcd_bg" leads to "lcd_bg", and "lcd_bg" leads
        // to itself. Colours without the prefix were passed over above.
        symbol *short_name = csym(ids[i]->name + 5);
        (*aliases)[ids[i]] = short_name;
        (*aliases)[short_name] = short_name;
        if (t_jcolor *c = jcolor_lookup(ids[i]); c && c->label && c->label[0]) (*aliases)[csym(c->label)] = short_name;
    }
    sysmem_freeptr(ids);
    g_aliases = aliases;
}

// --- "param_global" -------------------------------------------------------------

struct t_param_global {
    object ob;
    t_hashtab *current;  // name -> four doubles (memory blocks)
    object *defaults;
    object *styleoverride;
    char apply_modulation;
};

qorclass *g_global_class = nullptr;
object *g_thememanager = nullptr;
bool g_thememanager_sought = false;

symbol *instance_name() { return csym("param_global_instance"); }
symbol *current_name() { return csym("tarv_current_colors"); }

t_param_global *instance() { return static_cast<t_param_global *>(instance_name()->binding); }

object *thememanager() {
    if (!g_thememanager_sought) {
        // Set before the search, so it happens once even if it finds nothing, and making the
        // script object below cannot start it again. A null result is remembered too, and apply
        // then leaves out the theme messages.
        g_thememanager_sought = true;
        symbol *name = csym("thememanager");
        if (!name->binding) {
            // The theme manager is a script; making one binds it.
            if (class_findbyname(csym("box"), csym("js"), nullptr))
                if (auto *js = static_cast<object *>(object_new(csym("box"), csym("js")))) object_free(js);
        }
        g_thememanager = static_cast<object *>(name->binding);
    }
    return g_thememanager;
}

// A colour the host sent: three or four finite numbers, each kept in 0..1.
bool read_colour(t_dictionary *d, symbol *key, t_jrgba *out, bool strict) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac < 1 || ac > 4 || !av) return false;
    if (strict && ac < 3) return false;
    for (long i = 0; i < ac; ++i)
        if (av[i].type != ATOM_LONG && av[i].type != ATOM_FLOAT) return false;
    double v[4] = {0, 0, 0, 1};
    if (ac == 1 || ac == 2) {
        // One or two numbers read as the dictionary's own colour reading does.
        t_jrgba def = {0, 0, 0, 1};
        if (dictionary_getdefjrgba(d, key, out, &def) != 0) return false;
        v[0] = out->red;
        v[1] = out->green;
        v[2] = out->blue;
        v[3] = out->alpha;
    } else {
        for (long i = 0; i < ac; ++i) v[i] = atom_getfloat(av + i);
    }
    for (double &c : v) {
        // Has to come before the clamp: comparisons with NaN are false, so NaN would slip through
        // unchanged. Infinities are refused here as well, not clamped.
        if (!std::isfinite(c)) return false;
        c = c < 0 ? 0 : (c > 1 ? 1 : c);
    }
    *out = {v[0], v[1], v[2], v[3]};
    return true;
}

// Carries a dictionary of colours into both stores: the current table under the short name and the
// interface colours under "tarv_" + name. A colour that cannot be read is skipped and the rest
// still count, so a dictionary may hold just the colours that changed.
void apply(t_param_global *x, t_dictionary *d, bool from_outside) {
    if (!x || !d || !x->current) return;
    object *manager = thememanager();
    // The begin and end messages bracket the whole batch. The loop leaves only by continue, never
    // by return, so that an end follows each begin.
    if (manager) object_method_typed(manager, csym("tarvthemeupdatebegin"), 0, nullptr, nullptr);
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        // Another process names only colours the table knows.
        if (from_outside && index_of(keys[i]->name) < 0) continue;
        t_jrgba c;
        if (!read_colour(d, keys[i], &c, from_outside)) continue;
        object *block = nullptr;
        // The first colour of a name allocates its block and later ones overwrite it in place. The
        // dictionary's data is copied, so the caller may free the dictionary afterwards.
        if (hashtab_lookup(x->current, keys[i], &block) != 0 || !block) {
            block = reinterpret_cast<object *>(sysmem_newptrclear(sizeof(t_jrgba)));
            if (!block) continue;
            hashtab_store(x->current, keys[i], block);
        }
        *reinterpret_cast<t_jrgba *>(block) = c;
        const std::string theme = std::string("tarv_") + keys[i]->name;
        jcolor_setcolor(csym(theme.c_str()), &c, nullptr);
    }
    if (keys) dictionary_freekeys(d, n, keys);
    if (manager) object_method_typed(manager, csym("tarvthemeupdateend"), 0, nullptr, nullptr);
}

void m_colors_changed(t_param_global *x, t_dictionary *d) { apply(x, d, false); }

// The same update, arriving as serialized content from another process. It goes through apply with
// from_outside set, which limits it to known names and to three or four numbers. The result is 0
// in every case; content that cannot be deserialized is reported as an error on the object.
long m_colors_changed_remote(t_param_global *x, symbol *, long, atom *, atom *) {
    t_ptr_int length = 0;
    char *content = nullptr;
    if (qorserver_getcontent(&length, &content) != 0 || !content || length <= 0) return 0;
    t_dictionary *d = dictionary_new();
    if (!d) return 0;
    if (dictionary_deserializeblob(d, static_cast<long>(length), content) == 0)
        apply(x, d, true);
    else
        object_error(&x->ob, "colors_changed_remote: the colours could not be read");
    object_free(d);
    return 0;
}

symbol *m_index_to_colorname(t_param_global *, t_atom_long index) {
    // Compared in the full width of t_atom_long. Passing the index to in_table would narrow it to
    // int, where a 64-bit 4294967296 would turn into 0 and count as the first colour.
    return index >= 0 && index < kCount ? csym(kColours[index].name) : nullptr;
}

t_atom_long m_colorname_to_index(t_param_global *, symbol *name) { return name ? index_of(name->name) : -1; }

object *m_getdefaults(t_param_global *x) { return x->defaults; }
object *m_getstyleoverride(t_param_global *x) { return x->styleoverride; }

void *global_new() {
    auto *x = static_cast<t_param_global *>(object_alloc(g_global_class));
    if (!x) return nullptr;
    x->current = hashtab_new(0);
    // The entries are raw blocks from sysmem_newptrclear, not objects. The memory flag makes the
    // table release them as memory, and the silent flag keeps it from notifying on changes.
    if (x->current) hashtab_flags(x->current, OWNFLAG_MEMORY | OWNFLAG_SILENT);
    if (class_findbyname(csym("nobox"), csym("defaults"), nullptr))
        x->defaults = static_cast<object *>(object_new(csym("nobox"), csym("defaults")));
    x->apply_modulation = 1;
    return x;
}

void global_initclass() {
    if (g_global_class) return;
    qorclass *c = class_new("param_global", nullptr, nullptr, sizeof(t_param_global), nullptr, 0, 0);
    class_addmethod(c, as_method(m_colors_changed), "colors_changed", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_colors_changed_remote), "colors_changed_remote", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(m_index_to_colorname), "index_to_colorname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_colorname_to_index), "colorname_to_index", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_getdefaults), "getdefaults", ARG_DIRECT, 0);
    class_addmethod(c, as_method(m_getstyleoverride), "getstyleoverride", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("apply_modulation", csym("char"), 0, nullptr, nullptr,
                                     offsetof(t_param_global, apply_modulation)));
    class_register(csym("nobox"), c);
    g_global_class = c;
}

// The interface colours of the host's colours, in the theme colours'
// category of the host, made once.
void register_theme_colours() {
    jcolor_initclass();
    for (int i = 0; i < kCount; ++i) {
        const std::string id = std::string("tarv_") + kColours[i].name;
        // An interface colour that already exists keeps its value; only missing ones are created
        // from the defaults.
        if (jcolor_lookup(csym(id.c_str()))) continue;
        const t_jrgba c = table_colour(i);
        jcolor_new(csym(id.c_str()), &c, nullptr, JCOLOR_FLAG_NO_OFFCOLOR, nullptr, "Tarv", nullptr);
    }
}

}  // namespace

extern "C" {

// Returns the existing instance or builds it. The interface colours are registered before the
// instance is bound, so whoever finds the instance also finds them. If allocation fails nothing is
// bound, and a later call tries again.
object *param_global_new(void) {
    if (t_param_global *x = instance()) return &x->ob;
    global_initclass();
    register_theme_colours();
    auto *x = static_cast<t_param_global *>(global_new());
    if (!x) return nullptr;
    instance_name()->binding = x;
    current_name()->binding = x->current;
    // Asks for one row only to have the whole text table filled now.
    colour_text(0);
    return &x->ob;
}

object *param_global_init(void) { return param_global_new(); }

object *param_global_getinstance(void) { return param_global_new(); }

// Only the published pointer goes; the instance keeps its table. Until it is bound again,
// object_parameter_color_get answers from the default colours.
void param_global_reset_current_colors(void) { current_name()->binding = nullptr; }

void param_global_free_current_colors(void) {
    // Clearing also frees the colour blocks, because the table owns them.
    if (t_param_global *x = instance(); x && x->current) hashtab_clear(x->current);
    param_global_reset_current_colors();
}

// Gives the built-in default, regardless of what the host has sent. Each colour has its own static
// slot, so pointers obtained for different names stay valid side by side; callers must not free
// them. Unknown names give null.
const t_jrgba *param_global_get_legacy_rgba(object *, const char *name) {
    static t_jrgba colours[kCount];
    const int i = index_of(name);
    if (i < 0) return nullptr;
    colours[i] = table_colour(i);
    return &colours[i];
}

long param_global_initializecolors(void) {
    auto *x = reinterpret_cast<t_param_global *>(param_global_new());
    t_dictionary *d = dictionary_new();
    if (!d) return 0;
    for (int i = 0; i < kCount; ++i) {
        const t_jrgba c = table_colour(i);
        atom a[4];
        atom_setfloat(a, c.red);
        atom_setfloat(a + 1, c.green);
        atom_setfloat(a + 2, c.blue);
        atom_setfloat(a + 3, c.alpha);
        dictionary_appendatoms(d, csym(kColours[i].name), 4, a);
    }
    // After param_global_reset_current_colors the instance still exists, so param_global_new
    // returned early without binding its table. It is bound again here, and apply then fills it
    // with the defaults.
    if (x && !current_name()->binding) current_name()->binding = x->current;
    apply(x, d, false);
    object_free(d);
    return 0;
}

long tarv_default_color_count(void) {
    setup_colortab();
    return kCount;
}

const char *tarv_default_color_string(int index) {
    setup_colortab();
    return in_table(index) ? kColours[index].name : "";
}

symbol *tarv_default_color_symbol(int index) {
    setup_colortab();
    return csym(in_table(index) ? kColours[index].name : "");
}

const char *tarv_default_dynamic_color_string(int index) {
    setup_colortab();
    return in_table(index) ? tarv_default_generate_dynamic_color_string(kColours[index].name) : "";
}

const char *tarv_default_generate_dynamic_color_string(const char *name) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "tarv_%s", name ? name : "");
    // The text returned belongs to the interned symbol, so it outlives the local buffer. Results
    // longer than 255 characters are cut short by snprintf.
    return csym(buffer)->name;
}

const char *tarv_default_color_rgbastring(int index) {
    setup_colortab();
    return in_table(index) ? colour_text(index) : "";
}

// Looks first for a colour the host has sent, then for the built-in default. "tarv_control_bg" is
// reduced to "control_bg" by the alias table and, with nothing sent, gives 165/255, about 0.647,
// for red, green and blue. An unknown name returns -1 with only alpha written.
long object_parameter_color_get(object *, symbol *name, t_jrgba *colour) {
    if (!name || !colour) return -1;
    setup_colortab();
    if (g_aliases)
        if (auto found = g_aliases->find(name); found != g_aliases->end()) name = found->second;
    if (auto *current = static_cast<t_hashtab *>(current_name()->binding)) {
        object *block = nullptr;
        if (hashtab_lookup(current, name, &block) == 0 && block) {
            *colour = *reinterpret_cast<t_jrgba *>(block);
            return 0;
        }
    }
    colour->alpha = 1;
    // Creating the singleton registers the interface colours, from which the setup_colortab call
    // below can build the alias table if there was nothing to build it from before.
    param_global_new();
    const int i = index_of(name->name);
    if (i < 0) return -1;
    setup_colortab();
    *colour = table_colour(i);
    return 0;
}

t_jrgba tarv_default_color_rgba(int index) {
    t_jrgba c = {0, 0, 0, 0};
    param_global_new();
    // An index outside the table leaves the colour at four zeros, transparent black, whereas an
    // unknown name in tarv_default_color_rgba_from_symbol gives opaque black.
    if (in_table(index)) object_parameter_color_get(nullptr, csym(kColours[index].name), &c);
    return c;
}

t_jrgba tarv_default_color_rgba_from_symbol(symbol *name) {
    t_jrgba c = {0, 0, 0, 1};
    // Resets the whole colour on failure, since the lookup may have written part of it.
    if (object_parameter_color_get(nullptr, name, &c) != 0) c = {0, 0, 0, 1};
    return c;
}

// --- Where an object runs ---------------------------------------------------------

static bool is_patcher(object *x) { return x && object_classname(x) == csym("jpatcher"); }

// The outermost patcher around an object, or null when the object has no owning patcher.
static object *top_of(object *x) {
    if (is_patcher(x)) return jpatcher_get_toppatcher(x);
    object *patcher = param_owner_patcher(x);
    return patcher ? jpatcher_get_toppatcher(patcher) : nullptr;
}

long object_is_in_device(object *x) {
    if (!x) return 0;
    // A patcher is asked directly, while any other object is judged by its top patcher.
    object *patcher = is_patcher(x) ? x : top_of(x);
    static symbol *const holds = csym("holdstzdv");
    // The zgetfn test comes first so that the message is sent only to a patcher that has the
    // method; without it the answer is 0.
    return patcher && zgetfn(patcher, holds) && object_method(patcher, holds) ? 1 : 0;
}

// Two routes to the answer: a patcher is asked with "isintarv", any other object through the plug
// device of its top patcher. An object outside any patcher gives 0.
long object_is_in_Tarv(object *x) {
    if (!x) return 0;
    if (is_patcher(x)) {
        static symbol *const isintarv = csym("isintarv");
        return zgetfn(x, isintarv) && object_method(x, isintarv) ? 1 : 0;
    }
    object *top = top_of(x);
    if (!top) return 0;
    static symbol *const getplugdevice = csym("getplugdevice");
    object *device = zgetfn(top, getplugdevice) ? static_cast<object *>(object_method(top, getplugdevice, nullptr)) : nullptr;
    return param_plugdevice_is_Tarv(device);
}

}  // extern "C"
