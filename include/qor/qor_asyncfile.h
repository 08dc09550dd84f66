/* Asynchronous file requests: a time-critical thread hands reads, writes and
   other work on a file handle to the one "asyncfile" thread, and either waits
   for the result or is called back on that thread when it is done. Requests
   travel in queue order through a fixed ring of 4096 slots; the caller owns
   each request record, which must stay valid until the request is done. */
#ifndef QOR_ASYNCFILE_H
#define QOR_ASYNCFILE_H

#include <stdint.h>

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _asyncfile {
    t_filehandle file;  /* null when no file is open */
    int32_t userflags;  /* the caller's, not interpreted here */
    int32_t permission; /* 1 read, 2 write, 3 both */
} t_asyncfile;

enum {
    ASYNCFILE_READ = 1,
    ASYNCFILE_WRITE = 2,
    ASYNCFILE_CLOSE = 3,
    ASYNCFILE_GETEOF = 4,
    ASYNCFILE_SETEOF = 5,
    ASYNCFILE_OBJECT_METHOD = 6,
    ASYNCFILE_TERMINATE = 116
};

/* flags: the caller waits until the request is done. */
#define ASYNCFILE_FLAGS_WAIT 0x1

struct _asyncfile_params;
typedef void (*t_asyncfile_callback)(struct _asyncfile_params *p);

typedef struct _asyncfile_params {
    t_asyncfile *asyncfile;
    int32_t request;
    int32_t flags;
    int64_t requestcount;   /* bytes to read or write */
    int64_t actualcount;    /* bytes read or written */
    char *buffer;
    int64_t position;       /* read, write: from the start; end of file: the length */
    t_asyncfile_callback callback; /* called on the thread when done; may be null */
    void *userdata;
    int64_t result;         /* 0, -1 for the kernel's own failures, else the file error */
    int32_t callerdata[4];  /* extra arguments of object-method requests, never read here */
    object *object;         /* receiver of an object-method request */
    symbol *method;         /* its selector; the method gets the request record */
} t_asyncfile_params;

/* Starts the thread on first use and makes the record; with a name the file
   is opened (permission 1) or created with the type (2, 3). The open's result
   (0); -1 with no name. The record is handed out in every case but when it
   cannot be made. */
QOR_API long asyncfile_create(const char *name, t_path path, long permission, t_fourcc type, t_asyncfile **out,
                              long userflags);
/* Closes the file on the thread (waiting) and frees the record. 0. */
QOR_API long asyncfile_close(t_asyncfile *x);
/* Queue the request as a read, a write or an object-method call: 0, or -1
   when it is refused (the ring is full or the thread has ended). */
QOR_API long asyncfile_read(t_asyncfile_params *p);
QOR_API long asyncfile_write(t_asyncfile_params *p);
QOR_API long asyncfile_object_method(t_asyncfile_params *p);
/* Queues the request with its code as it is. */
QOR_API long asyncfile_makerequest(t_asyncfile_params *p);
/* The length of the file's data (waiting): the request's result; -1 and a
   length of -1 when it cannot be queued. */
QOR_API long asyncfile_geteof(t_asyncfile *x, int64_t *length);
QOR_API long asyncfile_seteof(t_asyncfile *x, int64_t length);
QOR_API t_asyncfile_params *asyncfile_params_new(void);
QOR_API void asyncfile_params_default(t_asyncfile_params *p);
QOR_API void asyncfile_params_free(t_asyncfile_params *p);
QOR_API t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn);
QOR_API void asyncfile_callback_free(t_asyncfile_callback fn);
/* Ends the thread (run at quit): every later request is refused. */
QOR_API void asyncfile_terminate(void);
QOR_API void *asyncfile_threadproc(void *arg);

QOR_END_C

#endif
