/* The diagnostic log: a small C facade over spdlog.

   The lower layer (qorlog_, qorlogger_) keeps the log folder and the logging
   mode, makes rotating file sinks and loggers, registers loggers by name and
   remembers the default logger. The upper layer (logging_) starts logging with
   the kernel and applies the two logging preferences.

   qorlogger_log may be called from any thread, the audio and timer threads
   included. Everything else is meant for the main thread. */
#ifndef QOR_LOGGING_H
#define QOR_LOGGING_H

#include "qor_types.h"

QOR_BEGIN_C

/* Log levels. Any other value given where a level is expected means trace. */
enum _qorlog_level {
    QORLOG_LEVEL_TRACE = 0,
    QORLOG_LEVEL_DEBUG = 1,
    QORLOG_LEVEL_INFO = 2,
    QORLOG_LEVEL_WARN = 3,
    QORLOG_LEVEL_ERROR = 4,
    QORLOG_LEVEL_CRITICAL = 5,
    QORLOG_LEVEL_OFF = 6
};
typedef int32_t t_qorlog_level;

/* Logging modes of qorlog_init. */
enum {
    QORLOG_MODE_SYNC = 0,           /* written on the caller's thread */
    QORLOG_MODE_ASYNC_BLOCK = 1,    /* one logging thread; callers wait while its queue is full */
    QORLOG_MODE_ASYNC_OVERRUN = 2   /* one logging thread; a full queue drops its oldest messages
                                       (so does any mode other than 0 and 1) */
};

/* An owned reference to one logger, and to one sink. Release with
   qorlogger_release and qorlogger_sink_release. */
typedef struct _qorlogger t_qorlogger;
typedef struct _qorlogsink t_qorlogsink;

/* Writes a printf-formatted message to the logger (null: the default logger)
   at the level. At most 2,047 characters are kept and one trailing line feed
   is removed. Does nothing when there is no logger. */
QOR_API void qorlogger_log(t_qorlogger *logger, t_qorlog_level level, const char *format, ...) QOR_PRINTF(3, 4);

/* --- Lower layer ---------------------------------------------------------- */

/* Sets the folder that file sinks write into and the logging mode; an
   asynchronous mode starts the logging thread with a queue of queue_size
   messages (0 or less: 8,192). */
QOR_API void qorlog_init(const char *folder, long mode, long queue_size);
/* Flushes and drops every registered logger and stops the logging thread. */
QOR_API void qorlog_shutdown(void);

/* A rotating file sink writing the log folder + file name: a file is rotated
   when it would grow beyond max_size bytes, at most max_files old files are
   kept, and an existing file is rotated once on opening. The handle holds no
   sink when the file cannot be opened. */
QOR_API t_qorlogsink *qorlogger_sink_createfilesink(const char *filename, long max_size, long max_files);
QOR_API void qorlogger_sink_release(t_qorlogsink *sink);

/* A logger over the given sinks (null handles and handles without a sink are
   skipped), asynchronous when the logging mode is. Null when none could be made. */
QOR_API t_qorlogger *qorlogger_new(const char *name, long sinkcount, t_qorlogsink **sinks);
QOR_API void qorlogger_release(t_qorlogger *logger);

/* The level of every sink of the logger. */
QOR_API void qorlogger_setlevel(t_qorlogger *logger, t_qorlog_level level);
/* The level from which each message is flushed at once (trace: every message). */
QOR_API void qorlogger_setflushlevel(t_qorlogger *logger, t_qorlog_level level);
/* The message pattern (spdlog's pattern syntax), with times in local time. */
QOR_API void qorlogger_setpattern(t_qorlogger *logger, const char *pattern);
/* Adds (on) or removes (off) the logger's colour standard-output sink. */
QOR_API void qorlogger_logtoconsole(t_qorlogger *logger, char on);

/* Registers the logger under its name; the first one registered while no
   default logger is alive becomes the default. 0; -1 when the name is taken
   (the logger is then neither registered nor the default); -2 for null. */
QOR_API t_qor_err qorlog_addlogger(t_qorlogger *logger);
/* A new handle on the registered logger of that name, or null. */
QOR_API t_qorlogger *qorlog_getlogger(const char *name);

/* --- Upper layer ---------------------------------------------------------- */

/* Starts logging: the main logger "qor" writing the user's log folder, at the
   level of the preferences or of the "--log" command-line switch. */
QOR_API void logging_init(void);
QOR_API void logging_shutdown(void);

/* The name of the level in effect ("trace" ... "off"). */
QOR_API const char *logging_getloglevel(void);
QOR_API t_qorlog_level logging_get_pref_loglevel(void);
QOR_API char logging_get_pref_logtosystemconsole(void);
/* Store the preferences; unless "--log" was given they also apply to the main logger. */
QOR_API void logging_set_pref_loglevel(t_qorlog_level level);
QOR_API void logging_set_pref_logtosystemconsole(char on);

QOR_END_C

#endif
