// Replacements that start-up files declare for box text: a text substitution
// rewrites what a user types into an object box; an object substitution
// ("define") rewrites the text of an object box into the text of another
// class, with default arguments and attributes, every time the box is
// evaluated; a tag gives a replacement name its tags for the object
// database. The tables start empty and only grow: a later declaration of a
// name replaces the earlier one.
#include "patcher/boxes/substitutions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "patcher/boxes/object_box.h"
#include "patcher/editing/editor_services.h"
#include "patcher/model/patcher_records.h"
#include "kernel/model/attributes.h"

using namespace qor::patcher;

namespace {

// Declarations fill one shared set of tables, and box evaluation reads them. substitute_set stores
// either replacement text or a dictionary with the class, its fixed arguments and its attributes,
// and registers the dictionary's name with the editor. Tags and sticky values are read at that
// moment, so they must be declared before the names they are meant for. jnewobj_substitute looks
// up a box's first word and merges the stored dictionary with the typed atoms into a new atombuf.
// Lookups hand out pointers into the tables, which last until the same name is declared again.
struct tables {
    std::unordered_map<symbol *, std::string> text;        // first word -> replacement text
    std::unordered_map<symbol *, t_dictionary *> objects;  // name -> substitution dictionary (owned)
    std::unordered_map<symbol *, std::string> tags;        // class -> tag text
    // Null means that none is set, and the editor is then given an empty string.
    symbol *sticky_package = nullptr;
    // Used when the class being declared has no entry in tags.
    symbol *sticky_tag = nullptr;
};

// Made at the first declaration and kept for the life of the process.
tables &the_tables() {
    // Held by pointer and not deleted, so no destructor runs at exit while static objects
    // elsewhere may still look names up.
    static auto *t = new tables;
    return *t;
}

std::string joined(long count, atom *av) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(count, av, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// A lone "@" has no name after it and counts as a plain argument. Reading name[1] stays in bounds
// because name[0] is then known not to be the terminator.
bool is_attribute_word(const atom *a) {
    return atom_gettype(a) == ATOM_SYM && atom_getsym(a)->name[0] == '@' && atom_getsym(a)->name[1];
}

// "arg1" to "arg9": the defaults of the typed plain arguments, not attributes.
bool is_argument_key(symbol *key) {
    const char *k = key->name;
    return std::strstr(k, "arg") && std::strlen(k) >= 4 && k[3] >= '1' && k[3] <= '9';
}

symbol *first_symbol(t_atombuf *b) {
    if (!b || b->a_argc < 1 || atom_gettype(b->a_argv) != ATOM_SYM) return nullptr;
    return atom_getsym(b->a_argv);
}

// The typed attribute groups, in their order, each with its values.
struct typed_group {
    symbol *key;
    std::vector<atom> values;
    bool used = false;
};

// The "@" is dropped so that keys compare directly with the dictionary's keys. For example "@a 1 2
// @b" gives a with {1, 2} and b with no values. A key typed twice makes two groups, and values
// before the first attribute word are ignored.
std::vector<typed_group> typed_groups(long ac, const atom *av, long from) {
    std::vector<typed_group> groups;
    for (long i = from; i < ac; ++i) {
        if (is_attribute_word(av + i))
            groups.push_back({gensym(atom_getsym(av + i)->name + 1), {}});
        else if (!groups.empty())
            groups.back().values.push_back(av[i]);
    }
    return groups;
}

// Falls back to "box" when the box is null, is not in a patcher, or its patcher names no class
// namespace.
symbol *box_namespace(t_jbox *b) {
    static symbol *const box = gensym("box");
    if (!b || !is_patcher(b->b_patcher)) return box;
    symbol *ns = as_patcher(b->b_patcher)->classnamespace;
    return ns && ns->name[0] ? ns : box;
}

}  // namespace

namespace qor::patcher {

void substitute_set(symbol *name, long count, atom *av, long text_flag) {
    if (!name || count <= 0 || !av) return;
    tables &t = the_tables();
    if (text_flag) {
        std::string text = joined(count, av);
        if (!text.empty()) t.text[name] = std::move(text);
        return;
    }
    t_dictionary *d = dictionary_new();
    if (!d) return;
    // A class given as a number is turned into the symbol of its text, since the dictionary stores
    // the class as a symbol.
    symbol *cls = atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : gensym(joined(1, av).c_str());
    dictionary_appendsym(d, gensym("substitution_object"), cls);
    // Atoms from index 1 up to the first attribute word are fixed arguments. With "bar 5 6 @color
    // 1" plain stops at 3: two arguments are stored, and two atoms go on as attributes.
    long plain = 1;
    while (plain < count && !is_attribute_word(av + plain)) ++plain;
    if (plain > 1) dictionary_appendatoms(d, gensym("substitution_arguments"), plain - 1, av + 1);
    // The count is passed as a short, so it is capped at 32767 rather than left to wrap.
    if (plain < count) attr_args_dictionary(d, static_cast<short>(std::min<long>(count - plain, 32767)), av + plain);
    auto it = t.objects.find(name);
    if (it != t.objects.end()) {
        // The table owns its dictionaries, so the replaced one is freed here. A pointer that
        // substitute_object gave out for this name earlier must not be used after this.
        object_free(it->second);
        it->second = d;
    } else {
        t.objects[name] = d;
    }
    const char *package = t.sticky_package ? t.sticky_package->name : "";
    std::string tags;
    // A tag declared for the class wins over the sticky tag.
    if (auto tag = t.tags.find(cls); tag != t.tags.end())
        tags = tag->second;
    else if (t.sticky_tag)
        tags = t.sticky_tag->name;
    if (auto reg = editor_services_get().fakeobject_register) reg(name->name, package, tags.c_str());
}

void substitute_settag(symbol *cls, long count, atom *av) {
    if (!cls || count <= 0 || !av) return;
    std::string text = joined(count, av);
    if (!text.empty()) the_tables().tags[cls] = std::move(text);
}

void substitute_setstickypackage(long count, atom *av) {
    if (count <= 0 || !av) return;
    static symbol *const quotes = gensym("\"\"");
    // An empty symbol or one made of two quote characters clears the setting, and so does an atom
    // that is not a symbol.
    const auto cleared = [](const atom *a) -> symbol * {
        if (atom_gettype(a) != ATOM_SYM) return nullptr;
        symbol *s = atom_getsym(a);
        return (s->name[0] == 0 || s == quotes) ? nullptr : s;
    };
    tables &t = the_tables();
    t.sticky_package = cleared(av);
    // With one atom the earlier tag stays in force; clearing it takes an explicit second atom.
    if (count >= 2) t.sticky_tag = cleared(av + 1);
}

const char *substitute_text(symbol *word) {
    if (!word) return nullptr;
    tables &t = the_tables();
    auto it = t.text.find(word);
    return it == t.text.end() ? nullptr : it->second.c_str();
}

t_dictionary *substitute_object(symbol *word) {
    if (!word) return nullptr;
    tables &t = the_tables();
    auto it = t.objects.find(word);
    return it == t.objects.end() ? nullptr : it->second;
}

}  // namespace qor::patcher

extern "C" {

void fakeobject_init(void) { (void)the_tables(); }

// Either output may be null, as when transform_convertmfi_enable asks just for the answer. The
// dictionary given back still belongs to the table.
long jnewobj_cansubstitute(t_jbox *b, symbol **name, t_dictionary **substitution) {
    if (name) *name = nullptr;
    if (substitution) *substitution = nullptr;
    symbol *word = b ? first_symbol(b->b_binbuf) : nullptr;
    if (!word) return 0;
    if (name) *name = word;
    t_dictionary *d = substitute_object(word);
    if (!d) return 0;
    if (substitution) *substitution = d;
    return 1;
}

// Returns -1 when result is null, else 0, even if nothing was substituted. The caller tells the
// cases apart by comparing *result with text: a different pointer is a new atombuf that the caller
// must free.
long jnewobj_substitute(t_jbox *b, t_atombuf *text, t_atombuf **result, long marker) {
    if (!result) return -1;
    *result = text;
    if (!b || !text) return 0;
    // The name comes from the box's own atoms while the arguments come from text. A first atom
    // that is not a symbol gives a null name, which finds nothing, so past this point b_binbuf
    // holds at least one atom.
    t_dictionary *d = substitute_object(first_symbol(b->b_binbuf));
    if (!d) return 0;
    static symbol *const object_key = gensym("substitution_object"),
                         *const arguments_key = gensym("substitution_arguments"), *const mfi = gensym("mfi"),
                         *const mfi_word = gensym("@mfi");
    const long ac = static_cast<long>(text->a_argc);
    const atom *av = text->a_argv;
    long plain_end = 1;
    while (plain_end < ac && !is_attribute_word(av + plain_end)) ++plain_end;
    const long typed = std::max(0L, plain_end - 1);  // a1 ... ak
    std::vector<typed_group> groups = typed_groups(ac, av, plain_end);

    std::vector<atom> out;
    symbol *cls = nullptr;
    dictionary_getsym(d, object_key, &cls);
    atom a;
    atom_setsym(&a, cls ? cls : gensym(""));
    out.push_back(a);
    // Order of the result: class, fixed arguments, typed or default arguments, declared
    // attributes, then other typed attributes. If the dictionary has class bar, argument 5, arg1
    // 10, arg2 20 and color 1, typing "foo 7 @color 3" gives "bar 5 7 20 @color 3".
    long n = 0;
    atom *args = nullptr;
    if (dictionary_getatoms(d, arguments_key, &n, &args) == 0 && args) out.insert(out.end(), args, args + n);
    long used = 0;
    for (long k = 1; k <= 9; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "arg%ld", k);
        atom def;
        // Defaults must be numbered without a gap: if arg2 is absent, arg3 is not read.
        if (dictionary_getatom(d, gensym(key), &def) != 0) break;
        if (typed >= k) {
            out.push_back(av[k]);
            used = k;
        } else {
            out.push_back(def);
        }
    }
    // Typed arguments beyond the numbered defaults are passed on unchanged.
    for (long k = used + 1; k <= typed; ++k) out.push_back(av[k]);
    long count = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        symbol *key = keys[i];
        if (key == object_key || key == arguments_key || is_argument_key(key)) continue;
        const std::vector<atom> *values = nullptr;
        for (typed_group &g : groups)
            if (!g.used && g.key == key) {
                g.used = true;
                values = &g.values;
                break;
            }
        long vn = 0;
        atom *vv = nullptr;
        std::vector<atom> own;
        if (!values && dictionary_getatoms(d, key, &vn, &vv) == 0 && vv) {
            own.assign(vv, vv + vn);
            values = &own;
        }
        // An attribute typed without values lands here too, so a bare "@color" drops the declared
        // default instead of restoring it.
        if (!values || values->empty()) continue;
        atom_setsym(&a, gensym((std::string("@") + key->name).c_str()));
        out.push_back(a);
        out.insert(out.end(), values->begin(), values->end());
    }
    if (keys) dictionary_freekeys(d, count, keys);
    for (const typed_group &g : groups) {
        if (g.used) continue;
        atom_setsym(&a, gensym((std::string("@") + g.key->name).c_str()));
        out.push_back(a);
        out.insert(out.end(), g.values.begin(), g.values.end());
    }
    // The marker adds "@mfi" and the typed name, but just for classes that have an mfi attribute.
    // Both atoms count towards the size limit below.
    if (marker && cls) {
        qorclass *c = class_findbyname_casefree(box_namespace(b), cls);
        if (c && qor::kernel::class_attr_find(c, mfi)) {
            atom_setsym(&a, mfi_word);
            out.push_back(a);
            out.push_back(b->b_binbuf->a_argv[0]);
        }
    }
    // Past this many atoms the substitution is not used: the text is
    // evaluated as it was typed.
    if (static_cast<long>(out.size()) > kMostSubstitutedAtoms) {
        object_error(&b->b_ob, "substitution of %s gives %ld atoms, more than %ld: the text is used as typed",
                     first_symbol(b->b_binbuf)->name, static_cast<long>(out.size()), kMostSubstitutedAtoms);
        return 0;
    }
    // If this fails, *result still points to the typed text, so the caller has something to
    // evaluate.
    t_atombuf *made = atombuf_new(static_cast<long>(out.size()), out.data());
    if (!made) return 0;
    *result = made;
    return 0;
}

}  // extern "C"
