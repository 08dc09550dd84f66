// A kernel header that reaches up into the application: the layering check
// must name this file and line.
#pragma once

#include "app/pending_services.h"
#include "kernel/foundation/symbols.h"
#include "qor/qor.h"
