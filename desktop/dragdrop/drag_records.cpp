// The drag object: what is dragged, what a target offers to do with it, its
// text form, and the items made for files, colours and web addresses that
// other programs drop.
#include "desktop/dragdrop/drag_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel/foundation/text_fit.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "qor/qor_accessors.h"
#include "qor/qor_jgraphics.h"

namespace qor::desktop {
namespace {

using kernel::as_method;

constexpr std::size_t kTextFormSize = 256;
constexpr std::size_t kItemStringSize = 2048;
// Colour keys longer than this are keyed by a digest of their whole text.
constexpr std::size_t kColorKeyLimit = 127;

char s_textform[kTextFormSize];
char s_jdrag_itemstring[kItemStringSize];

t_jdrag *s_jdrag_instance = nullptr;
qorclass *s_jdrag_class = nullptr;
qorclass *s_dragitem_class = nullptr;
qorclass *s_dropaction_class = nullptr;
qorclass *s_filedrag_class = nullptr;
qorclass *s_colordrag_class = nullptr;
qorclass *s_urldrag_class = nullptr;

// --- Items and actions --------------------------------------------------------------------------

void dragitem_free(t_dragitem *x) {
    if (!x->obj || (x->flags & (DRAGITEM_BORROWED | DRAGITEM_BORROWED_TOO))) return;
    if (x->flags & DRAGITEM_MEMORY)
        sysmem_freeptr(x->obj);
    else
        object_free(x->obj);
    x->obj = nullptr;
}

void dropaction_free(t_dropaction *x) {
    if (x->description) sysmem_freeptr(x->description);
    x->description = nullptr;
}

// --- The drag's methods -------------------------------------------------------------------------

void jdrag_setglobalcoords_method(t_jdrag *x, long gx, long gy) {
    x->globalx = static_cast<int32_t>(gx);
    x->globaly = static_cast<int32_t>(gy);
}
long jdrag_matchdragrole_method(t_jdrag *x, symbol *role, long flags) { return jdrag_matchdragrole(x, role, flags); }
object *jdrag_getobject_method(t_jdrag *x, long index) { return jdrag_getobject(x, index); }

// --- File items ---------------------------------------------------------------------------------

struct t_filedrag {
    object ob;
    symbol *dragrole;
    symbol *name;
    symbol *key;
};

// Made with the drag's key, the full path and the file's kind.
void *filedrag_new(symbol *key, symbol *name, symbol *role) {
    auto *x = static_cast<t_filedrag *>(object_alloc(s_filedrag_class));
    if (!x) return nullptr;
    x->key = key;
    x->name = name ? name : S("");
    x->dragrole = role ? role : S("");
    return x;
}
void filedrag_getname(t_filedrag *x, symbol **name) {
    if (name) *name = x->name;
}
void filedrag_setname(t_filedrag *x, symbol *name) {
    if (name) x->name = name;
}

// --- Colour items -------------------------------------------------------------------------------

struct t_colordrag {
    object ob;
    symbol *dragrole;
    t_jrgba color;
    char dynamic_mode;
    symbol *dynamic_name;
    char dynamic_on;
    symbol *key;
    symbol *label;
};

void *colordrag_new() {
    auto *x = static_cast<t_colordrag *>(object_alloc(s_colordrag_class));
    if (!x) return nullptr;
    x->dragrole = S("color");
    x->dynamic_name = S("");
    x->label = S("");
    return x;
}
void colordrag_getname(t_colordrag *x, symbol **name) {
    if (name) *name = x->label ? x->label : S("");
}

// --- Web-address items --------------------------------------------------------------------------

struct t_urldrag {
    object ob;
    symbol *dragrole;
    object *url;  // a string object of the whole dropped text
    symbol *objectname;
};

void *urldrag_new(const char *text) {
    auto *x = static_cast<t_urldrag *>(object_alloc(s_urldrag_class));
    if (!x) return nullptr;
    const std::string_view t(text ? text : "");
    constexpr std::string_view prefix = "object:";
    const bool isobject = t.substr(0, prefix.size()) == prefix;
    x->dragrole = S(isobject ? "object" : "url");
    x->objectname = isobject ? gensym(std::string(t.substr(prefix.size())).c_str()) : S("");
    x->url = reinterpret_cast<object *>(string_new_fromcstring(t.data(), static_cast<long>(t.size())));
    return x;
}
void urldrag_free(t_urldrag *x) {
    if (x->url) object_free(x->url);
    x->url = nullptr;
}
void urldrag_getname(t_urldrag *x, symbol **name) {
    if (name) *name = x->dragrole == S("object") ? x->objectname : S("");
}
const char *urldrag_text(t_urldrag *x) {
    return x->url ? string_getptr(reinterpret_cast<t_string *>(x->url)) : "";
}

// A plain attribute of a record field.
void add_attr(qorclass *c, const char *name, const char *type, std::size_t offset) {
    class_addattr(c, attr_offset_new(name, S(type), 0, nullptr, nullptr, static_cast<long>(offset)));
}

void make_classes() {
    if (s_jdrag_class) return;
    qorclass *c = class_new("jdrag", nullptr, nullptr, sizeof(t_jdrag), nullptr, 0);
    class_addmethod(c, as_method(jdrag_setglobalcoords_method), "setglobalcoords", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdrag_matchdragrole_method), "matchdragrole", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jdrag_getobject_method), "getobject", ARG_DIRECT, 0);
    add_attr(c, "forcemenu", "char", offsetof(t_jdrag, forcemenu));
    class_register(S("nobox"), c);
    s_jdrag_class = c;

    s_dragitem_class = class_new("dragitem", nullptr, as_method(dragitem_free), sizeof(t_dragitem), nullptr, 0);
    s_dropaction_class =
        class_new("dropaction", nullptr, as_method(dropaction_free), sizeof(t_dropaction), nullptr, 0);

    c = class_new("filedrag", as_method(filedrag_new), nullptr, sizeof(t_filedrag), nullptr, ARG_SYM, ARG_SYM,
                  ARG_SYM, 0);
    add_attr(c, "dragrole", "symbol", offsetof(t_filedrag, dragrole));
    class_addmethod(c, as_method(filedrag_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(filedrag_setname), "setname", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    s_filedrag_class = c;

    c = class_new("colordrag", as_method(colordrag_new), nullptr, sizeof(t_colordrag), nullptr, 0);
    add_attr(c, "dragrole", "symbol", offsetof(t_colordrag, dragrole));
    class_addattr(c, attr_offset_array_new("color", S("float64"), 4, 0, nullptr, as_method(jgraphics_attr_setrgba),
                                           0, static_cast<long>(offsetof(t_colordrag, color))));
    class_attr_addattr_parse(c, "color", "paint", S("long"), 0, "1");
    add_attr(c, "dynamic_mode", "char", offsetof(t_colordrag, dynamic_mode));
    add_attr(c, "dynamic_name", "symbol", offsetof(t_colordrag, dynamic_name));
    add_attr(c, "dynamic_on", "char", offsetof(t_colordrag, dynamic_on));
    add_attr(c, "label", "symbol", offsetof(t_colordrag, label));
    class_addmethod(c, as_method(colordrag_getname), "getname", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    s_colordrag_class = c;

    c = class_new("urldrag", nullptr, as_method(urldrag_free), sizeof(t_urldrag), nullptr, 0);
    add_attr(c, "dragrole", "symbol", offsetof(t_urldrag, dragrole));
    add_attr(c, "url", "object", offsetof(t_urldrag, url));
    class_addmethod(c, as_method(urldrag_getname), "getname", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    s_urldrag_class = c;
}

void reset(t_jdrag *x) {
    if (x->items) object_free(x->items);
    if (x->actions) object_free(x->actions);
    x->items = linklist_new();
    x->actions = linklist_new();
    x->key = nullptr;
    x->forcemenu = 0;
}

t_jdrag *instance() {
    make_classes();
    if (!s_jdrag_instance) {
        s_jdrag_instance = static_cast<t_jdrag *>(object_alloc(s_jdrag_class));
        reset(s_jdrag_instance);
    }
    return s_jdrag_instance;
}

t_dragitem *item_at(t_jdrag *x, long index) {
    if (!x || !x->items || index < 0) return nullptr;
    return static_cast<t_dragitem *>(linklist_getindex(x->items, index));
}

void append_item(t_jdrag *x, object *o, t_atom_long flags) {
    if (!x) return;
    auto *item = static_cast<t_dragitem *>(object_alloc(s_dragitem_class));
    item->obj = o;
    item->flags = flags;
    linklist_append(x->items, item);
}

// The name an object gives for "getname", or null.
symbol *name_of(object *o) {
    if (!o || !zgetfn(o, S("getname"))) return nullptr;
    symbol *name = nullptr;
    object_method(o, S("getname"), &name);
    return name;
}

// Copies text into the item-text buffer, cut at a character boundary.
const char *to_itemstring(std::string_view text) {
    kernel::copy_cut(s_jdrag_itemstring, text.data(), text.size(), kItemStringSize - 1);
    return s_jdrag_itemstring;
}

// The first item's name as text ("" without).
std::string first_name(t_jdrag *x) {
    t_dragitem *item = item_at(x, 0);
    symbol *name = item ? name_of(item->obj) : nullptr;
    return name ? name->name : "";
}

std::size_t count_conversions(std::string_view f) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == '%') {
            if (f[i + 1] == '%')
                ++i;
            else
                ++n;
        }
    return n;
}

// The translated format with each "%s" replaced by the next text, in order;
// "%%" reads as "%". The texts are never read as formats.
std::string format_tr(const char *format, std::initializer_list<std::string_view> args) {
    std::string_view f = format;
    const char *translated = str_tr(format);
    if (translated && translated != format && count_conversions(translated) == count_conversions(f)) f = translated;
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 's') {
            if (next != args.end()) out += *next++;
            ++i;
        } else if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

void add_action(t_jdrag *x, object *target, symbol *selector, const char *description, void *data, char iterate) {
    if (!x) return;
    make_classes();
    auto *a = static_cast<t_dropaction *>(object_alloc(s_dropaction_class));
    a->drag = x;
    const std::size_t n = description ? std::strlen(description) : 0;
    a->description = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (n) std::memcpy(a->description, description, n);
    a->description[n] = 0;
    a->selector = selector;
    a->target = target;
    a->data = data;
    a->iterate = iterate;
    linklist_append(x->actions, a);
}

void add_connect_action(t_jdrag *x, object *box, symbol *message, const std::string &name) {
    object *patcher = box ? jbox_get_patcher(reinterpret_cast<t_jbox *>(box)) : nullptr;
    if (!patcher || jpatcher_get_locked(patcher)) return;
    const std::string text =
        format_tr("Connect a message box containing %s %s to this object", {message->name, name});
    add_action(x, box, S("drag_jbox_connect"), to_itemstring(text), message, 0);
}

// The colour's 8-bit ARGB value: each part clamped to 0..1, times 255, rounded.
uint32_t argb_of(double r, double g, double b, double a) {
    auto byte = [](double v) {
        if (!(v > 0)) v = 0;  // also NaN
        return static_cast<uint32_t>(std::lround(std::min(v, 1.0) * 255.0));
    };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

}  // namespace
}  // namespace qor::desktop

using namespace qor::desktop;

extern "C" {

void jdrag_initclass(void) { make_classes(); }

t_jdrag *jdrag_new(void) {
    t_jdrag *x = instance();
    reset(x);
    return x;
}

void jdrag_addsource(t_jdrag *x, object *source) { append_item(x, source, DRAGITEM_BORROWED); }

void jdrag_addowned(t_jdrag *x, object *item) { append_item(x, item, 0); }

const char *jdrag_tostring(t_jdrag *x) {
    std::snprintf(s_textform, sizeof s_textform, "%p", static_cast<void *>(x));
    return s_textform;
}

t_jdrag *jdrag_fromstring(const char *text) {
    // Only the drag's own text form names it: the text is compared with the
    // address the drag prints, and no address a text holds is followed.
    if (!text || !s_jdrag_instance) return nullptr;
    char own[kTextFormSize];
    std::snprintf(own, sizeof own, "%p", static_cast<void *>(s_jdrag_instance));
    return std::strcmp(text, own) == 0 ? s_jdrag_instance : nullptr;
}

long jdrag_itemcount(t_jdrag *x) { return x && x->items ? static_cast<long>(linklist_getsize(x->items)) : 0; }

object *jdrag_getobject(t_jdrag *x, long index) {
    t_dragitem *item = item_at(x, index);
    return item ? item->obj : nullptr;
}

long jdrag_matchdragrole(t_jdrag *x, symbol *role, long flags) {
    if (!x || !x->items) return 0;
    atom wanted;
    atom_setsym(&wanted, role);
    const bool any = (flags & 1) != 0;
    long matched = 0;
    const long n = jdrag_itemcount(x);
    for (long i = 0; i < n; ++i) {
        t_dragitem *item = item_at(x, i);
        if (!item || !item->obj) continue;
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(item->obj, S("dragrole"), &ac, &av);
        const bool has_role = ac > 0 && av;
        const bool same = has_role && atom_equal(av, &wanted);
        if (av) sysmem_freeptr(av);
        if (any) {
            if (same) ++matched;
        } else {
            if (!same) return 0;
            ++matched;
        }
    }
    return matched > 0 ? 1 : 0;
}

const char *jdrag_getitemstring(t_jdrag *x, long index, long quote, char escaped) {
    t_dragitem *item = item_at(x, index);
    symbol *name = item ? name_of(item->obj) : nullptr;
    if (!name) return to_itemstring("");
    if (!quote) return to_itemstring(name->name);
    // Quoting adds at most seven bytes.
    std::string quoted(std::strlen(name->name) + 8, '\0');
    quotestring_copy(name->name, quoted.data(), escaped, escaped);
    return to_itemstring(quoted.c_str());
}

symbol *jdrag_getitemsymbol(t_jdrag *x, long index) {
    t_dragitem *item = item_at(x, index);
    symbol *name = item ? name_of(item->obj) : nullptr;
    if (!name) return gensym("");
    std::string text = name->name;
    if (const std::size_t slash = text.find_last_of('/'); slash != std::string::npos && slash + 1 < text.size())
        text = text.substr(slash + 1);
    text.resize(std::max<std::size_t>(text.size() + 1, 512));
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, 1, &count);
    fileformat_stripsuffix(text.data(), types, count);
    return gensym(text.c_str());
}

void jdrag_attribute_getnames(t_jdrag *x, long *count, atom **names) {
    const long n = jdrag_itemcount(x);
    if (count) *count = n;
    if (!names) return;
    *names = nullptr;
    if (n <= 0) return;
    *names = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * n));
    for (long i = 0; i < n; ++i) {
        t_dragitem *item = item_at(x, i);
        symbol *name = item ? name_of(item->obj) : nullptr;
        atom_setsym(*names + i, name ? name : gensym(""));
    }
}

void jdrag_add(t_jdrag *x, object *target, symbol *selector, const char *description, void *data) {
    add_action(x, target, selector, description, data, 0);
}

void jdrag_add_iterated(t_jdrag *x, object *target, symbol *selector, const char *description, void *data) {
    add_action(x, target, selector, description, data, 1);
}

void jdrag_object_add(t_jdrag *x, object *target, symbol *message) {
    if (!x || !message) return;
    const std::string name = first_name(x);
    add_action(x, nullptr, S("drag_newobj_message"), to_itemstring(format_tr("Read %s into this object", {name})),
               message, 0);
    object *box = nullptr;
    if (target && object_obex_lookup(target, S("#B"), &box) == 0 && box) add_connect_action(x, box, message, name);
}

void jdrag_box_add(t_jdrag *x, object *box, symbol *message) {
    if (!x || !message) return;
    const std::string name = first_name(x);
    add_action(x, box, S("drag_jbox_message"),
               to_itemstring(format_tr("Read %s into this object (using message %s)", {name, message->name})),
               message, 0);
    add_connect_action(x, box, message, name);
}

void jdrag_clearactions(t_jdrag *x) {
    if (!x) return;
    if (x->actions) object_free(x->actions);
    x->actions = linklist_new();
}

long jdrag_actioncount(t_jdrag *x) {
    return x && x->actions ? static_cast<long>(linklist_getsize(x->actions)) : 0;
}

long jdrag_getaction(t_jdrag *x, long index, const char **description, symbol **selector, object **target,
                     void **data, char *iterate) {
    if (!x || !x->actions || index < 0) return -1;
    auto *a = static_cast<t_dropaction *>(linklist_getindex(x->actions, index));
    if (!a) return -1;
    if (description) *description = a->description;
    if (selector) *selector = a->selector;
    if (target) *target = a->target;
    if (data) *data = a->data;
    if (iterate) *iterate = a->iterate;
    return 0;
}

void jdrag_getlocation(t_jdrag *x, object *, double *px, double *py) {
    if (!x) return;
    if (px) *px = x->dropx;
    if (py) *py = x->dropy;
}

void jdrag_setboxlocation(t_jdrag *x, object *box) {
    if (x) x->boxlocation = box;
}

void jdrag_setglobalcoords(t_jdrag *x, long gx, long gy) {
    if (x) jdrag_setglobalcoords_method(x, gx, gy);
}

void jdrag_getglobalcoords(t_jdrag *x, long *gx, long *gy) {
    if (!x) return;
    if (gx) *gx = x->globalx;
    if (gy) *gy = x->globaly;
}

void jdrag_setforcemenu(t_jdrag *x, long on) {
    if (x) x->forcemenu = on ? 1 : 0;
}

t_jdrag *jdrag_newhash(symbol *key, char *isnew) {
    if (isnew) *isnew = 1;
    if (s_jdrag_instance && s_jdrag_instance->key == key) {
        if (isnew) *isnew = 0;
        return s_jdrag_instance;
    }
    t_jdrag *x = instance();
    reset(x);
    x->key = key;
    return x;
}

symbol *jdrag_getkey(t_jdrag *x) { return x ? x->key : nullptr; }

const char *jdrag_color_tostring(symbol *label, char dynamic_mode, symbol *dynamic_name, char dynamic_on,
                                 double red, double green, double blue, double alpha) {
    make_classes();
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", argb_of(red, green, blue, alpha));
    std::string key = hex;
    if (dynamic_mode) {
        key += '|';
        key += dynamic_name ? dynamic_name->name : "";
        key += "|1";
    }
    // A long key is the colour and a digest of the whole text, so that two
    // long names never share a key.
    if (key.size() > kColorKeyLimit) {
        char *digest = nullptr;
        if (md5_hash(key.data(), static_cast<long>(key.size()), &digest) == 0 && digest) {
            key = std::string(hex) + "|" + digest;
            sysmem_freeptr(digest);
        }
    }
    char isnew = 0;
    t_jdrag *x = jdrag_newhash(gensym(key.c_str()), &isnew);
    symbol *given = label ? label : gensym("");
    if (isnew) {
        auto *c = static_cast<t_colordrag *>(colordrag_new());
        c->color = {red, green, blue, alpha};
        c->dynamic_mode = dynamic_mode;
        c->dynamic_name = dynamic_name ? dynamic_name : gensym("");
        c->dynamic_on = dynamic_on;
        c->key = x->key;
        c->label = given;
        append_item(x, &c->ob, 0);
    } else if (object *first = jdrag_getobject(x, 0)) {
        object_attr_setsym(first, S("label"), given);
    }
    return jdrag_tostring(x);
}

const char *jdrag_url_tostring(const char *text) {
    make_classes();
    if (!text) text = "";
    if (s_jdrag_instance) {
        object *first = jdrag_getobject(s_jdrag_instance, 0);
        if (first && object_classname(first) == S("urldrag") &&
            std::strcmp(urldrag_text(reinterpret_cast<t_urldrag *>(first)), text) == 0)
            return jdrag_tostring(s_jdrag_instance);
    }
    t_jdrag *x = instance();
    reset(x);
    append_item(x, static_cast<object *>(urldrag_new(text)), 0);
    return jdrag_tostring(x);
}

const char *jdrag_text_tostring(const char *text) {
    if (!text) text = "";
    if (std::strncmp(text, "color:", 6) != 0) return jdrag_url_tostring(text);
    // The digits after the first "color: " as 0xAARRGGBB; other characters
    // are skipped and only the last eight digits count.
    uint32_t v = 0;
    if (const char *at = std::strstr(text, "color: ")) {
        for (const char *p = at + 7; *p; ++p) {
            const char c = *p;
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d >= 0) v = (v << 4) | static_cast<uint32_t>(d);
        }
    }
    auto part = [v](int shift) { return static_cast<double>((v >> shift) & 0xff) / 255.0; };
    return jdrag_color_tostring(gensym(""), 0, gensym(""), 0, part(16), part(8), part(0), part(24));
}

}  // extern "C"
