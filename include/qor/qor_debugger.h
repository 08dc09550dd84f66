/* The message debugger.

   While the debugger is on (its trace flag is non-zero), every traced send
   keeps a frame on the sending thread's message stack. At a connection where
   the debugger must stop (a watchpoint asks for a break, the user paused, the
   previous stop was a step, or the patcher is in Illustration Mode) the send
   waits in a trace loop: the patch cord pulses and the application's event
   loop runs nested until the user steps, continues or aborts. Sends made by
   events served during a stop are held in the debugger queue and released one
   chain at a time once the chain in progress has ended.

   The application raises and lowers the trace flag and forwards the user's
   commands; the editor asks whether an object is in use by the debugger. The
   event reporter and the global event notifier sit beside it. */
#ifndef QOR_DEBUGGER_H
#define QOR_DEBUGGER_H

#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* A frame of a message stack: one traced send. */
typedef struct _msg_stack_node {
    object ob;
    struct _msg_stack_node *older; /* the frame below; null for the base */
    struct _msg_stack_node *newer; /* the frame above; null for the top */
    symbol *messagesym;
    t_atom_long argc;              /* the count sent, cut to 256 */
    atom *argv;                    /* a copy of the first argc atoms in a block of argroom; may be null when argc is 0 */
    object *src;                   /* the owner of the sending outlet */
    object *dst;                   /* the receiver being served (an inlet's owner); null before the first */
    t_atom_long outletnum;         /* the outlet's position in its owner's chain */
    t_atom_long watchpoint;        /* the id of the watchpoint on the highlighted cord, or 0 */
    t_atom_long argroom;           /* atoms argv has room for (kept when the frame is reused) */
} t_msg_stack_node;

/* A thread's message stack, made on the thread's first traced send. */
typedef struct _msg_stack {
    object ob;
    t_systhread thread;
    t_atom_long clients;           /* followers ("addclient", "removeclient") */
    t_msg_stack_node *base;
    t_msg_stack_node *top;
    t_systhread_mutex lock;        /* guards base, top and the frame links */
    char autocontinue;             /* no stops until the stack runs empty, then the debugger goes off */
    char steprequest;              /* stop at the next connection of a debugging patcher */
    char illustrationpaused;       /* Illustration Mode waits here */
    t_msg_stack_node *spare;       /* popped frames kept for the next pushes, linked by older */
    t_atom_long sparecount;
} t_msg_stack;

/* One stop in progress. */
typedef struct _traceloop {
    object ob;
    object *poller;                /* the system-queue element that ends the stop by itself */
    double nexttime;               /* ms: the poll may end the stop after this */
    t_msg_stack *stack;
    object *line;                  /* the highlighted patch cord, or null */
    t_atom_long eventid;           /* the event the stop began in */
    char suspended;                /* a newer stop has taken over */
    char nested;                   /* began while a stop of another event was in progress */
    double remaining;              /* ms left when suspended */
    char illustration;
    char step;                     /* ended by a step, an abort or the poll */
    char inloop;                   /* the nested event loop runs */
} t_traceloop;

/* A send held by the debugger queue. */
typedef struct _outletcall {
    object ob;
    void *outlet;                  /* not retained */
    symbol *selector;              /* "bang", "int", "float", "list", "object", "fixfix" or the message's */
    t_atom_long argc;
    atom *argv;                    /* a copy of the atoms; null when argc is 0 */
    object *box;                   /* the box of the outlet's owner when held, or null */
    object *patcher;               /* its patcher, or null */
    t_atom_long exact;             /* 1 when sent with outlet_anything_exact */
} t_outletcall;

/* The debugger queue: the held calls, oldest first. */
typedef struct _debugqueue {
    object ob;
    t_linklist *calls;
} t_debugqueue;

/* --- Set-up ---------------------------------------------------------------------- */
/* Makes the debugger's classes, the stack table and the queue. 0. */
QOR_API long msg_stack_init(void);

/* --- The trace flag and the application's quit flag --------------------------------- */
/* The number of nested enables of the debugger; sends are traced while it is
   non-zero. */
QOR_API t_atom_long msg_debug_gettraceflag(void);
QOR_API void msg_debug_settraceflag(t_atom_long value);
/* Set once the application has decided to quit: a stop that ends then lets
   its chain unwind without delivering. */
QOR_API void qor_quitflag_set(char on);
QOR_API char qor_quitflag_get(void);

/* --- Message stacks (the send path, the editor) --------------------------------------- */
QOR_API t_msg_stack *msg_stack_current(void);
QOR_API t_msg_stack_node *msg_stack_push(t_msg_stack *stack, object *receiver, symbol *s, long argc, atom *argv);
QOR_API long message_debug_push_outlet(t_msg_stack *stack, void *outlet, symbol *s, long argc, atom *argv);
QOR_API long message_debug_outlet_target(t_msg_stack *stack, void *ignored, void *connection);
QOR_API long message_debug_pop_outlet(t_msg_stack *stack);
QOR_API long msg_stack_obliterate(t_msg_stack *stack);
/* 1 when the object is the sender of the calling thread's oldest frame or the
   receiver of any of its frames. */
QOR_API long msg_stack_contains_object(object *x);
QOR_API object *msg_stack_getpatcher(t_msg_stack_node *frame);
QOR_API object *msg_stack_node_hilite(t_msg_stack_node *frame, long illustration, long paused);
QOR_API void msg_stack_traceloop(t_msg_stack *stack, void *connection, long illustration);

/* --- Controls and queries (main thread) ------------------------------------------------ */
QOR_API void msg_debug_step(void);
QOR_API void msg_debug_continue(void);
QOR_API void msg_debug_autocontinue(void);
QOR_API void msg_debug_abort(void);
QOR_API void msg_debug_pause(void);
QOR_API void msg_debug_setautostep(long on);
/* The time a stop lasts under auto-step, in ms (2000 at start). */
QOR_API void msg_debug_setautosteptime(t_atom_long ms);
QOR_API t_atom_long msg_debug_getautosteptime(void);
QOR_API t_traceloop *msg_debug_canstep(void);
QOR_API long msg_debug_canpause(void);
QOR_API long msg_debug_illustrationpaused(void);
QOR_API long msg_debug_intraceloop(void);

/* The outlet's position in its owner's outlet chain from 0; the chain's
   length when it is not in it; 0 without an owner. */
QOR_API t_atom_long outlet_ordinal(void *outlet);
/* The id of the calling thread's current event context, or 0. */
QOR_API t_atom_long evnum_get(void);

/* --- The debugger queue ---------------------------------------------------------------- */
/* The queue ("notify", "chuck", "clear", "getsize", "clearbox", "seteventcount",
   "geteventcount", "setillustrationspeed", "getillustrationspeed"); null
   before start-up made it. */
QOR_API object *debugqueue_getinstance(void);

/* --- The global event notifier ---------------------------------------------------------- */
/* Makes the notifier bound to "##eventnotifier##" (once); 1, or 0 when its
   class cannot be made. */
QOR_API long global_eventnotifier_init(void);

QOR_END_C

#endif
