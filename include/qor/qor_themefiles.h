/* Theme files (".qortheme"), syntax colour set files (".qorstx") and the
   interface colour file ("qorcolors.json"): collected at start-up, loaded
   into the theme colours and the global style's default colours, and written
   back out.

   Load flags: 2 full load (also "defaultsyntaxcolorset" and "styledefaults");
   8 (with 2) the style defaults only. Save flags: 2 also "styledefaults" and
   "defaultsyntaxcolorset"; 4 leaves out the colours of the category "Qor
   Theme Colors". A theme file is read only up to 16 MB and 65,536 colours;
   saving writes beside the file and renames, so a failed save keeps the old
   file. */
#ifndef QOR_THEMEFILES_H
#define QOR_THEMEFILES_H

#include "qor_types.h"

QOR_BEGIN_C

enum {
    JCOLOR_THEME_FULL = 2,        /* load and save: the style defaults too */
    JCOLOR_THEME_NOQORCOLORS = 4, /* save: without "Qor Theme Colors" */
    JCOLOR_THEME_NOCOLORS = 8     /* load (with 2): the style defaults only */
};

/* Start-up: collects the files of the interfaces folder's "themes"
   subfolder, loads "default.qortheme" and defines the preferences
   "colortheme", "syntaxcolorset" and "followtarvtheme". */
QOR_API void jcolor_initthemes(t_path interfaces);
QOR_API long jcolor_loadtheme(const char *filename, t_path path, long flags);
/* The interface colour file: every entry makes its colour. */
QOR_API long jcolor_interface_fromfile(const char *filename, t_path path);
/* 0, or the reader's error after posting "error reading theme %s". */
QOR_API long jcolor_loadtheme_impl(const char *filename, t_path path, long flags, char interface);
QOR_API t_dictionary *jcolor_create_current_theme_dictionary(long flags);
/* 0, -1 without colours, or the writer's error. */
QOR_API long jcolor_savetheme(const char *filename, t_path path, long flags);
QOR_API t_dictionary *jcolor_create_syntaxcolorset_dictionary(long fromwindow);
QOR_API long jcolor_savesyntaxcolorset(const char *filename, t_path path, long fromwindow);
/* Adds each missing syntax colour of a "styledefaults" dictionary from the
   theme colour that stands for it. */
QOR_API void jcolor_assignthemedefaultstosyntaxcolors(t_dictionary *styledefaults);
/* Redraws every patcher and ends a pending refresh. */
QOR_API void jcolor_refreshall(void);
/* 1 while a deferred refresh of all windows is queued. */
QOR_API long jcolor_refreshpending(void);
/* The current theme and syntax colour set (null: "Theme Default"). */
QOR_API symbol *jcolor_getcurrenttheme(void);
QOR_API symbol *jcolor_getcurrentsyntaxcolorset(void);

QOR_END_C

#endif
