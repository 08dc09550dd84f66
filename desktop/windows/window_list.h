// The window list's messages of the holder class: closing, saving, order,
// finding holders and moving windows back onto the main display.
#pragma once

#include "qor/qor_types.h"

namespace qor::desktop {

struct window_holder;

// Adds the list's messages and class methods to the holder class.
void add_window_list_methods(qorclass *c);

// Closes the holder's window in steps (the owner may refuse, the user may
// cancel the save question): 0 closed or hidden, -1 refused or cancelled.
long close_window(window_holder *x);

// The folders saving looks at (window_folders.cpp): the examples, which are
// never saved in place, and the user's folder the save dialog starts in
// instead. 0 when missing.
t_path examples_folder();
t_path user_folder();

}  // namespace qor::desktop
