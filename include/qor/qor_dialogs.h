/* Alerts and file dialogs: the program's blocking questions and notices,
   and the open, save and folder dialogs with their one-shot settings and
   the folders they remember across runs. */
#pragma once

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- Alerts --------------------------------------------------------------
   A choice is 1 for the first button, 2 for the third (when a third title
   is given and not empty) and 3 for the second. Without a display an alert
   writes its texts and buttons to standard error and answers at once. */

/* A notice with "OK". From any thread: off the main thread the notice is
   shown later on the main thread, and a second one before that is dropped.
   The text is formatted into at most 255 characters. */
QOR_API void ouchstring(const char *fmt, ...) QOR_PRINTF(1, 2);
/* "Yes", "No", "Cancel": 1 Yes, 2 Cancel, 3 No. Main thread. */
QOR_API short advise(const char *fmt, ...) QOR_PRINTF(1, 2);
/* The given buttons (second and third may be null) and an explanation. */
QOR_API short advise_explain(const char *message, const char *explanation, const char *button1,
                             const char *button2, const char *button3);
/* "Save", "Cancel", "Don't Save" for a window: 1 Save, 2 Don't Save,
   3 Cancel. "Save" and "Cancel" are disabled after wind_nosave and
   wind_nocancel; both flags are cleared by the alert. */
QOR_API short wind_advise(object *wind, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API short wind_advise_explain(object *wind, const char *message, const char *explanation,
                                  const char *button1, const char *button2, const char *button3);
QOR_API void wind_nocancel(void);
QOR_API void wind_nosave(void);

/* The alert itself: a window to attach to (or null), the texts, up to three
   buttons and whether each is enabled. 0 without showing anything when the
   message is null. */
QOR_API short wind_advise_impl(void *syswind, const char *message, const char *explanation,
                               const char *button1, const char *button2, const char *button3, char enabled1,
                               char enabled2, char enabled3);

/* What an alert asks, for a test that answers in the user's place. */
typedef struct _alert_request {
    void *syswind;
    const char *message;
    const char *explanation;   /* empty when there is none */
    const char *buttons[3];    /* null or empty: no such button */
    char enabled[3];
} t_alert_request;
typedef short (*alert_answerer)(const t_alert_request *request, void *arg);
/* Every later alert goes to the answerer instead of the screen; null puts
   the screen back. */
QOR_API void wind_advise_setanswerer(alert_answerer answer, void *arg);

/* --- File dialogs ----------------------------------------------------------
   Each dialog returns 0 when the user confirmed, non-zero when cancelled
   or suppressed ("testing_dialogsuppress" of the receiver). */

/* One-shot: the remembering key of the next open or save dialog. */
QOR_API void dialog_setkey(t_fourcc key);
/* One-shot: the folder the next open or folder dialog starts in. */
QOR_API void opendialog_pathset(t_path path);
/* One-shot: the folder of the next save dialog, when force is non-zero or
   the receiver's "setdlgtofilepath" is on. */
QOR_API void saveasdialog_pathset(t_path path, short force);
/* Replace the stored texts; each returns the new copy. */
QOR_API char *open_promptset(const char *text);
QOR_API char *open_messageset(const char *text);
QOR_API char *saveas_promptset(const char *text);
QOR_API char *saveas_messageset(const char *text);
/* Automatic file-name extensions of save dialogs (on until changed). */
QOR_API void saveas_autoextension(short on);
/* One-shot: the type preselected by the next save dialog. */
QOR_API void saveas_setselectedtype(t_fourcc type);

QOR_API short open_dialog(char *name, t_path *path, t_fourcc *type, const t_fourcc *types, short count);
QOR_API short open_dialog_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list);
/* Text files only with a null flag; else text and binary patchers, the flag
   choosing the preselected one (non-zero: "qorb") and becoming 2 when
   "qorb" was chosen, 0 otherwise. */
QOR_API short saveas_dialog(char *name, t_path *path, short *binary);
QOR_API short saveasdialog_extended(char *name, t_path *path, t_fourcc *type, const t_fourcc *types, short count);
QOR_API short saveasdialog_extended_filetypelist(char *name, t_path *path, t_filetype *type,
                                                 t_filetypelist *list);
QOR_API short getfolder(t_path *path);
/* The document a top-level window already shows, or the file loaded anew;
   shown with "vis". Null when neither. */
QOR_API object *onecopy_fileload(const char *name, t_path path);

/* Start-up and shut-down: read and write "qordialogpaths.txt" in the
   preferences folder. */
QOR_API void fileutils_init(void);
QOR_API void fileutils_saveprefs(void);
/* Remembers a folder (a path name) under a key of up to four characters. */
QOR_API void fileutils_setdialogpath(const char *key, const char *folder);

/* The panels the dialogs end in (0 confirmed, non-zero cancelled, -1 when
   suppressed). Kinds of t_panel_request. */
enum { PANEL_OPEN = 0, PANEL_SAVE = 1, PANEL_FOLDER = 2 };
typedef struct _panel_request {
    long kind;
    char *name;            /* in/out file name (save: also the suggestion) */
    t_path *path;          /* out: the chosen folder */
    t_filetype *type;      /* in/out, null for a folder */
    t_filetypelist *list;  /* null for a folder */
    t_path initial;        /* the folder to start in, 0 for none */
    const char *prompt;
    const char *message;
    short autoextension;
} t_panel_request;
typedef short (*panel_answerer)(t_panel_request *request, void *arg);
/* Every later panel goes to the answerer; null puts the screen back. */
QOR_API void jdialog_setanswerer(panel_answerer answer, void *arg);

QOR_API short jdialog_getfile_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list,
                                           t_path initial, const char *message, const char *prompt);
QOR_API short jdialog_savefile_filetypelist(char *name, t_path *path, t_filetype *type, t_filetypelist *list,
                                            t_path initial, const char *suggested, const char *prompt,
                                            const char *message, short autoextension);
QOR_API short jdialog_choosefolder(t_path *path, t_path initial);

QOR_END_C
