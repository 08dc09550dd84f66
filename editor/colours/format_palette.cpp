// The format palette's targets: the colours they offer, and the write road
// through their patcher's edit controller, one undoable transaction per
// change (a colour well's drag keeps one open for all its steps).
#include "editor/colours/format_palette.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "qor/qor_controller.h"


namespace qor::editor::colours {

// Reads the preference on each call, so a changed setting applies from the next call. The object
// list calls in these functions take this flag, which keeps the colours offered and the targets
// written to under the same rule.
long fp_readonly_flag() { return preferences_getchar("inspectreadonly") ? 1 : 0; }

// The attribute of the first target that holds the name (mapped: the first
// with an attribute mapped from the style-map name) and that target.
object *fp_first_holder(t_objectlist *targets, symbol *name, bool mapped, symbol **attr) {
    *attr = name;
    // Until a mapped attribute is found, the caller gets the given name back, also when the result
    // is null. With mapped set and no mapped holder, the search falls through to a plain attribute
    // of the same name.
    const long ro = fp_readonly_flag();
    if (mapped) {
        t_objectlist *with = nullptr;
        objectlist_allwithmappedattr(targets, name, ro, &with);
        object *o = with ? objectlist_getfirst(with) : nullptr;
        if (with) object_free(with);
        if (o) {
            symbol *own = object_attr_attrname_forstylemap(o, name);
            if (own) *attr = own;
            return o;
        }
    }
    return objectlist_firstwithattr(targets, name, ro);
}

namespace {

symbol *fp_sym(const char *s) { return gensym(s); }

// Byte order, so capitals sort before small letters: "Zed" comes before "alpha".
bool fp_by_name(symbol *a, symbol *b) { return std::strcmp(a->name, b->name) < 0; }

// The patcher whose controller changes the targets.
object *fp_owning_patcher(t_objectlist *targets, object *patcher, bool patchertarget) {
    // With patchertarget the given patcher is used as it is. Otherwise the first target alone
    // decides, and an empty list gives null.
    if (patchertarget) return patcher;
    object *first = targets ? objectlist_getfirst(targets) : nullptr;
    if (!first) return nullptr;
    // A patch line is no box, so its patcher is reached through the box at its first end; a line
    // without one has no owner.
    if (object_classname(first) == fp_sym("jpatchline")) {
        t_jbox *from = jpatchline_get_box1(reinterpret_cast<t_jpatchline *>(first));
        return from ? jbox_get_patcher(from) : nullptr;
    }
    return jbox_get_patcher(reinterpret_cast<t_jbox *>(first));
}

// Copies the members out and frees the atom array, so callers have nothing to release. Atoms that
// hold no object are skipped, and a null list gives an empty vector.
std::vector<object *> fp_members_of(t_objectlist *targets) {
    std::vector<object *> out;
    long n = 0;
    atom *av = nullptr;
    if (targets) objectlist_toatoms(targets, &n, &av);
    for (long i = 0; i < n; ++i)
        if (object *o = atom_getobj(av + i)) out.push_back(o);
    if (av) sysmem_freeptr(av);
    return out;
}

}  // namespace

palette_colours formatpalette_getcolors(t_objectlist *targets) {
    palette_colours out;
    if (!targets || !objectlist_count(targets)) return out;
    out.stylemode = objectlist_anyhasstyle(targets) != 0;
    const long ro = fp_readonly_flag();
    long n = 0;
    symbol **all = nullptr;
    objectlist_getallboxattributes(targets, ro, &n, &all);
    // The symbols are copied before the array is freed. A null array gives an empty range,
    // whatever count came back.
    std::vector<symbol *> names(all, all + (all ? n : 0));
    if (all) sysmem_freeptr(all);
    // Sorting comes before the limit is applied, so which names survive it depends on the
    // attribute names' order and not on the order of the targets.
    std::sort(names.begin(), names.end(), fp_by_name);
    std::vector<symbol *> mapped, plain;
    for (symbol *name : names) {
        object *first = objectlist_firstwithattr(targets, name, ro);
        // Only attributes whose "style" is "rgba" count as colours.
        if (!first || object_attr_attr_getsym(first, name, fp_sym("style")) != fp_sym("rgba")) continue;
        // A name goes to the mapped list when some target with a style record has it, and to the
        // plain list otherwise. Without style mode every colour is plain.
        object *styled = out.stylemode ? objectlist_firstwithstyleattr(targets, name) : nullptr;
        if (styled) {
            // Several attributes may map from one style-map name, which is then listed once. An
            // attribute with no mapping stands under its own name.
            symbol *m = object_attr_stylemapname(styled, name);
            if (!m) m = name;
            // Each kind keeps its first names; more are not listed.
            if (std::find(mapped.begin(), mapped.end(), m) == mapped.end() &&
                static_cast<long>(mapped.size()) < kPaletteColourLimit)
                mapped.push_back(m);
        } else if (static_cast<long>(plain.size()) < kPaletteColourLimit) {
            plain.push_back(name);
        }
    }
    // The style-map names can sort differently from the attribute names they came from, so the
    // list is ordered again.
    std::sort(mapped.begin(), mapped.end(), fp_by_name);
    std::sort(plain.begin(), plain.end(), fp_by_name);
    // The count marks a boundary inside names, so it is set only when both kinds are there: 3
    // mapped and 5 plain give 3, while 3 mapped and no plain give 0.
    out.mappedcount = !mapped.empty() && !plain.empty() ? static_cast<long>(mapped.size()) : 0;
    out.names = mapped;
    out.names.insert(out.names.end(), plain.begin(), plain.end());
    return out;
}

object *formatpalette_controller(t_objectlist *targets, object *patcher, bool patchertarget) {
    object *p = fp_owning_patcher(targets, patcher, patchertarget);
    return p ? jpatcher_get_controller(p) : nullptr;
}

void formatpalette_setvalue(t_objectlist *targets, object *patcher, bool patchertarget, bool intransaction,
                            symbol *name, bool mapped, long ac, atom *av) {
    if (!targets || !name) return;
    // The owner is kept apart from its controller because the event context below needs the
    // patcher itself.
    object *owner = fp_owning_patcher(targets, patcher, patchertarget);
    object *controller = owner ? jpatcher_get_controller(owner) : nullptr;
    // With intransaction the caller has begun the transaction and must end it; the same test
    // guards the end below, so begin and end stay paired.
    if (!intransaction && controller)
        jpatchercontroller_begintransaction_localized(
            controller, fp_sym(name == fp_sym("style") ? "stylechange" : "attrchange"));
    eventcontext_begin(0, 0, 0, owner);
    const long ro = fp_readonly_flag();
    if (patchertarget) {
        objectlist_attr_setvalueof(targets, name, ac, av);
        // The patcher is told after the write, so it sees the new value.
        jpatcher_style_attrchanged(objectlist_getfirst(targets), name);
    } else {
        t_objectlist *with = nullptr;
        if (mapped) {
            // The list made here belongs to this function and is freed below; it may stay null
            // when no target matches.
            objectlist_allwithmappedattr(targets, name, ro, &with);
            if (with) objectlist_setmappedattr(with, name, controller, ac, av);
        } else {
            objectlist_allwithattr(targets, name, ro, &with);
            if (with) objectlist_setattr(with, name, controller, ac, av);
        }
        if (with) object_free(with);
    }
    if (!intransaction && controller) jpatchercontroller_endtransaction(controller);
    eventcontext_end_checked();
}

void formatpalette_setinherited(t_objectlist *targets, object *patcher, bool patchertarget, symbol *name, bool mapped,
                                bool inherit) {
    if (!targets || !name) return;
    object *controller = formatpalette_controller(targets, patcher, patchertarget);
    object *target_patcher = patchertarget ? objectlist_getfirst(targets) : nullptr;
    const long ro = fp_readonly_flag();
    // The patcher is told before the change for a plain inherit, after it for a plain takeover,
    // and both times for a mapped name. The matching test stands near the end of the function.
    if (target_patcher && (inherit || mapped)) jpatcher_style_attrchanged(target_patcher, name);
    t_objectlist *with = nullptr;
    if (mapped) {
        objectlist_allwithmappedattr(targets, name, ro, &with);
        if (with && objectlist_count(with)) {
            // One transaction spans the loop, so a single undo covers all the targets. None is
            // opened when the list is empty.
            if (controller) jpatchercontroller_begintransaction_localized(controller, fp_sym("attrchange"));
            long n = 0;
            atom *objs = nullptr;
            objectlist_toatoms(with, &n, &objs);
            for (long i = 0; i < n; ++i) {
                object *o = atom_getobj(objs + i);
                // Targets can map different attributes of their own from the same style-map name,
                // so each is changed through a list of one under its own attribute's name.
                symbol *own = object_attr_attrname_forstylemap(o, name);
                if (!own) continue;
                t_objectlist *one = objectlist_new(1, &o);
                objectlist_setinherited(one, own, controller, inherit ? 1 : 0);
                object_free(one);
            }
            if (objs) sysmem_freeptr(objs);
            if (controller) jpatchercontroller_endtransaction(controller);
        }
    } else {
        objectlist_allwithattr(targets, name, ro, &with);
        if (with) objectlist_setinherited(with, name, controller, inherit ? 1 : 0);
    }
    if (with) object_free(with);
    if (target_patcher && (!inherit || mapped)) jpatcher_style_attrchanged(target_patcher, name);
    // Runs for each valid request, even when no target held the attribute.
    objectlist_redraw(targets);
}

bool formatpalette_overrides(t_objectlist *targets, symbol *name, bool mapped) {
    if (!targets || !name) return false;
    symbol *attr = nullptr;
    // For a mapped name attr becomes the holder's own attribute, and the two questions below must
    // be asked with that one.
    object *o = fp_first_holder(targets, name, mapped, &attr);
    if (!o) return false;
    return !object_attr_getinherited(o, attr) && !object_attr_style_isdefault(o, attr);
}

bool formatpalette_ismultiselection(t_objectlist *targets) {
    return targets && objectlist_count(targets) > 1 && !objectlist_sameclass(targets);
}

// No target gives false and a single one true. Several need at least one with a style, and those
// of one class must agree in style. With two targets of one class and one of another, only the
// pair is compared.
bool formatpalette_definestyle_enable(t_objectlist *targets) {
    const std::vector<object *> all = fp_members_of(targets);
    if (all.empty()) return false;
    if (all.size() == 1) return true;
    if (std::none_of(all.begin(), all.end(), [](object *o) { return object_hasstyle(o) != 0; })) return false;
    std::map<symbol *, std::vector<object *>> byclass;
    for (object *o : all) byclass[object_classname(o)].push_back(o);
    // A class with a single member has nothing to be compared with and passes.
    for (auto &[name, group] : byclass)
        if (group.size() > 1 && !object_style_identical(static_cast<long>(group.size()), group.data())) return false;
    return true;
}

}  // namespace qor::editor::colours
