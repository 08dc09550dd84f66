// String boxes that edit by content: string.replace (alias
// string.replaceall), string.trim (aliases string.trimstart,
// string.trimend) and string.toupper (alias string.tolower).
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
namespace text = qor::objects::values::text;
using qor::objects::assist_text;

namespace {

// The boxes here share one course: the constructor allocates the box, has setup_string_box make
// its strings and stores which alias was typed; a bang writes the edited inlet text into the
// outlet's string and then sends it. The strings are held by a string_slots that lives in an inner
// block, so the send runs after that block has let go of them. Each alias is the same class under
// another name, told apart by the stored number. The init functions must run before a box is made,
// because the constructors allocate from these class pointers.
qorclass *g_replace = nullptr, *g_trim = nullptr, *g_toupper = nullptr;

// --- string.replace, string.replaceall ---------------------------------------------------------------

struct t_replace {
    object ob;
    // Index into kReplaceNames: 0 replaces the first match, 1 every match.
    char all;
};

// The order is fixed by the value stored in all; a name not listed here counts as entry 0.
constexpr const char *kReplaceNames[] = {"string.replace", "string.replaceall"};

void *replace_new(symbol *s, long ac, atom *av) {
    auto *x = static_cast<t_replace *>(object_alloc(g_replace));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    x->all = static_cast<char>(variant_of(s, kReplaceNames));
    ac = list_count(ac, av);
    // With the creation words cat, dog and bird, cat becomes the search text in inlet 1, dog the
    // replacement in inlet 2, and bird is ignored.
    for (long i = 0; i < ac && i < 2; ++i) {
        char *t = args_text(1, av + i);
        set_inlet_text(&x->ob, i + 1, t);
        // The converted text belongs to this loop and is freed once the inlet's string has been
        // set from it.
        sysmem_freeptr(t);
    }
    return x;
}

// Appends n bytes of t to a string whose lock the caller holds.
void append(t_string *out, std::string_view t) {
    // An empty view may carry a null data pointer, so it is kept away from the append call.
    if (!t.empty()) string_append_len_nolock(out, t.data(), static_cast<long>(t.size()));
}

// The text with the first (or every) match of the search text replaced,
// written into out; matches never overlap.
void replace_into(t_string *out, std::string_view t, std::string_view search, std::string_view by, bool all) {
    // The search text must not be empty: a match of size zero would never move copied forward.
    // replace_bang checks this before calling.
    const text::searcher find(search);
    const text::walk w(t);
    // The output is emptied before t is read, so none of the three views may point into out.
    string_clear_nolock(out);
    string_reserve_nolock(out, static_cast<long>(t.size() + 1));
    // Everything in t before this byte offset has already been dealt with in out.
    std::size_t copied = 0;
    // With banana, search an and replacement o, hits at 1 and 3 give b, o, o and then the rest a,
    // so booa. Without all, the loop ends after the first hit and the rest is ana, giving boana.
    for (std::size_t hit = find.find(w, 0); hit != text::npos; hit = all ? find.find(w, copied) : text::npos) {
        append(out, t.substr(copied, hit - copied));
        append(out, by);
        copied = hit + find.size();
    }
    append(out, t.substr(copied));
}

void replace_bang(t_replace *x) {
    {
        string_slots s(&x->ob, 3, 1);
        // Without the text or the output string the bang ends here and nothing is sent.
        if (!s.in(0) || !s.out(0)) return;
        const std::string_view t = s.text(0);
        // An unset or empty search text, or a missing replacement string, passes the text through
        // unchanged.
        if (!s.in(1) || !s.in(2) || s.text(1).empty())
            s.set(0, t);
        else
            replace_into(s.out(0), t, s.text(1), s.text(2), x->all);
    }
    send_string_outlet(&x->ob, 0);
}

void replace_assist(t_replace *, void *, long io, long index, char *s) {
    // An index outside 0 to 2 shows the first text, which keeps the lookup inside the table.
    static const char *const inlets[] = {"string in", "search string", "replacement string"};
    if (io == qor::objects::assist_outlet)
        assist_text(s, "string out");
    else
        assist_text(s, "%s", inlets[index >= 0 && index < 3 ? index : 0]);
}

void replace_helpname(t_replace *x, char *s) { assist_text(s, "%s", nth(kReplaceNames, x->all)); }

// --- string.trim, string.trimstart, string.trimend -----------------------------------------------------

struct t_trim {
    object ob;
    long mode;  // 0 both ends, 1 the start, 2 the end
};

// The position of a name is the mode that trimmed tests, so the order must match the numbers noted
// at the mode field.
constexpr const char *kTrimNames[] = {"string.trim", "string.trimstart", "string.trimend"};

void *trim_new(symbol *s, long, atom *) {
    auto *x = static_cast<t_trim *>(object_alloc(g_trim));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    x->mode = variant_of(s, kTrimNames);
    return x;
}

// Returns a view into t, without copying. For two blanks, ab and one blank, mode 0 gives from 2
// and to 4, mode 1 keeps the last blank and mode 2 keeps the first two.
std::string_view trimmed(std::string_view t, long mode) {
    // The cast keeps bytes above 127 from reaching the test as negative numbers.
    auto space = [](char c) { return charset_isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t from = 0, to = t.size();
    while (from < to && space(t[from])) ++from;
    // An empty or all-blank text gives an empty result in every mode.
    if (from == to) return {};
    if (mode == 2) from = 0;
    if (mode != 1)
        while (to > from && space(t[to - 1])) --to;
    return t.substr(from, to - from);
}

void trim_bang(t_trim *x) {
    {
        string_slots s(&x->ob, 1, 1);
        if (!s.in(0) || !s.out(0)) return;
        // The trimmed view points into the inlet's string, so it has to be used while s still
        // exists.
        s.set(0, trimmed(s.text(0), x->mode));
    }
    send_string_outlet(&x->ob, 0);
}

void trim_assist(t_trim *, void *, long io, long, char *s) {
    assist_text(s, "%s", io == qor::objects::assist_outlet ? "trimmed string out" : "string in");
}

void trim_helpname(t_trim *x, char *s) { assist_text(s, "%s", nth(kTrimNames, x->mode)); }

// --- string.toupper, string.tolower --------------------------------------------------------------------

struct t_toupper {
    object ob;
    long mode;  // 0 upper case, 1 lower case
};

constexpr const char *kCaseNames[] = {"string.toupper", "string.tolower"};

void *toupper_new(symbol *s, long, atom *) {
    auto *x = static_cast<t_toupper *>(object_alloc(g_toupper));
    if (!x) return nullptr;
    setup_string_box(&x->ob);
    x->mode = variant_of(s, kCaseNames);
    return x;
}

void toupper_bang(t_toupper *x) {
    {
        string_slots s(&x->ob, 1, 1);
        if (!s.in(0) || !s.out(0)) return;
        const std::string_view t = s.text(0);
        // The whole text is copied first, and the loop below then changes the copy in place,
        // leaving the inlet's string as it was.
        s.set(0, t);
        const char from = x->mode ? 'A' : 'a';
        const int shift = x->mode ? 'a' - 'A' : 'A' - 'a';
        // The unsigned cast makes one comparison test both ends of the alphabet. For upper case, c
        // minus a is 2 and passes, while an exclamation mark gives 33 - 97 = -64, which wraps to
        // 192 and fails. Bytes from 128 up fail as well, so multibyte characters stay whole and
        // the length never changes.
        if (char *p = t.empty() ? nullptr : s.out(0)->text)
            for (char *end = p + t.size(); p != end; ++p)
                if (static_cast<unsigned char>(*p - from) < 26) *p = static_cast<char>(*p + shift);
    }
    send_string_outlet(&x->ob, 0);
}

void toupper_assist(t_toupper *x, void *, long io, long, char *s) {
    if (io == qor::objects::assist_outlet)
        assist_text(s, "%s string out", x->mode ? "lowercase" : "uppercase");
    else
        assist_text(s, "string in");
}

void toupper_helpname(t_toupper *x, char *s) { assist_text(s, "%s", nth(kCaseNames, x->mode)); }

}  // namespace

void string_replace_init() {
    // The 3 and 1 are the inlet and outlet counts, which replace_bang repeats when it takes its
    // slots.
    g_replace = string_class("string.replace", as_method(replace_new), nullptr, sizeof(t_replace), {ARG_ATOMS}, 3, 1,
                             {{as_method(replace_bang), "bang", ARG_NONE},
                              {as_method(replace_assist), "assist", ARG_DIRECT},
                              {as_method(replace_helpname), "helpname", ARG_DIRECT}});
    register_string_class(g_replace, {"string.replaceall"});
}

void string_trim_init() {
    g_trim = string_class("string.trim", as_method(trim_new), nullptr, sizeof(t_trim), {ARG_ATOMS}, 1, 1,
                          {{as_method(trim_bang), "bang", ARG_NONE},
                           {as_method(trim_assist), "assist", ARG_DIRECT},
                           {as_method(trim_helpname), "helpname", ARG_DIRECT}});
    // These spellings must agree with kTrimNames, or trim_new would fall back to trimming both
    // ends.
    register_string_class(g_trim, {"string.trimstart", "string.trimend"});
}

void string_toupper_init() {
    g_toupper = string_class("string.toupper", as_method(toupper_new), nullptr, sizeof(t_toupper), {ARG_ATOMS}, 1, 1,
                             {{as_method(toupper_bang), "bang", ARG_NONE},
                              {as_method(toupper_assist), "assist", ARG_DIRECT},
                              {as_method(toupper_helpname), "helpname", ARG_DIRECT}});
    register_string_class(g_toupper, {"string.tolower"});
}
