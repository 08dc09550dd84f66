// The class reference loader: names of box classes registered in the editor
// wait in its list until the main queue asks the reference pages about them.
#pragma once

#include "qor/qor_types.h"

extern "C" {
void *class_ref_loader_new(void);
void class_ref_loader_free(void *loader);
// Takes names from the head of the list, at most the queue throttle's worth a
// run, and sets its qelem again when some are left.
void class_ref_loader_qfn(void *loader);
}

namespace qor::kernel {

// Queues a class name registered in "box" (the loader is made on first use);
// in the editor targets only.
void class_ref_loader_add(symbol *classname);

}  // namespace qor::kernel
