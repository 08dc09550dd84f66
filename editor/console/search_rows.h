// The console's search rows: sentences "criterion is value" stacked at the
// top of a console window, each made of ordinary boxes in the console's
// patcher (two labels and "is", a minus and a plus icon, the click areas over
// them, a background and a separator). Their criteria narrow the rows the
// console's viewer shows: rows of one criterion widen, different criteria
// narrow. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/console/qorwindow_controller.h"
#include "qor/qor.h"

namespace qor::editor::console {

enum search_criterion : uint64_t { kCriterionClass = 1, kCriterionPatcher = 2, kCriterionObject = 3, kCriterionDevice = 4 };

struct t_searchrow {
    object ob;
    object *criterionlabel;
    object *criterionarea;
    object *islabel;
    object *valuelabel;
    object *valuearea;
    object *minusicon;
    object *minusarea;
    object *plusicon;
    object *plusarea;
    object *background;
    object *separator;
    uint64_t criterion;
    atom value;  // -1 for "Any"; a class name; a patcher, an object or a device
    char followsthispatcher;
    t_qorwindowcontroller *controller;
    t_atom_long serial;  // unique over the program's life
};

// A value menu: the items after "Any" and what each one chooses.
struct search_menu {
    std::vector<std::string> labels;
    std::vector<atom> entries;
};

// A row answers, besides the click areas' "clickscreen_mousedown" and
// "clickscreen_mouseup", these direct calls (what its menus do, without
// showing them):
//   "criterionmenu" (std::vector<std::string> *items): the criterion menu's
//       items ("Class", "Patcher", "Object" and, for a host from version 11
//       on, the device), ids from 1;
//   "valuemenu" (object *current, search_menu *menu): the value menu after
//       "Any" for the row's criterion, with the current patcher (the host's
//       current tab) or null;
//   "choosecriterion" (long item): a choice in the criterion menu;
//   "choosevalue" (search_menu *menu, long item, object *current): a choice
//       in the value menu, 1 "Any", n >= 2 the menu's entry n - 2.

}  // namespace qor::editor::console
