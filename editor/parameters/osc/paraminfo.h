// The OSC exposure of a hub-holding patcher's parameters ("paraminfo" in
// "nobox", made by the patcher with its hub): addresses, value bundles,
// incoming packets and the rate-limited datagram queues.
#pragma once

#include "qor/qor.h"

struct t_paraminfo;

extern "C" {

void paraminfo_initclass(void);
// Dispatches an OSC packet (a message or a bundle) of size bytes; the
// number of handler calls. A bundle whose elements do not all lie within
// the packet is dropped whole, after an error on the console.
long paraminfo_FullPacket(t_paraminfo *x, long size, const char *data);
// The OSC address of the parameter of that long name.
symbol *paraminfo_address(t_paraminfo *x, symbol *name);

}  // extern "C"
