/* Watching a file or a folder for changes: the owner is sent "filechanged"
   about a second after the changes settle. */
#ifndef QOR_FILEWATCH_H
#define QOR_FILEWATCH_H

#include "qor/qor_export.h"
#include "qor/qor_types.h"

QOR_BEGIN_C

typedef struct _filewatcher t_filewatcher;
typedef struct _filewatcherclient t_filewatcherclient;

/* A watcher of the named file in the folder, or of the folder itself when the
   name is null, empty or names a subfolder (which is then the folder watched).
   The owner's "filechanged" method is called with the name and the path id.
   Not started; freed with object_free. Null when the subfolder has no id. */
QOR_API t_filewatcher *filewatcher_new(object *owner, t_path path, const char *name);
/* 0 when watching began; -1 for a collective's volume, a file whose date
   cannot be read or a folder that cannot be referenced. */
QOR_API long filewatcher_start(t_filewatcher *x);
QOR_API void filewatcher_stop(t_filewatcher *x);

/* A client of the one watcher shared by every client of the same file: its
   owner is sent "filechanged" (no arguments). Freed with object_free. */
QOR_API t_filewatcherclient *filewatcherclient_new(object *owner, t_path path, const char *name);
/* Starts or stops the shared watcher (for all its clients). */
QOR_API void filewatcherclient_start(t_filewatcherclient *x);
QOR_API void filewatcherclient_stop(t_filewatcherclient *x);
/* Tells every other client of the file that it changed (after saving it). */
QOR_API void filewatcherclient_notifyotherclients(t_filewatcherclient *x);
/* 1 when the client watches the named file of the folder, else 0. */
QOR_API long filewatcherclient_matchkeyforpath(t_filewatcherclient *x, t_path path, const char *name);

/* The qor object's "filewatcher_dump": the file-event watcher's own report,
   when one is loaded. */
QOR_API void filewatcher_dump(object *x, symbol *s, long argc, atom *argv);

QOR_END_C

#endif
