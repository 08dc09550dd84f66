/* Memory blocks, relocatable handles and byte order. */
#ifndef QOR_MEMORY_H
#define QOR_MEMORY_H

#include "qor_types.h"

QOR_BEGIN_C

/* Blocks carry a header {size, check word}; freeing verifies the check word. */
QOR_API t_ptr sysmem_newptr(long size);
QOR_API t_ptr sysmem_newptrclear(unsigned long size);
QOR_API t_ptr getbytes(unsigned long size);
QOR_API void sysmem_freeptr(void *block);
QOR_API void freebytes(void *block);
QOR_API t_ptr sysmem_resizeptr(void *block, unsigned long newsize);
QOR_API t_ptr sysmem_resizeptrclear(void *block, unsigned long newsize);
QOR_API unsigned long sysmem_ptrsize(void *block);
QOR_API void sysmem_copyptr(const void *src, void *dst, long bytes);
QOR_API void sysmem_setmempagealign(int align);

/* Handles: relocatable blocks reached through a pointer to a pointer. */
QOR_API t_handle sysmem_newhandle(long size);
QOR_API t_handle sysmem_newhandleclear(unsigned long size);
QOR_API void sysmem_freehandle(t_handle h);
QOR_API long sysmem_handlesize(t_handle h);
QOR_API long sysmem_resizehandle(t_handle h, long newsize);
QOR_API long sysmem_lockhandle(t_handle h, long lock);
QOR_API long sysmem_ptrandhand(void *src, t_handle h, long size);
QOR_API long sysmem_ptrbeforehand(void *src, t_handle h, unsigned long size);
QOR_API long sysmem_appendtextptrtohand(const char *text, t_handle h);
QOR_API long sysmem_nullterminatehandle(t_handle h);

QOR_END_C

#endif
