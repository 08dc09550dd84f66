// What a test's copy of the patcher view asks of the application shell,
// which the library keeps to itself: the tests run as a program with its
// interface.
#include "app/shell/shell.h"

bool qor::app::runs_without_interface() { return false; }
