// The menu of the "+" shortcut: the named objects and receive names of the
// command line's patcher, then the receive names of the whole program.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::editor::console {

// The receiver menu's entries, as built for a controllee (or none).
struct receiver_menu {
    struct entry {
        bool header;
        long id;
        std::string text;
    };
    std::vector<entry> entries;
    std::vector<symbol *> named;   // L: named objects then receive names of the controllee
    long namedobjects = 0;         // how many of L are named objects
    std::vector<symbol *> global;  // G
};
// The menu for a patcher (or none): entries numbered from 1 for the
// patcher's names, from 10000 for the others; names holding "##" are left out.
receiver_menu receiver_menu_build(object *controllee);

}  // namespace qor::editor::console
