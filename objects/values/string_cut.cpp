// String boxes that cut by character position: string.split, string.index
// (alias string.at), string.substring (aliases string.sub, string.slice) and
// string.remove. Positions count characters from 0; each computation walks
// the text once from its start.
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
namespace text = qor::objects::values::text;
using qor::objects::assist_text;

namespace {

// Filled by the init functions at the end and read by the new functions, so each init must run
// before a box of its class is made.
qorclass *g_split = nullptr, *g_index = nullptr, *g_substring = nullptr, *g_remove = nullptr;

// Expects lo <= hi; split_bang meets this with 0 and a character count.
t_atom_long clamp(t_atom_long v, t_atom_long lo, t_atom_long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// --- string.split ----------------------------------------------------------------------------------

struct t_split {
    object ob;
    // Kept as received and clamped at each bang, because the valid range depends on the text that
    // is present then.
    t_atom_long point;
};

void *split_new(t_atom_long point) {
    auto *x = static_cast<t_split *>(object_alloc(g_split));
    if (!x) return nullptr;
    // Adds the right inlet, whose integers arrive as the in1 message.
    intin(x, 1);
    setup_string_box(&x->ob);
    x->point = point;
    return x;
}

void split_in1(t_split *x, t_atom_long n) {
    box_hold hold(&x->ob);
    x->point = n;
}

void split_bang(t_split *x) {
    {
        string_slots s(&x->ob, 1, 2);
        if (!s.in(0) || !s.out(0) || !s.out(1)) return;
        const std::string_view t = s.text(0);
        const text::walk w(t);
        // Counted in characters, not bytes, since the split point is a character position.
        const auto n = static_cast<t_atom_long>(w.count().chars);
        // The count itself is a legal point and puts the whole text on the left; negative points
        // put it all on the right. For "héllo" and point 2 the byte offset is 3, giving "hé" and
        // "llo".
        const std::size_t cut = w.offset_of(static_cast<std::size_t>(clamp(x->point, 0, n)));
        s.set(1, t.substr(cut));
        s.set(0, t.substr(0, cut));
    }
    // The right outlet goes first and the left one last, the usual right-to-left order, so the
    // right part has already arrived when the left one triggers something. Both are sent after the
    // slots are released.
    send_string_outlet(&x->ob, 1);
    send_string_outlet(&x->ob, 0);
}

void split_assist(t_split *, void *, long io, long index, char *s) {
    static const char *const inlets[] = {"string in", "split point (int)"};
    static const char *const outlets[] = {"string < of split point", "string >= of split point"};
    assist_text(s, "%s", (io == qor::objects::assist_outlet ? outlets : inlets)[index == 0 ? 0 : 1]);
}

// --- string.index, string.at -------------------------------------------------------------------------

struct t_index {
    object ob;
    void *element_out;
    // Negative values count from the end, resolved at each bang against the current text.
    t_atom_long index;
};

void *index_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_index *>(object_alloc(g_index));
    if (!x) return nullptr;
    intin(x, 1);
    setup_string_box(&x->ob);
    x->element_out = outlet_new(x, nullptr);  // left of the string outlet
    if (list_count(ac, av) > 0) x->index = qor::objects::atom_int_value(av);
    return x;
}

void index_in1(t_index *x, t_atom_long n) {
    box_hold hold(&x->ob);
    x->index = n;
}

void index_bang(t_index *x) {
    std::string element;
    bool found = false;
    {
        string_slots s(&x->ob, 1, 1);
        if (!s.in(0) || !s.out(0)) return;
        const std::string_view t = s.text(0);
        const text::walk w(t);
        const text::counted c = w.count();
        t_atom_long i = x->index;
        // With 5 characters, -1 becomes 4 and -6 becomes -1. The latter stays out of range: a
        // position without a character finds nothing instead of being moved to the nearest one.
        if (i < 0) i += static_cast<t_atom_long>(c.chars);
        std::size_t from = 0, to = 0;
        if (i >= 0 && i < static_cast<t_atom_long>(c.chars)) {
            from = w.offset_of(static_cast<std::size_t>(i));
            to = from + text::char_at(t, from);
            // Copied because the element is sent after the slots, and with them the view t, are no
            // longer held.
            element.assign(t.substr(from, to - from));
            found = true;
        }
        if (found) {
            // The output is the text before the element joined to the text after it: index 1 of
            // "abc" leaves "ac" and extracts "b".
            t_string *out = s.out(0);
            string_clear_nolock(out);
            string_append_len_nolock(out, t.data(), static_cast<long>(from));
            string_append_len_nolock(out, t.data() + to, static_cast<long>(c.bytes - to));
        } else {
            s.set(0, t);  // no element: the whole text
        }
    }
    send_string_outlet(&x->ob, 0);
    // The left outlet comes last and stays silent when there is no such element.
    if (found) outlet_anything(x->element_out, gensym(element.c_str()), 0, nullptr);
}

void index_assist(t_index *, void *, long io, long index, char *s) {
    static const char *const inlets[] = {"string in", "position in string to extract (0-based)"};
    static const char *const outlets[] = {"indexed element of the string", "string with indexed element removed"};
    assist_text(s, "%s", (io == qor::objects::assist_outlet ? outlets : inlets)[index == 0 ? 0 : 1]);
}

// --- string.substring, string.sub, string.slice -------------------------------------------------------

struct t_substring {
    object ob;
    t_atom_long start;
    t_atom_long end;
    // Needed beside end because 0 is a valid end. Without a given end the range runs to the last
    // character.
    char end_given;
    // For string.slice the end is exclusive and a backward range is empty; the other two names
    // include the end and reverse the text.
    char slice;
};

constexpr const char *kSubstringNames[] = {"string.substring", "string.sub", "string.slice"};

void set_range(t_substring *x, long ac, atom *av) {
    // Reads av[0] unconditionally, so callers check for at least one atom first. A single number
    // also discards an end set earlier.
    x->start = qor::objects::atom_int_value(av);
    x->end_given = ac >= 2;
    x->end = ac >= 2 ? qor::objects::atom_int_value(av + 1) : 0;
}

void *substring_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_substring *>(object_alloc(g_substring));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    x->slice = variant_of(s, kSubstringNames) == 2;
    if (list_count(ac, av) > 0) set_range(x, ac, av);
    return x;
}

// Numbers at the right inlet set the range; anything else there is ignored.
void substring_atomproc(t_substring *x, long ac, atom *av, long kind) {
    if (proxy_getinlet(&x->ob) != 1) {
        stringobj_atomproc_default(&x->ob, ac, av, kind);
        return;
    }
    const bool numbers = kind == ARRAYOBJ_KIND_INT || kind == ARRAYOBJ_KIND_FLOAT || kind == ARRAYOBJ_KIND_LIST;
    if (!numbers || list_count(ac, av) < 1) return;
    // The three range fields change under one hold, so that a bang does not combine an old start
    // with a new end.
    box_hold hold(&x->ob);
    set_range(x, ac, av);
}

// Characters s to e of t in order, or from s down to e when s > e.
void substring_into(const t_substring *x, const string_slots &s, std::string_view t) {
    const text::walk w(t);
    const auto n = static_cast<t_atom_long>(w.count().chars);
    // Clearing first makes the early returns below leave an empty string rather than the previous
    // result.
    string_clear_nolock(s.out(0));
    if (n == 0) return;
    // A start past the end moves to the last character, and a negative one counts from the end but
    // stops at 0. With 5 characters, 9 becomes 4, -2 becomes 3 and -9 becomes 0.
    t_atom_long b = x->start < n - 1 ? x->start : n - 1;
    if (b < 0) b = n + b < 0 ? 0 : n + b;
    t_atom_long e = n - 1;
    if (x->end_given) {
        e = x->end < n - 1 ? x->end : n - 1;
        // With 5 characters a slice end of 0 becomes 5 and, after the decrement, 4, so the slice
        // reaches the last character. An end of 3 gives 2, and -1 gives 3, leaving out the last
        // character.
        if (x->slice && e == 0)
            e = n;
        else if (e < 0)
            e = n + e < 0 ? 0 : n + e;
        if (x->slice) --e;
    }
    // e can be -1 here for a slice whose negative end lies before the text. Since b is at least 0,
    // this return also keeps that -1 from being cast to an unsigned offset.
    if (x->slice && b > e) return;
    const t_atom_long lo = b < e ? b : e, hi = b < e ? e : b;
    const std::size_t from = w.offset_of(static_cast<std::size_t>(lo));
    // Walks on from the byte offset already found, over the number of characters in the inclusive
    // range, instead of starting at the beginning again.
    const std::size_t to = w.offset_of(static_cast<std::size_t>(hi - lo + 1), from);
    if (b <= e) {
        s.set(0, t.substr(from, to - from));
    } else {
        // A backward range is cut out forwards and then reversed: 3 to 1 on "abcde" gives "dcb".
        std::string r;
        text::append_reversed(r, t.substr(from, to - from));
        s.set(0, r);
    }
}

void substring_bang(t_substring *x) {
    {
        string_slots s(&x->ob, 2, 1);
        if (!s.in(0) || !s.out(0)) return;
        substring_into(x, s, s.text(0));
    }
    send_string_outlet(&x->ob, 0);
}

void substring_assist(t_substring *x, void *, long io, long index, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "%s out", x->slice ? "sliced string" : "substring");
    else if (index == 0)
        assist_text(s, "string in");
    else
        assist_text(s, "%s indices (0-based)", x->slice ? "slice" : "subsstring");
}

void substring_helpname(t_substring *x, char *s) {
    // string.sub shares the help of string.substring.
    assist_text(s, "%s", x->slice ? "string.slice" : "string.substring");
}

// --- string.remove -----------------------------------------------------------------------------------

struct t_remove {
    object ob;
    t_atom_long start;
    t_atom_long end;
};

void *remove_new(t_atom_long start, t_atom_long end) {
    auto *x = static_cast<t_remove *>(object_alloc(g_remove));
    if (!x) return nullptr;
    // Inlets are added from right to left, so the one for the end index is created before the one
    // for the start.
    intin(x, 2);
    intin(x, 1);
    setup_string_box(&x->ob);
    x->start = start;
    x->end = end;
    return x;
}

void remove_in1(t_remove *x, t_atom_long n) {
    box_hold hold(&x->ob);
    x->start = n;
}

void remove_in2(t_remove *x, t_atom_long n) {
    box_hold hold(&x->ob);
    x->end = n;
}

void remove_bang(t_remove *x) {
    {
        string_slots s(&x->ob, 1, 1);
        if (!s.in(0) || !s.out(0)) return;
        const std::string_view t = s.text(0);
        const text::walk w(t);
        const text::counted c = w.count();
        const auto n = static_cast<t_atom_long>(c.chars);
        t_string *out = s.out(0);
        string_clear_nolock(out);
        if (n > 0) {
            const t_atom_long b = x->start <= 0 ? 0 : (x->start < n - 1 ? x->start : n - 1);
            // An end of 0 means the start position itself, so one character is removed; other ends
            // are inclusive and a negative one becomes 0. On "abcde", start 1 with end 0 gives
            // "acde", and start 1 with end 3 gives "ae".
            const t_atom_long e = x->end == 0 ? b : (x->end < 0 ? 0 : (x->end < n - 1 ? x->end : n - 1));
            // The order of the two positions does not matter: 3 and 1 remove the same characters
            // as 1 and 3.
            const t_atom_long lo = b < e ? b : e, hi = b < e ? e : b;
            const std::size_t from = w.offset_of(static_cast<std::size_t>(lo));
            const std::size_t to = w.offset_of(static_cast<std::size_t>(hi - lo + 1), from);
            string_append_len_nolock(out, t.data(), static_cast<long>(from));
            string_append_len_nolock(out, t.data() + to, static_cast<long>(c.bytes - to));
        }
    }
    send_string_outlet(&x->ob, 0);
}

void remove_assist(t_remove *, void *, long io, long index, char *s) {
    static const char *const inlets[] = {"string in", "remove start index (0-based)", "remove end index (0-based)"};
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else
        assist_text(s, "%s", inlets[index >= 0 && index < 3 ? index : 0]);
}

}  // namespace

void string_split_init() {
    // One string inlet and two string outlets, the same counts that split_bang passes to
    // string_slots. A missing split point argument arrives as 0.
    g_split = string_class("string.split", as_method(split_new), nullptr, sizeof(t_split), {ARG_DEFLONG}, 1, 2,
                           {{as_method(split_bang), "bang", ARG_NONE},
                            {as_method(split_in1), "in1", ARG_DEFLONG},
                            {as_method(split_assist), "assist", ARG_DIRECT}});
    register_string_class(g_split);
}

void string_index_init() {
    g_index = string_class("string.index", as_method(index_new), nullptr, sizeof(t_index), {ARG_ATOMS}, 1, 1,
                           {{as_method(index_bang), "bang", ARG_NONE},
                            {as_method(index_in1), "in1", ARG_LONG},
                            {as_method(index_assist), "assist", ARG_DIRECT}});
    register_string_class(g_index, {"string.at"});
}

void string_substring_init() {
    // The range inlet is the second string inlet rather than an integer inlet, so
    // substring_atomproc can accept a list with both numbers at once.
    g_substring = string_class("string.substring", as_method(substring_new), nullptr, sizeof(t_substring),
                               {ARG_ATOMS}, 2, 1,
                               {{as_method(substring_bang), "bang", ARG_NONE},
                                {as_method(substring_atomproc), "atomproc", ARG_DIRECT},
                                {as_method(substring_assist), "assist", ARG_DIRECT},
                                {as_method(substring_helpname), "helpname", ARG_DIRECT}});
    register_string_class(g_substring, {"string.sub", "string.slice"});
}

void string_remove_init() {
    // Both arguments default to 0, so a box made without any removes the first character.
    g_remove = string_class("string.remove", as_method(remove_new), nullptr, sizeof(t_remove),
                            {ARG_DEFLONG, ARG_DEFLONG}, 1, 1,
                            {{as_method(remove_bang), "bang", ARG_NONE},
                             {as_method(remove_in1), "in1", ARG_DEFLONG},
                             {as_method(remove_in2), "in2", ARG_DEFLONG},
                             {as_method(remove_assist), "assist", ARG_DIRECT}});
    register_string_class(g_remove);
}
