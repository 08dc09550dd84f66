/*
 * Answers the desktop folder getters from two file-local values that a test sets.
 */
#include "window_folders_standin.h"

#include "desktop/windows/window_list.h"

namespace {
t_path g_examples = 0, g_user = 0;
}

namespace qor::test {
// Replaces both at once; passing 0 restores the starting state.
void set_window_folders(t_path examples, t_path user) {
    g_examples = examples;
    g_user = user;
}
}  // namespace qor::test

namespace qor::desktop {
t_path examples_folder() { return g_examples; }
t_path user_folder() { return g_user; }
}  // namespace qor::desktop
