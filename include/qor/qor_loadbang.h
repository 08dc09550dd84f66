/* Loadbang: patchers queue themselves when their construction ends and get
   the message "loadbang" once the outermost load (or the outermost
   suspension) is over, every subpatcher before the patcher that holds it.
   Also freebang and closebang for a patcher's tree, the loading event
   contexts, the "loadbang" and "opened" objects, and the lookup of an
   object by class name. Everything here runs on the main thread. */
#ifndef QOR_LOADBANG_H
#define QOR_LOADBANG_H

#include "qor_types.h"
#include "qor_jbox.h"

QOR_BEGIN_C

/* Suspending: the first suspension empties the queue; the resume that ends
   the outermost one delivers it, unless a file load is still in progress.
   loadbang_suspend answers the new depth. */
QOR_API long loadbang_suspend(void);
QOR_API void loadbang_resume(void);
/* The depth of suspensions not yet resumed. */
QOR_API long loadbang_suspendcount(void);
/* Puts the patcher at the head of the queue (out of its old place first). */
QOR_API void loadbang_queueobject(object *patcher);
/* Takes the patcher out of the queue when it is there. */
QOR_API void loadbang_deleteobject(object *patcher);
/* Empties the queue, unless it is being delivered. */
QOR_API void loadbang_clearqueue(void);
/* Delivers the queue: each head's tree, deepest patchers first, inside a
   loading event context of the head. Does nothing while it runs already. */
QOR_API void loadbang_dequeue(void);
/* Delivers loadbang to the patcher's whole tree now (a new pass). Holding
   the command and shift keys silences "loadbang" objects for the call,
   unless noloadbangdisable_set(1). */
QOR_API void loadbang_patcher(object *patcher);
/* 1 while "loadbang" objects are to stay silent. */
QOR_API long loadbang_disabled(void);
QOR_API void noloadbangdisable_set(long flag);
QOR_API long noloadbangdisable_get(void);
/* The first patcher of the queue, or null; the next of a queued patcher is
   its "getnextloadbang". */
QOR_API object *loadbang_queuehead(void);

/* The parameter phase of a patcher's loadbang. */
QOR_API void jpatcher_loadbang_parameter(object *patcher);
/* One box's part of a pass: phase 0 the "preset" boxes, 1 all but "preset",
   "loadbang", "loadmess" and "patcherargs", 2 those three; boxes holding a
   subpatcher are left to the walk. What the box's (else its object's)
   loadbang method answers. */
QOR_API void *jpatcher_loadbangfun(t_jbox *box, long phase);
/* Freebang for the patcher's tree, unless a patcher above it is being freed. */
QOR_API void jpatcher_freebang(object *patcher);
/* Sends closebang to the object when it has that method; 0. */
QOR_API long jpatcher_closebangfun(void *unused, object *x);
/* 1 when a loading event context of the patcher's top patcher is open. */
QOR_API long jpatcher_in_toplevel_load(object *patcher);
/* 1 when any loading event context is open on this thread. */
QOR_API long jpatcher_loading_eventcontext(void);

/* The "loadbang" class, made once. */
QOR_API void loadbang_initclass(void);
/* A new "opened" object (type to match, file to open; both may be the
   empty symbol). */
QOR_API void *opened_new(symbol *type, symbol *file);
/* Reports a file the application opened to every "opened" object whose
   type matches (an application object with the wildcard type is made when
   there is none); 1 when one matched. */
QOR_API long opened_load(const char *filename, t_path path, t_fourcc type);

/* The lookup of an object by class name (the object maker's "anything"):
   registered classes, externals by name, the maker's own constructors,
   external bundles and patcher files along the search path; null after a
   "No such object" when nothing fits. */
QOR_API void *newload(symbol *classname, long argc, atom *argv);
QOR_API void *newload_internal(symbol *classname, long argc, atom *argv, long classflag);
/* Loads an external bundle and makes an object of the class, else of the
   class named after the file. */
QOR_API void *extload(const char *filename, t_path path, symbol *classname, long argc, atom *argv, void *unused);
/* The next lookup takes this folder and type instead of searching. */
QOR_API void loader_setpath(t_fourcc type, t_path path);
/* Reads the table of objects no longer supported ("qordeprecated.json");
   0, or -1 when it could not be read (tried again at the next need). */
QOR_API long loader_initdeprecated(void);

QOR_END_C

#endif
