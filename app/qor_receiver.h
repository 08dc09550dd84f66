// The application's receiver object, bound to the symbol "qor".
#pragma once

#include "qor/qor_types.h"

extern "C" {

// Makes the "qor" class (once): its methods, then the class-registration
// hooks filed under "qor", then registers it in "nobox".
void qor_initclass(void);
// Makes the receiver (once), binds "qor" to it and registers it in "nobox".
void m_obj_init(void);
// The receiver; null before m_obj_init.
object *qor_receiver(void);

}
