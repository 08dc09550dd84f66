/* Other processes: starting a program, asking whether a process runs,
   killing it, and watchers that call back when a process ends.

   A process is named by its OS id; ids outside 1..2147483647 name no
   process (nothing is signalled or reaped for them).

   Programs are started directly, never through a shell: the argument text is
   split into separate arguments here (spaces separate, runs of spaces count
   as one; a backslash before a space keeps the space inside the argument;
   text between double quotes is one argument, taken as it is) and handed to
   the program as they are, at most 62 of them. */
#ifndef QOR_PROCESS_H
#define QOR_PROCESS_H

#include "qor_export.h"
#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The size of the out text of sysprocess_execpath. */
#define SYSPROCESS_PATH_CHARS 2048

/* The 64-bit flag of a process's processor type (sysprocess_fitsarch). */
#define SYSPROCESS_ARCH_ABI64 0x01000000L

typedef void (*t_sysprocesswatcher_callback)(void *data);

/* A watcher of one process: an object of the class "sysprocesswatcher". */
typedef struct _sysprocesswatcher {
    object ob;
    t_atom_long stop;                       /* non-zero asks the thread to end */
    t_atom_long pid;                        /* the attribute "pid" */
    t_sysprocesswatcher_callback callback;  /* called once when the process ends */
    void *data;
    t_systhread thread;
} t_sysprocesswatcher;

/* Starts the program (a path in any form; an application bundle starts its
   executable) with the arguments of the text: the new process's id, 0 when
   the path names no executable, -1 when the process cannot be made. */
QOR_API t_atom_long sysprocess_launch(const char *path, const char *args);
QOR_API t_atom_long sysprocess_launch_withflags(const char *path, const char *args);

/* The program's executable: for an application bundle (a folder with
   "Contents/Info.plist") its executable "Contents/MacOS/<CFBundleExecutable>"
   and 1; otherwise the path itself, absolute with links resolved, and 0. An
   empty text and 0 when nothing is there. out holds SYSPROCESS_PATH_CHARS. */
QOR_API long sysprocess_execpath(const char *path, char *out);

/* Sends the kill signal and reaps the process without waiting: 0 when it was
   reaped at once, else -1. */
QOR_API long sysprocess_kill(t_atom_long pid);

/* 1 while the process exists (a child not yet ended, or another process); 0
   when it does not or has ended (an ended child is reaped; status, when not
   null, then gets its raw wait status). */
QOR_API long sysprocess_isrunning(t_atom_long pid);
QOR_API long sysprocess_isrunning_with_returnvalue(t_atom_long pid, t_atom_long *status);

/* Bringing a process to the front and asking which one is in front belong to
   the window system, which the kernel does not see: activate gives -1 and
   isfront 0. */
QOR_API long sysprocess_activate(t_atom_long pid);
QOR_API long sysprocess_isfront(void);

/* The lowest id of a running process whose executable is the program's
   executable (sysprocess_execpath); 0 when there is none. */
QOR_API t_atom_long sysprocess_getid(const char *path);
QOR_API t_atom_long sysprocess_getcurrentid(void);

/* *path gets a new memory block holding the process's executable path (free
   it with sysmem_freeptr): 0, or -1 (with *path null) when the OS gives none;
   -1 for a null path. */
QOR_API long sysprocess_getpath(t_atom_long pid, char **path);

/* SYSPROCESS_ARCH_ABI64 for a 64-bit process, 0 for another or when the OS
   cannot tell. */
QOR_API long sysprocess_fitsarch(t_atom_long pid);

/* Starts watching the process on a thread of its own; callback(data) runs
   once on that thread when the process ends (within about 100 ms), never
   after the watcher is freed. Free it with object_free, which waits for the
   thread (a callback may free its own watcher). Null when it cannot be
   made; a watcher whose thread could not start never calls back. */
QOR_API t_sysprocesswatcher *sysprocesswatcher_new(t_atom_long pid, t_sysprocesswatcher_callback callback,
                                                   void *data);
QOR_API void sysprocesswatcher_free(t_sysprocesswatcher *x);
QOR_API void *sysprocesswatcher_threadproc(t_sysprocesswatcher *x);

QOR_END_C

#endif
