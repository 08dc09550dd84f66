/* Stands in for the outside audio framework in the start-up's tests: its
   initialisation and its unloading each write a line to the file that
   QOR_AUDIO_PROBE names. Built without "z_sysinit" when NO_SYSINIT is set. */
#include <stdio.h>
#include <stdlib.h>

static void note(const char *what, long value) {
    const char *file = getenv("QOR_AUDIO_PROBE");
    FILE *f = file ? fopen(file, "a") : NULL;
    if (!f) return;
    fprintf(f, "%s %ld\n", what, value);
    fclose(f);
}

#ifndef NO_SYSINIT
__attribute__((visibility("default"))) void z_sysinit(long flags) { note("z_sysinit", flags); }
#endif

__attribute__((destructor)) static void unloaded(void) { note("unloaded", 0); }
