// What a test's copy of the drawing layer asks of the rest of the program
// that the test does not hold: no preference folders.
#include "qor/qor.h"

extern "C" {
short preferences_path(const char *, short, t_path *) { return -1; }
t_path path_userqorfolder(void) { return 0; }
t_path path_systemqorfolder(void) { return 0; }
}
