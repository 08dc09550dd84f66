/* The desktop's file services, each through a temporary "workspace" object
   (class "workspace" in "nobox"): a folder's file shown in the file manager,
   or opened with the application of that name. */
#ifndef QOR_WORKSPACE_H
#define QOR_WORKSPACE_H

#include "qor_types.h"

QOR_BEGIN_C

QOR_API void workspace_revealfile(t_path folder, const char *name);
QOR_API void workspace_openfile(t_path folder, const char *name, symbol *application);

QOR_END_C

#endif
