// Initialisers of the built-in object classes, run by qor_internals_init.
#pragma once

extern "C" {
}
