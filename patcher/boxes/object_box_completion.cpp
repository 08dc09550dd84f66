// What the object box answers the completion popup while its text is typed:
// the names that could complete the text (from the object database, the
// object-name table and the box text history in the "box" name space; from
// the registered classes of the patcher's own name space otherwise), which
// token the caret is in, the text with a name put in, and what the class
// information says of a class (description, digest, arguments, attributes).
//
// Typed text reaches the database only as the value of a criterion, never
// as part of a pattern: "%" and "_" typed by the user are plain characters.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "patcher/boxes/completion_records.h"
#include "patcher/boxes/completion_text.h"
#include "qor/qor.h"
#include "qor/qor_nametab.h"

namespace {

constexpr long kMostCustomNames = 1024;

symbol *S(const char *s) { return gensym(s); }

unsigned char fold_case(char c);

bool begins_nocase(const char *name, const char *text) {
    for (; *text; ++name, ++text)
        if (!*name || fold_case(*name) != fold_case(*text)) return false;
    return true;
}

// A file kind's 16-unit icon: an object box for classes, a page with a
// folded corner for the files the other kinds name; a new surface that the
// caller destroys.
void draw_kind_icon(t_jgraphics *g, bool object) {
    const t_jrgba ink{0.35, 0.35, 0.35, 1.0}, paper{1.0, 1.0, 1.0, 1.0}, bar{0.2, 0.2, 0.2, 1.0};
    jgraphics_set_line_width(g, 1.0);
    if (object) {
        jgraphics_rectangle_rounded(g, 1.5, 3.5, 13.0, 9.0, 3.0, 3.0);
        jgraphics_set_source_jrgba(g, &paper);
        jgraphics_fill_preserve(g);
        jgraphics_set_source_jrgba(g, &ink);
        jgraphics_stroke(g);
        jgraphics_set_source_jrgba(g, &bar);
        jgraphics_rectangle(g, 3.0, 3.0, 4.0, 2.0);
        jgraphics_rectangle(g, 3.0, 11.0, 4.0, 2.0);
        jgraphics_fill(g);
        return;
    }
    jgraphics_move_to(g, 2.5, 0.5);
    jgraphics_line_to(g, 9.5, 0.5);
    jgraphics_line_to(g, 13.5, 4.5);
    jgraphics_line_to(g, 13.5, 15.5);
    jgraphics_line_to(g, 2.5, 15.5);
    jgraphics_close_path(g);
    jgraphics_set_source_jrgba(g, &paper);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_jrgba(g, &ink);
    jgraphics_stroke(g);
    jgraphics_move_to(g, 9.5, 0.5);
    jgraphics_line_to(g, 9.5, 4.5);
    jgraphics_line_to(g, 13.5, 4.5);
    jgraphics_stroke(g);
}

// A kind's icon as a new surface that the caller destroys. The two
// pictures are drawn once; each icon asked for is a copy of their pixels
// (a list shows one per row, and stroking the outline was most of a row).
t_jsurface *filekind_nametoicon(symbol *kind) {
    constexpr long kSize = 16;
    struct picture {
        bool drawn = false;
        long stride = 0;
        std::vector<unsigned char> pixels;
    };
    static std::mutex lock;
    static picture pictures[2];
    std::lock_guard<std::mutex> hold(lock);
    const bool object = kind == S("object");
    picture &p = pictures[object ? 0 : 1];
    t_jsurface *icon = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kSize, kSize);
    if (!icon) return nullptr;
    long stride = 0, step = 0;
    if (!p.drawn) {
        t_jgraphics *g = jgraphics_create(icon);
        draw_kind_icon(g, object);
        jgraphics_destroy(g);
        if (const unsigned char *from =
                jgraphics_image_surface_lockpixels_readonly(icon, 0, 0, kSize, kSize, &stride, &step)) {
            p.drawn = true;
            p.stride = step * kSize;
            p.pixels.resize(static_cast<std::size_t>(p.stride * kSize));
            for (long y = 0; y < kSize; ++y)
                std::memcpy(p.pixels.data() + y * p.stride, from + y * stride, static_cast<std::size_t>(p.stride));
            jgraphics_image_surface_unlockpixels_readonly(icon, const_cast<unsigned char *>(from));
        }
        return icon;
    }
    if (unsigned char *to = jgraphics_image_surface_lockpixels(icon, 0, 0, kSize, kSize, &stride, &step)) {
        if (step * kSize == p.stride) {
            for (long y = 0; y < kSize; ++y)
                std::memcpy(to + y * stride, p.pixels.data() + y * p.stride, static_cast<std::size_t>(p.stride));
            jgraphics_image_surface_unlockpixels(icon, to);
            return icon;
        }
        jgraphics_image_surface_unlockpixels(icon, to);
    }
    t_jgraphics *g = jgraphics_create(icon);
    draw_kind_icon(g, object);
    jgraphics_destroy(g);
    return icon;
}

symbol *name_space_of(t_jbox *b) {
    object *p = b ? jbox_get_patcher(b) : nullptr;
    symbol *ns = p ? object_attr_getsym(p, S("classnamespace")) : nullptr;
    return ns && ns->name[0] ? ns : S("box");
}

t_dictionary *class_info(symbol *name) {
    return name ? qorcore_object_refpage_get_class_info_fromclassname(name) : nullptr;
}

// A text entry of the dictionary as the dictionary holds it (a string's or a
// symbol's text; numbers as the name of a symbol made of them); null when
// missing.
const char *text_entry(t_dictionary *d, const char *key) {
    if (!d) return nullptr;
    atom a;
    if (dictionary_getatom(d, S(key), &a) != 0) return nullptr;
    switch (atom_gettype(&a)) {
    case ATOM_OBJ: {
        const char *s = nullptr;
        if (atom_getobj(&a) && object_classname(atom_getobj(&a)) == S("string") &&
            dictionary_getstring(d, S(key), &s) == 0)
            return s;
        return nullptr;
    }
    case ATOM_SYM:
        return atom_getsym(&a)->name;
    case ATOM_LONG: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(atom_getlong(&a)));
        return gensym(buf)->name;
    }
    case ATOM_FLOAT: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", atom_getfloat(&a));
        return gensym(buf)->name;
    }
    default:
        return nullptr;
    }
}

t_dictionary *sub_dictionary(t_dictionary *d, const char *key) {
    object *o = nullptr;
    if (!d || dictionary_getdictionary(d, S(key), &o) != 0 || !o) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// --- Names ------------------------------------------------------------------------------------------

// Case is that of ASCII letters: the bytes of other characters are compared as they are.
unsigned char fold_case(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// The names listed so far, each once whatever its case. Names are the texts
// of symbols, which live as long as the program: the table keeps their
// pointers, with the hash of their folded text, in open slots probed in turn
// (thousands of names come with one key typed, and a node each was most of
// their cost). The slots stay with the thread from one query to the next:
// a slot belongs to this list only when it carries the list's mark, so a
// query clears nothing.
struct name_list {
    // The hash of the text with its ASCII capitals made small, eight bytes
    // at a time.
    static std::uint64_t nocase_hash(const char *s) {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        std::size_t len = std::strlen(s);
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ len;
        const auto mix = [&h](std::uint64_t w) {
            // The bytes from 'A' to 'Z' (high bit clear) get 0x20 added.
            const std::uint64_t low7 = w & ~highs;
            const std::uint64_t upper = (low7 + (0x80 - 'A') * ones) & ~(low7 + (0x80 - 'Z' - 1) * ones) & ~w & highs;
            h = (h ^ (w | upper >> 2)) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        };
        const bool long_text = len >= 8;
        for (; len >= 8; s += 8, len -= 8) {
            std::uint64_t w;
            std::memcpy(&w, s, 8);
            mix(w);
        }
        if (len > 0) {
            // The last bytes: the text's last eight, read at once, without
            // those taken already (the bytes come in the order the loop
            // below gives them), or, in a short text, byte by byte.
            std::uint64_t w = 0;
            if (long_text) {
                std::memcpy(&w, s + len - 8, 8);
                w = std::endian::native == std::endian::little ? w >> (8 * (8 - len)) : w << (8 * (8 - len));
            } else {
                for (std::size_t i = 0; i < len; ++i) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
            }
            mix(w);
        }
        return h;
    }
    static bool nocase_equal(const char *a, const char *b) {
        for (; *a && *b; ++a, ++b)
            if (fold_case(*a) != fold_case(*b)) return false;
        return *a == *b;
    }
    struct slot {
        const char *text;
        std::uint64_t hash;
        std::uint64_t mark;
    };
    struct room {
        std::vector<slot> slots;
        std::uint64_t last_mark = 0;
        bool taken = false;
    };

    std::vector<symbol *> names, kinds;

    name_list() {
        static thread_local room shared;
        // A list made while another lives on this thread has room of its own.
        room_ = shared.taken ? &own_ : &shared;
        room_->taken = true;
        mark_ = ++room_->last_mark;
    }
    ~name_list() { room_->taken = false; }
    name_list(const name_list &) = delete;
    name_list &operator=(const name_list &) = delete;

    // Room for n more names without growing the table.
    void reserve(std::size_t n) {
        names.reserve(used_ + n);
        kinds.reserve(used_ + n);
        if (2 * (used_ + n) <= capacity_) return;
        std::size_t want = 16;
        while (want < 2 * (used_ + n)) want *= 2;
        // Put aside what this list holds, take a larger part of the room
        // (made larger when it must be), under a new mark, and put it back.
        std::vector<slot> &slots = room_->slots;
        std::vector<slot> mine;
        mine.reserve(used_);
        for (std::size_t i = 0; i < capacity_; ++i)
            if (slots[i].mark == mark_) mine.push_back(slots[i]);
        if (want > slots.size()) slots.assign(want, slot{nullptr, 0, 0});
        mark_ = ++room_->last_mark;
        capacity_ = want;
        for (const slot &s : mine) place(s.text, s.hash);
    }
    // Adds the name unless it is listed already; whether it was added.
    bool add(symbol *name, symbol *kind) {
        if (!fold(name->name)) return false;
        names.push_back(name);
        kinds.push_back(kind);
        return true;
    }
    // Adds the name even when another case of it is listed.
    void push(symbol *name, symbol *kind) {
        fold(name->name);
        names.push_back(name);
        kinds.push_back(kind);
    }

private:
    // Puts the text in the table; false when a case of it is there.
    bool fold(const char *text) {
        if (2 * (used_ + 1) > capacity_) reserve(1);
        const std::uint64_t h = nocase_hash(text);
        std::vector<slot> &slots = room_->slots;
        const std::size_t mask = capacity_ - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            slot &s = slots[i];
            if (s.mark != mark_) {
                s = slot{text, h, mark_};
                ++used_;
                return true;
            }
            if (s.hash == h && nocase_equal(s.text, text)) return false;
        }
    }
    void place(const char *text, std::uint64_t h) {
        std::vector<slot> &slots = room_->slots;
        const std::size_t mask = capacity_ - 1;
        std::size_t i = h & mask;
        while (slots[i].mark == mark_) i = (i + 1) & mask;
        slots[i] = slot{text, h, mark_};
    }

    room own_;
    room *room_ = nullptr;
    std::uint64_t mark_ = 0;
    std::size_t used_ = 0, capacity_ = 0;
};

void custom_query(symbol *ns, const char *text, long type, name_list &out) {
    t_hashtab *all = qor::kernel::class_namespace_table();
    object *space = nullptr;
    if (!all || hashtab_lookup(all, ns, &space) != 0 || !space) return;
    long n = 0;
    symbol **keys = nullptr;
    if (hashtab_getkeys(reinterpret_cast<t_hashtab *>(space), &n, &keys) != 0 || !keys) return;
    std::vector<symbol *> names(keys, keys + n);
    sysmem_freeptr(keys);
    std::sort(names.begin(), names.end(), [](symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; });
    const std::size_t len = std::strlen(text);
    std::vector<symbol *> twos, ones;
    for (symbol *s : names) {
        if (begins_nocase(s->name, text)) {
            if (type != 0) continue;
            (std::strncmp(s->name, text, len) == 0 ? twos : ones).push_back(s);
        } else if (len >= 2) {
            const bool contains = std::strstr(s->name, text) != nullptr;
            if (type == 1 && contains) ones.push_back(s);
            if (type == 2 && !contains) {
                const char *digest = text_entry(class_info(s), "digest");
                if (digest && std::strstr(digest, text)) ones.push_back(s);
            }
        }
    }
    for (auto *group : {&twos, &ones})
        for (symbol *s : *group) {
            if (static_cast<long>(out.names.size()) >= kMostCustomNames) return;
            out.push(s, S("object"));
        }
}

// One criterion: conditions on the columns, each a dictionary of texts
// ("begins", "contains", "alsocontains") or an exact text.
struct condition {
    const char *column;
    const char *how;  // "begins" or "contains"
    bool dotted;      // the text after a "."
};

t_dictionary *criterion(const condition &c, const char *text, const char *kind, bool abstraction, bool select) {
    t_dictionary *d = dictionary_new();
    if (!d) return nullptr;
    t_dictionary *cond = dictionary_new();
    if (!cond) {
        object_free(d);
        return nullptr;
    }
    const std::string value = c.dotted ? std::string(".") + text : std::string(text);
    dictionary_appendstring(cond, S(c.how), value.c_str());
    const bool tags_column = !std::strcmp(c.column, "_tags");
    if (tags_column && abstraction) dictionary_appendstring(cond, S("alsocontains"), "abstraction");
    dictionary_appenddictionary(d, S(c.column), reinterpret_cast<object *>(cond));
    dictionary_appendstring(d, S("_kind"), kind);
    dictionary_appendstring(d, S("_status"), "");
    if (abstraction && !tags_column) {
        t_dictionary *tags = dictionary_new();
        if (tags) {
            dictionary_appendstring(tags, S("contains"), "abstraction");
            dictionary_appenddictionary(d, S("_tags"), reinterpret_cast<object *>(tags));
        }
    }
    if (select) {
        atom sel[2];
        atom_setsym(sel, S("_name"));
        atom_setsym(sel + 1, S("_kind"));
        dictionary_appendatoms(d, S("@select"), 2, sel);
        dictionary_appendlong(d, S("@distinct"), 1);
    }
    return d;
}

// The criteria of a query type, as an "or" of criterion dictionaries.
t_dictionary *criteria_for(const char *text, long type) {
    struct item {
        condition c;
        const char *kind;
        bool abstraction, select;
    };
    const condition name_begins{"_name", "begins", false}, name_dotted{"_name", "contains", true},
        name_contains{"_name", "contains", false}, desc{"_desc", "contains", false}, tags{"_tags", "contains", false};
    std::vector<item> items;
    const std::size_t len = std::strlen(text);
    switch (type) {
    case 0:
        items = {{name_begins, "object", false, true}, {name_begins, "patcher", true, false},
                 {name_begins, "fakeobject", false, true}};
        break;
    case 1:
        items = {{name_dotted, "object", false, true}, {name_dotted, "fakeobject", false, true}};
        break;
    case 2:
        items = {{name_dotted, "object", false, true},   {name_dotted, "fakeobject", false, true},
                 {name_contains, "object", false, true}, {desc, "object", false, false},
                 {desc, "patcher", true, false},         {tags, "object", false, true},
                 {tags, "patcher", true, false},         {name_contains, "fakeobject", false, true},
                 {desc, "fakeobject", false, false},     {tags, "fakeobject", false, true}};
        break;
    default:
        if (len < 2) {
            items = {{name_begins, "object", false, true}, {name_begins, "patcher", true, false}};
        } else {
            items = {{name_contains, "object", false, true}, {name_contains, "patcher", true, false}};
            if (len >= 3)
                items.insert(items.end(), {{tags, "object", false, true},
                                           {tags, "patcher", true, false},
                                           {desc, "object", false, false},
                                           {desc, "patcher", true, false}});
        }
        break;
    }
    std::vector<atom> any;
    for (const item &it : items)
        if (t_dictionary *d = criterion(it.c, text, it.kind, it.abstraction, it.select)) {
            atom a;
            atom_setobj(&a, reinterpret_cast<object *>(d));
            any.push_back(a);
        }
    t_dictionary *all = dictionary_new();
    if (!all) {
        for (atom &a : any) object_free(atom_getobj(&a));
        return nullptr;
    }
    if (dictionary_appendatoms(all, S("or"), static_cast<long>(any.size()), any.data()) != 0)
        for (atom &a : any) object_free(atom_getobj(&a));
    // The rows as two arrays of symbols rather than a dictionary each.
    dictionary_appendsym(all, S("@rows"), S("symbols"));
    return all;
}

// A row's entry as a symbol: the symbol the database gave, or one made of
// its text.
symbol *entry_symbol(t_dictionary *row, symbol *key) {
    atom a;
    if (dictionary_getatom(row, key, &a) == 0 && atom_gettype(&a) == ATOM_SYM) return atom_getsym(&a);
    const char *text = text_entry(row, key->name);
    return text ? S(text) : nullptr;
}

// A row of the database's answer unless it is one type 0 shows.
void add_row(symbol *name, symbol *kind, const char *text, long type, name_list &out) {
    if (!name || !*name->name) return;
    if (type != 0 && begins_nocase(name->name, text)) return;
    out.add(name, kind ? kind : S("object"));
}

void database_query(const char *text, long type, name_list &out) {
    static symbol *const name_key = S("_name"), *const kind_key = S("_kind"), *const object = S("object");
    t_dictionary *criteria = criteria_for(text, type);
    t_dictionary *result = criteria ? dictionary_new() : nullptr;
    if (result && interface_qordb_search(criteria, result)) {
        long ac = 0, kc = 0;
        atom *av = nullptr, *kv = nullptr;
        // Symbols need no conversion: the arrays are read as they stand.
        if (dictionary_getatoms_ext(result, name_key, 0, &ac, &av) == 0) {
            // The rows as symbols: a name and its kind at the same index.
            if (dictionary_getatoms_ext(result, kind_key, 0, &kc, &kv) != 0) kc = 0;
            out.reserve(static_cast<std::size_t>(ac));
            for (long i = 0; i < ac; ++i)
                if (atom_gettype(av + i) == ATOM_SYM)
                    add_row(atom_getsym(av + i), i < kc && atom_gettype(kv + i) == ATOM_SYM ? atom_getsym(kv + i) : nullptr,
                            text, type, out);
        } else if (dictionary_getatoms(result, S("results"), &ac, &av) == 0) {
            // A database that knows only the dictionary rows.
            for (long i = 0; i < ac; ++i) {
                if (atom_gettype(av + i) != ATOM_OBJ || !atom_getobj(av + i)) continue;
                auto *row = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
                add_row(entry_symbol(row, name_key), entry_symbol(row, kind_key), text, type, out);
            }
        }
    }
    if (result) object_free(result);
    if (criteria) object_free(criteria);
    if (type == 0 || type == 1) {
        long n = 0;
        symbol **matches = nullptr;
        nametab_getmatches(text, &n, &matches, type == 0 ? 1 : -1);
        for (long i = 0; i < n && matches; ++i)
            if (matches[i]) out.add(matches[i], object);
        if (matches) sysmem_freeptr(matches);
    }
}

bool same_entries(const std::vector<t_userhistory_entry> &kept, const t_userhistory_entry *found, long n) {
    if (static_cast<long>(kept.size()) != n) return false;
    for (long i = 0; i < n; ++i)
        if (kept[i].text != found[i].text || kept[i].date != found[i].date) return false;
    return true;
}

// The history entries containing the text, as a table of their texts and
// dates that the caller frees. The table made last is kept (retained) and
// given again while the entries found are the same ones: the two queries of
// a typed key ask with the same text, and a thousand entries a table was
// most of a query.
t_hashtab *history_for(const char *text) {
    static std::mutex lock;
    static t_hashtab *kept = nullptr;
    static std::vector<t_userhistory_entry> kept_entries;
    std::lock_guard<std::mutex> hold(lock);
    long n = 0;
    t_userhistory_entry *entries = nullptr;
    userhistory_search(S("newobj"), text, &n, &entries);
    if (!entries) return nullptr;
    if (kept && same_entries(kept_entries, entries, n) && object_retain(reinterpret_cast<object *>(kept)) == 0) {
        sysmem_freeptr(entries);
        return kept;
    }
    // A slot for each entry: the ranking looks up every name listed in it.
    t_hashtab *table = n > 0 ? hashtab_new(n) : nullptr;
    for (long i = 0; table && i < n; ++i)
        if (entries[i].text && !hashtab_hasentry(table, entries[i].text))
            hashtab_storelong(table, entries[i].text, entries[i].date);
    if (kept) object_free(kept);
    kept = nullptr;
    kept_entries.clear();
    // Kept only when it can be shared: the caller's free then lets it go
    // only as the last one.
    if (table && object_retain(reinterpret_cast<object *>(table)) == 0) {
        kept = table;
        kept_entries.assign(entries, entries + n);
    }
    sysmem_freeptr(entries);
    return table;
}

symbol **symbol_array(const std::vector<symbol *> &v) {
    if (v.empty()) return nullptr;
    auto **a = reinterpret_cast<symbol **>(sysmem_newptr(static_cast<long>(v.size() * sizeof(symbol *))));
    if (a) std::copy(v.begin(), v.end(), a);
    return a;
}

}  // namespace

extern "C" {

void jnewobj_autocompletion_query(t_jbox *b, const char *text, long type, long *count, symbol ***names,
                                  symbol ***kinds, t_hashtab **history, long *rank) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    if (kinds) *kinds = nullptr;
    if (history) *history = nullptr;
    if (rank) *rank = 1;
    if (!text) return;
    name_list found;
    symbol *ns = name_space_of(b);
    if (ns == S("box")) {
        database_query(text, type, found);
        if (history) *history = history_for(text);
    } else {
        custom_query(ns, text, type, found);
    }
    symbol **n = symbol_array(found.names), **k = symbol_array(found.kinds);
    if (found.names.empty() || !n || !k) {
        if (n) sysmem_freeptr(n);
        if (k) sysmem_freeptr(k);
        return;
    }
    if (count) *count = static_cast<long>(found.names.size());
    if (names) *names = n;
    else sysmem_freeptr(n);
    if (kinds) *kinds = k;
    else sysmem_freeptr(k);
}

long jnewobj_tokenmode(t_jbox *, const char *text, long caret, long *start) {
    if (start) *start = 0;
    return text ? qor::patcher::completion_tokenmode(text, caret, start) : 0;
}

void jnewobj_getdescription(t_jbox *, symbol *name, symbol *, const char **text) {
    if (!text) return;
    *text = nullptr;
    t_dictionary *info = class_info(name);
    if (!info) return;
    const char *xml = text_entry(info, "description_xml");
    *text = xml ? xml : text_entry(info, "description");
}

void jnewobj_getnametextandicon(t_jbox *, symbol *name, symbol *kind, const char **text, void **icon) {
    if (icon) *icon = filekind_nametoicon(kind ? kind : S("object"));
    if (!text) return;
    *text = text_entry(class_info(name), "digest");
    if (*text || !name) return;
    char file[512] = "";
    if (nametab_filename(file, name) == 0 && file[0]) *text = text_entry(class_info(gensym(file)), "digest");
}

void jnewobj_getargumentinfo(t_jbox *, symbol *name, long *count, t_completion_argument **records) {
    if (count) *count = 0;
    if (records) *records = nullptr;
    if (!name || !count || !records) return;
    if (qorclass *c = class_findbyname(S("box"), name, nullptr); c && class_is_ui(c)) return;
    t_dictionary *args = sub_dictionary(class_info(name), "objargs");
    long n = 0;
    symbol **keys = nullptr;
    if (!args || dictionary_getkeys(args, &n, &keys) != 0 || n <= 0) return;
    auto *r = reinterpret_cast<t_completion_argument *>(sysmem_newptrclear(n * static_cast<long>(sizeof(t_completion_argument))));
    if (r) {
        for (long i = 0; i < n; ++i) {
            t_dictionary *a = sub_dictionary(args, keys[i]->name);
            r[i].name = keys[i];
            r[i].fullname = text_entry(a, "fullname");
            r[i].type = text_entry(a, "type");
            r[i].digest = text_entry(a, "digest");
            r[i].description = text_entry(a, "description");
            t_atom_long optional = 0;
            r[i].optional = !a || (dictionary_getlong(a, S("optional"), &optional) == 0 && optional != 0) ? 1 : 0;
        }
        *count = n;
        *records = r;
    }
    dictionary_freekeys(args, n, keys);
}

void jnewobj_getattributeinfo(t_jbox *, symbol *name, long *count, t_completion_attribute **records) {
    if (count) *count = 0;
    if (records) *records = nullptr;
    if (!name || !count || !records) return;
    t_dictionary *attrs = sub_dictionary(class_info(name), "attributes");
    long n = 0;
    symbol **keys = nullptr;
    if (!attrs || dictionary_getkeys(attrs, &n, &keys) != 0 || n <= 0) return;
    auto *r = reinterpret_cast<t_completion_attribute *>(sysmem_newptrclear(n * static_cast<long>(sizeof(t_completion_attribute))));
    long kept = 0;
    for (long i = 0; r && i < n; ++i) {
        t_dictionary *a = sub_dictionary(attrs, keys[i]->name);
        t_atom_long set = 1;
        if (a && dictionary_hasentry(a, S("set")) && dictionary_getlong(a, S("set"), &set) == 0 && set == 0) continue;
        t_completion_attribute &rec = r[kept++];
        rec.name = keys[i];
        rec.type = text_entry(a, "type");
        rec.description = text_entry(a, "description");
        rec.digest = text_entry(a, "digest");
        rec.flags = 0;
        t_atom_long size = 0;
        rec.size = a && dictionary_getlong(a, S("size"), &size) == 0 ? static_cast<long>(size) : 0;
        rec.default_value = text_entry(a, "default_value");
    }
    dictionary_freekeys(attrs, n, keys);
    if (r && kept > 0) {
        *count = kept;
        *records = r;
    } else if (r) {
        sysmem_freeptr(r);
    }
}

void jnewobj_replacenametext(t_jbox *, const char *name, const char *text, long, char **newtext, long *selstart,
                             long *selend) {
    if (newtext) *newtext = nullptr;
    if (!name || !text || !newtext) return;
    const std::string out = qor::patcher::completion_replacenametext(name, text, selstart, selend);
    char *buf = reinterpret_cast<char *>(sysmem_newptr(static_cast<long>(out.size() + 1)));
    if (!buf) return;
    std::memcpy(buf, out.c_str(), out.size() + 1);
    *newtext = buf;
}

void jnewobj_addcompletion(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(jnewobj_autocompletion_query), "autocompletion_query", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_tokenmode), "tokenmode", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_getdescription), "getdescription", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_getnametextandicon), "getnametextandicon", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_getargumentinfo), "getargumentinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_getattributeinfo), "getattributeinfo", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jnewobj_replacenametext), "replacenametext", ARG_DIRECT, 0);
}

}  // extern "C"
