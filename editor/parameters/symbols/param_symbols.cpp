// The parameter symbol table and the info-type code table.
#include "editor/parameters/symbols/param_symbols.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qor/qor.h"

namespace qor::parameters {

namespace {

param_symbol_table g_table;
std::once_flag g_table_once;
std::atomic<bool> g_table_filled{false};

void fill_table() {
    param_symbol_table &t = g_table;
#define QOR_PARAM_INTERN(field, text) t.field = gensym(text);
    QOR_PARAM_SYMBOLS(QOR_PARAM_INTERN)
#undef QOR_PARAM_INTERN
    t.empty = gensym("");
    static const char *const units[] = {"Int",           "Float", "Time (ms)", "Frequency (Hz)", "Loudness (dB)",
                                        "Percent (%)",   "Pan",   "Semitone",  "Midi Note",      "Custom",
                                        "Native (Type)"};
    static const char *const types[] = {"Float", "Int", "Enum", "Blob", "File"};
    static const char *const modes[] = {"None", "Unipolar", "Bipolar", "Additive", "Absolute"};
    static const char *const visibility[] = {"Automated and Stored", "Stored Only", "Hidden"};
    for (int i = 0; i < 11; ++i) t.unitstyle_labels[i] = gensym_tr(units[i]);
    for (int i = 0; i < 5; ++i) t.type_labels[i] = gensym_tr(types[i]);
    for (int i = 0; i < 5; ++i) t.modmode_labels[i] = gensym_tr(modes[i]);
    for (int i = 0; i < 3; ++i) t.visibility_labels[i] = gensym_tr(visibility[i]);
}

std::mutex g_proxy_lock;
std::unordered_map<symbol *, symbol *> *g_proxies = nullptr;

// Codes 0..46; null marks an unassigned code.
constexpr const char *kInfoNames[] = {
    "parameter_qorval",
    "parameter_type",
    "parameter_type_enable",
    "parameter_order",
    "parameter_longname",
    "parameter_shortname",
    "parameter_mmin",
    "parameter_mmax",
    "parameter_enum",
    "parameter_modmode",
    "parameter_modmin",
    "parameter_modmax",
    "parameter_initial_enable",
    "parameter_initial",
    "parameter_initial_editable",
    "parameter_unitstyle",
    "parameter_exponent",
    "parameter_steps",
    "parameter_speedlim",
    nullptr,  // 19
    "parameter_units",
    "parameter_info",
    "parameter_focus",
    "parameter_invisible",
    "parameter_automation_value",
    "parameter_automation_state",
    "parameter_clipmodulation_value",
    "parameter_dirty",
    "parameter_assignment_text_midi",
    "parameter_assignment_text_key",
    "parameter_assignment_text_macro",
    "parameter_learning_mode",
    "parameter_fileref_path",
    "parameter_fileref_displaypath",
    "parameter_fileref_displayname",
    "devicestatechanged",
    "parameter_defer",
    "parameter_mapping_index",
    "parameter_noblobcache",
    "parameter_range",
    nullptr,  // 40
    nullptr,  // 41
    nullptr,  // 42
    "parameter_osc_enabled",
    "parameter_osc_name",
    "parameter_osc_valuemode",
    "parameter_button_mode",
};
constexpr long kInfoCount = static_cast<long>(sizeof kInfoNames / sizeof kInfoNames[0]);

t_hashtab *g_code2sym = nullptr;  // key: the code's decimal text
t_hashtab *g_sym2code = nullptr;
std::mutex g_symtab_lock;

symbol *code_key(long code) {
    char text[24];
    snprintf(text, sizeof text, "%ld", code);
    return gensym(text);
}

}  // namespace

// Asked many times on every value change: once filled, the table is
// answered without the once-flag's call.
const param_symbol_table &psym() {
    if (!g_table_filled.load(std::memory_order_acquire)) {
        std::call_once(g_table_once, fill_table);
        g_table_filled.store(true, std::memory_order_release);
    }
    return g_table;
}

symbol *proxy_symbol(symbol *name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> hold(g_proxy_lock);
    if (!g_proxies) g_proxies = new std::unordered_map<symbol *, symbol *>;
    symbol *&proxy = (*g_proxies)[name];
    if (!proxy) proxy = gensym((std::string("_") + name->name).c_str());
    return proxy;
}

namespace {

// The name made anew.
symbol *pointer_text_symbol(const char *prefix, const void *p) {
    char text[96];
    const size_t len = std::strlen(prefix);
    if (!p || len > sizeof text - 24) {
        std::snprintf(text, sizeof text, "%s%p", prefix, p);
        return gensym(text);
    }
    std::memcpy(text, prefix, len);
    char *out = text + len;
    *out++ = '0';
    *out++ = 'x';
    char digits[2 * sizeof(void *)];
    int n = 0;
    for (auto v = reinterpret_cast<std::uintptr_t>(p); v; v >>= 4) digits[n++] = "0123456789abcdef"[v & 0xf];
    while (n) *out++ = digits[--n];
    *out = '\0';
    return gensym(text);
}

}  // namespace

symbol *pointer_symbol(const char *prefix, const void *p) {
    // A registration asks for the same few names several times in a row; the
    // name depends on the prefix and the address alone, so the last ones made
    // on this thread are answered again.
    struct made {
        const char *prefix;
        const void *p;
        symbol *name;
    };
    static thread_local made last[4] = {};
    static thread_local unsigned next = 0;
    for (const made &m : last)
        if (m.name && m.p == p && m.prefix == prefix) return m.name;
    symbol *name = pointer_text_symbol(prefix, p);
    last[next++ % std::size(last)] = {prefix, p, name};
    return name;
}

}  // namespace qor::parameters

using namespace qor::parameters;

extern "C" {

void parameter_symbol_init(void) { (void)psym(); }

void parameter_symtab_init(void) {
    std::lock_guard<std::mutex> lock(g_symtab_lock);
    if (g_code2sym || g_sym2code) return;
    t_hashtab *c2s = hashtab_new(0), *s2c = hashtab_new(0);
    hashtab_storesym(c2s, code_key(-1), gensym(""));
    for (long code = 0; code < kInfoCount; ++code) {
        if (!kInfoNames[code]) continue;
        symbol *name = gensym(kInfoNames[code]);
        hashtab_storesym(c2s, code_key(code), name);
        hashtab_storelong(s2c, name, code);
    }
    g_code2sym = c2s;
    g_sym2code = s2c;
}

// The parsers need no set-up of their own: their patterns are compiled on
// first use.
void parameter_utils_init(void) {}

symbol *object_parameter_type2symbol(long code) {
    symbol *s = nullptr;
    if (g_code2sym && hashtab_lookupsym(g_code2sym, code_key(code), &s) == 0 && s) return s;
    return gensym("");
}

long object_parameter_symbol2type(symbol *name) {
    t_atom_long code = -1;
    if (!g_sym2code || !name || hashtab_lookuplong(g_sym2code, name, &code) != 0) return -1;
    return static_cast<long>(code);
}

}  // extern "C"
