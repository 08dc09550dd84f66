// The "dict.compare" box class.
#pragma once

extern "C" {
// Makes the class and registers it in the "box" name space; once.
void dict_compare_init(void);
}
