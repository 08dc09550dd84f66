// The "List" category of the file browser: the boxes of the patcher the
// browser serves, one row each, sorted and narrowed by kind and text, their
// selection in step with the patcher's.
#pragma once

#include "qor/qor.h"

extern "C" {
void patcherlist_categoryowner_initclass(void);
object *patcherlist_categoryowner_new(symbol *command, symbol *classnamespace);
}

namespace qor::content {

// The sort orders and kind filters, by index, as the value labels name them.
const char *patcherlist_sortname(long order);
const char *patcherlist_kindname(long kind);
constexpr long kPatcherlistSortOrders = 12;
constexpr long kPatcherlistKinds = 8;

// What the tests and the benchmark read and drive.
struct patcherlist_view {
    object *chooser = nullptr;
    object *sort_label = nullptr, *sort_value = nullptr, *sort_click = nullptr;
    object *kind_label = nullptr, *kind_value = nullptr, *kind_click = nullptr;
    long rows = 0;
    double arrow_width = 0;
};
patcherlist_view patcherlist_state(object *owner);
// The box listed in a row (0-based), or null.
object *patcherlist_rowbox(object *owner, long row);
// Sets the sort order or kind filter as a menu choice does.
void patcherlist_setsort(object *owner, long order);
void patcherlist_setkind(object *owner, long kind);
// Runs the scheduled selection update now.
void patcherlist_updateselection(object *owner);

}  // namespace qor::content
