// String boxes that join and reorder: string.concat, string.prepend (alias
// string.append), string.rotate and string.reverse.
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
namespace text = qor::objects::values::text;
using qor::objects::assist_text;

namespace {

// Each bang here puts together a new text from the inlet strings, in the outlet's string, and
// sends it after the string_slots block has closed. Three of the boxes write the pieces straight
// into the output by clear, reserve and append, while reversing goes through a local string. The
// output is cleared before the inputs are read, so the views taken from the inlets must belong to
// other strings. The rotation amount and the separator are changed under box_hold and take effect
// at the next bang.
qorclass *g_concat = nullptr, *g_rotate = nullptr, *g_reverse = nullptr, *g_prepend = nullptr;

// --- string.concat ---------------------------------------------------------------------------------

struct t_concat {
    object ob;
};

void *concat_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_concat *>(object_alloc(g_concat));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    // The creation words are the right text as they are ("emptystring" too).
    if (list_count(ac, av) > 0) {
        char *t = stringobj_atoms_totext(ac, av);
        // A null or empty conversion leaves inlet 1 as the set-up made it.
        if (t && t[0]) set_inlet_text(&x->ob, 1, t);
        sysmem_freeptr(t);
    }
    return x;
}

void concat_bang(t_concat *x) {
    {
        string_slots s(&x->ob, 2, 1);
        // All three strings are needed; if one is missing, the bang ends without output.
        if (!s.in(0) || !s.in(1) || !s.out(0)) return;
        const std::string_view a = s.text(0), b = s.text(1);
        string_clear_nolock(s.out(0));
        // Both lengths are known here, so the space is reserved once for the two appends.
        string_reserve_nolock(s.out(0), static_cast<long>(a.size() + b.size() + 1));
        string_append_len_nolock(s.out(0), a.data(), static_cast<long>(a.size()));
        string_append_len_nolock(s.out(0), b.data(), static_cast<long>(b.size()));
    }
    send_string_outlet(&x->ob, 0);
}

void concat_assist(t_concat *, void *, long io, long index, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else
        assist_text(s, "%s", index == 0 ? "left string in will be concatenated with the right string" : "set right string");
}

// --- string.rotate ---------------------------------------------------------------------------------

struct t_rotate {
    object ob;
    // Positive moves characters from the end to the front, negative from the front to the end. It
    // may be larger than the text.
    t_atom_long amount;
};

void *rotate_new(t_atom_long amount) {
    auto *x = static_cast<t_rotate *>(object_alloc(g_rotate));
    if (!x) return nullptr;
    // The number inlet is made apart from the string inlets, which is why the class is declared
    // with one inlet although the box also takes an amount through in1.
    intin(x, 1);
    setup_string_box(&x->ob);
    x->amount = amount;
    return x;
}

// Only stores the amount; the text is rotated again at the next bang.
void rotate_in1(t_rotate *x, t_atom_long n) {
    box_hold hold(&x->ob);
    x->amount = n;
}

// The text cut at character `cut`, the part from there on (with any bytes
// that are not characters) put first.
void rotate_into(const string_slots &s, std::string_view t, t_atom_long amount) {
    const text::walk w(t);
    // Characters are counted rather than bytes, so a multibyte character is never split by the
    // cut.
    const auto n = static_cast<t_atom_long>(w.count().chars);
    // The test for n avoids a division by zero on an empty text. The remainder keeps the sign of
    // amount, so with five characters 7 becomes 2 and -7 becomes -2.
    const t_atom_long r = n > 0 ? amount % n : 0;
    // Covers an empty text, an amount of zero and whole turns, all of which copy the text as it
    // is.
    if (r == 0) {
        s.set(0, t);
        return;
    }
    // For abcde an amount of 2 cuts at character 3 and gives deabc, while -2 cuts at character 2
    // and gives cdeab. As r is not zero and smaller than n in size, both parts hold at least one
    // character. offset_of turns the character position into the byte offset used below.
    const std::size_t cut = w.offset_of(static_cast<std::size_t>(r > 0 ? n - r : -r));
    t_string *out = s.out(0);
    string_clear_nolock(out);
    string_reserve_nolock(out, static_cast<long>(t.size() + 1));
    string_append_len_nolock(out, t.data() + cut, static_cast<long>(t.size() - cut));
    string_append_len_nolock(out, t.data(), static_cast<long>(cut));
}

void rotate_bang(t_rotate *x) {
    {
        string_slots s(&x->ob, 1, 1);
        if (!s.in(0) || !s.out(0)) return;
        rotate_into(s, s.text(0), x->amount);
    }
    send_string_outlet(&x->ob, 0);
}

void rotate_assist(t_rotate *, void *, long io, long index, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else
        assist_text(s, "%s", index == 0 ? "string to rotate" : "positions to rotate (negative to rotate left)");
}

// --- string.reverse --------------------------------------------------------------------------------

struct t_reverse {
    object ob;
};

void *reverse_new() {
    auto *x = static_cast<t_reverse *>(object_alloc(g_reverse));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    return x;
}

void reverse_bang(t_reverse *x) {
    {
        string_slots s(&x->ob, 1, 1);
        if (!s.in(0) || !s.out(0)) return;
        const std::string_view t = s.text(0);
        std::string r;
        // Only the bytes that count reports are reversed, so whatever lies beyond them in the text
        // is left out of the result.
        text::append_reversed(r, t.substr(0, text::count(t).bytes));
        s.set(0, r);
    }
    send_string_outlet(&x->ob, 0);
}

void reverse_assist(t_reverse *, void *, long io, long, char *s) {
    assist_text(s, "%s", io == qor::objects::assist_outlet ? "reversed string out" : "string in");
}

// --- string.prepend, string.append -------------------------------------------------------------------

struct t_prepend {
    object ob;
    // Index into kPrependNames: 0 puts the right text in front, 1 puts it behind.
    char append;
    long separator;  // placeholder field of the attribute, which reads inlet 2
};

constexpr const char *kPrependNames[] = {"string.prepend", "string.append"};

// The separator is inlet 2's text.
t_qor_err prepend_separator_get(t_prepend *x, object *, long *ac, atom **av) {
    char alloc = 0;
    // The atom is obtained before the box is held, so a failure can return with nothing to undo.
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    // An empty separator is reported as the emptystring symbol. The setter's args_text recognises
    // that symbol, so the value read here can be passed back in.
    symbol *sym = vsyms().emptystring;
    {
        box_hold hold(&x->ob);
        if (t_string *sep = stringobj_inlet_value(&x->ob, 2)) {
            // The view is valid only under this read lock. The symbol made from it lasts beyond
            // the lock, and the copy into a std::string supplies the terminating zero that gensym
            // needs.
            string_rdlock(sep);
            const std::string_view t = text_of(sep);
            if (!t.empty()) sym = gensym(std::string(t).c_str());
            string_rdunlock(sep);
        }
    }
    atom_setsym(*av, sym);
    return 0;
}

t_qor_err prepend_separator_set(t_prepend *x, object *, long ac, atom *av) {
    // The words are converted before the box is held; if that fails, the old separator stays in
    // place.
    char *t = args_text(ac, av);
    if (!t) return -1;
    {
        box_hold hold(&x->ob);
        set_inlet_text(&x->ob, 2, t);
    }
    sysmem_freeptr(t);
    return 0;
}

void *prepend_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_prepend *>(object_alloc(g_prepend));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    x->append = static_cast<char>(variant_of(s, kPrependNames));
    ac = list_count(ac, av);
    // The words ahead of the attributes together form the text of inlet 1. With none, the inlet
    // keeps the string made by the set-up.
    if (const long plain = plain_args(ac, av); plain > 0) {
        char *t = args_text(plain, av);
        set_inlet_text(&x->ob, 1, t);
        sysmem_freeptr(t);
    }
    // Has to follow setup_string_box, because the separator's setter writes into inlet 2's string.
    attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

void prepend_bang(t_prepend *x) {
    {
        string_slots s(&x->ob, 3, 1);
        if (!s.in(0) || !s.in(1) || !s.in(2) || !s.out(0)) return;
        // With b on the left, a on the right and a dash as separator, string.prepend gives a-b and
        // string.append gives b-a.
        const std::string_view first = s.text(x->append ? 0 : 1), sep = s.text(2), last = s.text(x->append ? 1 : 0);
        t_string *out = s.out(0);
        string_clear_nolock(out);
        string_reserve_nolock(out, static_cast<long>(first.size() + sep.size() + last.size() + 1));
        // The separator is written even when first or last is empty, so an empty right text still
        // yields the dash.
        for (std::string_view part : {first, sep, last})
            string_append_len_nolock(out, part.data(), static_cast<long>(part.size()));
    }
    send_string_outlet(&x->ob, 0);
}

void prepend_assist(t_prepend *x, void *, long io, long index, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else if (index == 0)
        assist_text(s, "string in");
    else if (index == 1)
        assist_text(s, "string in will be %s to the string in the left inlet", x->append ? "appended" : "prepended");
    else
        assist_text(s, "set separator string (or 'emptystring')");
}

void prepend_helpname(t_prepend *x, char *s) { assist_text(s, "%s", nth(kPrependNames, x->append)); }

}  // namespace

void string_concat_init() {
    g_concat = string_class("string.concat", as_method(concat_new), nullptr, sizeof(t_concat), {ARG_ATOMS}, 2, 1,
                            {{as_method(concat_bang), "bang", ARG_NONE},
                             {as_method(concat_assist), "assist", ARG_DIRECT}});
    register_string_class(g_concat);
}

void string_rotate_init() {
    // The amount is an optional number, which is zero when the box is made without one, so the
    // text then passes unchanged.
    g_rotate = string_class("string.rotate", as_method(rotate_new), nullptr, sizeof(t_rotate), {ARG_DEFLONG}, 1, 1,
                            {{as_method(rotate_bang), "bang", ARG_NONE},
                             {as_method(rotate_in1), "in1", ARG_LONG},
                             {as_method(rotate_assist), "assist", ARG_DIRECT}});
    register_string_class(g_rotate);
}

void string_reverse_init() {
    g_reverse = string_class("string.reverse", as_method(reverse_new), nullptr, sizeof(t_reverse), {}, 1, 1,
                             {{as_method(reverse_bang), "bang", ARG_NONE},
                              {as_method(reverse_assist), "assist", ARG_DIRECT}});
    register_string_class(g_reverse);
}

void string_prepend_init() {
    g_prepend = string_class("string.prepend", as_method(prepend_new), nullptr, sizeof(t_prepend), {ARG_ATOMS}, 3, 1,
                             {{as_method(prepend_bang), "bang", ARG_NONE},
                              {as_method(prepend_assist), "assist", ARG_DIRECT},
                              {as_method(prepend_helpname), "helpname", ARG_DIRECT}});
    // The attribute must be added before the class is registered below, and only if the class
    // could be made.
    if (g_prepend)
        class_addattr(g_prepend, attr_offset_new("separator", gensym("atom"), 0, as_method(prepend_separator_get),
                                                 as_method(prepend_separator_set),
                                                 static_cast<long>(offsetof(t_prepend, separator))));
    register_string_class(g_prepend, {"string.append"});
}
