// What must hold for any sequence of editing messages on a small patcher:
// "script", "remove", "replace", "moveboxes" and the z-order messages, with
// names and classes from a short list, never break the patcher's books. Each
// input byte pair picks a message and its arguments; afterwards every box of
// the list is found under its id, every name in the name table names a box
// of the list, and every cord joins two boxes of the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"

namespace qor::fuzz {

// Builds a new patcher, sends it up to 256 messages decoded from the input, then compares its id
// lookup, name lookup and cords with one snapshot of its box list. Box arguments are picked from
// the boxes present at that moment, so what a byte pair does depends on the pairs before it. An
// empty string means the books agree. If several checks fail, the last one to fail supplies the
// text.
inline std::string patcher_script_roundtrip(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    static const char *const names[] = {"a", "b", "c", "d"};
    static const char *const classes[] = {"pt.pass", "t", "newobj", "pt.nosuch"};
    object *p = qor::test::make_patcher();
    if (!p) return "no patcher";
    auto sym = [](const char *s) {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    };
    auto num = [](long n) {
        atom a;
        atom_setlong(&a, n);
        return a;
    };
    auto some_box = [p](std::uint8_t k) -> atom {
        atom a;
        // Counted anew on each call, because earlier messages change the number of boxes. With
        // none left, the symbol branch also keeps the modulo below from dividing by zero.
        const long n = jpatcher_get_count(p);
        if (n == 0 || (k & 0x80)) {
            atom_setsym(&a, gensym(k & 1 ? "obj-999" : "a"));
            return a;
        }
        // Bit 6 counts in the index and also picks the form: with three boxes, 0x42 is 66 % 3, box
        // 0 given by id, while 0x02 is box 2 given as an object.
        auto *b = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, (k & 0x7f) % n));
        if (k & 0x40) atom_setsym(&a, b->b_id);
        else atom_setobj(&a, b);
        return a;
    };
    // An odd last byte is ignored, and so are bytes from 512 on.
    for (std::size_t i = 0; i + 1 < size && i < 512; i += 2) {
        const std::uint8_t op = data[i], arg = data[i + 1];
        // The fields share one byte: 0x1B gives name "d", other "c" and class "t". The cases reuse
        // the same bits for numbers, so the arguments are not independent.
        const char *name = names[arg & 3], *other = names[(arg >> 2) & 3], *cls = classes[(arg >> 4) & 3];
        std::vector<atom> a;
        const char *selector = "script";
        switch (op % 16) {
        case 0: a = {sym("newdefault"), sym(name), num(arg % 50), num(arg % 70), sym(cls), num(arg & 7)}; break;
        case 1: a = {sym("connect"), sym(name), num(arg & 1), sym(other), num((arg >> 1) & 1)}; break;
        case 2: a = {sym("delete"), sym(name)}; break;
        case 3: a = {sym("replace"), sym(name), sym("newex"), num(0), num(0), num(40), num(0), sym(cls), num(arg)}; break;
        case 4: a = {sym("disconnect"), sym(name), num(arg & 1), sym(other), num((arg >> 1) & 1)}; break;
        case 5: a = {sym("class"), sym(name), sym(cls), num(arg & 7)}; break;
        case 6: a = {sym("pastereplace"), sym(name), sym(other)}; break;
        // The byte is widened to int before the minus, so 200 gives -200.
        case 7: a = {sym(arg & 1 ? "move" : "offset"), sym(name), num(arg), num(-arg)}; break;
        // The last number runs from -8 to 23, so negative values are sent too.
        case 8: a = {sym("hidden"), sym("connectcolor"), sym(name), num(0), sym(other), num(0), num((arg & 31) - 8)}; break;
        case 9: a = {sym("new"), sym(name), sym("newex"), num(1), num(2), num(40), num(0), sym(cls)}; break;
        case 10:
            selector = "remove";
            // Both atoms are chosen before the message goes out, so they can name the same box, as
            // with arg 0.
            a = {some_box(arg), some_box(arg >> 1)};
            break;
        case 11: {
            selector = "replace";
            t_dictionary *d = dictionary_fromjson(
                "{\"boxes\": [{\"box\": {\"qorclass\": \"newobj\", \"text\": \"pt.pass 3\", \"patching_rect\": [0, 0, 0, 20]}}]}");
            a = {num(0), num(arg & 1), some_box(arg)};
            // Overwrites the placeholder number in the first atom with the dictionary.
            atom_setobj(&a[0], d);
            object_method_typed(p, gensym(selector), static_cast<long>(a.size()), a.data(), nullptr);
            object_free(d);
            // This case has sent its own message, since the dictionary must live until the call
            // returns. A break would send the atoms again with a freed dictionary.
            continue;
        }
        case 12:
            selector = "moveboxes";
            // The sum is cut back to a byte, so 255 wraps to 0.
            a = {sym("patching_rect"), num(arg & 15), num(-(arg & 7)), some_box(arg), some_box(arg + 1)};
            break;
        default: {
            static const char *const zorder[] = {"bringtofront", "sendtoback", "bringforward", "includebg", "excludebg",
                                                 "sendbackward"};
            // Operations 13 to 15 give 0 to 2 and an odd arg adds 3, so all six selectors are
            // reached: 14 with arg 1 gives "excludebg".
            selector = zorder[(op % 16 - 13 + (arg & 1) * 3) % 6];
            a = {some_box(arg), some_box(arg >> 2), some_box(arg >> 4)};
            break;
        }
        }
        object_method_typed(p, gensym(selector), static_cast<long>(a.size()), a.data(), nullptr);
    }
    std::string failure;
    const long n = jpatcher_get_count(p);
    std::vector<t_jbox *> boxes;
    for (long i = 0; i < n; ++i) boxes.push_back(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, i)));
    for (t_jbox *b : boxes)
        if (jpatcher_getboxfromid(p, b->b_id) != b) failure = "a box is not found under its id";
    for (const char *name : names) {
        t_jbox *b = jpatcher_getnamedbox(p, gensym(name));
        // A name without a box is fine. The pointer is only compared, never followed, so a stale
        // one can be reported.
        if (b && std::find(boxes.begin(), boxes.end(), b) == boxes.end()) failure = "a name outlives its box";
    }
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
        if (std::find(boxes.begin(), boxes.end(), l->box1) == boxes.end() ||
            std::find(boxes.begin(), boxes.end(), l->box2) == boxes.end())
            failure = "a cord outlives its box";
    object_free(p);
    sched_dequeue();
    return failure;
}

}  // namespace qor::fuzz
