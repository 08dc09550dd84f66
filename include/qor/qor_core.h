/* Kernel start-up, target flags, the context serial, class-registration hooks
   and posting to the console. */
#ifndef QOR_CORE_H
#define QOR_CORE_H

#include <stdarg.h>
#include "qor_types.h"

QOR_BEGIN_C

/* Target flags. */
enum {
    QOR_TARGET_EDITOR = 0x01,
    QOR_TARGET_RUNTIME = 0x02,
    QOR_TARGET_ANY_RUNTIME = 0x04,
    QOR_TARGET_QTX = 0x08,
    QOR_TARGET_HOSTED = 0x10,
    QOR_TARGET_EDITOR_NODB = 0x20,
    QOR_TARGET_ACCESSORY = 0x40
};

QOR_API void qor_core_init(int flags);
QOR_API void qor_core_deinit(void);
QOR_API int qor_target_flags_get(void);
QOR_API long qor_core_is_qor_target_editor(void);
QOR_API long qor_core_is_qor_target_qtx(void);
QOR_API void mess_init(void);
QOR_API long obex_init(void);
QOR_API const char *qor_version_text(void);

/* The context serial rewrites names beginning with "---". */
QOR_API void utils_setcontext(void *x, long n);
QOR_API short utils_usecontext(short flag);
QOR_API long utils_getcontextnumber(void);
QOR_API long utils_contextinuse(void);

/* Class-registration hooks, filed by class name from static initialisers. */
typedef void (*class_registration_hook)(qorclass *c);
QOR_API void register_class_registration_hook(const char *classname, class_registration_hook hook);
QOR_API void run_class_registration_with_name(qorclass *c, const char *name);

QOR_API short isnewex(object *x);
QOR_API short ispatcher(object *x);

/* Posting. Each text is cut to 2,047 characters. */
enum { POST_PLAIN = 0, POST_ERROR = 1, POST_WARNING = 2, POST_BUG = 3 };
QOR_API void post(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void warn(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void bug(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void cpost(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void object_post(object *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void object_warn(object *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void object_error(object *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void poststring(const char *text);

/* The steady clock in milliseconds. */
QOR_API double steadyclock_gettime(void);

QOR_END_C

#endif
