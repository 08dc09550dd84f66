/* The Qor programming interface: the one header an external includes. */
#ifndef QOR_H
#define QOR_H

#include "qor_export.h"
#include "qor_types.h"
#include "qor_memory.h"
#include "qor_symbols.h"
#include "qor_commonsyms.h"
#include "qor_core.h"
#include "qor_logging.h"
#include "qor_interfaces.h"
#include "qor_obsolete.h"

#endif
