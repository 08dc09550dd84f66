/* Entry points of the application that a host (the program, a test program,
   the host-sequencer edition) calls to bring the system up. */
#ifndef QOR_APP_H
#define QOR_APP_H

#include "qor_types.h"

QOR_BEGIN_C

/* Installs the core-to-application interface tables. */
QOR_API void register_qorcore_interface(void);

/* Safe mode: the program starts without its start-up scripts and packages.
   The host sets it before qor_early_startup; the start-up reports it. */
QOR_API void qor_safemode_set(char on);
QOR_API char qor_safemode_get(void);

/* Set by the "--nogui" argument before qor_early_startup: the program runs
   without its interface and never opens the display, even where there is
   one. */
QOR_API void qor_nogui_set(char on);

/* Set by the "--qtx" argument: the program was started by the host
   sequencer. */
QOR_API void qor_settarvstartup(char on);
QOR_API char qor_gettarvstartup(void);

/* The command-line arguments joined with single blanks; the empty string when
   there are none, null in a host that has no command line. */
QOR_API extern char *g_qorapp_commandline;

/* The early start-up of the application: installs the interface tables and
   the pump triggers, starts the kernel with the given target flags and makes
   the application's receiver with its preference defaults. */
QOR_API void qor_early_startup(int flags);

/* The start-up sequence proper, after qor_early_startup: the patcher layer,
   the preferences file, the built-in classes and the rest, each step logged.
   Queues its second phase on the low-priority queue. Returns 0. */
QOR_API long qor_startup(void);

/* The shut-down at quit: ends background work, saves the preferences, ends
   the scheduler, temporary files, the quit tasks and the application object,
   and last the kernel (qor_core_deinit). */
QOR_API void qor_shutdown(void);

/* The application object "qorapplication" and its pumps: made after
   qor_startup, freed by qor_shutdown. Before it exists and after it is gone
   the pumps ignore their triggers. */
QOR_API void qorapplication_init(void);
QOR_API void qorapplication_shutdown(void);
/* Ends the main loop: qorapplication_pumps_run returns. */
QOR_API void qorapplication_finishquit(void);

/* What the program does at fixed points of the toolkit application's life;
   any of them may be null. started runs once the application object and its
   pumps exist (the program starts taking signals there); arguments gets the
   command line, and each command line handed over later, to open; stopping
   runs first thing at shut-down. */
typedef struct _qorapp_hooks {
    void (*started)(void *arg);
    void (*arguments)(void *arg, int argc, const char **argv);
    void (*stopping)(void *arg);
    void *arg;
} t_qorapp_hooks;

/* Runs the program as a toolkit application on the display: the toolkit's
   application runner makes the application object, which starts the system
   (as the accessory process with "--sms"), serves the pumps from the
   toolkit's message loop until the quit road ends it, and shuts down.
   Returns the exit status. */
QOR_API int qorapplication_main(int argc, const char **argv, const t_qorapp_hooks *hooks);

/* Opens a file handed to the application by its type (a patcher, an external,
   a collective...): 1 when the file was taken, 0 otherwise. A patcher that is
   already open is brought forward instead of opened again. */
QOR_API long dropload(const char *filename, t_path path);
/* 1 while dropload runs. */
QOR_API long loader_in_dropload(void);

/* Where console rows are written besides the log. By default every row goes
   to standard error as its text with "error: " or "warning: " before it; a
   program that owns its standard output passes 1: plain rows then go there,
   warnings and errors still to standard error, each with the name of the
   object that posted it and ": " before the text. */
QOR_API void console_setstdout(char owned);

/* A host sequencer runs the same life cycle inside its own process: qtx_init
   with its target flags (which must hold QOR_TARGET_HOSTED) starts it once and
   turns overdrive on; qtx_idle serves the scheduler queue once; qtx_guiidle
   does nothing; qtx_exit shuts down, once. */
QOR_API void qtx_init(long flags);
QOR_API void qtx_idle(void);
QOR_API void qtx_guiidle(void);
QOR_API void qtx_exit(void);

/* The plug-in options of the audio and MIDI layers, read by hosted
   externals: audio, MIDI and extra options (1, 1 and 0 after the early
   start-up). Null pointers are skipped. */
QOR_API void plug_getoptions(long *audio, long *midi, long *extra);

/* The scripting name of a box in name (the first argument is not used);
   0, or -1 with name left alone when the box or name is null. */
QOR_API long patcher_boxname(void *unused, object *box, symbol **name);

QOR_END_C

#endif
