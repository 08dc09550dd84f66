/* A [+ 5] box feeding a [print] box, made and driven through the exported C
   interface: the 3 sent in comes out as 8 on standard error (and in the log). */
#include "qor/qor.h"
#include "qor/qor_app.h"

int main(void) {
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();

    atom five, three;
    atom_setlong(&five, 5);
    object *plus = object_new_typed(gensym("box"), gensym("+"), 1, &five);
    object *print = object_new_typed(gensym("box"), gensym("print"), 0, NULL);
    outlet_add(outlet_nth(plus, 0), print);

    atom_setlong(&three, 3);
    object_method_typed(plus, gensym("int"), 1, &three, NULL);

    object_free(plus);
    object_free(print);
    qor_shutdown();
    return 0;
}
