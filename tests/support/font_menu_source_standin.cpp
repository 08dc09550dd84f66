// The data view's font-menu source, for a test's copy of the font panel
// built without the data view: the copy fills this one.
#include "editor/dataview/dataview_cells.h"

font_menu_source &dataview_font_menu_source() {
    static font_menu_source s;
    return s;
}
