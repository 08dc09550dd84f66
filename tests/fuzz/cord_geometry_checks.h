// What must hold for patch cords with any end points and midpoints (NaN,
// infinities, 1e300 among them) in a patcher of boxes placed anywhere: the
// bytes place the boxes, make cords (connected or half-made) with their
// midpoints, and then ask for the path, the bounds, hit tests, segment moves
// and routes, with curves on or off. The path and bounds stay finite and
// within the canvas's reach, a hit is -1 or a segment of the cord, and a
// refused segment move changes nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_preferences.h"

namespace qor::fuzz {

// The bytes read in order; 0 when they run out.
class cord_bytes {
public:
    cord_bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    // Running out gives 0 instead of an error, so a short input still decodes fully: counts fall
    // to their minimum and coordinate() gives 0.0.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A coordinate: mostly ordinary, sometimes one a damaged document holds.
    double coordinate() {
        static const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         1e300,
                                         -1e300,
                                         1e6,
                                         -2e6,
                                         std::numeric_limits<double>::denorm_min(),
                                         0.5,
                                         -0.0};
        const std::uint8_t kind = byte();
        // 16 of the 256 kinds pick a special value and read no further bytes: 240 gives NaN, 249
        // gives -0.0, and 250 wraps round to NaN again.
        if (kind >= 240) return special[kind % 10];
        const int high = byte(), low = byte();
        // The first byte is the high one, and the cast gives the sign: 0xFF, 0xF8 is -8, which an
        // odd kind turns into -1.0.
        const double whole = static_cast<std::int16_t>(high << 8 | low);
        return kind & 1 ? whole / 8 : whole;
    }

private:
    // Borrowed, not copied, so the input must outlive the reader.
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Copies the midpoints as x, y pairs, so the result can be compared after the cord has changed; a
// cord without a trail gives an empty vector.
inline std::vector<double> cord_midpoints(t_jpatchline *l) {
    if (!l->trail) return {};
    return std::vector<double>(l->trail->points, l->trail->points + 2 * l->trail->count);
}

// Equal bit for bit (NaN equals NaN).
inline bool same_points(const std::vector<double> &a, const std::vector<double> &b) {
    // The empty case is answered first because data() may then be null, which memcmp must not be
    // given. Comparing bytes also tells -0.0 from 0.0.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Returns "" when the cord's bounds and path hold, else what failed.
inline std::string cord_shape_holds(t_jpatchline *l) {
    // The canvas's reach, with room for the bows and margins around it.
    const double reach = 1.1e6;
    // The negative size makes a "getbounds" that writes nothing fail below.
    t_rect r{-1, -1, -1, -1};
    object_method(l, gensym("getbounds"), &r);
    // Written as a negated conjunction so that NaN, for which every comparison is false, counts as
    // out of reach.
    if (!(std::fabs(r.x) <= reach && std::fabs(r.y) <= reach && r.width >= 0 && r.height >= 0 &&
          r.x + r.width <= reach && r.y + r.height <= reach))
        return "bounds out of reach: " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
               std::to_string(r.width) + " " + std::to_string(r.height);
    auto *path = static_cast<t_jpath *>(object_method(l, gensym("getpath")));
    if (!path) return "no path";
    t_jgraphics_pathelem *e = nullptr;
    const long n = jgraphics_path_getpathelems(path, &e);
    std::string failure;
    // All six coordinates are checked whatever the element's kind, so even ones it may not use
    // must be finite. isfinite is needed for NaN, which the comparison with reach would let
    // through.
    for (long i = 0; i < n && failure.empty(); ++i)
        for (float v : {e[i].x1, e[i].y1, e[i].x2, e[i].y2, e[i].x3, e[i].y3})
            if (!std::isfinite(v) || std::fabs(v) > reach) failure = "path point out of reach";
    if (e) sysmem_freeptr(e);
    return failure;
}

// Reads the input as the curve setting, the boxes, the cords with their midpoints, then the steps;
// returns "" or the first failure.
inline std::string cord_geometry_roundtrip(const std::uint8_t *data, std::size_t size) {
    qor::test::install_patcher_standins();
    // Runs once per process: if the value set does not read back as 1, the preference is taken as
    // undefined and is defined here.
    static const bool curves_defined = [] {
        preferences_setlong("patchline_curved", 1);
        if (preferences_getlong("patchline_curved") != 1)
            preferences_define("patchline_curved", "long", "Curved Patch Cords", "onoff", "Patching", 0, nullptr,
                               nullptr, 0);
        return true;
    }();
    (void)curves_defined;
    cord_bytes in(data, size);
    preferences_setlong("patchline_curved", in.byte() & 1);
    object *p = qor::test::make_patcher();
    if (!p) return "no patcher";

    std::vector<t_jbox *> boxes;
    const int box_count = 1 + in.byte() % 6;
    for (int i = 0; i < box_count; ++i) {
        t_jbox *b = qor::test::make_newobj(p, "pt.pass 1", 10.0 * i, 40.0 * i);
        if (!b) continue;
        // An even byte leaves the box at its staggered default place.
        if (in.byte() & 1) {
            atom rect[4];
            for (atom &a : rect) atom_setfloat(&a, in.coordinate());
            object_attr_setvalueof(b, gensym("patching_rect"), 4, rect);
        }
        boxes.push_back(b);
    }
    // The cords below take remainders by boxes.size(), which must not be 0.
    if (boxes.empty()) {
        object_free(p);
        return "no boxes";
    }

    std::vector<t_jpatchline *> cords;
    const int cord_count = 1 + in.byte() % 4;
    for (int i = 0; i < cord_count; ++i) {
        // One byte describes the whole cord, its bit fields overlapping. With three boxes, 0x5A
        // (90) gives source 90 % 3 = 0, destination 5 % 3 = 2, 1 after each box, and all five
        // arguments as bit 7 is clear. Both ends may be the same box.
        const std::uint8_t how = in.byte();
        atom a[5];
        atom_setobj(a, p);
        atom_setobj(a + 1, boxes[how % boxes.size()]);
        atom_setlong(a + 2, (how >> 3) & 1);
        atom_setobj(a + 3, boxes[(how >> 4) % boxes.size()]);
        atom_setlong(a + 4, (how >> 6) & 1);
        // A half-made cord has its source only.
        const long ac = how & 0x80 ? 3 : 5;
        auto *l = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), ac, a));
        if (!l) continue;
        std::vector<atom> points(2 * (in.byte() % 6));
        for (atom &v : points) atom_setfloat(&v, in.coordinate());
        if (!points.empty()) object_attr_setvalueof(l, gensym("midpoints"), static_cast<long>(points.size()), points.data());
        cords.push_back(l);
    }

    std::string failure;
    bool routed = false;
    for (int step = 0; step < 64 && in.more() && failure.empty() && !cords.empty(); ++step) {
        // The low three bits choose the operation, the bits above them the cord, and bit 7 doubles
        // as a flag: 0x8B is operation 3 on cord 17 % cords.size(), with the flag set.
        const std::uint8_t op = in.byte();
        t_jpatchline *l = cords[(op >> 3) % cords.size()];
        switch (op % 8) {
            case 0:
            case 1: failure = cord_shape_holds(l); break;
            case 2: {
                atom r[4];
                for (atom &a : r) atom_setfloat(&a, in.coordinate());
                atom rv;
                // 99 marks an answer that was never written.
                atom_setlong(&rv, 99);
                object_method_typed(l, gensym("hittest"), 4, r, &rv);
                const t_atom_long hit = atom_getlong(&rv);
                const long segments = l->trail ? static_cast<long>(l->trail->count) : 0;
                // Segments count from 0 and n midpoints make n + 1 of them, so a hit equal to the
                // midpoint count is the last segment.
                if (hit < -1 || hit > segments) failure = "hit test named no segment: " + std::to_string(hit);
                break;
            }
            case 3: {
                const std::vector<double> before = cord_midpoints(l);
                atom args[4];
                // May name a segment the cord does not have.
                atom_setlong(args, in.byte() % 8);
                atom_setfloat(args + 1, in.coordinate());
                atom_setfloat(args + 2, in.coordinate());
                atom_setlong(args + 3, in.byte() & 1);
                atom rv;
                atom_setlong(&rv, 99);
                // The fourth argument is passed only with bit 7 set, though its byte is read
                // either way.
                object_method_typed(l, gensym("movesegment"), 3 + (op >> 7), args, &rv);
                const t_atom_long result = atom_getlong(&rv);
                if (result != 0 && result != -1) failure = "movesegment answered " + std::to_string(result);
                if (result == -1 && !same_points(before, cord_midpoints(l))) failure = "a refused move changed the cord";
                break;
            }
            case 4:
                // Routing lays the cord around the boxes; once per input, as it may take its whole time limit.
                if (!routed && zgetfn(&l->ob, gensym("route"))) {
                    routed = true;
                    atom rv;
                    object_method_typed(l, gensym("route"), 0, nullptr, &rv);
                }
                break;
            case 5: jpatchline_lineup(l); break;
            case 6: {
                std::vector<atom> points(2 * (in.byte() % 6));
                for (atom &v : points) atom_setfloat(&v, in.coordinate());
                // Unlike at creation, an empty list is passed on too.
                object_attr_setvalueof(l, gensym("midpoints"), static_cast<long>(points.size()), points.data());
                break;
            }
            default: preferences_setlong("patchline_curved", op >> 7); break;
        }
    }
    // Checks every cord again, since moves, routes and setting changes are not followed by a shape
    // check of their own.
    for (t_jpatchline *l : cords)
        if (failure.empty()) failure = cord_shape_holds(l);
    object_free(p);
    // The preference outlives the patcher, so it is put back to 0.
    preferences_setlong("patchline_curved", 0);
    return failure;
}

}  // namespace qor::fuzz
