// String boxes that match: string.withpass (alias string.passcmp) routes a
// text by a list of match strings, string.regexp matches a regular
// expression and reports matches, groups, offsets and the substituted text.
#include <cstring>
#include <string>
#include <vector>

#include "objects/regex_errors.h"
#include "objects/values/regexp_calls.h"
#include "objects/values/string_boxes.h"

using qor::kernel::as_method;
using namespace qor::objects::values;
using qor::objects::assist_text;

namespace {

// Both boxes compare the text of the left inlet with what the other inlets hold, and both choose
// the outlet while the strings are locked but send after the lock is gone. Their atomproc methods
// take over the other inlets, so new match strings, patterns and substitutions go into C++ members
// and not into inlet strings. Those members are made in the constructor and deleted in the free
// method, and they are changed under box_hold. Words are turned into text before the hold is
// taken.
qorclass *g_withpass = nullptr, *g_regexp = nullptr;

// --- string.withpass -------------------------------------------------------------------------------

constexpr const char *kInvalid = "##invalid##";
// Outlets n + 1 fit the lock record's outlet slots.
constexpr long kMaxMatches = ARRAYOBJ_MAX_OUTLETS - 1;

// The vector always holds n strings. String k belongs to outlet k and is changed through inlet k +
// 1; outlet n takes the texts that fit none.
struct t_withpass {
    object ob;
    std::vector<std::string> *matches;
    long n;
    t_atom_long match;
};

// An empty text becomes the marker that fits refuses, so a match string that was emptied matches
// nothing, rather than everything.
std::string text_or_invalid(long ac, atom *av) {
    char *t = stringobj_atoms_totext(ac, av);
    std::string r = t && t[0] ? t : kInvalid;
    sysmem_freeptr(t);
    return r;
}

void *withpass_new(symbol *, long ac, atom *av) {
    ac = list_count(ac, av);
    const long plain = plain_args(ac, av);
    // Checked before the box is allocated, so a refusal leaves nothing to free.
    if (plain > kMaxMatches) {
        error("string.withpass: %ld match strings are more than the %ld a box takes", plain, kMaxMatches);
        return nullptr;
    }
    auto *x = static_cast<t_withpass *>(object_alloc(g_withpass));
    if (!x) return nullptr;
    // The memory comes from object_alloc and no constructor runs on the struct, so the vector is
    // held by pointer and made by hand.
    x->matches = new std::vector<std::string>;
    for (long i = 0; i < plain; ++i) x->matches->push_back(text_or_invalid(1, av + i));
    x->n = plain;
    x->match = 0;
    // The counts differ from box to box, so they are given here instead of being read from the
    // class. Two match strings give three inlets and three outlets.
    stringobj_setupobject_direct(&x->ob, plain + 1, plain + 1);
    // Runs after match has been set to 0, so a mode given at creation is kept.
    attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    return x;
}

void withpass_free(t_withpass *x) {
    delete x->matches;
    x->matches = nullptr;
}

void withpass_atomproc(t_withpass *x, long ac, atom *av, long kind) {
    const long i = proxy_getinlet(&x->ob);
    // Inlet 0 carries the text itself and goes the default way. Inlets 1 to n replace a match
    // string without starting a comparison.
    if (i <= 0 || i > x->n) {
        stringobj_atomproc_default(&x->ob, ac, av, kind);
        return;
    }
    std::string t = text_or_invalid(list_count(ac, av), av);
    box_hold hold(&x->ob);
    (*x->matches)[static_cast<std::size_t>(i - 1)] = std::move(t);
}

// Compares one match string with the text that withpass_bang has already cut for the mode.
bool fits(std::string_view m, std::string_view t, t_atom_long mode) {
    if (m == kInvalid) return false;
    // The word emptystring stands for an empty text on either side, and it is tested before the
    // mode, so it fits the whole text or nothing.
    if (m.empty() || m == "emptystring") return t.empty() || t == "emptystring";
    switch (mode) {
        // The length test comes first because the subtraction would wrap around for a text shorter
        // than m.
        case 1: return t.size() >= m.size() && t.substr(t.size() - m.size()) == m;
        case 2:
        case 3:
        case 4:
        // The four containing modes share one search; what sets them apart is the cutting done in
        // withpass_bang.
        case 5: return t.find(m) != std::string_view::npos;
        // Mode 0 and unknown values compare the start. A text shorter than m gives a shorter
        // piece, which cannot be equal.
        default: return t.substr(0, m.size()) == m;
    }
}

void withpass_bang(t_withpass *x) {
    long chosen = -1;
    {
        string_slots s(&x->ob, 1, x->n + 1, string_slots::sized);
        if (!s.in(0)) return;
        const std::string_view whole = s.text(0);
        std::string_view t = whole;
        const t_atom_long mode = x->match;
        // Each comparison yields 0 or 1, used as the number of bytes to cut off. Modes 3 and 5
        // drop the first byte, modes 4 and 5 the last.
        const std::size_t drop_first = mode == 3 || mode == 5, drop_last = mode == 4 || mode == 5;
        // In mode 5 abca is searched as bc, so the match string a does not fit. A text of one byte
        // is shorter than the two to be dropped and becomes empty, which also avoids a wrapped
        // length.
        t = t.size() < drop_first + drop_last ? std::string_view() : t.substr(drop_first, t.size() - drop_first - drop_last);
        // Stays in force if no string fits; otherwise the first fitting string in list order wins.
        chosen = x->n;
        for (long i = 0; i < x->n; ++i)
            if (fits((*x->matches)[static_cast<std::size_t>(i)], t, mode)) {
                chosen = i;
                break;
            }
        if (!s.out(chosen)) return;
        // The uncut text is sent on, whatever the mode removed for the comparison.
        s.set(chosen, whole);
    }
    send_string_outlet(&x->ob, chosen);
}

void withpass_assist(t_withpass *x, void *, long io, long index, char *s) {
    // Held because withpass_atomproc may be replacing a match string while its text is being
    // shown.
    box_hold hold(&x->ob);
    const auto match = [&](long i) {
        // Returns a copy, which lives until the assist_text call that uses its c_str has finished.
        return i >= 0 && i < x->n ? (*x->matches)[static_cast<std::size_t>(i)] : std::string("(unknown)");
    };
    if (io == qor::objects::assist_outlet) {
        if (index < x->n)
            assist_text(s, "string out if comparison matches '%s'", match(index).c_str());
        else
            assist_text(s, "string out if there are no matches");
    } else if (index == 0) {
        assist_text(s, "string in");
    } else {
        assist_text(s, "change selector for match '%s'", match(index - 1).c_str());
    }
}

// --- string.regexp ---------------------------------------------------------------------------------

struct t_regexp {
    object ob;
    // Null while the constructor is still at work; the setters then only store their texts.
    regexp_calls *re;
    std::string *pattern;
    std::string *substitution;
    t_atomarray *groups, *substrings, *offsets;
    symbol *groups_name, *substrings_name, *offsets_name;
    void *offsets_outlet;
    long placeholder;  // the attributes' field; they read the box
};

// Marks that no substitution is set. This differs from an empty substitution, which replaces a
// match with nothing.
constexpr const char *kNone = "<none>";

void regexp_set_pattern(t_regexp *x, long ac, atom *av) {
    char *t = stringobj_atoms_totext(list_count(ac, av), av);
    std::string p = t ? t : "";
    sysmem_freeptr(t);
    // What the pattern's compilation reports is posted after the lock.
    qor::objects::held_regex_errors errors;
    // Declared after errors, so it is destroyed first and the box is released before the messages
    // are posted.
    box_hold hold(&x->ob);
    *x->pattern = p;
    // During creation there is nothing to pass the pattern to yet; regexp_new does it at its end.
    if (x->re) x->re->set(p.empty() ? nullptr : p.c_str());
}

void regexp_set_substitution(t_regexp *x, long ac, atom *av) {
    ac = list_count(ac, av);
    std::string t;
    // The single word emptystring means an empty substitution and leaves t empty instead of being
    // taken literally.
    if (!(ac == 1 && av[0].type == ATOM_SYM && av[0].value.w_sym == vsyms().emptystring)) {
        char *text = stringobj_atoms_totext(ac, av);
        t = text ? text : "";
        sysmem_freeptr(text);
    }
    qor::objects::held_regex_errors errors;
    box_hold hold(&x->ob);
    *x->substitution = t;
    if (x->re) x->re->set_substitution(t == kNone ? nullptr : t.c_str());
}

// An attribute's value: one of the box's texts as a symbol.
t_qor_err text_as_symbol(t_regexp *x, const std::string *t, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    box_hold hold(&x->ob);
    // The symbol is made while the box is held, since a setter could otherwise change the text
    // during the read.
    atom_setsym(*av, gensym(t->c_str()));
    return 0;
}

t_qor_err regexp_re_get(t_regexp *x, object *, long *ac, atom **av) { return text_as_symbol(x, x->pattern, ac, av); }

t_qor_err regexp_substitute_get(t_regexp *x, object *, long *ac, atom **av) {
    return text_as_symbol(x, x->substitution, ac, av);
}

t_qor_err regexp_re_set(t_regexp *x, object *, long ac, atom *av) {
    regexp_set_pattern(x, ac, av);
    return 0;
}

t_qor_err regexp_substitute_set(t_regexp *x, object *, long ac, atom *av) {
    regexp_set_substitution(x, ac, av);
    return 0;
}

void *regexp_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_regexp *>(object_alloc(g_regexp));
    if (!x) return nullptr;
    // This outlet is extra to the four string outlets of the set-up, and regexp_assist describes
    // it as index 4.
    x->offsets_outlet = outlet_new(x, nullptr);
    setup_string_box(&x->ob);
    x->re = nullptr;
    x->pattern = new std::string;
    x->substitution = new std::string(kNone);
    x->groups = registered_array(&x->groups_name);
    x->substrings = registered_array(&x->substrings_name);
    x->offsets = registered_array(&x->offsets_name);
    ac = list_count(ac, av);
    const long plain = plain_args(ac, av);
    // The first plain word alone is the pattern; all plain words after it together make the
    // substitution.
    if (plain > 0) regexp_set_pattern(x, 1, av);
    if (plain > 1) regexp_set_substitution(x, plain - 1, av + 1);
    attr_args_process(x, static_cast<short>(ac > 32767 ? 32767 : ac), av);
    // Made only after words and attributes have been read, so the pattern and substitution are
    // handed over once, in their final form.
    x->re = new regexp_calls(false);
    if (!x->pattern->empty()) x->re->set(x->pattern->c_str());
    if (*x->substitution != kNone) x->re->set_substitution(x->substitution->c_str());
    return x;
}

void regexp_free(t_regexp *x) {
    delete x->re;
    delete x->pattern;
    delete x->substitution;
    // The arrays were obtained in the constructor and are given back here; a null one is passed
    // over.
    for (t_atomarray *a : {x->groups, x->substrings, x->offsets})
        if (a) arrayobj_release(a);
}

void regexp_atomproc(t_regexp *x, long ac, atom *av, long kind) {
    switch (proxy_getinlet(&x->ob)) {
        case 1: regexp_set_pattern(x, ac, av); break;
        case 2: regexp_set_substitution(x, ac, av); break;
        default: stringobj_atomproc_default(&x->ob, ac, av, kind); break;
    }
}

// The string of a result atom, taken from it (the atom is left a number),
// or a new empty one.
object *take_string(atom &a) {
    if (a.type == ATOM_OBJ && is_string(a.value.w_obj)) {
        object *o = a.value.w_obj;
        // The atom lets go of the string, so the result array freed later in regexp_bang no longer
        // refers to it. The caller now holds the string.
        atom_setlong(&a, 0);
        return o;
    }
    return &string_new("")->ob;
}

void regexp_bang(t_regexp *x) {
    // What the match reports is posted when the results have been sent,
    // with no lock held.
    qor::objects::held_regex_errors errors;
    // These flags carry the outcome out of the locked block, so that the sending below needs no
    // lock.
    bool matched = false, substituted = false, groups = false, substrings = false;
    {
        string_slots s(&x->ob, 3, 4);
        if (!s.in(0) || !s.out(0) || !s.out(3) || !x->re) return;
        // The text is read in place: its string stays read-locked meanwhile.
        const char *text = string_getptr(s.in(0));
        if (!text) text = "";
        t_atomarray *results = nullptr, *offsets = nullptr;
        t_string *subst = nullptr;
        // A match needs both a zero return value and a result array; anything else counts as
        // unmatched.
        matched = x->re->execute_string(text, &results, &subst, &offsets) == 0 && results;
        if (!matched) {
            // The unmatched text is copied to outlet 3 while its inlet string is still locked.
            s.set(3, text, std::strlen(text));
        } else {
            std::vector<atom> group_arrays, whole;
            // The results are divided into capture groups and whole matches, with take_string
            // moving each string out of its atom.
            sort_results(*x->re, results, take_string, group_arrays, whole);
            set_objects(&x->ob, x->groups, group_arrays);
            set_objects(&x->ob, x->substrings, whole);
            if (subst) {
                s.set(0, text_of(subst));
                substituted = true;
            }
            set_offset_pairs(x->offsets, offsets);
            // The sizes are read after the arrays have been refilled and decide which outlets
            // fire.
            groups = atomarray_getsize(x->groups) > 0;
            substrings = atomarray_getsize(x->substrings) > 0;
        }
        // Reached with or without a match, so whatever the call handed back is freed either way.
        // It must stay below the code that reads subst and offsets.
        if (results) freeobject(&results->ob);
        if (offsets) freeobject(&offsets->ob);
        if (subst) freeobject(&subst->ob);
    }
    if (!matched) {
        send_string_outlet(&x->ob, 3);
        return;
    }
    // After a match the outlets fire from right to left: offsets, substrings, groups and the
    // substituted text last. A receiver of that text therefore already has the arrays that belong
    // to it.
    outlet_array(x->offsets_outlet, x->offsets_name);
    // Does for an array what send_string_outlet does for a string, sending its name if the outlet
    // exists.
    auto send_array = [&](long i, symbol *name) {
        auto *r = record_at<outlet_record<t_string>>(&x->ob, vsyms().stringobj_outlets, i);
        if (r && r->outlet) outlet_array(r->outlet, name);
    };
    // An empty array is not sent, so an expression without captures leaves outlet 1 silent.
    if (substrings) send_array(2, x->substrings_name);
    if (groups) send_array(1, x->groups_name);
    if (substituted) send_string_outlet(&x->ob, 0);
}

void regexp_assist(t_regexp *, void *, long io, long index, char *s) {
    static const char *const ins[] = {"string in", "re (regular expression) in", "substitute in"};
    static const char *const outs[] = {"substituted result (string)", "capture groups (array)", "substrings (array)",
                                       "unmatched (string)", "substring offsets (array)"};
    if (io == qor::objects::assist_outlet)
        assist_text(s, "%s", index >= 0 && index < 5 ? outs[index] : "");
    else
        assist_text(s, "%s", index >= 0 && index < 3 ? ins[index] : "");
}

}  // namespace

void string_withpass_init() {
    // The class declares no string inlets or outlets, because withpass_new counts them from the
    // creation words of each box.
    g_withpass = string_class("string.withpass", as_method(withpass_new), as_method(withpass_free),
                              sizeof(t_withpass), {ARG_ATOMS}, 0, 0,
                              {{as_method(withpass_bang), "bang", ARG_NONE},
                               {as_method(withpass_atomproc), "atomproc", ARG_DIRECT},
                               {as_method(withpass_assist), "assist", ARG_DIRECT}});
    if (g_withpass) {
        class_addattr(g_withpass, attr_offset_new("match", gensym("long"), 0, nullptr, nullptr,
                                                  static_cast<long>(offsetof(t_withpass, match))));
        class_attr_addattr_parse(g_withpass, "match", "style", gensym("symbol"), 0, "enumindex");
        // The stored number is the position in this list, so the order must agree with the modes
        // tested in fits and withpass_bang: Start is 0, End is 1 and the last entry is 5.
        class_attr_addattr_parse(g_withpass, "match", "enumvals", gensym("atom"), 0,
                                 "Start End \"Contains (Anywhere)\" \"Contains (Exclusive Start)\" "
                                 "\"Contains (Exclusive End)\" \"Contains (Exclusive Start and End)\"");
        class_attr_addattr_parse(g_withpass, "match", "label", gensym("symbol"), 0, "\"Matching Mode\"");
    }
    register_string_class(g_withpass, {"string.passcmp"});
}

void string_regexp_init() {
    g_regexp = string_class("string.regexp", as_method(regexp_new), as_method(regexp_free), sizeof(t_regexp),
                            {ARG_ATOMS}, 3, 4,
                            {{as_method(regexp_bang), "bang", ARG_NONE},
                             {as_method(regexp_atomproc), "atomproc", ARG_DIRECT},
                             {as_method(regexp_assist), "assist", ARG_DIRECT}});
    if (g_regexp) {
        const long field = static_cast<long>(offsetof(t_regexp, placeholder));
        // Both attributes are given the same placeholder field, as their getters and setters work
        // on the box's own texts.
        class_addattr(g_regexp, attr_offset_new("re", gensym("symbol"), 0, as_method(regexp_re_get),
                                                as_method(regexp_re_set), field));
        class_addattr(g_regexp, attr_offset_new("substitute", gensym("symbol"), 0, as_method(regexp_substitute_get),
                                                as_method(regexp_substitute_set), field));
    }
    register_string_class(g_regexp);
}
