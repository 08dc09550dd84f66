// Which item of an open popup menu is highlighted. The toolkit tells nobody
// when the highlight moves (by mouse or keys), but it repaints the rows that
// gain and lose it: a look-and-feel reports each row it paints here and
// learns when an item has become the highlighted one.
#pragma once

namespace qor::app {

class highlighted_row {
public:
    // A row painted highlighted or not; true when its item has just become
    // the highlighted one (rows repaint for many reasons: only a new
    // highlighted item is news).
    bool painted(int id, bool highlighted) {
        if (!highlighted) {
            if (id == id_) id_ = 0;
            return false;
        }
        if (id == id_) return false;
        id_ = id;
        return true;
    }
    // A menu opens: nothing is highlighted yet.
    void reset() { id_ = 0; }

private:
    int id_ = 0;
};

}  // namespace qor::app
