// What the object box's sources share: painting, the standard transforms.
#pragma once

#include "qor/qor.h"
#include "qor/qor_menus.h"

extern "C" {
// Adds "paint", "willpainttext", "colorizetext", "colorizetextrun" and
// "measuretext" to the object box class.
void jnewobj_addpainting(qorclass *c);
// Adds the two standard transforms, "Changed Attributes to Arguments" and
// "Convert Define to Arguments", to an object box class.
void jnewobj_addstandardtransforms(qorclass *c);
// The transform's result wrapped as a patcher fragment {"boxes": [{"box":
// result}]} (the caller frees it); -1 and nothing when it gives nothing.
long jbox_make_transform_dictionary(t_jbox *b, symbol *name, t_dictionary **fragment);
// Fills the menu with the box's transform labels and keeps label -> name in
// *state; -1 when the box offers none.
long jbox_transform_enumerate(t_jbox *b, t_jmenu *menu, t_jcommand *command, t_hashtab **state);
// Whether the object's attribute was changed since it was made (a value
// equal to its entry in "transform-defaults.json" counts as unchanged).
long object_attr_getdirty(object *x, symbol *name);
// Class-registration hooks: "assist" and "inletinfo" for the patcher class,
// "paint" for the interface placeholder.
void jpatcher_register_assist(qorclass *c);
void jbogus_register_editor(qorclass *c);
void juibogus_paint(t_jbox *box, object *view);
void jinlet_initclass(void);
// Makes the tables of substitutions and of the placeholder objects they
// declare for the object database.
void fakeobject_init(void);
void joutlet_initclass(void);
// Rebuilds the box from its text field's text ("enter").
void jnewobj_enter(t_jbox *b);
}

namespace qor::patcher {

// While one lasts, the object boxes of its patcher colour their text with
// the four syntax colours read once from the patcher (through its styles),
// not once a box: the boxes of a patcher measured together, when it is first
// shown, read the same colours. Nothing in that pass changes them.
class syntax_colour_scope {
public:
    explicit syntax_colour_scope(object *patcher);
    ~syntax_colour_scope();
    syntax_colour_scope(const syntax_colour_scope &) = delete;
    syntax_colour_scope &operator=(const syntax_colour_scope &) = delete;

    struct colours;
    // The patcher's colours when a scope for it is open, else null.
    static const colours *for_patcher(object *patcher);

private:
    syntax_colour_scope *outer_;
    object *patcher_;
    colours *read_ = nullptr;
};

}  // namespace qor::patcher
