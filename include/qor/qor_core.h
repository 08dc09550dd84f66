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
/* An error with no object named. */
QOR_API void error(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void object_bug(object *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void object_post_va(object *x, long kind, const char *fmt, va_list args);
/* A line break through post. */
QOR_API void xsetpost(void);
/* The atom's text through post (nothing for an empty text). */
QOR_API void postatom(const atom *a);
/* The symbol's text as it is (no format) as an error or a plain post from x,
   on the main thread: at once there, queued from any other thread. The _do
   forms post at once on the calling thread. */
QOR_API void error_sym(object *x, symbol *s);
QOR_API void post_sym(object *x, symbol *s);
QOR_API void error_dosym(object *x, symbol *s);
QOR_API void post_dosym(object *x, symbol *s);
/* Whole values in x's name, of the given kind, never cut: "string NAME =
   \"TEXT\"", "array NAME = JSON" (NAME the registered name, or "<unknown>")
   and a dictionary's text listing (nothing when it is empty). */
struct _string;
QOR_API void object_poststringobj(object *x, struct _string *string, long kind);
QOR_API void object_postatomarray(object *x, t_atomarray *array, long kind);
QOR_API void object_postdictionary(object *x, t_dictionary *d, long kind);

/* The steady clock in milliseconds. */
QOR_API double steadyclock_gettime(void);

QOR_END_C

#endif
