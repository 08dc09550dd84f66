// String boxes that convert and iterate: string.tosymbol, string.iter
// (aliases string.chars, string.bytes, string.utf8), string.toarray (alias
// string.tolist) and string.frombytes (aliases string.fromutf8,
// string.fromsymlist, string.fromchars).
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
namespace text = qor::objects::values::text;
using qor::objects::assist_text;

namespace {

// Each pointer is filled by the matching init function at the end, and the new functions allocate
// their boxes from it, so a box can be made only after its init has run.
qorclass *g_tosymbol = nullptr, *g_iter = nullptr, *g_toarray = nullptr, *g_frombytes = nullptr;

// The text of inlet i, copied under the box's lock slots.
std::string copy_inlet(object *x, long inlets, long i) {
    string_slots s(x, inlets, 0);
    // The return value is built while s still exists, so the caller gets bytes of its own and can
    // go on using them after the slots are given up.
    return std::string(s.text(i));
}

// --- string.tosymbol ---------------------------------------------------------------------------------

struct t_tosymbol {
    // The object header has to stay the first member, because the same pointer is used both as the
    // box and as a plain object.
    object ob;
    void *out;
};

void *tosymbol_new() {
    auto *x = static_cast<t_tosymbol *>(object_alloc(g_tosymbol));
    if (!x) return nullptr;
    x->out = outlet_new(x, nullptr);
    setup_string_box(&x->ob);
    return x;
}

void tosymbol_bang(t_tosymbol *x) {
    symbol *sym = nullptr;
    {
        // The inner block ends the slots' lifetime before the outlet call, so receivers run
        // without them being held. The symbol stays valid afterwards because gensym keeps symbols
        // in the global symbol table.
        string_slots s(&x->ob, 1, 0);
        // A missing string or a null text pointer becomes the empty symbol, so a bang still
        // produces one message.
        const char *t = s.in(0) ? string_getptr(s.in(0)) : nullptr;
        sym = gensym(t ? t : "");
    }
    outlet_anything(x->out, sym, 0, nullptr);
}

void tosymbol_assist(t_tosymbol *, void *, long io, long, char *s) {
    assist_text(s, "%s", io == qor::objects::assist_outlet ? "symbol out" : "string in");
}

// --- string.iter, string.chars, string.bytes, string.utf8 -----------------------------------------------

struct t_iter {
    object ob;
    void *out;
    long mode;  // 0 characters, 1 bytes, 2 packed characters
};

constexpr const char *kIterNames[] = {"string.iter", "string.chars", "string.bytes", "string.utf8"};

void *iter_new(symbol *s, long, atom *) {
    auto *x = static_cast<t_iter *>(object_alloc(g_iter));
    if (!x) return nullptr;
    x->out = outlet_new(x, nullptr);
    setup_string_box(&x->ob);
    // The position of the name in kIterNames selects the mode: 0 and 1 both become mode 0, 2
    // becomes 1 and 3 becomes 2. Reordering the names would change what the boxes do.
    const long v = variant_of(s, kIterNames);
    x->mode = v <= 1 ? 0 : v - 1;
    return x;
}

void iter_bang(t_iter *x) {
    // Iterating over a copy means that a receiver may change the incoming string in the middle of
    // the loop without disturbing the characters still to be sent.
    const std::string t = copy_inlet(&x->ob, 1, 0);
    if (x->mode == 1) {
        // The unsigned type keeps bytes from 0x80 upwards positive: the two bytes of "é" go out as
        // 195 and 169, not as negative numbers.
        for (unsigned char c : t) outlet_int(x->out, c);
    } else {
        // Kept outside the lambda so that its buffer is reused from character to character. The
        // copy also supplies the null terminator that gensym needs and a slice of t lacks.
        std::string one;
        text::each_char(t, [&](std::size_t at, std::size_t n) {
            if (x->mode == 2) {
                outlet_int(x->out, text::packed(t, at, n));
            } else {
                one.assign(t, at, n);
                outlet_anything(x->out, gensym(one.c_str()), 0, nullptr);
            }
        });
        // Symbols go out without an end marker, while the two numeric modes finish with a 0. Empty
        // text in byte mode therefore sends just that 0.
        if (x->mode == 0) return;
    }
    outlet_int(x->out, 0);
}

void iter_assist(t_iter *, void *, long io, long, char *s) {
    assist_text(s, "%s", io == qor::objects::assist_outlet ? "iterated string characters" : "string in");
}

void iter_helpname(t_iter *x, char *s) {
    // Indexed by mode, not by name, so string.chars opens the help of string.iter.
    static const char *const help[] = {"string.iter", "string.bytes", "string.utf8"};
    assist_text(s, "%s", help[x->mode]);
}

// --- string.toarray, string.tolist ---------------------------------------------------------------------

struct t_toarray {
    object ob;
    void *out;
    // Assigned only in the string.toarray form; toarray_bang and toarray_free test it before use.
    t_atomarray *result;  // string.toarray's, registered under name
    symbol *name;
    // Set by clear: the text then goes out uncut as one element. It has to be separate from the
    // separator text, since an empty separator already means one element per character.
    char whole;
    // Nonzero for string.tolist, which sends a message through send_list instead of filling the
    // registered array.
    char list;
};

constexpr const char *kToarrayNames[] = {"string.toarray", "string.tolist"};

void *toarray_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_toarray *>(object_alloc(g_toarray));
    if (!x) return nullptr;
    x->out = outlet_new(x, nullptr);
    setup_string_box(&x->ob);
    x->list = static_cast<char>(variant_of(s, kToarrayNames));
    if (!x->list) {
        // Registration writes the array's name back through this pointer, and send_array later
        // sends that name rather than the array itself.
        x->name = nullptr;
        x->result = arrayobj_register(
            atomarray_newflags(0, nullptr, ATOMARRAY_FLAG_FREECHILDREN | ATOMARRAY_FLAG_USELOCK), &x->name);
    }
    // The text from args_text belongs to this function, so it is freed once set_inlet_text has
    // used it. Without arguments the separator is a single space.
    char *sep = list_count(ac, av) > 0 ? args_text(ac, av) : nullptr;
    set_inlet_text(&x->ob, 1, list_count(ac, av) > 0 ? sep : " ");
    sysmem_freeptr(sep);
    return x;
}

void toarray_free(t_toarray *x) {
    // The array was registered under a name, so it is given up through arrayobj_release, the
    // counterpart of arrayobj_register.
    if (x->result) arrayobj_release(x->result);
    x->result = nullptr;
}

void toarray_clear(t_toarray *x) {
    // The separator text and the flag change under one hold, as they only make sense together.
    box_hold hold(&x->ob);
    set_inlet_text(&x->ob, 1, "");
    x->whole = 1;
}

void toarray_atomproc(t_toarray *x, long ac, atom *av, long kind) {
    // Input at the separator inlet ends the state set by clear, whatever the input contains. The
    // inner block gives up the hold before the default handler runs.
    if (proxy_getinlet(&x->ob) == 1) {
        box_hold hold(&x->ob);
        x->whole = 0;
    }
    stringobj_atomproc_default(&x->ob, ac, av, kind);
}

// The elements of t cut at every match of sep (one per character for an
// empty separator); a separator at the end adds no empty element.
std::vector<std::string_view> cut_at(std::string_view t, std::string_view sep) {
    // The views point into the bytes of t and own nothing, so the text behind t must outlive the
    // returned vector.
    std::vector<std::string_view> parts;
    if (sep.empty()) {
        text::each_char(t, [&](std::size_t at, std::size_t n) { parts.push_back(t.substr(at, n)); });
        return parts;
    }
    const text::searcher find(sep);
    const text::walk w(t);
    std::size_t copied = 0;
    // The search resumes behind each match, so matches never overlap: "aaa" cut at "aa" gives an
    // empty element and "a". Neighbouring separators give an empty element between them, as in
    // "a,,b".
    for (std::size_t hit = find.find(w, 0); hit != text::npos; hit = find.find(w, copied)) {
        parts.push_back(t.substr(copied, hit - copied));
        copied = hit + find.size();
    }
    // copied is still 0 only when nothing matched, and then the whole text is the one element,
    // even if it is empty. Otherwise the rest is added only if there is one: "a,b," cut at ","
    // ends after "b".
    if (copied == 0 || copied < t.size()) parts.push_back(t.substr(copied));
    return parts;
}

// One element as an atom: what its text reads as when that is one atom,
// otherwise the whole text as a symbol.
atom element_atom(std::string_view part) {
    const std::string t(part);
    struct reading {
        atom first;
        long n;
    } r{{}, 0};
    read_plain_atoms(
        t.c_str(),
        [](atom *a, void *arg) {
            // The callback counts the atoms but keeps just the first, which is enough to tell a
            // single atom from none or several.
            auto *rd = static_cast<reading *>(arg);
            if (rd->n++ == 0) rd->first = *a;
        },
        &r);
    // With no atom or more than one, the text is kept whole, so an element with spaces inside
    // stays one symbol instead of spreading over several list positions.
    if (r.n == 1) return r.first;
    atom a;
    atom_setsym(&a, gensym(t.c_str()));
    return a;
}

void send_list(t_toarray *x, const std::vector<std::string_view> &parts) {
    // Empty text with an empty separator gives no elements, and the list form then stays silent.
    // The array form still sends its array, emptied.
    if (parts.empty()) return;
    // An oversized result is refused as a whole, not shortened. The check comes before the counts
    // are narrowed to short for the outlet calls.
    if (parts.size() > static_cast<std::size_t>(kMaxMessageAtoms)) {
        object_error(&x->ob, "%zu elements are more than one message carries (%ld)", parts.size(), kMaxMessageAtoms);
        return;
    }
    std::vector<atom> atoms;
    atoms.reserve(parts.size());
    // The type of the first converted element decides the message form: a symbol becomes the
    // selector with the rest as its arguments, anything else starts a plain list.
    for (std::string_view p : parts) atoms.push_back(element_atom(p));
    if (atoms[0].type == ATOM_SYM)
        outlet_anything(x->out, atoms[0].value.w_sym, static_cast<short>(atoms.size() - 1), atoms.data() + 1);
    else
        outlet_list(x->out, nullptr, static_cast<short>(atoms.size()), atoms.data());
}

t_string *new_element(std::string_view p) {
    // A view has no null terminator, so its length is passed along with the pointer.
    return p.empty() ? string_new("") : string_new_fromcstring(p.data(), static_cast<long>(p.size()));
}

// The result array's elements become the parts. The string objects of the
// previous result are given the new texts (receivers copy what they keep),
// so a result of about the same size makes and frees no objects.
void send_array(t_toarray *x, const std::vector<std::string_view> &parts) {
    t_atomarray *a = x->result;
    const auto n = static_cast<t_atom_long>(parts.size());
    // The lock is held over the whole update, so a reader that takes it never sees a mix of old
    // and new elements. The calls on the array up to the unlock are therefore the nolock variants.
    atomarray_wrlock(a);
    while (a->count > n) atomarray_deleteindex_nolock(a, static_cast<long>(a->count - 1), 1);
    // Surplus elements are gone by now. Going from 5 elements to 3 deletes two and rewrites three;
    // going from 3 to 5 rewrites three and appends two in one call below.
    const t_atom_long kept = a->count;
    for (t_atom_long i = 0; i < kept; ++i) {
        const std::string_view p = parts[static_cast<std::size_t>(i)];
        atom &e = a->atoms[i];
        // Only this box puts objects into its array, and only strings.
        if (e.type == ATOM_OBJ && e.value.w_obj && object_classname(e.value.w_obj) == vsyms().string) {
            auto *s = reinterpret_cast<t_string *>(e.value.w_obj);
            string_clear_nolock(s);
            if (!p.empty()) string_append_len_nolock(s, p.data(), static_cast<long>(p.size()));
        } else {
            if (e.type == ATOM_OBJ && e.value.w_obj) freeobject(e.value.w_obj);
            atom fresh;
            atom_setobj(&fresh, reinterpret_cast<object *>(new_element(p)));
            atomarray_setindex_nolock(a, static_cast<long>(i), &fresh);
        }
    }
    if (n > kept) {
        std::vector<atom> more(static_cast<std::size_t>(n - kept));
        for (std::size_t i = 0; i < more.size(); ++i)
            atom_setobj(&more[i], reinterpret_cast<object *>(new_element(parts[static_cast<std::size_t>(kept) + i])));
        atomarray_appendatoms_nolock(a, static_cast<long>(more.size()), more.data());
    }
    atomarray_wrunlock(a);
    // Sent after the unlock, so that receivers can lock the array themselves to read it.
    outlet_array(x->out, x->name);
}

void toarray_bang(t_toarray *x) {
    // These strings own the bytes that the views in parts refer to, so they must live until the
    // send functions have returned.
    std::string t, sep;
    bool whole = false;
    {
        string_slots s(&x->ob, 2, 0);
        t = s.text(0);
        // The flag is read under the same slots as the separator, which is not copied when it will
        // not be used.
        whole = x->whole;
        if (!whole) sep = s.text(1);
    }
    std::vector<std::string_view> parts;
    if (whole)
        parts.emplace_back(t);
    else
        parts = cut_at(t, sep);
    if (x->list)
        send_list(x, parts);
    else if (x->result)
        send_array(x, parts);
}

void toarray_assist(t_toarray *x, void *, long io, long index, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "%s", x->list ? "list out" : "array out");
    else
        assist_text(s, "%s", index == 0 ? "string in" : "separator string in");
}

// list is 0 or 1 and doubles as the index into the names.
void toarray_helpname(t_toarray *x, char *s) { assist_text(s, "%s", nth(kToarrayNames, x->list)); }

// --- string.frombytes, string.fromutf8, string.fromsymlist, string.fromchars -------------------------------

struct t_frombytes {
    object ob;
    long mode;  // 0 bytes, 1 packed characters, 2 symbols
};

constexpr const char *kFromNames[] = {"string.frombytes", "string.fromutf8", "string.fromsymlist", "string.fromchars"};

void *frombytes_new(symbol *s, long, atom *) {
    auto *x = static_cast<t_frombytes *>(object_alloc(g_frombytes));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    const long v = variant_of(s, kFromNames);
    // string.fromchars, at position 3, shares the symbol mode of string.fromsymlist.
    x->mode = v > 2 ? 2 : v;
    return x;
}

bool continuation(t_atom_long b) { return b >= 0x80 && b <= 0xBF; }

// The bytes of a packed character, first byte highest; false when the value
// is not one UTF-8 character (0 is valid and stands for nothing). Bits
// above the fourth byte make it invalid.
bool unpack(t_atom_long v, std::string &out) {
    if (v < 0 || v > 0xFFFFFFFFll) return false;
    const t_atom_long b3 = (v >> 24) & 0xFF, b2 = (v >> 16) & 0xFF, b1 = (v >> 8) & 0xFF, b0 = v & 0xFF;
    bool ok = false;
    int n = 0;
    // The size of the value gives the number of bytes, and the highest byte must then be a lead
    // byte for that length. 0xC3A9 has lead 0xC3 and continuation 0xA9, so it yields two bytes;
    // 200 (0xC8) falls in the two-byte range with a high byte of 0 and is rejected.
    if (v < 0x80) {
        ok = true;
        n = v ? 1 : 0;
    } else if (v <= 0xFFFF) {
        ok = b1 >= 0xC0 && b1 <= 0xDF && continuation(b0);
        n = 2;
    } else if (v <= 0xFFFFFF) {
        ok = b2 >= 0xE0 && b2 <= 0xEF && continuation(b1) && continuation(b0);
        n = 3;
    } else {
        ok = b3 >= 0xF0 && b3 <= 0xF7 && continuation(b2) && continuation(b1) && continuation(b0);
        n = 4;
    }
    if (!ok) return false;
    // Bytes are appended from the highest down, which restores text order. For 0, n is 0 and
    // nothing is appended.
    for (int k = n - 1; k >= 0; --k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    return true;
}

void frombytes_process(t_frombytes *x, symbol *selector, long ac, atom *av) {
    ac = list_count(ac, av);
    // The position of the first bad value is only noted here; the error is reported after the
    // slots are released.
    long bad = -1;
    t_atom_long bad_value = 0;
    {
        string_slots s(&x->ob, 0, 1);
        if (!s.out(0)) return;
        std::string r;
        for (long i = 0; i < ac && bad < 0; ++i) {
            const t_atom_long v = qor::objects::atom_int_value(av + i);
            if (x->mode == 0) {
                // Only the low byte counts, so 321 (0x141) gives "A". Zero bytes are dropped,
                // which lets a list end in the 0 that iter_bang sends without changing the text.
                if (v & 0xFF) r.push_back(static_cast<char>(v & 0xFF));
            } else if (x->mode == 1) {
                if (!unpack(v, r)) {
                    // Setting bad also ends the loop. The characters unpacked so far are still
                    // stored below, but no message follows.
                    bad = i;
                    bad_value = v;
                }
            }
        }
        if (x->mode == 2) {
            // A message that starts with a symbol carries it as the selector, apart from the
            // arguments, so it is joined first. Parts are joined without spaces: ab followed by c
            // gives "abc". The other modes ignore the selector.
            if (selector) r += selector->name;
            for (long i = 0; i < ac; ++i) {
                char *t = stringobj_atoms_totext(1, av + i);
                if (t) r += t;
                sysmem_freeptr(t);
            }
        }
        s.set(0, r);
    }
    if (bad >= 0) {
        object_error(&x->ob, "invalid utf8 char (index %ld [%lld]), could not parse", bad,
                     static_cast<long long>(bad_value));
        return;
    }
    send_string_outlet(&x->ob, 0);
}

void frombytes_int(t_frombytes *x, t_atom_long v) {
    // A single number is wrapped as a list of one atom, so it follows the same path as a list and
    // replaces the stored string.
    atom a;
    atom_setlong(&a, v);
    frombytes_process(x, nullptr, 1, &a);
}

void frombytes_float(t_frombytes *x, double v) {
    atom a;
    atom_setfloat(&a, v);
    frombytes_process(x, nullptr, 1, &a);
}

// The selector is dropped here, otherwise symbol mode would put the word list in front of the
// text.
void frombytes_list(t_frombytes *x, symbol *, long ac, atom *av) { frombytes_process(x, nullptr, ac, av); }
void frombytes_anything(t_frombytes *x, symbol *s, long ac, atom *av) { frombytes_process(x, s, ac, av); }
// Sends the stored string again without rebuilding it.
void frombytes_bang(t_frombytes *x) { send_string_outlet(&x->ob, 0); }

void frombytes_assist(t_frombytes *x, void *, long io, long, char *s) {
    static const char *const what[] = {"chars (list)", "bytes (list)", "symbol list"};
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else
        assist_text(s, "%s in", what[x->mode]);
}

// Modes 0 to 2 line up with the first three names, so string.fromchars opens the help of
// string.fromsymlist.
void frombytes_helpname(t_frombytes *x, char *s) { assist_text(s, "%s", nth(kFromNames, x->mode)); }

}  // namespace

void string_iter_init() {
    g_iter = string_class("string.iter", as_method(iter_new), nullptr, sizeof(t_iter), {ARG_ATOMS}, 1, 0,
                          {{as_method(iter_bang), "bang", ARG_NONE},
                           {as_method(iter_assist), "assist", ARG_DIRECT},
                           {as_method(iter_helpname), "helpname", ARG_DIRECT}});
    // The aliases create boxes of the same class, and iter_new tells them apart by name. A new
    // alias also needs its place in kIterNames.
    register_string_class(g_iter, {"string.chars", "string.bytes", "string.utf8"});
}

void string_tosymbol_init() {
    g_tosymbol = string_class("string.tosymbol", as_method(tosymbol_new), nullptr, sizeof(t_tosymbol), {}, 1, 0,
                              {{as_method(tosymbol_bang), "bang", ARG_NONE},
                               {as_method(tosymbol_assist), "assist", ARG_DIRECT}});
    register_string_class(g_tosymbol);
}

void string_toarray_init() {
    // The only class here with a free function, because only its boxes own something registered.
    g_toarray = string_class("string.toarray", as_method(toarray_new), as_method(toarray_free), sizeof(t_toarray),
                             {ARG_ATOMS}, 2, 0,
                             {{as_method(toarray_bang), "bang", ARG_NONE},
                              {as_method(toarray_clear), "clear", ARG_NONE},
                              {as_method(toarray_atomproc), "atomproc", ARG_DIRECT},
                              {as_method(toarray_assist), "assist", ARG_DIRECT},
                              {as_method(toarray_helpname), "helpname", ARG_DIRECT}});
    register_string_class(g_toarray, {"string.tolist"});
}

void string_frombytes_init() {
    // The box has no string inlet, only a string outlet. The int, float, list, anything and
    // inletinfo methods in the table take the place of the default ones that the flags at the end
    // turn off.
    g_frombytes = string_class(
        "string.frombytes", as_method(frombytes_new), nullptr, sizeof(t_frombytes), {ARG_ATOMS}, 0, 1,
        {{as_method(frombytes_int), "int", ARG_LONG},
         {as_method(frombytes_float), "float", ARG_FLOAT},
         {as_method(frombytes_list), "list", ARG_ATOMS},
         {as_method(frombytes_anything), "anything", ARG_ATOMS},
         {as_method(stdinletinfo), "inletinfo", ARG_DIRECT},
         {as_method(frombytes_bang), "bang", ARG_NONE},
         {as_method(frombytes_assist), "assist", ARG_DIRECT},
         {as_method(frombytes_helpname), "helpname", ARG_DIRECT}},
        ARRAYOBJ_NO_INT | ARRAYOBJ_NO_FLOAT | ARRAYOBJ_NO_LIST | ARRAYOBJ_NO_ANYTHING | ARRAYOBJ_NO_STRING |
            ARRAYOBJ_NO_INLETINFO);
    register_string_class(g_frombytes, {"string.fromutf8", "string.fromsymlist", "string.fromchars"});
}
