// String boxes that measure, search and compare: string.length,
// string.indexof, string.compare, string.change and string.startswith
// (aliases string.endswith, string.contains).
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
namespace text = qor::objects::values::text;
using qor::objects::assist_text;

namespace {

// Computes numbers from the text held in a box's string inlets: a length, a match position, an
// order, a change flag and a prefix, suffix or substring test. The init functions at the end
// register the classes, and these pointers keep them for the constructors. Each bang handler reads
// its inlets through a string_slots object in an inner block, stores a plain result there, and
// sends it only after that block has closed. Sending to an outlet runs the connected boxes before
// it returns, so nothing is sent while the slots are in use.
qorclass *g_length = nullptr, *g_indexof = nullptr, *g_compare = nullptr, *g_change = nullptr,
         *g_startswith = nullptr;

// --- string.length -----------------------------------------------------------------------------------

struct t_length {
    // The object header has to stay the first member: the runtime handles a pointer to this struct
    // as a pointer to its header. The same holds for the other box structs below.
    object ob;
    void *out;
};

void *length_new() {
    auto *x = static_cast<t_length *>(object_alloc(g_length));
    if (!x) return nullptr;
    x->out = intout(x);
    setup_string_box(&x->ob);
    return x;
}

void length_bang(t_length *x) {
    std::size_t n = 0;
    {
        string_slots s(&x->ob, 1, 0);
        // Counts characters, not bytes. A missing inlet string leaves n at 0, the same result as
        // an empty text.
        if (s.in(0)) n = text::count(s.text(0)).chars;
    }
    outlet_int(x->out, static_cast<t_atom_long>(n));
}

void length_clear(t_length *x) {
    // The box is held while its inlet string is emptied. Nothing is sent from here; the new length
    // goes out with the next bang.
    box_hold hold(&x->ob);
    if (t_string *s = stringobj_inlet_value(&x->ob, 0)) string_clear(s);
}

void length_assist(t_length *, void *, long io, long, char *s) {
    assist_text(s, "%s", io == qor::objects::assist_outlet ? "length out" : "string in");
}

// --- string.indexof ----------------------------------------------------------------------------------

struct t_indexof {
    object ob;
    void *out;
};

void *indexof_new() {
    auto *x = static_cast<t_indexof *>(object_alloc(g_indexof));
    if (!x) return nullptr;
    x->out = intout(x);
    setup_string_box(&x->ob);
    return x;
}

// The character position of the first match of pattern in t, or -1.
t_atom_long index_of(std::string_view t, std::string_view pattern) {
    std::size_t skipped = 0;
    // The search reports the characters it passed over through skipped, and that count is the
    // result. It has a meaning only after a match, so npos is tested first.
    return text::searcher(pattern).find(text::walk(t), 0, &skipped) == text::npos ? -1
                                                                                 : static_cast<t_atom_long>(skipped);
}

void indexof_bang(t_indexof *x) {
    t_atom_long r = -1;
    {
        string_slots s(&x->ob, 2, 0);
        // The left inlet holds the pattern and the right inlet the text searched: "lo" on the left
        // and "hello" on the right give 3. A missing string gives -1, like no match.
        if (s.in(0) && s.in(1)) r = index_of(s.text(1), s.text(0));
    }
    outlet_int(x->out, r);
}

void indexof_assist(t_indexof *, void *, long io, long, char *s) {
    assist_text(s, "%s", io == qor::objects::assist_outlet ? "index out" : "string in");
}

// --- string.compare, string.change -------------------------------------------------------------------

struct t_compare {
    object ob;
    void *out;
    char change;
    char cmpmode;
    char casemode;
};

// Folds ASCII capitals only: 'Q' is 81 - 65 + 97 = 113, which is 'q'. Every other byte passes
// through unchanged, including those of multi-byte characters.
int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Byte-wise order of a and b: -1, 0 or 1.
int compare_bytes(std::string_view a, std::string_view b, bool fold_case) {
    // Only the common length is compared byte by byte; if that part is equal, the shorter text
    // sorts first. For "ab" and "abc", n is 2, both bytes match, and 2 < 3 gives -1.
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int p = fold_case ? fold(text::bytes(a)[i]) : text::bytes(a)[i];
        const int q = fold_case ? fold(text::bytes(b)[i]) : text::bytes(b)[i];
        if (p != q) return p < q ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void *compare_new(symbol *s, long ac, atom *av) {
    // One constructor and one struct serve both classes, told apart by the name the box was
    // created under. A null name makes a string.compare.
    const bool change = s && std::strcmp(s->name, "string.change") == 0;
    auto *x = static_cast<t_compare *>(object_alloc(change ? g_change : g_compare));
    if (!x) return nullptr;
    x->out = intout(x);  // right of the string outlet of string.change
    setup_string_box(&x->ob);
    x->change = change;
    ac = list_count(ac, av);
    // Arguments ahead of the attributes become the initial text of the right inlet, the one the
    // first bang compares against.
    if (const long plain = plain_args(ac, av); plain > 0) {
        char *t = args_text(plain, av);
        set_inlet_text(&x->ob, 1, t);
        sysmem_freeptr(t);
    }
    // The count is passed as a short, so it is capped first: 32768 would otherwise turn into a
    // negative number.
    if (ac > 0) attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

void compare_bang(t_compare *x) {
    t_atom_long value = 0;
    {
        string_slots s(&x->ob, 2, 0);
        if (s.in(0) && s.in(1)) {
            const int c = compare_bytes(s.text(0), s.text(1), x->casemode);
            // With cmpmode off the result is 1 for equal texts and 0 for different ones; with it
            // on, it is the order -1, 0 or 1, where 0 means equal.
            value = x->cmpmode ? c : c == 0;
        }
    }
    outlet_int(x->out, value);
}

void change_bang(t_compare *x) {
    bool different = false;
    {
        string_slots s(&x->ob, 2, 1);
        // With a string missing nothing is sent at all, unlike string.compare, which still sends
        // 0.
        if (!s.in(0) || !s.in(1) || !s.out(0)) return;
        const std::string_view now = s.text(0);
        // An exact byte comparison, without the case folding of string.compare. It must come
        // before the right inlet is overwritten below, as it reads the text of the previous bang.
        different = now != s.text(1);
        if (different) s.set(0, now);
        // The right inlet remembers the text, under its own write lock.
        string_rdunlock(s.in(1));
        // The read lock had to be given up first, since a write lock cannot be had while it is
        // held. The view in now belongs to the left inlet, whose lock is not touched here.
        string_wrlock(s.in(1));
        string_clear_nolock(s.in(1));
        string_append_len_nolock(s.in(1), now.data(), static_cast<long>(now.size()));
        string_wrunlock(s.in(1));
        // Takes the read lock again, so the block ends with this inlet locked as it was before the
        // update.
        string_rdlock(s.in(1));
    }
    // The flag goes out before the string, right outlet to left. If the right inlet holds "a", a
    // bang with "b" sends 1 and then "b"; a second bang sends only 0.
    outlet_int(x->out, different);
    if (different) send_string_outlet(&x->ob, 0);
}

void compare_assist(t_compare *x, void *, long io, long index, char *s) {
    if (io != qor::objects::assist_outlet)
        assist_text(s, "string in");
    else if (!x->change)
        assist_text(s, "1 if identical, 0 if different");
    else
        assist_text(s, "%s", index == 0 ? "string out if changed" : "1 if different, 0 if identical");
}

// --- string.startswith, string.endswith, string.contains -----------------------------------------------

struct t_startswith {
    object ob;
    void *out;
    long mode;
};

// The order is significant: the position of a name is the mode that starts_test switches on and
// that the assist and helpname texts index by.
constexpr const char *kStartsNames[] = {"string.startswith", "string.endswith", "string.contains"};

void *startswith_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_startswith *>(object_alloc(g_startswith));
    if (!x) return nullptr;
    x->out = intout(x);
    setup_string_box(&x->ob);
    x->mode = variant_of(s, kStartsNames);
    if (list_count(ac, av) > 0) {
        char *t = args_text(ac, av);
        set_inlet_text(&x->ob, 1, t);
        sysmem_freeptr(t);
    }
    return x;
}

bool starts_test(long mode, std::string_view s1, std::string_view s2) {
    // Without this test an empty second string would match in all three modes.
    if (s2.empty()) return false;
    switch (mode) {
        // No length check is needed, as substr stops at the end of the text: "ab" against "abc"
        // compares "ab" with "abc" and fails.
        case 0: return s1.substr(0, s2.size()) == s2;
        // The length test must come first, because the unsigned subtraction would wrap for a
        // shorter text. For "hello" and "lo" the comparison starts at 5 - 2 = 3.
        case 1: return s1.size() >= s2.size() && s1.substr(s1.size() - s2.size()) == s2;
        default: return s1.find(s2) != std::string_view::npos;
    }
}

void startswith_bang(t_startswith *x) {
    bool r = false;
    {
        string_slots s(&x->ob, 2, 0);
        if (s.in(0) && s.in(1)) r = starts_test(x->mode, s.text(0), s.text(1));
    }
    outlet_int(x->out, r);
}

void startswith_assist(t_startswith *x, void *, long io, long index, char *s) {
    static const char *const how[] = {"starts with", "ends with", "contains"};
    if (io == qor::objects::assist_outlet)
        assist_text(s, "1 if string1 %s string2, 0 if not", how[x->mode]);
    else
        assist_text(s, "%s", index == 0 ? "string in (string1)" : "comparison string in (string2)");
}

void startswith_helpname(t_startswith *x, char *s) { assist_text(s, "%s", nth(kStartsNames, x->mode)); }

}  // namespace

void string_length_init() {
    g_length = string_class("string.length", as_method(length_new), nullptr, sizeof(t_length), {}, 1, 0,
                            {{as_method(length_bang), "bang", ARG_NONE},
                             {as_method(length_clear), "clear", ARG_NONE},
                             {as_method(length_assist), "assist", ARG_DIRECT}});
    register_string_class(g_length);
}

void string_indexof_init() {
    g_indexof = string_class("string.indexof", as_method(indexof_new), nullptr, sizeof(t_indexof), {}, 2, 0,
                             {{as_method(indexof_bang), "bang", ARG_NONE},
                              {as_method(indexof_assist), "assist", ARG_DIRECT}});
    register_string_class(g_indexof);
}

void string_compare_init() {
    g_compare = string_class("string.compare", as_method(compare_new), nullptr, sizeof(t_compare), {ARG_ATOMS}, 2, 0,
                             {{as_method(compare_bang), "bang", ARG_NONE},
                              {as_method(compare_assist), "assist", ARG_DIRECT}});
    // The attributes are added only when the class was made, and to string.compare alone;
    // string.change has neither.
    if (g_compare) {
        add_onoff_attr(g_compare, "cmpmode", offsetof(t_compare, cmpmode), "Use Lexicographic Comparison");
        add_onoff_attr(g_compare, "casemode", offsetof(t_compare, casemode), "Compare Case-Insensitively");
    }
    register_string_class(g_compare);
    // The counts 2 and 1 have to agree with the slots change_bang opens.
    g_change = string_class("string.change", as_method(compare_new), nullptr, sizeof(t_compare), {ARG_ATOMS}, 2, 1,
                            {{as_method(change_bang), "bang", ARG_NONE},
                             {as_method(compare_assist), "assist", ARG_DIRECT}});
    register_string_class(g_change);
}

void string_startswith_init() {
    g_startswith = string_class("string.startswith", as_method(startswith_new), nullptr, sizeof(t_startswith),
                                {ARG_ATOMS}, 2, 0,
                                {{as_method(startswith_bang), "bang", ARG_NONE},
                                 {as_method(startswith_assist), "assist", ARG_DIRECT},
                                 {as_method(startswith_helpname), "helpname", ARG_DIRECT}});
    // The aliases share this one class, so their spelling must match kStartsNames for
    // startswith_new to pick the right mode.
    register_string_class(g_startswith, {"string.endswith", "string.contains"});
}
