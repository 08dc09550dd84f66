// The "clipboard" class: a short-lived view of the clipboard that holds no
// contents of its own. It tells the kinds of patcher text on it (legacy text
// patchers, patcher JSON, attribute sets), counts the objects they hold,
// turns them into atoms or a dictionary and back, and makes a new patcher or
// text window of them ("New From Clipboard"). The kinds and the count are
// kept for every instance until the clipboard changes. Whatever is read came
// from any program: the text is bounded, inflated text too, and every scan
// stays within it.
#include "editor/editing/clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "formats/compression.h"
#include "formats/json_reader.h"
#include "kernel/model/object_model.h"
#include "platform/desktop.h"
#include "qor/qor_controller.h"
#include "editor/editing/controller.h"
#include "qor/qor_json.h"

namespace qor::editing {

// While a clipboard_read_once lives, the clipboard is read once: what the
// first read gave serves the others.
struct held_read {
    bool read = false;
    long err = 0;
    std::string text;
    // The next dictionary made of the kept copy may lend its cords.
    bool lend = false;
};

namespace clip {
namespace {

struct t_clipboard {
    object ob;
    void *obex;
};

// The two caches, valid while both change numbers stay as they were.
struct cache {
    bool valid = false;
    long value = 0;
    long change = 0;
    long privatechange = 0;
};
cache g_kinds, g_count;

const clipboard_service &service() {
    static const clipboard_service desktop{systemclip_gettext, systemclip_puttext, systemclip_changenumber,
                                           systemclip_privatechangenumber, systemclip_getimage};
    auto *bound = static_cast<const clipboard_service *>(S(kClipboardServiceName)->binding);
    return bound ? *bound : desktop;
}

bool cached(const cache &c, long &out) {
    if (!c.valid || c.change != service().changenumber() || c.privatechange != service().privatechangenumber())
        return false;
    out = c.value;
    return true;
}

long store(cache &c, long value) {
    c.valid = true;
    c.value = value;
    c.change = service().changenumber();
    c.privatechange = service().privatechangenumber();
    return value;
}

// What this program writes makes the caches stale at once (the desktop may
// count the change a little later).
void forget() { g_kinds.valid = g_count.valid = false; }

// The patcher this program last put on the clipboard, kept with the text it
// put: while the clipboard holds that very text, its dictionary is made from
// the kept one as the JSON reader would make it of the text, without reading
// the text. Texts from anywhere else are read.
struct kept_patcher {
    std::string text;
    t_dictionary *d = nullptr;
};
kept_patcher g_kept;

held_read *g_held = nullptr;

// Kept patchers let go of while a read-once scope lives: a paste inside it
// may still be making cords from one. Freed when the outermost scope ends.
std::vector<t_dictionary *> g_retired;

void forget_kept() {
    if (g_kept.d) {
        if (g_held)
            g_retired.push_back(g_kept.d);
        else
            object_free(g_kept.d);
    }
    g_kept.d = nullptr;
    std::string().swap(g_kept.text);
}

// The clipboard's text: 0, or the service's error (and no text). Text over
// the limit is refused.
long read_text_from_service(std::string &out);

// The text as a view of what the first read gave while a read_once scope
// lives, else of storage, read now; either ends in a zero byte.
long read_text_view(std::string &storage, std::string_view &out) {
    long err = 0;
    if (!g_held) {
        err = read_text_from_service(storage);
        out = storage;
        return err;
    }
    if (!g_held->read) {
        g_held->err = read_text_from_service(g_held->text);
        g_held->read = true;
    }
    out = g_held->text;
    return g_held->err;
}

long read_text(std::string &out) {
    std::string_view text;
    const long err = read_text_view(out, text);
    if (text.data() != out.data()) out.assign(text);
    return err;
}

long read_text_from_service(std::string &out) {
    out.clear();
    char **h = sysmem_newhandle(0);
    if (!h) return -1;
    long length = 0;
    const long err = service().gettext(&length, h);
    // The desktop's reading refuses such text before copying it (and answers
    // -1); any other service is held to the same limit here.
    if (length > kClipboardTextLimit) {
        object_error(nullptr, "clipboard: text of %ld bytes is too large to read", length);
        sysmem_freehandle(h);
        return -1;
    }
    if (err == 0 && *h && length > 0) {
        const long held = sysmem_handlesize(h);
        out.assign(*h, static_cast<size_t>(std::min(length, held)));
    }
    sysmem_freehandle(h);
    return err;
}

long put_text(const char *text, long length) {
    forget();
    forget_kept();
    if (g_held) g_held->read = false;
    return service().puttext(text, length);
}

bool is_space(unsigned char c) { return c < 0x80 && (c == ' ' || (c >= '\t' && c <= '\r')); }

std::string_view trimmed(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && is_space(static_cast<unsigned char>(text[at]))) ++at;
    return text.substr(at);
}

bool starts(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The position just past the first "\"box\":" or "\"box\" :" at or after from.
size_t find_box_key(std::string_view text, size_t from) {
    const size_t a = text.find("\"box\":", from), b = text.find("\"box\" :", from);
    if (a == std::string_view::npos && b == std::string_view::npos) return std::string_view::npos;
    if (a != std::string_view::npos && (b == std::string_view::npos || a < b)) return a + 6;
    return b + 7;
}

// A legacy record "#P..." that is no object.
bool legacy_nonobject(std::string_view after) {
    static const std::string_view kinds[] = {" window setfont", " connect", " pop", " fasten", " objectname",
                                             " window linecount"};
    for (std::string_view k : kinds) {
        const size_t n = std::min(k.size(), after.size());
        if (after.substr(0, n) == k.substr(0, n)) return true;
    }
    return false;
}

// --- The methods ---

long clipboard_datatypes(t_clipboard *) {
    long kinds = 0;
    if (cached(g_kinds, kinds)) return kinds;
    kinds = service().getimage(nullptr) == 0 ? static_cast<long>(CLIP_IMAGE) : 0L;
    std::string storage;
    std::string_view text;
    if (read_text_view(storage, text) == 0 && !text.empty()) kinds |= clipboard_textkinds(text);
    return store(g_kinds, kinds);
}

long clipboard_objectcount(t_clipboard *) {
    long count = 0;
    if (cached(g_count, count)) return count;
    std::string text;
    count = 0;
    if (read_text(text) == 0 && !text.empty()) {
        const long json = clipboard_jsonkind(text);
        if (json == 1)
            count = clipboard_countjson(text);
        else if (json == 0 && clipboard_islegacy(text))
            count = clipboard_countlegacy(text);
    }
    return store(g_count, count);
}

long clipboard_hasdatatype(t_clipboard *x, long kinds) { return (clipboard_datatypes(x) & kinds) ? 1 : 0; }

long clipboard_clear(t_clipboard *) {
    systemclip_clear();
    return 0;
}

long clipboard_tobinbuf(t_clipboard *, t_binbuf *b, short *flag) {
    if (!b) return -1;
    std::string text;
    if (const long err = read_text(text)) return err;
    bool had_header = false;
    std::string parsed = clipboard_legacytext(text, flag && *flag, had_header);
    if (flag) *flag = had_header ? 1 : 0;
    const long was = cmdlex_setoldreadatom(1);
    char *buffer = parsed.data();
    const short err = binbuf_text(b, &buffer, static_cast<long>(parsed.size()));
    cmdlex_setoldreadatom(was);
    return err;
}

long clipboard_frombinbuf(t_clipboard *, t_binbuf *b) {
    if (!b) return -1;
    char **h = sysmem_newhandle(0);
    long length = 0;
    long result = 0;
    if (h && binbuf_totext(b, h, &length) == 0) result = put_text(*h, length);
    if (h) sysmem_freehandle(h);
    return result;
}

long clipboard_todictionary(t_clipboard *, t_dictionary **out) {
    if (!out) return -1;
    *out = nullptr;
    std::string storage;
    std::string_view text;
    if (const long err = read_text_view(storage, text)) return err;
    if (g_kept.d && text == g_kept.text) {
        // For the paste that opened the read-once scope (and frees the
        // dictionary before the scope ends) the cords are the kept patcher's
        // own: a paste makes boxes of copies of their descriptions, which it
        // changes and keeps for redo, but only reads the cords. The kept
        // patcher outlives the scope. Anyone else asking gets copies.
        static symbol *const lines[] = {S("patcher"), S("lines")};
        // A copy holds its boxes and cords at the top; a whole document in
        // its "patcher".
        const bool document = dictionary_hasentry(g_kept.d, lines[0]);
        const bool lend = g_held && g_held->lend;
        if (lend) g_held->lend = false;
        t_dictionary *d = lend ? qor::formats::json_reread_lending(g_kept.d, document ? lines : lines + 1,
                                                                   document ? 2 : 1)
                               : qor::formats::json_reread(g_kept.d);
        if (d) {
            *out = d;
            return 0;
        }
    }
    std::string inflated;
    if (compression_istextcompressedjson(text.data(), static_cast<long>(text.size()))) {
        char **h = sysmem_newhandle(0);
        if (!h) return -1;
        const long err = qor::formats::compression_decompress_limited(text.data(), static_cast<long>(text.size()), h,
                                                                      true, kClipboardInflateLimit);
        const bool made = err == 0 && *h;
        if (made) inflated.assign(*h, static_cast<size_t>(sysmem_handlesize(h)));
        sysmem_freehandle(h);
        if (err) return err;
        if (made) text = inflated;
        // The inflated text ends at its zero byte, if it has one.
        text = text.substr(0, std::strlen(text.data()));
    }
    t_jsonreader *reader = jsonreader_new();
    if (!reader) return -1;
    atom result;
    atom_setobj(&result, nullptr);
    // The text ends in a zero byte: it is all of a string's.
    const long err = jsonreader_parse_len(reader, text.data(), static_cast<t_atom_long>(text.size()), &result);
    if (err) {
        char report[256] = {0};
        jsonreader_errorstring(reader, text.data(), report);
        object_error(nullptr, "clipboard JSON conversion");
        object_error(nullptr, "%s", report);
        object_free(reader);
        return err;
    }
    object_free(reader);
    object *o = atom_gettype(&result) == ATOM_OBJ ? atom_getobj(&result) : nullptr;
    if (!o || object_classname(o) != S("dictionary")) {
        if (o) object_free(o);
        return -1;
    }
    *out = reinterpret_cast<t_dictionary *>(o);
    return 0;
}

// Writes d as JSON (compressed or not) and puts it on the clipboard; the
// plain text put, when kept is given.
long put_dictionary(t_dictionary *d, long compress, std::string *kept) {
    if (!d) return -1;
    t_jsonwriter *w = jsonwriter_new();
    if (!w) return -1;
    long result = jsonwriter_writedictionary(w, d);
    t_handle h = nullptr;
    if (result == 0) result = jsonwriter_getoutput(w, &h);
    if (result == 0 && h && *h) {
        const long length = static_cast<long>(std::strlen(*h));
        if (compress) {
            char **packed = sysmem_newhandle(0);
            result = packed ? compression_compressjson(*h, length, packed) : -1;
            if (result == 0) result = put_text(*packed, static_cast<long>(strnlen(*packed, sysmem_handlesize(packed))));
            if (packed) sysmem_freehandle(packed);
        } else {
            result = put_text(*h, length);
            if (result == 0 && kept) kept->assign(*h, static_cast<size_t>(length));
        }
    }
    object_free(w);
    return result;
}

long clipboard_fromdictionary_compress(t_clipboard *, t_dictionary *d, long compress) {
    return put_dictionary(d, compress, nullptr);
}

long clipboard_fromdictionary(t_clipboard *x, t_dictionary *d) { return clipboard_fromdictionary_compress(x, d, 0); }

long clipboard_getcopytext(t_clipboard *, char **handle) {
    if (!handle) return -1;
    std::string text;
    if (const long err = read_text(text)) return err;
    std::string copy;
    if (!clipboard_islegacy(text) || clipboard_jsonkind(text) != 0 || !clipboard_copytext(text, copy)) return 0;
    if (sysmem_resizehandle(handle, static_cast<long>(copy.size() + 1)) != 0) return -1;
    std::memcpy(*handle, copy.data(), copy.size());
    (*handle)[copy.size()] = 0;
    return 0;
}

long clipboard_getdatasize(t_clipboard *, long kind) {
    if (kind == CLIP_IMAGE) {
        t_jsurface *s = nullptr;
        if (service().getimage(&s) != 0 || !s) return 0;
        const long size = jgraphics_image_surface_get_width(s) * jgraphics_image_surface_get_height(s) * 4;
        jgraphics_surface_destroy(s);
        return size;
    }
    std::string text;
    return read_text(text) == 0 ? static_cast<long>(text.size()) : 0;
}

long clipboard_getdata(t_clipboard *, char **handle, long kind) {
    if (!handle) return -1;
    if (kind == CLIP_IMAGE) return service().getimage(nullptr);
    std::string text;
    if (const long err = read_text(text)) return err;
    if (sysmem_resizehandle(handle, static_cast<long>(text.size() + 1)) != 0) return -1;
    std::memcpy(*handle, text.data(), text.size());
    (*handle)[text.size()] = 0;
    return 0;
}

long clipboard_setdata(t_clipboard *, long size, long kind, const char *text) {
    if (kind == CLIP_IMAGE) return -1;
    if (size < 0 || (!text && size > 0)) return -1;
    return put_text(text, size);
}

long clipboard_getimage(t_clipboard *, t_jsurface **surface) { return service().getimage(surface); }

// A new patcher (or text window) made of the clipboard.
void clipboard_newfrom(t_clipboard *x) {
    loadbang_clearqueue();
    const long kinds = clipboard_datatypes(x);
    if (kinds & (CLIP_LEGACY | CLIP_JSON)) {
        object *p = nullptr;
        if (t_dictionary *d = ::templates_loaddefault(S("box"))) {
            p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
            if (p) jpatcher_fromdictionary(p, d);
            object_free(d);
        }
        if (!p) p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        if (!p) return;
        if (!jpatcher_get_firstview(p)) object_method(p, S("makeview"));
        object *controller = jpatcher_get_controller(p);
        const char was = preferences_getchar("loadbangonpaste");
        preferences_setchar("loadbangonpaste", 1);
        if (controller) {
            jpatchercontroller_begintransaction(controller, "New From Clipboard");
            jpatchercontroller_paste(controller);
            jpatchercontroller_endtransaction(controller);
        }
        preferences_setchar("loadbangonpaste", was);
        if (object_classname(p) == S("jpatcher")) {
            object_attr_setsym(p, S("name"), jwind_nextuntitled());
            object_attr_setchar(p, S("locked"), 0);
            object_method(p, S("vis"));
            object_attr_setlong(p, S("dirty"), 1);
        }
        return;
    }
    if (kinds & CLIP_TEXT) {
        object *editor = static_cast<object *>(object_new_typed(S("nobox"), S("jed"), 0, nullptr));
        if (!editor) {
            object_error(nullptr, "the text editor is not available in this version");
            return;
        }
        object_attr_setsym(editor, S("title"), jwind_nextuntitled());
        // A command: sent typed, with a result atom, as the menu sends it.
        atom result;
        object_method_typed(editor, S("paste"), 0, nullptr, &result);
    }
}

}  // namespace
}  // namespace clip

using namespace clip;

long clipboard_putpatcher(t_dictionary *d, bool compress) {
    if (!d) return -1;
    std::string text;
    const long result = put_dictionary(d, compress ? 1 : 0, &text);
    if (result == 0 && !text.empty() && qor::formats::json_settle(d)) {
        g_kept.text = std::move(text);
        g_kept.d = d;
    } else {
        object_free(d);
    }
    return result;
}

clipboard_read_once::clipboard_read_once(bool lend_cords) : outer_(g_held) {
    held_ = new held_read;
    held_->lend = lend_cords;
    g_held = held_;
}

clipboard_read_once::~clipboard_read_once() {
    g_held = outer_;
    delete held_;
    if (!g_held) {
        for (t_dictionary *d : g_retired) object_free(d);
        g_retired.clear();
    }
}

// --- The text analysis ---

bool clipboard_islegacy(std::string_view text) {
    const std::string_view t = trimmed(text);
    return starts(t, "qor v2;") || starts(t, "#P") || starts(t, "#N");
}

long clipboard_jsonkind(std::string_view text) {
    const std::string_view t = trimmed(text);
    const bool brace = !t.empty() && t[0] == '{';
    if (brace && t.find("\"boxes\"") != std::string_view::npos) return 1;
    if (brace && t.find("\"attributes\"") != std::string_view::npos) return 2;
    return compression_istextcompressedjson(text.data(), static_cast<long>(text.size())) ? 1 : 0;
}

long clipboard_textkinds(std::string_view text) {
    if (text.empty()) return 0;
    if (clipboard_islegacy(text)) return CLIP_TEXT | CLIP_LEGACY;
    switch (clipboard_jsonkind(text)) {
        case 1: return CLIP_TEXT | CLIP_JSON;
        case 2: return CLIP_TEXT | CLIP_ATTRIBUTES;
        default: return CLIP_TEXT;
    }
}

long clipboard_countjson(std::string_view text) {
    const size_t key = find_box_key(text, 0);
    if (key == std::string_view::npos) return 0;
    const size_t brace = text.find('{', key);
    if (brace == std::string_view::npos) return 0;
    // The skipper reads up to a zero byte: give it a terminated copy.
    const std::string rest(text.substr(brace));
    const char *past = json_skipobject(rest.c_str());
    if (!past) return 0;
    const size_t after = brace + static_cast<size_t>(past - rest.c_str());
    return find_box_key(text, after) != std::string_view::npos ? 2 : 1;
}

long clipboard_countlegacy(std::string_view text) {
    static constexpr std::string_view tag = "window clipboard copycount";
    if (const size_t at = text.find(tag); at != std::string_view::npos) {
        // A blank, then a decimal count, read within the text.
        size_t p = at + tag.size();
        if (p < text.size()) ++p;
        bool negative = false;
        if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
        long n = 0;
        bool digits = false;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9' && n < 1000) {
            n = n * 10 + (text[p++] - '0');
            digits = true;
        }
        if (digits) return negative ? 0 : std::min(n, 2L);
    }
    long count = 0;
    for (size_t at = text.find("#P"); at != std::string_view::npos; at = text.find("#P", at + 2)) {
        if (legacy_nonobject(text.substr(at + 2))) continue;
        if (++count == 2) return 2;
    }
    return count;
}

bool clipboard_copytext(std::string_view text, std::string &out) {
    static constexpr std::string_view tag = "window clipboard copytext";
    const size_t at = text.find(tag);
    if (at == std::string_view::npos) return false;
    const size_t begin = std::min(text.size(), at + tag.size() + 1);
    const size_t end = text.find("#E", begin);
    if (end == std::string_view::npos) return false;
    // It ends before the character that precedes "#E".
    std::string_view copy = end > begin ? text.substr(begin, end - 1 - begin) : std::string_view();
    if (!copy.empty() && copy.front() == '"') copy.remove_prefix(1);
    if (!copy.empty() && copy.back() == '"') copy.remove_suffix(1);
    out.assign(copy);
    return true;
}

std::string clipboard_legacytext(std::string_view text, bool wrap, bool &had_header) {
    // The default patcher's size, placed at (100, 100).
    constexpr int kDefaultWidth = 600, kDefaultHeight = 400;
    had_header = text.find("qor v2;") != std::string_view::npos;
    if (!wrap || had_header) return std::string(text);
    std::string out = "qor v2;\r#N vpatcher 100 100 " + std::to_string(kDefaultWidth + 100) + " " +
                      std::to_string(kDefaultHeight + 100) + ";\r";
    out.append(text);
    out += "#P pop;\r";
    return out;
}

}  // namespace qor::editing

using namespace qor::editing;
using namespace qor::editing::clip;

namespace {
qorclass *g_clipboard_class = nullptr;
void *clipboard_new(symbol *, long, atom *) { return object_alloc(g_clipboard_class); }
}  // namespace

extern "C" void clipboard_initclass(void) {
    using qor::kernel::as_method;
    if (g_clipboard_class) return;
    qorclass *c = class_new("clipboard", as_method(clipboard_new), nullptr, sizeof(t_clipboard), nullptr, ARG_ATOMS, 0);
    class_obexoffset_set(c, offsetof(t_clipboard, obex));
    const struct {
        const char *name;
        method fn;
    } methods[] = {
        {"newfrom", as_method(clipboard_newfrom)},
        {"tobinbuf", as_method(clipboard_tobinbuf)},
        {"frombinbuf", as_method(clipboard_frombinbuf)},
        {"todictionary", as_method(clipboard_todictionary)},
        {"fromdictionary", as_method(clipboard_fromdictionary)},
        {"fromdictionary_compress", as_method(clipboard_fromdictionary_compress)},
        {"getcopytext", as_method(clipboard_getcopytext)},
        {"objectcount", as_method(clipboard_objectcount)},
        {"clear", as_method(clipboard_clear)},
        {"hasdatatype", as_method(clipboard_hasdatatype)},
        {"datatypes", as_method(clipboard_datatypes)},
        {"getdatasize", as_method(clipboard_getdatasize)},
        {"getdata", as_method(clipboard_getdata)},
        {"setdata", as_method(clipboard_setdata)},
        {"getimage", as_method(clipboard_getimage)},
    };
    for (const auto &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_clipboard_class = c;
}
