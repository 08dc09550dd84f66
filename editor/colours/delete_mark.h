// The delete mark of a deletable popup menu row: where its cross is drawn
// and where it takes the pointer.
#pragma once

namespace qor::editor::colours {

// Where the cross of a row w by h is drawn (x0..x1, y0..y1) and the area that
// reacts to the pointer ([hx0, hx1) by [hy0, hy1)).
struct delete_mark {
    int c;
    int x0, x1, y0, y1;
    int hx0, hx1, hy0, hy1;
    bool hit(int x, int y) const { return x >= hx0 && x < hx1 && y >= hy0 && y < hy1; }
};
inline delete_mark delete_mark_of(int w, int h) {
    const int c = static_cast<int>(h * 0.5 - 3.5);
    return {c, w - 14, w - 7, c, c + 7, w - 17, w - 4, c - 3, c + 10};
}

}  // namespace qor::editor::colours
