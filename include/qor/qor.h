/* The Qor programming interface: the one header an external includes. */
#ifndef QOR_H
#define QOR_H

#include "qor_export.h"
#include "qor_types.h"
#include "qor_memory.h"
#include "qor_symbols.h"
#include "qor_atoms.h"
#include "qor_atomtext.h"
#include "qor_charset.h"
#include "qor_commonsyms.h"
#include "qor_core.h"
#include "qor_logging.h"
#include "qor_time.h"
#include "qor_threads.h"
#include "qor_eventcontext.h"
#include "qor_linklist.h"
#include "qor_hashtab.h"
#include "qor_atomarray.h"
#include "qor_string.h"
#include "qor_class.h"
#include "qor_object.h"
#include "qor_obex.h"
#include "qor_registration.h"
#include "qor_dispatch.h"
#include "qor_interfaces.h"
#include "qor_obsolete.h"
#include "qor_scheduler.h"
#include "qor_backgroundtask.h"

#endif
