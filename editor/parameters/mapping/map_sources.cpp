// The process-wide router of mapping sources: the registered source types
// ("midi" and "key"), the list of every engine, the turning of incoming MIDI
// channel messages and key presses into source events, the internal source
// names and their readable texts, and the special-key tables.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "editor/parameters/mapping/parameter_map.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"

namespace qor::parameters::mapping {

namespace {

using qor::kernel::as_method;

// --- Registered sources and the engines ---

std::vector<t_parameter_map_source *> &sources() {
    // The list is built on first use and not deleted, so neither the order of static constructors
    // nor the teardown at exit can leave a caller with a destroyed vector. The engine list and its
    // lock below are made the same way.
    static auto *v = new std::vector<t_parameter_map_source *>;
    return *v;
}

// Walks over the engines take this lock shared, while adding and removing take it exclusively.
// Several walks may run together, but the list can't change under one of them.
std::shared_mutex &engines_lock() {
    static auto *m = new std::shared_mutex;
    return *m;
}
std::vector<t_parameter_map *> &engines() {
    static auto *v = new std::vector<t_parameter_map *>;
    return *v;
}

// These four pointers stay null until sources_init fills them, and a non-null one tells it that
// the step has been done.
qorclass *g_source_class = nullptr;
qorclass *g_midi_class = nullptr;
qorclass *g_key_class = nullptr;
object *g_router = nullptr;

// --- Special keys ---

struct key_name {
    const char *name;
    long code;
};
// The codes are all negative, so they can't collide with ordinary key codes, which start at 0. A
// name may stand here and in kCharNames with different numbers: "<return>" is key code -4 here and
// character 13 there.
const key_name kSpecialKeys[] = {
    {"<space>", -2},          {"<esc>", -3},         {"<return>", -4},           {"<tab>", -5},
    {"<delete>", -6},         {"<backspace>", -7},   {"<insert>", -8},           {"<up>", -9},
    {"<down>", -10},          {"<left>", -11},       {"<right>", -12},           {"<pageup>", -13},
    {"<pagedown>", -14},      {"<home>", -15},       {"<end>", -16},             {"<fn1>", -17},
    {"<fn2>", -18},           {"<fn3>", -19},        {"<fn4>", -20},             {"<fn5>", -21},
    {"<fn6>", -22},           {"<fn7>", -23},        {"<fn8>", -24},             {"<fn9>", -25},
    {"<fn10>", -26},          {"<fn11>", -27},       {"<fn12>", -28},            {"<fn13>", -29},
    {"<fn14>", -30},          {"<fn15>", -31},       {"<fn16>", -32},            {"<numpad0>", -33},
    {"<numpad1>", -34},       {"<numpad2>", -35},    {"<numpad3>", -36},         {"<numpad4>", -37},
    {"<numpad5>", -38},       {"<numpad6>", -39},    {"<numpad7>", -40},         {"<numpad8>", -41},
    {"<numpad9>", -42},       {"<numpad_add>", -43}, {"<numpad_subtract>", -44}, {"<numpad_multiply>", -45},
    {"<numpad_divide>", -46}, {"<numpad_separator>", -47}, {"<numpad_decimalpoint>", -48},
    {"<numpad_equals>", -49}, {"<numpad_delete>", -50}, {"<numpad_playpause>", -51}, {"<numpad_stop>", -52},
    {"<numpad_nextrack>", -53}, {"<numpad_prevtrack>", -54},
};

// These are character values, not key codes. "<enter>" stands only in this table, so typing it
// gives "10.char.key", while "<return>" is found first among the special keys and gives
// "0.modifiers.-4.code.key".
const key_name kCharNames[] = {{"<enter>", 10}, {"<return>", 13}, {"<esc>", 27},   {"<left>", 28},       {"<right>", 29},
                               {"<up>", 30},    {"<down>", 31},   {"<space>", 32}, {"<backspace>", 127}};

std::map<long, symbol *> *g_code2sym = nullptr;
std::map<symbol *, long> *g_sym2code = nullptr;

void key_tables_init() {
    if (g_code2sym) return;
    g_code2sym = new std::map<long, symbol *>;
    // This map is keyed by symbol address, which works as a lookup by text because gensym returns
    // the same pointer for the same name.
    g_sym2code = new std::map<symbol *, long>;
    for (const key_name &k : kSpecialKeys) {
        (*g_code2sym)[k.code] = gensym(k.name);
        (*g_sym2code)[gensym(k.name)] = k.code;
    }
}

const char *char_name(long c) {
    for (const key_name &k : kCharNames)
        if (k.code == c) return k.name;
    return nullptr;
}

// A 16-bit character as UTF-8; false for a lone surrogate.
bool utf8_of(long c, std::string &out) {
    // Clearing first means that a refused character leaves an empty string rather than an old
    // value.
    out.clear();
    if (c < 0 || c > 0xffff || (c >= 0xd800 && c <= 0xdfff)) return false;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 and 6 bits. For example 233 gives 0xc3 (233 >> 6 is 3) and 0xa9 (the
        // low six bits are 41).
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return true;
}

// --- The MIDI router ---

// The most recent control change, for the pairs of a 14-bit controller.
// Only the MIDI path uses it.
struct remembered {
    bool set = false;
    t_midi_eventnotification event{};
};
remembered g_last;

// Every engine gets the same event object, and the walk doesn't stop early. What one engine writes
// into the event is therefore seen by the next one, and by the caller afterwards.
void offer(t_parameter_map_sourceevent *e) {
    each_engine([](t_parameter_map *x, void *data) { parameter_map_event(x, static_cast<t_parameter_map_sourceevent *>(data)); },
                e);
}

// --- The source classes' operations ---

symbol *midi_getreadablename(object *, symbol *name) { return midi_readable(name); }
symbol *midi_setreadablename(object *, symbol *text) { return text ? midi_from_readable(text->name) : nullptr; }
long midi_isequal_method(object *, symbol *a, symbol *b) { return midi_isequal(a, b); }
// Picks the mapping by the shape of the source name. "7.ctrl.0.chan.midi" and "bend.0.chan.midi"
// are continuous and follow the position, while "60.note.0.chan.midi" is treated as a trigger. A
// missing map or name matches nothing and takes the trigger way.
long midi_custommap(object *, t_parameter_mapinfo *m, double position, double *result) {
    const char *n = m && m->srcname ? m->srcname->name : "";
    // The dots matter: ".ctrl." doesn't match inside ".ctrl14.", so the 14-bit form needs its own
    // test.
    if (std::strstr(n, ".ctrl.") || std::strstr(n, ".ctrl14.") || std::strncmp(n, "bend.", 5) == 0) {
        *result = default_mapping(m, position);
        return 0;
    }
    return default_trigger(m, position, result);
}
symbol *key_getreadablename(object *, symbol *name) { return key_readable(name); }
symbol *key_setreadablename(object *, symbol *text) { return text ? key_from_readable(text->name) : nullptr; }
// Keys are only down or up, so every key source maps as a trigger, whatever its name.
long key_custommap(object *, t_parameter_mapinfo *m, double position, double *result) {
    return default_trigger(m, position, result);
}

void *source_object_new(qorclass *c) { return c ? object_alloc(c) : nullptr; }

// The router hears the key notifier's "key" and "keyup".
void router_notify(object *, symbol *, symbol *msg, void *, void *data) {
    // The message "key" and the source type "key" are the same symbol here. They are kept as two
    // variables because they answer different questions.
    static symbol *const key = gensym("key"), *const keyup = gensym("keyup"), *const ktype = gensym("key");
    if ((msg != key && msg != keyup) || !data) return;
    t_parameter_map_source *src = source_of(ktype);
    if (!src) return;
    const auto *k = static_cast<const t_atom_long *>(data);  // character, key code, modifiers, special code
    const bool down = msg == key;
    char name[512];
    // A negative special code replaces the key code, and only the four low modifier bits are kept.
    // Key code 65 with modifiers 2 and special code 0 gives "2.modifiers.65.code.key"; special
    // code -9 without modifiers gives "0.modifiers.-9.code.key".
    std::snprintf(name, sizeof name, "%" PRId64 ".modifiers.%" PRId64 ".code.key", static_cast<int64_t>(k[2] & 15),
                  static_cast<int64_t>(k[3] < 0 ? k[3] : k[1]));
    t_parameter_map_sourceevent e{};
    e.srctype = ktype;
    e.srcname = gensym(name);
    atom_setlong(&e.value, down ? 1 : 0);
    e.normalized = down ? 1.0 : 0.0;
    e.source = src;
    e.flags = src->flags;
    offer(&e);
    // The name by key code is offered first, and the name by character only if no engine marked
    // the first as handled. Without this return, one key press could drive mappings of both forms.
    if (e.handled & 1) return;
    std::snprintf(name, sizeof name, "%" PRId64 ".char.key", static_cast<int64_t>(k[0]));
    e.srcname = gensym(name);
    // The same event is used again, so the mark must be cleared before the second round; type,
    // value and flags stay as they were.
    e.handled = 0;
    offer(&e);
}

}  // namespace

// At most one source matches, as register_source refuses a type that is already listed. A null
// type finds nothing, because null types are refused there too.
t_parameter_map_source *source_of(symbol *type) {
    for (t_parameter_map_source *s : sources())
        if (s->srctype == type) return s;
    return nullptr;
}

bool type_registered(symbol *type) { return type && source_of(type) != nullptr; }

// The list keeps the bare pointer and doesn't check for duplicates, so an engine added twice would
// get each event twice.
void engines_add(t_parameter_map *x) {
    std::unique_lock l(engines_lock());
    engines().push_back(x);
}

// The exclusive lock waits for running walks to end, so once this returns no walk is still using
// the engine. Removing one that isn't listed does nothing.
void engines_remove(t_parameter_map *x) {
    std::unique_lock l(engines_lock());
    auto &v = engines();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == x) {
            v.erase(it);
            break;
        }
}

// The shared lock is held while fn runs. A callback must therefore not add or remove an engine,
// since that would wait for a lock its own thread holds.
void each_engine(void (*fn)(t_parameter_map *, void *), void *data) {
    std::shared_lock l(engines_lock());
    for (t_parameter_map *x : engines()) fn(x, data);
}

// Registers a source type with the object that knows its names. Its
// "getreadablename" and "setreadablename" are required.
long register_source(symbol *type, object *srcobj, int32_t flags, const double rgb[3]) {
    // Looks up a method of the source object by name and gives null when there is no object, so
    // the test below can ask for methods without crashing.
    auto fn = [&](const char *name) { return srcobj ? zgetfn(srcobj, gensym(name)) : nullptr; };
    if (!type || !srcobj || !fn("getreadablename") || !fn("setreadablename")) {
        object_error(nullptr, "could not register parameter mapping source %s: invalid arguments",
                     type ? type->name : "(null)");
        return -1;
    }
    if (source_of(type)) {
        object_error(nullptr, "parameter mapping source %s already registered", type->name);
        return -1;
    }
    auto *s = static_cast<t_parameter_map_source *>(object_alloc(g_source_class));
    if (!s) return -1;
    // The source keeps this pointer and makes no copy, so the object has to live as long as the
    // source. When -1 is returned the pointer wasn't kept, and freeing the object is still the
    // caller's job.
    s->srcobj = srcobj;
    s->srctype = type;
    s->getreadablename = qor::kernel::fn_cast<t_map_readable>(fn("getreadablename"));
    s->setreadablename = qor::kernel::fn_cast<t_map_readable>(fn("setreadablename"));
    // Unlike the two names above, "custommap" and "isequal" weren't checked, so these pointers may
    // be null and must be tested before a call. The key class, for one, is given no "isequal" in
    // this file.
    s->custommap = qor::kernel::fn_cast<t_map_custommap>(fn("custommap"));
    s->isequal = qor::kernel::fn_cast<t_map_isequal>(fn("isequal"));
    s->flags = flags;
    // Exactly three components are read, so the caller must pass a full array; null isn't checked
    // for.
    s->red = rgb[0];
    s->green = rgb[1];
    s->blue = rgb[2];
    sources().push_back(s);
    return 0;
}

// The router registers the MIDI and key sources as it is made. There is one
// router; another one made by name registers nothing (the sources are taken).
void *router_new(symbol *, long, atom *) {
    qorclass *c = class_findbyname(gensym("nobox"), gensym("parameter_map_global"), nullptr);
    auto *x = c ? static_cast<object *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    const t_jrgba mc = tarv_default_color_rgba(15), kc = tarv_default_color_rgba(14);
    const double midi[3] = {mc.red, mc.green, mc.blue}, key[3] = {kc.red, kc.green, kc.blue};
    // One row per source type: its name, the class of the object that knows its names, its flags
    // and its colour. The MIDI flag value 2 is also what control and bend events carry later,
    // through the source's flags.
    const struct {
        const char *type;
        qorclass *c;
        int32_t flags;
        const double *rgb;
    } made[] = {{"midi", g_midi_class, 2, midi}, {"key", g_key_class, 1, key}};
    for (const auto &m : made) {
        auto *srcobj = static_cast<object *>(source_object_new(m.c));
        // For a second router both registrations fail with "already registered", and the fresh
        // source objects are freed here, since no source took them over.
        if (register_source(gensym(m.type), srcobj, m.flags, m.rgb) != 0 && srcobj) object_free(srcobj);
    }
    return x;
}

// The order counts. Making the router at the end allocates objects of the three classes before it,
// so with one of them still null the registration would fail. Each block is skipped once its
// pointer is set, while attach_router is tried on every call.
void sources_init() {
    key_tables_init();
    if (!g_source_class) {
        g_source_class = class_new("parameter_map_source", nullptr, nullptr, sizeof(t_parameter_map_source), nullptr,
                                   0, 0);
        class_register(gensym("nobox"), g_source_class);
    }
    if (!g_midi_class) {
        // The MIDI and key objects hold no data of their own, only the object header, so their
        // methods ignore the object they are called on.
        qorclass *c = class_new("parameter_map_source_midi", nullptr, nullptr, sizeof(object), nullptr, 0, 0);
        class_addmethod(c, as_method(midi_getreadablename), "getreadablename", ARG_DIRECT, 0);
        class_addmethod(c, as_method(midi_setreadablename), "setreadablename", ARG_DIRECT, 0);
        class_addmethod(c, as_method(midi_custommap), "custommap", ARG_DIRECT, 0);
        class_addmethod(c, as_method(midi_isequal_method), "isequal", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        g_midi_class = c;
    }
    if (!g_key_class) {
        qorclass *c = class_new("parameter_map_source_key", nullptr, nullptr, sizeof(object), nullptr, 0, 0);
        class_addmethod(c, as_method(key_getreadablename), "getreadablename", ARG_DIRECT, 0);
        class_addmethod(c, as_method(key_custommap), "custommap", ARG_DIRECT, 0);
        // The Mappings window's module adds its reading of typed key names
        // when the class is made; without it the table reading serves.
        using hook_fn = void (*)(qorclass *);
        // The hook runs before the class is registered and before the test below, so a
        // "setreadablename" that it adds is found there and the table version stays out.
        if (auto hook = qor::kernel::bound_function<hook_fn>("parameter_map_source_key_classhook")) hook(c);
        if (!class_mess(c, gensym("setreadablename")))
            class_addmethod(c, as_method(key_setreadablename), "setreadablename", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        g_key_class = c;
    }
    if (!g_router) {
        qorclass *c = class_new("parameter_map_global", as_method(router_new), nullptr, sizeof(object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(c, as_method(router_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        // Creating the object by class name runs router_new, which looks the class up in turn, so
        // the class must be registered before this line.
        g_router = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("parameter_map_global"), 0, nullptr));
    }
    attach_router();
}

// The router listens to the key notifier once there is one (it is made
// later in the start-up than the mapping classes).
void attach_router() {
    // Remembers which notifier the router already listens to. Repeated calls then cost little and
    // don't attach twice, while a different notifier found under the same name is attached anew.
    static object *attached = nullptr;
    auto *notifier = static_cast<object *>(gensym("##eventnotifier##")->binding);
    if (!g_router || !notifier || notifier == attached || !qor::kernel::is_object(notifier)) return;
    // The notifier is remembered only if attaching gave 0, so after a failure the next call tries
    // again.
    if (object_attach_byptr_register(g_router, notifier, gensym("nobox")) == 0) attached = notifier;
}

// --- MIDI names ---

namespace {

struct kind_prefix {
    const char *kind, *prefix;
};
// Pairs the kind in an internal name with the prefix a user sees, and serves both directions.
// "bend" is missing because it has no number and so needs a form of its own.
const kind_prefix kMidiKinds[] = {{"ctrl", "CC"}, {"ctrl14", "CC14"}, {"note", "NOTE"}};

// Reads an unsigned decimal number; false when there is none.
bool read_number(const char *&p, long &out) {
    // A leading plus is skipped and a minus refused, so a successful read gives zero or more.
    if (*p == '-' || *p == '+') {
        if (*p == '-') return false;
        ++p;
    }
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Checked before the multiplication: the largest value let through is 100000000, which
        // becomes at most 1000000009 and still fits a 32-bit long.
        if (v > 100000000) return false;
        v = v * 10 + (*p++ - '0');
    }
    out = v;
    return true;
}

bool read_literal(const char *&p, const char *lit) {
    // The position moves only on a match, so a caller can try one literal after another from the
    // same place.
    const size_t n = std::strlen(lit);
    if (std::strncmp(p, lit, n) != 0) return false;
    p += n;
    return true;
}

// Parses "{n}.{kind}.{ch}.chan[.{p}.port].midi" (or "bend.{ch}...") exactly.
struct midi_name {
    std::string kind;
    // A bend name leaves the number at -1, and a name without a port part leaves the port at 0
    // with has_port false.
    long number = -1, channel = 0, port = 0;
    bool has_port = false;
};

// "7.ctrl.0.chan.2.port.midi" gives number 7, kind "ctrl", channel 0 and port 2. The whole text
// must match, so trailing characters make it fail. After a false return some fields may already be
// filled and shouldn't be used.
bool parse_midi_name(const char *s, midi_name &out) {
    const char *p = s;
    if (read_literal(p, "bend.")) {
        out.kind = "bend";
    } else {
        if (!read_number(p, out.number) || *p++ != '.') return false;
        const char *k = p;
        while (*p && *p != '.') ++p;
        out.kind.assign(k, p);
        if (*p++ != '.') return false;
        if (out.kind != "ctrl" && out.kind != "ctrl14" && out.kind != "note") return false;
    }
    if (!read_number(p, out.channel) || !read_literal(p, ".chan.")) return false;
    // After ".chan." comes either the closing "midi" or a port number. The literal is tried first,
    // and it must end the text.
    if (read_literal(p, "midi")) return *p == 0;
    if (!read_number(p, out.port) || !read_literal(p, ".port.midi") || *p) return false;
    out.has_port = true;
    return true;
}

}  // namespace

// Turns an internal name into the text users read. Channels count from 0 inside and from 1
// outside, and the port becomes a letter, so "7.ctrl.0.chan.2.port.midi" reads "CC#7/1/b". A name
// that doesn't parse gives null, and parameter_map_readablesrcname_fromsrcname then shows the raw
// name.
symbol *midi_readable(symbol *name) {
    midi_name m;
    if (!name || !parse_midi_name(name->name, m)) return nullptr;
    char text[256];
    const char *prefix = m.kind == "bend" ? "BEND" : nullptr;
    for (const kind_prefix &k : kMidiKinds)
        if (m.kind == k.kind) prefix = k.prefix;
    // Port 1 is "a" and port 26 is "z". The letter is worked out even without a port, but is then
    // not printed.
    const char letter = static_cast<char>('a' + ((m.port - 1) & 255));
    if (m.kind == "bend") {
        if (m.has_port)
            std::snprintf(text, sizeof text, "%s/%ld/%c", prefix, m.channel + 1, letter);
        else
            std::snprintf(text, sizeof text, "%s/%ld", prefix, m.channel + 1);
    } else if (m.has_port) {
        std::snprintf(text, sizeof text, "%s#%ld/%ld/%c", prefix, m.number, m.channel + 1, letter);
    } else {
        std::snprintf(text, sizeof text, "%s#%ld/%ld", prefix, m.number, m.channel + 1);
    }
    return gensym(text);
}

// The reverse of midi_readable: "NOTE#60/2/c" becomes "60.note.1.chan.3.port.midi". Text that fits
// no form gives null.
symbol *midi_from_readable(const char *text) {
    if (!text) return nullptr;
    char out[512];
    // "CC#n[/ch[/letter]]", "CC14#...", "NOTE#...": the prefix exactly.
    for (const kind_prefix &k : kMidiKinds) {
        const char *p = text;
        // "CC14#7" also begins with "CC", but the next character is then "1" and not "#", so the
        // loop goes on to the "CC14" row.
        if (!read_literal(p, k.prefix) || *p++ != '#') continue;
        long number = 0, channel = 0;
        if (!read_number(p, number) || number > 127) continue;
        if (*p == 0) {
            // Without a channel the first one is meant: "CC#7" becomes "7.ctrl.0.chan.midi".
            std::snprintf(out, sizeof out, "%ld.%s.0.chan.midi", number, k.kind);
            return gensym(out);
        }
        // The typed channel runs from 1 to 320 and is stored one lower.
        if (*p++ != '/' || !read_number(p, channel) || channel < 1 || channel > 320) continue;
        if (*p == 0) {
            std::snprintf(out, sizeof out, "%ld.%s.%ld.chan.midi", number, k.kind, channel - 1);
            return gensym(out);
        }
        // The port must be a single small letter at the very end; 96 is one below "a", so "a"
        // gives port 1.
        if (*p++ != '/' || *p < 'a' || *p > 'z' || p[1] != 0) continue;
        std::snprintf(out, sizeof out, "%ld.%s.%ld.chan.%d.port.midi", number, k.kind, channel - 1, *p - 96);
        return gensym(out);
    }
    const char *p = text;
    if (read_literal(p, "BEND")) {
        long channel = 0;
        // The comma steps over the slash before the number is read. "BEND" without a slash and
        // channel fails here and ends in null.
        if (*p == '/' && (++p, read_number(p, channel)) && channel >= 1 && channel <= 320) {
            if (*p == 0) {
                std::snprintf(out, sizeof out, "bend.%ld.chan.midi", channel - 1);
                return gensym(out);
            }
            if (*p == '/' && p[1] >= 'a' && p[1] <= 'z' && p[2] == 0) {
                std::snprintf(out, sizeof out, "bend.%ld.chan.%d.port.midi", channel - 1, p[1] - 96);
                return gensym(out);
            }
        }
        return nullptr;
    }
    // Any text that starts with small "bend" is taken as the bend of the first channel, whatever
    // follows it.
    if (std::strncmp(text, "bend", 4) == 0) return gensym("bend.0.chan.midi");
    return nullptr;
}

// The order of the arguments matters. A 14-bit name as a also matches the plain controller as b
// when number and channel agree, as with "7.ctrl14.0.chan.midi" and "7.ctrl.0.chan.midi". With the
// two swapped, the result is 0.
long midi_isequal(symbol *a, symbol *b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (std::strstr(a->name, ".ctrl14.") && std::strstr(b->name, ".ctrl.")) {
        long na = 0, ca = 0, nb = 0, cb = 0;
        if (std::sscanf(a->name, "%ld.ctrl14.%ld.", &na, &ca) == 2 && std::sscanf(b->name, "%ld.ctrl.%ld.", &nb, &cb) == 2)
            return na == nb && ca == cb ? 1 : 0;
    }
    return 0;
}

// The number of steps a source can tell apart: two 7-bit halves give 128 * 128 = 16384, and
// everything else, keys and unknown types included, counts as 128.
long source_resolution(symbol *type, symbol *name) {
    if (type == gensym("midi") && name && (std::strstr(name->name, "ctrl14") || std::strstr(name->name, "bend")))
        return 16384;
    return 128;
}

// --- Key names ---

namespace {

// The character each key code 0-127 types without modifiers. The desktop
// layer answers from the current keyboard layout when it can; without a
// display a US layout serves, so saved key mappings stay portable.
long layout_character(long code) {
    using layout_fn = long (*)(long);
    if (auto fn = qor::kernel::bound_function<layout_fn>("desktop_keycode_character")) return fn(code);
    // Letter key codes are upper case while the unmodified key types lower case, so code 65 gives
    // 97, "a".
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    if (code >= 33 && code <= 126) return code;
    return 0;
}

}  // namespace

// Turns either form of a key name into text. Whatever can't be read, or has no readable form,
// comes back as the name itself, so the result is null only for a null name.
symbol *key_readable(symbol *name) {
    if (!name) return name;
    const char *s = name->name;
    long a = 0, b = 0;
    char part[64], tail[64], part2[64];
    // "{m}.modifiers.{c}.code.key"
    if (std::sscanf(s, "%ld.%63[^.].%ld.%63[^.].%63s", &a, part, &b, part2, tail) == 5 &&
        std::strcmp(part, "modifiers") == 0 && std::strcmp(part2, "code") == 0 && std::strcmp(tail, "key") == 0) {
        // The name holds the modifiers first, but the function takes the code first, hence the
        // swapped order. On the US layout "2.modifiers.65.code.key" reads "Shift+a". An empty
        // symbol means that there is no text for the code.
        symbol *r = parameter_map_source_keycode_readablesym(b, a);
        return r && r->name[0] ? r : name;
    }
    if (std::sscanf(s, "%ld.%63[^.].%63s", &a, part, tail) == 3 && std::strcmp(tail, "key") == 0) {
        if (std::strcmp(part, "char") == 0) {
            std::string u;
            if (!utf8_of(a, u)) return name;
            // The first byte is enough for this test: a character of several bytes starts above
            // 127 and so can't fall into either range.
            const unsigned char first = static_cast<unsigned char>(u[0]);
            if ((first >= 10 && first <= 32) || first == 127)
                if (const char *n = char_name(first)) return gensym(n);
            return gensym(u.c_str());
        }
        if (std::strcmp(part, "code") == 0) {
            if ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')) {
                const char one[2] = {static_cast<char>(a), 0};
                return gensym(one);
            }
            // Without the table the iterator is only default-made, so the next line must test the
            // table again before it compares.
            auto it = g_code2sym ? g_code2sym->find(a) : decltype(g_code2sym->end()){};
            if (g_code2sym && it != g_code2sym->end()) return it->second;
        }
    }
    return name;
}

// The typed form of a key back to its name: "Cmd+Shift+<space>", "A", "<up>".
symbol *key_from_readable(const char *text) {
    if (!text || !*text) return nullptr;
    long modifiers = 0;
    const char *p = text;
    static const struct {
        const char *prefix;
        long bit;
    } kMods[] = {{"Cmd+", 1}, {"Shift+", 2}, {"Ctrl+", 4}, {"Alt+", 8}};
    // Goes round until no prefix fits, so the prefixes may come in any order. One is taken only if
    // something follows it: "Shift++" leaves "+" as the key, and a lone "Cmd+" is left whole and
    // later refused.
    for (bool found = true; found;) {
        found = false;
        for (const auto &m : kMods)
            if (std::strncmp(p, m.prefix, std::strlen(m.prefix)) == 0 && p[std::strlen(m.prefix)]) {
                modifiers |= m.bit;
                p += std::strlen(m.prefix);
                found = true;
            }
    }
    char out[128];
    // Special key names are tried first, then character names, and last a single typed character.
    // The value 0xffff means "not found" in both lookups.
    const long code = parameter_map_source_keycode_fromreadablesym(gensym(p));
    if (code != 0xffff) {
        std::snprintf(out, sizeof out, "%ld.modifiers.%ld.code.key", modifiers, code);
        return gensym(out);
    }
    long c = parameter_map_source_key_fromreadablesym(gensym(p));
    if (c == 0xffff) {
        // Decodes exactly one UTF-8 character of one to three bytes, so longer text is refused.
        // The bytes 0xc3 0xa9 give (3 << 6) | 41 = 233, and the name is "233.char.key".
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        if (u[0] < 0x80 && u[1] == 0) c = u[0];
        else if ((u[0] & 0xe0) == 0xc0 && u[1] && u[2] == 0) c = ((u[0] & 0x1f) << 6) | (u[1] & 0x3f);
        else if ((u[0] & 0xf0) == 0xe0 && u[1] && u[2] && u[3] == 0)
            c = ((u[0] & 0x0f) << 12) | ((u[1] & 0x3f) << 6) | (u[2] & 0x3f);
        else return nullptr;
    }
    if (modifiers) {
        // A key with modifiers is named by its code: the letter's upper case.
        const long code2 = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        std::snprintf(out, sizeof out, "%ld.modifiers.%ld.code.key", modifiers, code2);
    } else {
        std::snprintf(out, sizeof out, "%ld.char.key", c);
    }
    return gensym(out);
}

}  // namespace qor::parameters::mapping

using namespace qor::parameters::mapping;

extern "C" {

// Turns one MIDI event into a source event and offers it to every engine. The position in the
// control's range goes into normalized, from 0 to 1, and the plain data value into value. Other
// kinds return at once and leave the remembered control change as it is.
void parameter_map_global_midievent(t_midi_eventnotification *ev) {
    if (!ev) return;
    const long kind = ev->kind;
    if (kind != 0 && kind != 1 && kind != 3 && kind != 6) return;
    const char *kname = nullptr;
    long number = ev->data1;
    long value = 0;
    double normalized = 0;
    int32_t flags = 2;
    if (kind == 0 || kind == 1) {
        kname = "note";
        // A kind 1 event with data2 of 0 ends up like a kind 0 event: value 0 and normalized 0.
        value = kind == 1 ? ev->data2 : 0;
        normalized = value != 0 ? 1.0 : 0.0;
        flags = 3;
        g_last.set = false;
    } else if (kind == 3) {
        kname = "ctrl";
        value = ev->data2;
        normalized = ev->data2 / 127.0;
        // Controller n + 32 straight after controller n from the same port is read as the low half
        // of one 14-bit value. Controller 7 at 64 followed by 39 at 32 gives "7.ctrl14" with (64 *
        // 128 + 32) / 16383, about 0.502. The first message has by then already gone out as plain
        // "7.ctrl".
        if (ev->data1 >= 32 && g_last.set && g_last.event.kind == 3 && ev->data1 - 32 == g_last.event.data1 &&
            g_last.event.port == ev->port && g_last.event.portindex == ev->portindex) {
            kname = "ctrl14";
            number = g_last.event.data1;
            normalized = ((g_last.event.data2 & 127) * 128 + (ev->data2 & 127)) / 16383.0;
        }
        // Above 95 no partner is possible, since 96 + 32 = 128 is past the last controller number,
        // 127.
        if (number > 95) {
            g_last.set = false;
        } else {
            g_last.set = true;
            // The event just received is stored, so after a pair it is the second message that is
            // remembered. The next pair needs its first message again.
            g_last.event = *ev;
        }
    } else {
        kname = "bend";
        value = ev->data2;
        // Here data2 is the high half and data1 the low one. The middle, 64 and 0, gives 8192 /
        // 16383, just over 0.5, and 127 with 127 gives exactly 1.
        normalized = ((ev->data2 & 127) * 128 + (ev->data1 & 127)) / 16383.0;
        g_last.set = false;
    }
    char name[512];
    const long channel = static_cast<long>(ev->channel);
    if (kind == 6) {
        // A port index of 0 leaves the port part out of the name, so such events match only
        // mappings saved without a port.
        if (ev->portindex)
            std::snprintf(name, sizeof name, "bend.%ld.chan.%d.port.midi", channel, ev->portindex);
        else
            std::snprintf(name, sizeof name, "bend.%ld.chan.midi", channel);
    } else if (ev->portindex) {
        std::snprintf(name, sizeof name, "%ld.%s.%ld.chan.%d.port.midi", number, kname, channel, ev->portindex);
    } else {
        std::snprintf(name, sizeof name, "%ld.%s.%ld.chan.midi", number, kname, channel);
    }
    static symbol *const midi = gensym("midi");
    t_parameter_map_source *src = source_of(midi);
    if (!src) return;
    t_parameter_map_sourceevent e{};
    e.srctype = midi;
    e.srcname = gensym(name);
    // The event points at the caller's MIDI data without copying it, so an engine must not keep
    // this pointer beyond the call.
    e.raw = ev;
    atom_setlong(&e.value, value);
    e.normalized = normalized;
    e.source = src;
    // Notes carry 3 whatever the source was registered with, while controllers and bends take the
    // source's own flags.
    e.flags = flags == 3 ? 3 : src->flags;
    offer(&e);
}

long parameter_map_global_verify_srctype(symbol *type) { return type_registered(type) ? 1 : 0; }

// Falls back to the given name when the type isn't registered or its reader gives null. The reader
// itself needs no null check, as registration requires it.
symbol *parameter_map_readablesrcname_fromsrcname(symbol *type, symbol *name) {
    t_parameter_map_source *s = source_of(type);
    if (!s) return name;
    symbol *r = s->getreadablename(s->srcobj, name);
    return r ? r : name;
}

// Builds the text for a key code with its modifiers. An empty symbol, not null, means that the
// code has no text, and key_readable tests for that.
symbol *parameter_map_source_keycode_readablesym(long code, long modifiers) {
    std::string base;
    if (code < 0) {
        if (!g_code2sym) return gensym("");
        auto it = g_code2sym->find(code);
        if (it == g_code2sym->end()) return gensym("");
        base = it->second->name;
    } else if (const char *s = getStringForKey(code)) {
        base = s;
    } else {
        // Reached when the layout has no character for the code. On the US layout code 32 comes
        // here and is shown as "<space>" instead of a blank.
        if (!utf8_of(code, base)) return gensym("");
        if (const char *n = char_name(code)) base = n;
    }
    if (modifiers == 0) return gensym(base.c_str());
    // The prefixes have a fixed order, so one combination has one text: code -9 with modifiers 6
    // is "Shift+Ctrl+<up>".
    std::string prefix;
    if (modifiers & 1) prefix += "Cmd+";
    if (modifiers & 2) prefix += "Shift+";
    if (modifiers & 4) prefix += "Ctrl+";
    if (modifiers & 8) prefix += "Alt+";
    std::string all = prefix + base;
    if (all.size() > 255) all.resize(255);
    return gensym(all.c_str());
}

// Works with the symbol's address, so the name must match exactly, brackets and case included. The
// codes in the table are negative, so 0xffff can't be mistaken for one.
long parameter_map_source_keycode_fromreadablesym(symbol *name) {
    if (!name || !g_sym2code) return 0xffff;
    auto it = g_sym2code->find(name);
    return it == g_sym2code->end() ? 0xffff : it->second;
}

long parameter_map_source_key_fromreadablesym(symbol *name) {
    if (!name) return 0xffff;
    for (const key_name &k : kCharNames)
        if (std::strcmp(k.name, name->name) == 0) return k.code;
    return 0xffff;
}

const char *getStringForKey(long code) {
    // The texts for codes 0 to 127 are worked out once, at the first call, and kept. A keyboard
    // layout changed later isn't noticed, but the returned pointers stay valid for the life of the
    // process.
    static const std::vector<std::string> *cache = [] {
        auto *v = new std::vector<std::string>(128);
        for (long c = 0; c < 128; ++c) {
            std::string u;
            // A code that types nothing keeps its empty slot, which the last line below turns into
            // null so that callers can fall back on other names.
            if (long ch = layout_character(c); ch > 0 && utf8_of(ch, u)) (*v)[static_cast<size_t>(c)] = u;
        }
        return v;
    }();
    if (code < 0 || code > 127) return nullptr;
    const std::string &s = (*cache)[static_cast<size_t>(code)];
    return s.empty() ? nullptr : s.c_str();
}

}  // extern "C"
