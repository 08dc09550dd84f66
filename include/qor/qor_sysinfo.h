/* Facts about the machine and the process: the system version, processors,
   memory, the process's name, id, arguments and environment, the host name
   and the architecture. Patches test the architecture by the word "x64". */
#ifndef QOR_SYSINFO_H
#define QOR_SYSINFO_H

#include "qor_types.h"

QOR_BEGIN_C

QOR_API long sysinfo_gestalt_get_processorcount(void);
QOR_API long long sysinfo_gestalt_get_physicalmemory(void);
QOR_API symbol *sysinfo_gestalt_get_processname(void);
QOR_API long sysinfo_gestalt_get_pid(void);
QOR_API symbol *sysinfo_gestalt_get_hostname(void);
/* A new array of string objects that it owns, program path first; null when
   there are no arguments. */
QOR_API t_atomarray *sysinfo_gestalt_get_arguments(void);
/* A new dictionary of the environment variables; null when it is empty. */
QOR_API t_dictionary *sysinfo_gestalt_get_environment(void);
QOR_API symbol *sysinfo_gestalt_get_systemversion(void);
QOR_API void sysinfo_gestalt_get_sysvers(long *major, long *minor, long *patch);
/* The kernel release as three two-digit decimal-coded bytes. */
QOR_API long sysinfo_gestalt_get_sysv(void);
QOR_API symbol *sysinfo_getappname(void);
QOR_API const char *sysinfo_getarchitecture(void);
/* The system's kernel name, release and machine ("Linux 6.1.0 x86_64"), made
   anew on each call into a buffer of 512 bytes that this module owns. */
QOR_API const char *sysinfo_getosversionstring(void);

/* A symbol-valued preference of the application's receiver by name (the
   matrix and video layer keeps its engine choices there); the empty symbol
   when there is none. */
QOR_API t_qor_err preferences_setsym(const char *name, symbol *value);
QOR_API symbol *preferences_getsym(const char *name);

/* Always 0: the developer stops of the program never wait for a debugger. */
QOR_API long qor_debug_is_debugger_attached(void);

QOR_END_C

#endif
