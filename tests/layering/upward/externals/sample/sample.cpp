// An external that reaches past the exported interface into the kernel.
#include "qor/qor.h"
#include "kernel/model/obex.h"
