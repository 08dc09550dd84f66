// Browser extensions: the "browserextension" box puts a patcher file of the
// user's into the browser bar under a command of its own, with a toolbar
// button; "extension_categoryowner" is that command's category.
#pragma once

#include "qor/qor.h"

extern "C" {
void extension_categoryowner_initclass(void);
}

namespace qor::content {

// The box as the tests read it.
struct browserextension_view {
    object *retained = nullptr, *host = nullptr, *barview = nullptr;
    bool inserted = false;
};
browserextension_view browserextension_state(object *box);
// The owner open for a command, or null.
object *extension_categoryowner_open(symbol *command);

}  // namespace qor::content
