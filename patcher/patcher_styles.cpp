// Styles and object defaults of patchers. No style or default is known yet,
// so patchers keep their own colours.
#include "patcher/patcher_records.h"

extern "C" {

void jpatcher_initstyle(object *) {}
void jpatcher_getdefaultcolor(qorclass *, symbol *, t_jrgba *) {}

}  // extern "C"
