// Assistance texts: what an inlet or outlet of a box is for, shown while the
// pointer rests on it. The object's own "assist" method writes it when there
// is one, decorated with the box's description and scripting name; else the
// box says what it knows (its description, its first inlet's messages, the
// types of its later inlets and outlets).
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/messaging/inlet_outlet.h"
#include "patcher/boxes/object_box.h"
#include "patcher/boxes/text_cut.h"
#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

constexpr std::size_t kAssistBytes = 500;

symbol *S(const char *s) { return gensym(s); }

std::string description_of(t_jbox *b) {
    if (!object_attr_get(b, S("description"))) return {};
    symbol *d = object_attr_getsym(b, S("description"));
    return d ? d->name : "";
}

std::string varname_of(t_jbox *b) {
    symbol *v = jbox_get_varname(b);
    return v ? v->name : "";
}

bool sendable(const t_messlist &m) {
    const char t = m.argtypes[0];
    return t != ARG_DIRECT && t != ARG_ATOMSRET;
}

bool numbered_inlet_name(const char *name) {
    return (std::strncmp(name, "in", 2) == 0 || std::strncmp(name, "ft", 2) == 0) && name[2] >= '0' &&
           name[2] <= '9';
}

// Up to four message names of the class, in its order, "..." after the
// fourth when there are more; at most 127 bytes.
std::string message_names(qorclass *c) {
    std::string out;
    if (!c || !c->methodlist) return out;
    int n = 0;
    for (t_atom_long i = 1; i < c->entrycount; ++i) {
        const t_messlist &m = c->methodlist[i];
        if (!m.selector) break;
        if (!sendable(m) || m.selector == S("preset") || numbered_inlet_name(m.selector->name)) continue;
        if (n == 4) {
            out += "...";
            break;
        }
        if (n) out += ",";
        out += m.selector->name;
        ++n;
    }
    return utf8_cut(out.c_str(), 127);
}

void write_text(char *text, const std::string &s) { utf8_copy(text, kAssistBytes + 1, s.c_str()); }

}  // namespace

extern "C" {

void assist_getstring(t_jbox *b, long kind, long index, char *text, char *cold) {
    if (cold) *cold = 0;
    if (!text) return;
    text[0] = 0;
    object *o = b ? jbox_getobject(b) : nullptr;
    if (!o) return;
    const std::string description = description_of(b), varname = varname_of(b);
    if (method assist = zgetfn(o, S("assist"))) {
        object *mo = class_getmethod_object(object_class(o), S("assist"));
        const bool hide = mo && object_attr_get(mo, S("hidevarname")) && object_attr_getlong(mo, S("hidevarname"));
        const bool show = !is_patcher(o) || object_attr_getlong(o, S("assistshowspatchername"));
        char own[kAssistBytes + 1] = {0};
        assist(o, b, kind, index, own);
        own[kAssistBytes] = 0;
        std::string out = own;
        if ((show || !own[0]) && !hide && !description.empty()) {
            char prefix[kAssistBytes + 1];
            if (!varname.empty())
                std::snprintf(prefix, sizeof prefix, "%s (%s): ", description.c_str(), varname.c_str());
            else
                std::snprintf(prefix, sizeof prefix, "%s: ", description.c_str());
            out = std::string(prefix) + own;
        }
        write_text(text, out);
        if (kind == 1 && cold)
            if (method info = zgetfn(o, S("inletinfo"))) info(o, b, index, cold);
        return;
    }
    const std::string v = varname.empty() ? std::string() : "(" + utf8_cut(varname.c_str(), 124) + ") ";
    char out[kAssistBytes * 2];
    if (kind == 1 && index == 0) {
        std::string names;
        if (!is_patcher(o) && object_classname(&b->b_ob) != S("patcher")) names = message_names(object_class(&b->b_ob));
        if (!names.empty())
            std::snprintf(out, sizeof out, "%s %sinlet 1 (%s)", description.c_str(), v.c_str(), names.c_str());
        else
            std::snprintf(out, sizeof out, "%s %sinlet 1", description.c_str(), v.c_str());
    } else if (kind == 1) {
        auto *i = static_cast<qor::kernel::t_inlet *>(o->inlet);
        if (i && qor::kernel::is_container(i)) i = nullptr;
        for (long k = 1; i && k < index; ++k) i = i->next;
        const std::string suffix = i && i->type ? std::string("(") + i->type->name + ")" : "";
        std::snprintf(out, sizeof out, "%s %sinlet %ld %s", description.c_str(), v.c_str(), index + 1, suffix.c_str());
    } else {
        if (description.empty()) return;
        auto *x = static_cast<qor::kernel::t_outlet *>(o->outlet);
        for (long k = 0; x && k < index; ++k) x = x->next;
        const std::string suffix = x && x->type ? std::string("(") + x->type->name + ")" : "";
        std::snprintf(out, sizeof out, "%s %soutlet %ld %s", description.c_str(), v.c_str(), index + 1, suffix.c_str());
    }
    write_text(text, out);
}

// The patcher answers assistance requests itself, with nothing: its boxes
// ("inlet", "outlet") say what its inlets and outlets are.
void jpatcher_assist_nothing(object *, void *, long, long, char *) {}
void jpatcher_inletinfo_nothing(object *, void *, long, char *) {}

void jpatcher_register_assist(qorclass *c) {
    class_addmethod(c, as_method(jpatcher_assist_nothing), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jpatcher_inletinfo_nothing), "inletinfo", ARG_DIRECT, 0);
}

}  // extern "C"
