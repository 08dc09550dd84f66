/* Linkage of the exported programming interface. */
#ifndef QOR_EXPORT_H
#define QOR_EXPORT_H

#if defined(_WIN32)
#  if defined(QOR_BUILDING_CORE)
#    define QOR_API __declspec(dllexport)
#  else
#    define QOR_API __declspec(dllimport)
#  endif
#else
#  define QOR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
/* Turns off C++ name mangling, so C and C++ callers link to the same symbols. */
#  define QOR_BEGIN_C extern "C" {
#  define QOR_END_C }
#else
#  define QOR_BEGIN_C
#  define QOR_END_C
#endif

#if defined(__GNUC__)
/* Both positions count from 1: QOR_PRINTF(2, 3) checks arguments from the third on against the
   second parameter's format. */
#  define QOR_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#  define QOR_PRINTF(fmt_index, first_arg)
#endif

#endif
