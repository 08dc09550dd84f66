/* Opening documents: every way of loading a file ends in lowload_type, which
   turns the file into an object by its four-character type (a JSON patcher is
   parsed and built, a legacy patcher text evaluated, a reference page shown,
   other text opened in the text editor). All of it runs on the main thread. */
#ifndef QOR_LOADER_H
#define QOR_LOADER_H

#include "qor_types.h"

QOR_BEGIN_C

/* The largest patcher file read (bytes); a bigger one is refused. */
#define QOR_LOADER_MAXFILESIZE (256LL * 1024 * 1024)

QOR_API object *lowload_type(const char *name, t_path path, t_fourcc type, long argc, atom *argv, long editor);

QOR_API object *jpatcher_load(const char *name, t_path path, long argc, atom *argv);
QOR_API object *jpatcher_load_namespace(const char *name, t_path path, long argc, atom *argv, symbol *ns);
QOR_API object *jpatcher_load_frombuffer(const char *name, t_path path, const char *text, long len, long argc,
                                         atom *argv);
QOR_API object *jpatcher_load_frombuffer_namespace(const char *name, t_path path, const char *text, long len,
                                                   long argc, atom *argv, symbol *ns);
QOR_API object *jpatcher_load_fromdictionary(const char *name, t_path path, t_dictionary *document, long argc,
                                             atom *argv);
QOR_API object *jpatcher_load_fromdictionary_namespace(const char *name, t_path path, t_dictionary *document,
                                                       long argc, atom *argv, symbol *ns);
QOR_API object *lowload_jpatcher_frombuffer(const char *text, long len);
QOR_API object *lowload_jpatcher_frombuffer_withobexprototype(const char *text, long len, void *prototype);

QOR_API object *stringload(const char *name);
QOR_API object *stringload_unique(const char *name, long unique);
QOR_API object *fileload(const char *name, t_path path);
QOR_API object *fileload_type(const char *name, t_path path, t_fourcc type);
QOR_API object *fileload_unique(const char *name, t_path path, t_fourcc type, long unique);
QOR_API object *fileload_extended(const char *name, t_path path, t_fourcc type, long argc, atom *argv, short *out);
QOR_API object *primload(const char *name, t_path path);
QOR_API long startupfile(const char *name, t_path path, t_fourcc type);
QOR_API object *nameload(const char *name, long argc, atom *argv, long visible);
QOR_API object *nameload_unique(const char *name, long argc, atom *argv, long visible, long unique);
QOR_API object *nameload_unique_internal(const char *name, t_path path, t_fourcc type, long argc, atom *argv,
                                         long visible, long unique);
QOR_API object *intload(const char *name, t_path path, void *ignored, long argc, atom *argv, long editor);
QOR_API object *loader_findtoplevelwindow(const char *name, t_path path);

/* Fills ten atoms with the symbols "#0" ... "#9": a file loaded without
   arguments keeps its argument placeholders as they are. */
QOR_API void crosshatch(atom *ten);

/* Between these, every JSON file is parsed once however many boxes load it. */
QOR_API void jpatcher_bulk_load_begin(void);
QOR_API void jpatcher_bulk_load_end(void);
QOR_API t_dictionary *jpatcher_dictionaryfromcache(const char *name, t_path path);

/* Legacy text files are read with the old atom lexer unless disabled; gives
   the previous setting. */
QOR_API long loader_setdisablesetoldreadatom(long disable);

/* 1 while a file load (the outermost lowload_type or buffer load) runs. */
QOR_API long loader_inload(void);

/* The standalone state: whether the application carries its patchers in a
   collective of its own name. */
QOR_API long single_check(void);
QOR_API void single_open(void);
QOR_API void single_checkappforfiles(void);

QOR_END_C

#endif
