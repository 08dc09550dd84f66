// The checks of drops onto a patcher, shared by the fuzz target and
// patcher_drops_test.
//
// The input: a byte choosing the patcher's class name space, a byte choosing
// the lock and the action to run, then item names, each a role and a name
// separated by "|" and ended by a newline. What must hold: the patcher
// answers, every offered description fits its 2,048 bytes and ends, the
// chosen action runs on a small patcher without harm (ASan and UBSan watch),
// and undoing it all leaves the patcher as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"

namespace qor::fuzz {

struct drop_view_record {
    object ob;
    object *patcher;
    char locked;
};

inline void drop_view_nothing(drop_view_record *) {}

inline qorclass *drop_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("fuzz_dropview", nullptr, nullptr, sizeof(drop_view_record), nullptr, 0);
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(drop_view_record, patcher)));
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(drop_view_record, locked)));
        for (const char *m : {"begineditbox", "insertboxtext", "dragactive"})
            class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&drop_view_nothing)), m,
                            ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

inline long &drop_menu_choice() {
    static long choice = 1;
    return choice;
}
inline long drop_choose(long, const char *const *, const unsigned int *const *, long, long) {
    return drop_menu_choice();
}

inline long drop_box_count(object *p) {
    long n = 0;
    for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o))) ++n;
    return n;
}

inline std::string drop_action_check(const std::uint8_t *data, std::size_t size) {
    static const char *const spaces[] = {"box", "velk", "dsp.tresk", "brz.tresk", "other"};
    static const char *const roles[] = {"audiofile", "patcher",  "imagefile", "moviefile", "object",
                                        "message",   "attribute", "color",    "folder",    "file",
                                        "module",    "url",       "velkpat",  "treskdsp",  "snippetfile"};
    if (size < 2) return "";
    const char *space = spaces[data[0] % 5];
    const bool locked = (data[1] & 0x80) != 0;
    drop_menu_choice() = 1 + (data[1] & 0x07);
    const std::string rest(reinterpret_cast<const char *>(data) + 2, size - 2);

    object *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!patcher) return "no patcher";
    object_attr_setsym(patcher, gensym("classnamespace"), gensym(space));
    auto *view = static_cast<drop_view_record *>(object_alloc(drop_view_class()));
    view->patcher = patcher;
    view->locked = locked ? 1 : 0;
    t_jdrag *drag = jdrag_new();
    std::size_t at = 0;
    long items = 0;
    while (at < rest.size() && items < 8) {
        std::size_t end = rest.find('\n', at);
        if (end == std::string::npos) end = rest.size();
        const std::string line = rest.substr(at, end - at);
        at = end + 1;
        const std::size_t bar = line.find('|');
        const std::string role = bar == std::string::npos ? roles[items % 15] : line.substr(0, bar);
        const std::string name = bar == std::string::npos ? line : line.substr(bar + 1);
        atom a[3];
        atom_setsym(a, gensym("fuzzkey"));
        atom_setsym(a + 1, gensym(name.c_str()));
        atom_setsym(a + 2, gensym(role.c_str()));
        if (auto *item = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("filedrag"), 3, a)))
            jdrag_addowned(drag, item);
        ++items;
    }
    std::string failure;
    const long accepted = reinterpret_cast<long>(object_method(patcher, gensym("acceptsdrag"), drag, &view->ob));
    for (long i = 0; i < jdrag_actioncount(drag) && failure.empty(); ++i) {
        const char *d = nullptr;
        jdrag_getaction(drag, i, &d, nullptr, nullptr, nullptr, nullptr);
        if (!d || std::strlen(d) >= 2048) failure = "a description overran its room";
    }
    if (accepted && failure.empty()) {
        const t_jdrag_menufn before = jdrag_setmenufn(drop_choose);
        jdrag_setforcemenu(drag, 1);
        object_method(patcher, gensym("dragdrop"), drag, &view->ob, nullptr, 10L, 10L);
        jdrag_setmenufn(before);
        object *controller = jpatcher_get_controller(patcher);
        while (jpatchercontroller_canundo(controller)) jpatchercontroller_undo(controller);
        if (drop_box_count(patcher) != 0) failure = "undo left boxes behind";
    }
    jdrag_new();
    object_free(&view->ob);
    object_free(patcher);
    return failure;
}

}  // namespace qor::fuzz
