// Includes of its own layer, of a lower one and of the exported interface.
#pragma once

#include "formats/dictionary.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
