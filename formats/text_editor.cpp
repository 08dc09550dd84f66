// Making the text editor window as its class takes it.
#include "formats/text_editor.h"

namespace qor::formats {

object *text_editor_new(object *owner) {
    static symbol *const nobox = gensym("nobox"), *const jed = gensym("jed");
    void *const flags = nullptr;  // no flags: an ordinary window
    return static_cast<object *>(
        object_new_imp(nobox, jed, owner, flags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace qor::formats
