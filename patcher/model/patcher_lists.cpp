// The patcher's lists of boxes, cords and views, and lookups in them.
#include <algorithm>

#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

extern "C" {

object *jpatcher_get_firstobject(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->boxes || as_patcher(p)->boxes->empty()) return nullptr;
    return &as_patcher(p)->boxes->front()->b_ob;
}

object *jpatcher_get_lastobject(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->boxes || as_patcher(p)->boxes->empty()) return nullptr;
    return &as_patcher(p)->boxes->back()->b_ob;
}

object *jpatcher_get_firstline(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->lines || as_patcher(p)->lines->empty()) return nullptr;
    return &as_patcher(p)->lines->front()->ob;
}

object *jpatcher_get_firstview(object *p) { return jpatcher_getfirstview(p); }

object *jpatcher_getfirstview(object *p) {
    if (!is_patcher(p) || !as_patcher(p)->views || as_patcher(p)->views->empty()) return nullptr;
    return as_patcher(p)->views->front();
}

long jpatcher_get_count(object *p) {
    return (is_patcher(p) && as_patcher(p)->boxes) ? static_cast<long>(as_patcher(p)->boxes->size()) : 0;
}

object *jpatcher_getnthobject(object *p, long index) {
    if (!is_patcher(p) || !as_patcher(p)->boxes || index < 0) return nullptr;
    t_jbox *b = as_patcher(p)->boxes->nth(static_cast<size_t>(index));
    return b ? &b->b_ob : nullptr;
}

void jpatcher_linkbox(object *p, t_jbox *b) {
    if (!is_patcher(p) || !b || !as_patcher(p)->boxes) return;
    t_jpatcher *x = as_patcher(p);
    auto &boxes = *x->boxes;
    // A box with an id is linked exactly when the id cache holds it.
    const bool named = x->idcache && b->b_id && b->b_id != psyms().empty;
    if (named) {
        auto *at = x->idcache->find(b->b_id);
        if (at && at->value == b) return;
        x->idcache->put({b->b_id, b});
    } else if (boxes.contains(b)) {
        return;
    }
    boxes.push_front(b);
}

void jpatcher_unlinkbox(object *p, t_jbox *b) {
    if (!is_patcher(p) || !b || !as_patcher(p)->boxes) return;
    as_patcher(p)->boxes->erase(b);
    auto *cache = as_patcher(p)->idcache;
    if (!cache || !b->b_id) return;
    if (const auto *at = cache->find(b->b_id); at && at->value == b) cache->erase(b->b_id);
}

void jpatcher_linkline(object *p, t_jpatchline *l) {
    if (!is_patcher(p) || !l || !as_patcher(p)->lines) return;
    // The cord knows whether it is listed, so a patcher of many cords is
    // not searched for each new one. A listed cord is listed again under its
    // ends, which completing its connection may have changed.
    if (l->linked) {
        as_patcher(p)->lines->reindex(l);
        return;
    }
    as_patcher(p)->lines->push_front(l);
    l->linked = 1;
}

void jpatcher_unlinkline(object *p, t_jpatchline *l) {
    if (!is_patcher(p) || !l || !as_patcher(p)->lines) return;
    if (as_patcher(p)->lines->erase(l)) l->linked = 0;
    if (as_patcher(p)->lastline == l) as_patcher(p)->lastline = nullptr;
}

void jpatcher_linkview(object *p, object *view) {
    if (!is_patcher(p) || !view || !as_patcher(p)->views) return;
    auto &views = *as_patcher(p)->views;
    if (std::find(views.begin(), views.end(), view) != views.end()) return;
    // A view that owns its window goes last, a view inside a box first.
    if (object_attr_getlong(view, psyms().viewownswindow))
        views.push_back(view);
    else
        views.insert(views.begin(), view);
    object_notify(p, psyms().linkview, view);
}

void jpatcher_unlinkview(object *p, object *view) {
    if (!is_patcher(p) || as_patcher(p)->freeing || !as_patcher(p)->views) return;
    auto &views = *as_patcher(p)->views;
    if (std::find(views.begin(), views.end(), view) == views.end()) return;
    object_notify(p, psyms().unlinkview, view);
    std::erase(views, view);
}

t_jpatchline *jpatcher_getpatchline(object *p, t_jbox *b1, long outlet, t_jbox *b2, long inlet) {
    if (!is_patcher(p) || !as_patcher(p)->lines) return nullptr;
    // Only the cords of one end are looked at; the first in list order wins.
    const cord_list &lines = *as_patcher(p)->lines;
    t_jpatchline *found = nullptr;
    lines.index().each(b1 ? b1 : b2, [&](t_jpatchline *l) {
        if (l->box1 == b1 && l->outletnum == outlet && l->box2 == b2 && l->inletnum == inlet &&
            (!found || lines.before(l, found)))
            found = l;
    });
    return found;
}

void jpatcher_updatelines(object *p) {
    for (t_jpatchline *l : lines_of(p)) jpatchline_notifychanged(l);
}

}  // extern "C"
