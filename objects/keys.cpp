// "key" and "keyup" report the keys typed into patcher windows. The windows
// hand each key event to the dispatch functions, which tell the event
// notifier and then send the event once, through four outlets each class
// shares, to every object of the class at once: each object's private inlets
// are connected to them and pass the numbers on, through a small relay
// object, to its own outlets.
#include <array>
#include <cstdio>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "objects/builtin_helpers.h"
#include "qor/qor.h"

namespace {

using qor::objects::as_method;
using qor::objects::assist_text;

constexpr int kOutlets = 4;  // character, key code, modifiers, platform-independent code

struct key_kind {
    const char *name;
    const char *notification;
    std::array<const char *, kOutlets> help;
    qorclass *cls = nullptr;
    // Made by the first object of the class and kept for the process; null
    // while no object was ever made.
    std::array<void *, kOutlets> shared{};
};

key_kind g_key{"key",
               "key",
               {"ASCII Code of Key Pressed", "Platform-Specific Keyboard Code of Key Pressed",
                "Modifier Keys of Key Pressed", "Platform-Independent Keyboard Code of Key Pressed"}};
key_kind g_keyup{"keyup",
                 "keyup",
                 {"ASCII Code of Key Released", "Platform-Specific Keyboard Code of Key Released",
                  "Modifier Keys of Key Released", "Platform-Independent Keyboard Code of Key Released"}};

struct t_key;

// What the private inlets call: it hands each number to its key object, and
// to nothing once that object is gone.
struct t_keyrelay {
    object ob;
    t_key *owner;
};

struct t_key {
    object ob;
    std::array<void *, kOutlets> out;  // left to right
    std::array<void *, kOutlets> in;   // private inlets: "int" as in1 ... in4
    key_kind *kind;
    t_keyrelay *relay;
};

qorclass *g_relay = nullptr;

// A key event is sent through the shared outlets while the depth is above
// 0. An object freed meanwhile (by a patch that hears the key) keeps its
// inlets on them until the event is over: taking a connection off an outlet
// that is sending would cut the event short for the objects after it.
int g_dispatch_depth = 0;
struct orphan {
    t_keyrelay *relay;
    std::array<void *, kOutlets> in;
};
std::vector<orphan> g_orphans;

void free_inlets(std::array<void *, kOutlets> &in) {
    for (void *&i : in) {
        // Freeing the inlet takes it off the shared outlet.
        if (i) object_free(i);
        i = nullptr;
    }
}

t_key *key_make(key_kind &k) {
    auto *x = k.cls ? static_cast<t_key *>(object_alloc(k.cls)) : nullptr;
    if (!x) return nullptr;
    x->kind = &k;
    x->relay = g_relay ? static_cast<t_keyrelay *>(object_alloc(g_relay)) : nullptr;
    if (x->relay) x->relay->owner = x;
    if (!k.shared[0])
        for (void *&o : k.shared) o = outlet_new(nullptr, nullptr);
    for (int i = kOutlets - 1; i >= 0; --i) x->out[i] = outlet_new(x, nullptr);
    for (int i = 0; i < kOutlets; ++i) {
        char selector[8];
        std::snprintf(selector, sizeof selector, "in%d", i + 1);
        x->in[i] = x->relay ? c_inlet_new(nullptr, x->relay, S("int"), S(selector)) : nullptr;
        if (x->in[i] && k.shared[i]) outlet_add(k.shared[i], static_cast<object *>(x->in[i]));
    }
    return x;
}

void *key_new(symbol *, long, atom *) { return key_make(g_key); }
void *keyup_new(symbol *, long, atom *) { return key_make(g_keyup); }

void key_free(t_key *x) {
    if (!x->relay) return;
    x->relay->owner = nullptr;
    if (g_dispatch_depth > 0) {
        g_orphans.push_back({x->relay, x->in});
    } else {
        free_inlets(x->in);
        object_free(x->relay);
    }
    x->relay = nullptr;
}

void pass_on(t_key *x, int index, t_atom_long n) {
    eventcontext_begin(0, 0, 0, x);
    outlet_int(x->out[index], n);
    eventcontext_end();
}

// "in1" ... "in4": the number for outlet I.
template <int I>
void key_in(t_key *x, t_atom_long n) {
    pass_on(x, I, n);
}

template <int I>
void relay_in(t_keyrelay *r, t_atom_long n) {
    if (r->owner) pass_on(r->owner, I, n);
}

void key_assist(t_key *x, void *, long m, long a, char *s) {
    if (m == qor::objects::assist_outlet && a >= 0 && a < kOutlets) assist_text(s, "%s", x->kind->help[a]);
}

long key_keyboard(t_key *) { return 1; }

void key_initclass_of(key_kind &k, method maker) {
    if (k.cls) return;
    if (!g_relay) {
        qorclass *r = class_new("keyrelay", nullptr, nullptr, sizeof(t_keyrelay), nullptr, 0);
        if (!r) return;
        class_addmethod(r, as_method(relay_in<0>), "in1", ARG_LONG, 0);
        class_addmethod(r, as_method(relay_in<1>), "in2", ARG_LONG, 0);
        class_addmethod(r, as_method(relay_in<2>), "in3", ARG_LONG, 0);
        class_addmethod(r, as_method(relay_in<3>), "in4", ARG_LONG, 0);
        class_register(gensym("nobox"), r);
        g_relay = r;
    }
    qorclass *c = class_new(k.name, maker, as_method(key_free), sizeof(t_key), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_setnoinlet(c);
    class_addmethod(c, as_method(key_in<0>), "in1", ARG_LONG, 0);
    class_addmethod(c, as_method(key_in<1>), "in2", ARG_LONG, 0);
    class_addmethod(c, as_method(key_in<2>), "in3", ARG_LONG, 0);
    class_addmethod(c, as_method(key_in<3>), "in4", ARG_LONG, 0);
    class_addmethod(c, as_method(key_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(key_keyboard), "(keyboard)", ARG_DIRECT, 0);
    if (object *mo = class_getmethod_object(c, S("(keyboard)")))
        object_addattr_parse(mo, "documentable", S("long"), 0, "1");
    qor::objects::register_box_class(k.cls, c);
}

// The program's modifier bits as the objects report them.
t_atom_long modifier_word(long modifiers) {
    static constexpr std::pair<long, t_atom_long> kMap[] = {{1, 256}, {2, 512}, {8, 2048}, {256, 1024}, {4, 4096}};
    t_atom_long word = 0;
    for (auto [bit, reported] : kMap)
        if (modifiers & bit) word |= reported;
    return word;
}

long dispatch(key_kind &k, long character, long keycode, long modifiers, long code, long notifyonly) {
    if (auto *notifier = static_cast<object *>(S("##eventnotifier##")->binding)) {
        t_atom_long event[4] = {character, keycode, modifiers, code};
        object_notify(notifier, S(k.notification), event);
    }
    if (notifyonly & 1) return 1;
    if (!k.shared[0]) return 0;
    if (modifiers & 512) return 1;
    ++g_dispatch_depth;
    outlet_int(k.shared[3], code);
    outlet_int(k.shared[2], modifier_word(modifiers));
    if (keycode != -1) outlet_int(k.shared[1], keycode);
    if (character != 0) outlet_int(k.shared[0], character);
    if (--g_dispatch_depth == 0)
        while (!g_orphans.empty()) {
            orphan o = g_orphans.back();
            g_orphans.pop_back();
            free_inlets(o.in);
            object_free(o.relay);
        }
    return 1;
}

}  // namespace

extern "C" {

void key_initclass(void) { key_initclass_of(g_key, as_method(key_new)); }
void keyup_initclass(void) { key_initclass_of(g_keyup, as_method(keyup_new)); }

long qor_unicodekeydown_flags(long character, long keycode, long modifiers, long code, long notifyonly) {
    return dispatch(g_key, character, keycode, modifiers, code, notifyonly);
}

long qor_unicodekeydown(long character, long keycode, long modifiers, long code) {
    return dispatch(g_key, character, keycode, modifiers, code, 0);
}

long qor_unicodekeyup_flags(long character, long keycode, long modifiers, long code) {
    return dispatch(g_keyup, character, keycode, modifiers, code, 0);
}

long qor_unicodekeyup(long character, long keycode, long modifiers, long code) {
    return qor_unicodekeyup_flags(character, keycode, modifiers, code);
}

}  // extern "C"
