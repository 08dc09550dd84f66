// Recalling a state between two slots ("float") or a weighted mix of several
// ("recallmulti", the weights of a connected nodes object).
#include <cmath>
#include <limits>

#include "editor/parameters/preset/preset_box.h"
#include "kernel/model/object_model.h"

namespace qor::preset {

namespace {

using interp_fn = void (*)(object *, const entry *, const entry *, double);
using interpmulti_fn = void (*)(object *, const entry **, long, const double *, double);

bool is_num(const atom &a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }
// Meaningful only after is_num has said yes: whatever is not ATOM_LONG is read through the float
// member.
double num(const atom &a) { return a.type == ATOM_LONG ? static_cast<double>(a.value.w_long) : a.value.w_float; }

// A group answers to "list", so find_in pairs it with another group, or with a single entry whose
// own selector is "list".
symbol *selector_of(const entry &e) { return e.is_group() ? gensym("list") : e.message; }

// The first bound entry for the object wins. A null selector accepts whatever the slot holds for
// it, which is how multi searches.
const entry *find_in(const slot &s, object *o, symbol *selector) {
    for (const entry &e : s.entries)
        if (entry_bound(e) && e.pointer == o && (!selector || selector_of(e) == selector)) return &e;
    return nullptr;
}

void send_atoms(object *o, symbol *sel, std::vector<atom> &out) {
    typedmess(o, sel, static_cast<short>(out.size()), out.empty() ? nullptr : out.data());
}

// Each mixed argument keeps the type it has in a: integer 10 towards 20.0 at f = 0.25 gives 12.5,
// sent as 13, while 10.0 would go out as 12.5. Where the lengths differ, the tail of the longer
// list goes out unmixed.
void send_interpolated(object *o, const entry &a, const entry &b, double f) {
    const size_t n = std::max(a.args.size(), b.args.size());
    std::vector<atom> out(n);
    for (size_t i = 0; i < n; ++i) {
        const bool ha = i < a.args.size(), hb = i < b.args.size();
        if (ha && hb && a.args[i].type != ATOM_SYM && is_num(b.args[i])) {
            const double v = (num(b.args[i]) - num(a.args[i])) * f + num(a.args[i]);
            if (a.args[i].type == ATOM_LONG)
                atom_setlong(&out[i], round_half_away(v));
            else
                atom_setfloat(&out[i], v);
        } else if (ha) {
            // Also reached when both sides have a value but the pair cannot be mixed, such as two
            // symbols; a then wins whatever f is.
            out[i] = a.args[i];
        } else {
            out[i] = b.args[i];
        }
    }
    send_atoms(o, a.message, out);
}

// An object with a "presetinterp" method gets both groups whole and does its own mixing. Otherwise
// members are paired by position, up to the shorter list, and a pair of one group and one single
// entry is skipped. An unbound member is sent to the group's own object.
void interpolate_group(object *o, const entry &a, const entry &b, double f) {
    if (method m = zgetfn(o, gensym("presetinterp"))) {
        qor::kernel::fn_cast<interp_fn>(m)(o, &a, &b, f);
        return;
    }
    const size_t n = std::min(a.list.size(), b.list.size());
    for (size_t i = 0; i < n; ++i) {
        const entry &ma = a.list[i], &mb = b.list[i];
        if (!ma.is_group() && !mb.is_group())
            send_interpolated(entry_bound(ma) ? ma.pointer : o, ma, mb, f);
        else if (ma.is_group() && mb.is_group())
            interpolate_group(entry_bound(ma) ? ma.pointer : o, ma, mb, f);
    }
}

// The sign stays with the fraction: 3.25 gives 0.25 and -3.25 gives -0.25.
double frac(double v) { return v - std::trunc(v); }

// The mix of argument i of one selector over the listed slots.
void mix_message(object *o, symbol *sel, size_t m, const std::vector<const entry *> &found,
                 const std::vector<double> &values, double e) {
    std::vector<atom> out(m);
    for (size_t i = 0; i < m; ++i) {
        double sum = 0;
        int kind = 0;  // 0 none, 1 integer, 2 float
        for (size_t j = 0; j < found.size(); ++j) {
            const entry *en = found[j];
            if (!en || i >= en->args.size() || !is_num(en->args[i])) continue;
            // The first listed slot with a number at this position decides the type; later ones
            // only add to the sum. With values 1.75 and 2.75, e is 1 / 1.5, so each slot counts
            // half and stored 10 and 40 become 25.
            if (!kind) kind = en->args[i].type == ATOM_LONG ? 1 : 2;
            sum += num(en->args[i]) * frac(values[j]) * e;
        }
        if (kind == 1)
            atom_setlong(&out[i], round_half_away(sum));
        else
            atom_setfloat(&out[i], kind ? sum : 0.0);
    }
    send_atoms(o, sel, out);
}

// The weights shown: an empty slot has nothing to show, so its share goes to
// the stored ones.
slot *shown(t_preset *x, double v) {
    slot *s = slot_at(x, static_cast<t_atom_long>(std::trunc(v)));
    return s && s->stored ? s : nullptr;
}

// The fractions are scaled to add up to 1 over stored slots alone: 1.5, 2.5 and 3.5 with slot 3
// empty show slots 1 and 2 at one half each. If nothing is left to show, the weights stay 0 and
// displaymode is not touched.
void set_display_weights(t_preset *x, const std::vector<double> &values) {
    for (slot &s : *x->slots) s.weight = 0;
    double sum = 0;
    for (double v : values)
        if (shown(x, v)) sum += frac(v);
    if (sum != 0) {
        for (double v : values)
            if (slot *s = shown(x, v)) s->weight = frac(v) / sum;
        x->displaymode = 2;
    }
    preset_redraw(x);
}

void multi(t_preset *x, const std::vector<double> &values) {
    // A message sent below can lead back here; busy turns such a nested call away.
    if (x->busy) return;
    preset_loadtime(x);
    if (preset_attach(x)) {
        std::vector<atom> list(values.size());
        for (size_t i = 0; i < values.size(); ++i) atom_setfloat(&list[i], values[i]);
        typedmess(x->linked, gensym("recallmulti"), static_cast<short>(list.size()), list.data());
        set_display_weights(x, values);
        return;
    }
    // Kept in step with values: a number without a slot leaves a null at its index, since the
    // fractions are later looked up by that same index.
    std::vector<const slot *> listed(values.size());
    const slot *ref = nullptr;
    for (size_t j = 0; j < values.size(); ++j) {
        listed[j] = slot_at(x, static_cast<t_atom_long>(std::trunc(values[j])));
        if (!ref && listed[j]) ref = listed[j];
    }
    if (!ref) return;
    double S = 0;
    for (double v : values) S += frac(v);
    // Scales the fractions to a total of 1. A total of 0, as when every value is whole, must not
    // be divided by; numeric arguments then go out as 0, which ignoreemptyinterp lets the callers
    // avoid.
    const double e = S == 0 ? 1.0 : 1.0 / S;
    x->busy = 1;
    // The first listed slot that exists decides which objects are addressed. The loop walks a
    // copy, so its iteration does not hang on the slot's own vector while messages go out.
    const std::vector<entry> entries = ref->entries;
    for (const entry &r : entries) {
        if (!entry_bound(r)) continue;
        std::vector<const entry *> found(values.size());
        for (size_t j = 0; j < values.size(); ++j) found[j] = listed[j] ? find_in(*listed[j], r.pointer, nullptr) : nullptr;
        if (!r.is_group()) {
            mix_message(r.pointer, r.message, r.args.size(), found, values, e);
            continue;
        }
        // The method receives the raw values, whole part included, along with e, and found may
        // contain nulls for slots that hold nothing for this object.
        if (method m = zgetfn(r.pointer, gensym("presetinterpmulti"))) {
            qor::kernel::fn_cast<interpmulti_fn>(m)(r.pointer, found.data(), static_cast<long>(found.size()),
                                                values.data(), e);
            continue;
        }
        const entry *first = found.empty() ? nullptr : found[0];
        if (!first || !first->is_group()) continue;
        for (const entry &member : first->list) {
            if (member.is_group() || !entry_bound(member)) continue;
            std::vector<const entry *> members(values.size());
            for (size_t j = 0; j < values.size(); ++j) {
                if (!found[j] || !found[j]->is_group()) continue;
                // Members are matched by selector here, not by position as in interpolate_group;
                // the first one with the selector counts.
                for (const entry &c : found[j]->list)
                    if (c.message == member.message) {
                        members[j] = &c;
                        break;
                    }
            }
            mix_message(member.pointer, member.message, member.args.size(), members, values, e);
        }
    }
    x->busy = 0;
    set_display_weights(x, values);
}

}  // namespace

t_atom_long round_half_away(double v) {
    if (std::isnan(v)) return 0;
    // The nudge is the largest double below 0.5. With a full 0.5, an input of 0.49999999999999994
    // would add up to 1; with this one it gives 0, while 2.5 still gives 3 and -2.5 gives -3.
    const double nudged = std::trunc(v + (v < 0 ? -0.49999999999999994 : 0.49999999999999994));
    // Beyond the integer range the result stops at its ends: 2^63 itself is
    // already one past the largest integer.
    constexpr double top = 9223372036854775808.0;
    if (nudged >= top) return std::numeric_limits<t_atom_long>::max();
    // The comparison is strict because -2^63 itself still fits the integer type.
    if (nudged < -top) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(nudged);
}

void preset_float(t_preset *x, double f) {
    const double ta = std::trunc(f);
    // Rules out NaN, infinities and huge numbers before the cast to an integer below.
    if (!std::isfinite(f) || std::fabs(ta) > static_cast<double>(kMaxSlots) * 2) return;
    const t_atom_long a = static_cast<t_atom_long>(ta);
    const double fr = f - ta;
    // A whole number is a plain recall and goes through the box's own "int" message.
    if (fr == 0) {
        atom one;
        atom_setlong(&one, a);
        typedmess(&x->box.b_ob, gensym("int"), 1, &one);
        return;
    }
    const t_atom_long b = static_cast<t_atom_long>(std::trunc(f + 1));
    preset_loadtime(x);
    if (a <= 0 || b <= 0 || x->busy) return;
    slot *sa = slot_at(x, a);
    if (!sa) return;
    slot *sb = slot_at(x, b);
    // With no slot above a there is nothing to move towards, so a is recalled as it stands.
    if (!sb) {
        if (!x->busy) preset_recall(x, a);
        return;
    }
    if (preset_attach(x)) {
        atom v;
        atom_setfloat(&v, f);
        typedmess(x->linked, gensym("float"), 1, &v);
    } else {
        x->busy = 1;
        // Both slots are copied before the first message goes out, so the entries in use stay put
        // whatever the receivers do.
        const std::vector<entry> entries = sa->entries;
        const slot slot_b = *sb;
        for (const entry &e : entries) {
            if (!entry_bound(e)) continue;
            const entry *other = find_in(slot_b, e.pointer, selector_of(e));
            if (!e.is_group()) {
                // A single entry without a single counterpart in slot b is sent exactly as stored.
                if (other && !other->is_group())
                    send_interpolated(e.pointer, e, *other, fr);
                else
                    send_entry(e.pointer, e);
            } else if (other) {
                interpolate_group(e.pointer, e, *other, fr);
            }
        }
        x->busy = 0;
    }
    for (slot &s : *x->slots) s.weight = 0;
    // The slots are looked up again rather than reached through sa and sb, since messages have
    // gone out in between. For 3.25, slot 3 shows 0.75 and slot 4 shows 0.25.
    if (slot *s = slot_at(x, a)) s->weight = 1 - fr;
    if (slot *s = slot_at(x, b)) s->weight = fr;
    x->displaymode = 1;
    preset_redraw(x);
}

void preset_recallmulti(t_preset *x, symbol *, long argc, atom *argv) {
    std::vector<double> values;
    bool any_fraction = false;
    for (long i = 0; i < argc; ++i) {
        // Non-numbers are dropped without a trace, as each value names its own slot.
        // preset_nodeweights cannot do this, because there the position is the slot number.
        if (!is_num(argv[i])) continue;
        values.push_back(num(argv[i]));
        if (frac(values.back()) != 0) any_fraction = true;
    }
    if (x->ignoreemptyinterp && !any_fraction) return;
    multi(x, values);
}

void preset_nodeweights(t_preset *x, long argc, atom *argv) {
    std::vector<double> values;
    bool any_fraction = false;
    for (long i = 0; i < argc; ++i) {
        const double w = is_num(argv[i]) ? num(argv[i]) : 0;
        // Packs slot and weight into one number, as multi expects. The factor keeps a full weight
        // below the next integer: weight 1 for slot 3 becomes 3.9999, still slot 3, where a plain
        // 1 would give 4. This holds for weights from 0 to 1.
        values.push_back(static_cast<double>(i + 1) + 0.9999 * w);
        if (frac(values.back()) != 0) any_fraction = true;
    }
    if (x->ignoreemptyinterp && !any_fraction) return;
    multi(x, values);
}

}  // namespace qor::preset
