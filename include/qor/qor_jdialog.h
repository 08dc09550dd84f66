/* The dialog service: an alert that does not wait, text prompts, the box
   editor, the multiple-file dialog and the name-and-password dialog. Main
   thread only. The open, save and folder panels are in qor_dialogs.h. */
#pragma once

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* A completion: the caller's context and how the alert ended. */
typedef void (*jdialog_completion)(void *context, long result);

/* Shows an alert with two buttons and returns 0 at once; later, on the main
   thread, calls completion with 1 for the first button and 0 for the second,
   Escape or jdialog_cancel_async. *shown (may be null) receives the alert's
   component. Shown even while dialogs are suppressed. */
QOR_API long jdialog_show2button_async(void *context, const char *title, const char *message, const char *button1,
                                       const char *button2, jdialog_completion completion, void **shown);
/* Ends every modal window on screen with 0 (their completions run). */
QOR_API void jdialog_cancel_async(void);

/* A one-line prompt (flags: 0x02 password, 0x04 no field, 0x08 no
   "Cancel", 0x10 "Yes"/"No", 0x40 "Yes"/"No" without "Cancel"): 1 for the
   default button, 2 for "No", 0 otherwise. The entered text belongs to the
   dialog module until the next confirmed prompt: copy it, never free it.
   0 while dialogs are suppressed. */
QOR_API long jdialog_showtext(const char *prompt, const char *text, long flags, char **out);
/* The same with a check box titled checkbox (in and out through *checked). */
QOR_API long jdialog_showtext_withtoggle(const char *prompt, const char *text, const char *checkbox, long flags,
                                         char **out, char *checked);

/* The box's text in a modal editor over the box: 0 confirmed (*out, may be
   null, a new block the caller frees), -1 cancelled, without a view or box
   component, or suppressed. Flag 1: Return confirms. */
QOR_API long jdialog_boxeditorwindow(object *box, object *view, const char *heading, const char *text, long flags,
                                     char **out);

/* One entry of the multiple-file dialog's list: a chosen folder has an
   empty name and the type "fold". */
typedef struct _jdialog_file {
    short path;
    char name[512];
    t_fourcc type;
} t_jdialog_file;
/* Several files (no types), one folder ("fold"), or one file or folder:
   0 with a list of t_jdialog_file (freed with object_free), 1 cancelled with
   *chosen null. Shown even while dialogs are suppressed. */
QOR_API short jdialog_open_dialog_multi(t_linklist **chosen, t_path initial, const t_fourcc *types, short count);

/* The name-and-password dialog: buffers of at least 512 bytes (in: the
   initial texts; may be null), remember (may be null: no check box). 1 when
   "Connect" was chosen (the texts cut to 511 bytes), 0 otherwise, the
   caller's values left alone. Never suppressed. */
QOR_API long jdialog_getnameandpasswordandremember(char *name, char *password, char *remember);
QOR_API long jdialog_getnameandpassword(char *name, char *password);

/* Clears the one-shot switch of wind_nocancel. */
QOR_API void wind_nocancel_clear(void);

QOR_END_C
