// Writes, as text, what a parameter-mode load leaves behind: every box's
// attributes with their disabled and invisible states and values, the value
// attribute's and the companion's attributes with theirs and their
// attribute-attributes, the saved document (with the hub's "parameters") and
// the hub's values dictionary. Run with two libraries (LD_LIBRARY_PATH) and
// compared, it tells whether a change to the parameter set-up changed
// anything an observer can see.
//
//   param_state_dump [boxes]
//
// It loads the document of <boxes> dials of param_restore_bench (1,000 by
// default; 0 skips it) and a document of 17 boxes with saved settings of
// every type; for the second it also switches parameter mode off and on
// again on three boxes and on for the first time on two, saves it and loads
// the saved text again, dumping after each step.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_dials.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_json.h"
#include "qor/qor_parameters.h"
#include "qor/qor_patcherdocument.h"

namespace {

using qor::kernel::as_method;

symbol *S(const char *s) { return gensym(s); }

std::string atom_text(const atom &a) {
    char buf[64];
    switch (a.type) {
    case ATOM_LONG:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a.value.w_long));
        return buf;
    case ATOM_FLOAT:
        std::snprintf(buf, sizeof buf, "%.17g", a.value.w_float);
        return buf;
    case ATOM_SYM:
        return std::string("'") + (a.value.w_sym ? a.value.w_sym->name : "") + "'";
    case ATOM_OBJ:
        // Never the address: it differs from run to run.
        return std::string("<") + (a.value.w_obj ? object_classname(a.value.w_obj)->name : "null") + ">";
    default:
        return "<type " + std::to_string(static_cast<int>(a.type)) + ">";
    }
}

std::string atoms_text(long ac, const atom *av) {
    std::string s;
    for (long i = 0; i < ac; ++i) {
        if (i) s += ' ';
        s += atom_text(av[i]);
    }
    return s;
}

std::vector<symbol *> names_of(object *x) {
    long n = 0;
    symbol **names = nullptr;
    std::vector<symbol *> out;
    if (object_attr_getnames(x, &n, &names) == 0 && names) out.assign(names, names + n);
    if (names) sysmem_freeptr(names);
    // In the order of their names: a table's order follows the symbols'
    // addresses, which another library's order of making them changes.
    std::sort(out.begin(), out.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

void line(const std::string &indent, const std::string &text) { std::printf("%s%s\n", indent.c_str(), text.c_str()); }

// Every attribute of x: its value, disabled and invisible states, enabled
// menu entries and (with attrattrs) its attribute-attributes.
void dump_attributes(object *x, const std::string &indent, bool attrattrs) {
    for (symbol *name : names_of(x)) {
        long ac = 0;
        atom *av = nullptr;
        const t_qor_err got = object_attr_getvalueof(x, name, &ac, &av);
        std::string text = std::string(name->name) + " = " + (got == 0 ? atoms_text(ac, av) : "<error>");
        if (av) sysmem_freeptr(av);
        text += " disabled " + std::to_string(object_attr_getdisabled(x, name));
        text += " invisible " + std::to_string(object_attr_getinvisible(x, name));
        ac = 0;
        av = nullptr;
        if (object_attr_getenumenabled(x, name, &ac, &av) == 0 && ac > 0) text += " enabled [" + atoms_text(ac, av) + "]";
        if (av) sysmem_freeptr(av);
        line(indent, text);
        if (!attrattrs) continue;
        object *attr = object_attr_get(x, name);
        if (!attr) continue;
        for (symbol *aa : names_of(attr)) {
            ac = 0;
            av = nullptr;
            const t_qor_err r = object_attr_attr_getvalueof(x, name, aa, &ac, &av);
            // A function's address only says whether there is one.
            const bool address = !std::strcmp(aa->name, "getter") || !std::strcmp(aa->name, "setter");
            const std::string value = r != 0 ? "<error>"
                                      : address ? (ac > 0 && atom_getlong(av) ? "<function>" : "<none>")
                                                : atoms_text(ac, av);
            line(indent + "    ", std::string("@") + aa->name + " = " + value);
            if (av) sysmem_freeptr(av);
        }
    }
}

std::string json_of(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle out = nullptr;
    jsonwriter_getoutput(w, &out);
    std::string text = out && *out ? *out : "";
    jsonwriter_free(w);
    return text;
}

object *companion_of(object *owner) {
    object *p = nullptr;
    return object_obex_lookup(owner, S("_parameter"), &p) == 0 ? p : nullptr;
}

object *hub_of(object *patcher) {
    return static_cast<object *>(object_method(patcher, S("gethub"), reinterpret_cast<void *>(0)));
}

template <typename R, typename... A>
R call(object *hub, const char *selector, A... args) {
    method m = zgetfn(hub, S(selector));
    return m ? qor::kernel::fn_cast<R (*)(object *, A...)>(m)(hub, args...) : R{};
}

void dump_patcher(object *p, const char *stage) {
    std::printf("=== %s\n", stage);
    int index = 0;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        object *o = jbox_get_object(b);
        std::printf("--- box %d %s\n", index++, o ? object_classname(o)->name : "(none)");
        dump_attributes(b, "  box: ", false);
        if (!o) continue;
        dump_attributes(o, "  object: ", true);
        if (object *v = object_attr_get(o, S("valueof"))) {
            std::printf("  valueof (%s)\n", object_classname(v)->name);
            dump_attributes(v, "    ", true);
        }
        if (object *c = companion_of(o)) {
            std::printf("  companion\n");
            dump_attributes(c, "    ", true);
        }
    }
    t_dictionary *doc = dictionary_new();
    jpatcher_appendtodictionary(p, doc);
    std::printf("--- saved document\n%s\n", json_of(doc).c_str());
    object_free(doc);
    if (object *hub = hub_of(p)) {
        t_dictionary *values = dictionary_new();
        call<long>(hub, "getvaluedictionary", values);
        std::printf("--- hub values\n%s\n", json_of(values).c_str());
        object_free(values);
    } else {
        std::printf("--- no hub\n");
    }
}

object *load(t_dictionary *d) {
    object *p = jpatcher_load_fromdictionary("dump.qorpat", 0, d, 0, nullptr);
    loadbang_dequeue();
    if (object *hub = p ? hub_of(p) : nullptr) {
        call<long>(hub, "gather", 0L);
        call<long>(hub, "swap");
    }
    return p;
}

// --- The classes of the 17-box document --------------------------------------

// Info codes of the settings given as class defaults.
constexpr long kType = 1, kMin = 6, kMax = 7, kEnum = 8;

// A dial-like class with parameter defaults of its own, set by info code
// from their texts.
void defaults_class(const char *name, const std::vector<std::pair<long, const char *>> &defaults) {
    if (class_findbyname(S("box"), S(name), nullptr)) return;
    qorclass *c = qor::bench::dial_class(name);
    for (const auto &[key, text] : defaults) {
        long ac = 0;
        atom *av = nullptr;
        atom_setparse(&ac, &av, text);
        class_parameter_setinfo(c, key, ac, av);
        if (av) sysmem_freeptr(av);
    }
}

// A class whose instances set up a fixed blob parameter as they are made.
void *fixed_new(symbol *s, long, atom *) {
    qorclass *c = class_findbyname(S("box"), s, nullptr);
    auto *x = c ? static_cast<object *>(object_alloc(c)) : nullptr;
    if (x) object_parameter_init_flags(x, 3, 1);
    return x;
}

std::string box(int id, const char *text, const std::string &object_attrs, const std::string &settings,
                const std::string &extra = "") {
    std::string b = R"({"box": {"id": "obj-)" + std::to_string(id) + R"(", "qorclass": "newobj", "text": ")" + text +
                    R"(", "patching_rect": [10, )" + std::to_string(10 + 30 * id) + ", 60, 22]";
    if (!object_attrs.empty()) b += R"(, "saved_object_attributes": {)" + object_attrs + "}";
    if (!settings.empty()) b += R"(, "saved_attribute_attributes": {"valueof": {)" + settings + "}}";
    b += extra + "}}";
    return b;
}

std::string every_type_document() {
    const std::string on = R"("parameter_enable": 1)";
    const std::vector<std::string> boxes = {
        box(1, "restore.dial", on,
            R"("parameter_longname": "gain", "parameter_shortname": "gn", "parameter_type": 0, "parameter_mmin": 0,)"
            R"( "parameter_mmax": 10, "parameter_unitstyle": 9, "parameter_units": "dB", "parameter_exponent": 2,)"
            R"( "parameter_initial_enable": 1, "parameter_initial": [3])"),
        box(2, "restore.dial", on,
            R"("parameter_longname": "count", "parameter_type": 1, "parameter_mmin": 0, "parameter_mmax": 20,)"
            R"( "parameter_steps": 5, "parameter_order": 2)"),
        box(3, "restore.dial", on,
            R"("parameter_longname": "mode", "parameter_type": 2, "parameter_enum": ["lo", "mid", "hi"],)"
            R"( "parameter_initial_enable": 1, "parameter_initial": [1])"),
        box(4, "restore.dial", on, R"("parameter_longname": "data", "parameter_type": 3, "parameter_invisible": 1)"),
        box(5, "restore.dial", on, R"("parameter_longname": "sample", "parameter_type": 4)"),
        box(6, "dump.unit", on, ""),
        box(7, "dump.unit", on, R"("parameter_longname": "level", "parameter_info": "how loud")"),
        box(8, "dump.menu", on, ""),
        box(9, "dump.menu", on, R"("parameter_longname": "choice", "parameter_invisible": 1)"),
        box(10, "dump.fixed", on, ""),
        box(11, "restore.dial", R"("parameter_enable": 0)", ""),
        box(12, "param vol @min 0 @max 1", "", ""),
        box(13, "param cutoff @min 0 @max 100", "", ""),
        box(14, "restore.dial", on, "", R"(, "varname": "vol")"),
        box(15, "restore.dial", on,
            R"("parameter_longname": "depth", "parameter_modmode": 3, "parameter_modrange": [-2, 2],)"
            R"( "parameter_speedlim": 0, "parameter_defer": 1)"),
        box(16, "restore.dial", on,
            R"("parameter_longname": "rate", "parameter_order": 1, "parameter_annotation_name": "Rate",)"
            R"( "parameter_osc_name": "/rate", "parameter_mappable": 0)"),
        box(17, "restore.dial", "", ""),
    };
    std::string text = R"({"patcher": {"rect": [0, 0, 400, 700], "boxes": [)";
    for (size_t i = 0; i < boxes.size(); ++i) text += (i ? "," : "") + boxes[i];
    text += R"(], "lines": []}})";
    return text;
}

// The benchmark's document: n dials named dial, dial[1], ... with their saved
// "parameters".
std::string dials_document(int n) {
    std::string boxes, saved;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) boxes += ",";
        boxes += R"({"box": {"id": "obj-)" + std::to_string(i) +
                 R"(", "qorclass": "newobj", "text": "restore.dial", "patching_rect": [10, 10, 60, 22],)"
                 R"( "saved_object_attributes": {"parameter_enable": 1}}})";
        const std::string name = i == 1 ? "dial" : "dial[" + std::to_string(i - 1) + "]";
        saved += R"("obj-)" + std::to_string(i) + R"(": [")" + name + R"(", ")" + name + R"(", )" +
                 std::to_string(i % 7) + "],";
    }
    return "{\"patcher\": {\"rect\": [0, 0, 400, 300], \"boxes\": [" + boxes + "], \"lines\": [], \"parameters\": {" +
           saved + "\"inherited_shortname\": 1}}}";
}

// The object of the box with that id ("obj-" and its number in the document).
object *object_of(object *p, int id) {
    symbol *wanted = S(("obj-" + std::to_string(id)).c_str());
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        if (jbox_get_id(reinterpret_cast<t_jbox *>(b)) == wanted) return jbox_get_object(b);
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    const int dials = argc > 1 ? std::atoi(argv[1]) : 1000;
    qor::bench::dial_class("restore.dial");
    defaults_class("dump.unit", {{kType, "0"}, {kMin, "0."}, {kMax, "1."}});
    defaults_class("dump.menu", {{kType, "2"}, {kEnum, "one two three"}});
    qor::bench::dial_class("dump.fixed", as_method(fixed_new));

    if (dials > 0) {
        t_dictionary *d = dictionary_fromjson(dials_document(dials).c_str());
        object *p = load(d);
        object_free(d);
        if (!p) return 2;
        dump_patcher(p, "dials loaded");
        object_free(p);
    }

    t_dictionary *d = dictionary_fromjson(every_type_document().c_str());
    if (!d) return 3;
    object *p = load(d);
    object_free(d);
    if (!p) return 4;
    dump_patcher(p, "every type loaded");

    // Values of their own (gain, count, mode, depth), so that the saved
    // document carries them.
    for (int id : {1, 2, 3, 15}) {
        double real = 1.0 + id % 4;
        if (object *o = object_of(p, id)) object_parameter_value_set(o, 1, nullptr, &real, 1);
    }
    // Parameter mode off and on again on three boxes (gain, mode, a class
    // with defaults), on for the first time on the two that were not in it.
    for (int id : {1, 3, 6})
        if (object *o = object_of(p, id)) {
            object_attr_setlong(o, S("parameter_enable"), 0);
            object_attr_setlong(o, S("parameter_enable"), 1);
        }
    for (int id : {11, 17})
        if (object *o = object_of(p, id)) object_attr_setlong(o, S("parameter_enable"), 1);
    if (object *hub = hub_of(p)) call<long>(hub, "gatherandswap");
    dump_patcher(p, "every type switched");

    t_dictionary *saved = dictionary_new();
    jpatcher_appendtodictionary(p, saved);
    object_free(p);
    p = load(saved);
    object_free(saved);
    if (!p) return 5;
    dump_patcher(p, "every type saved and loaded again");
    object_free(p);
    qor_shutdown();
    return 0;
}
