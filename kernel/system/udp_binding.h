// Which interfaces a UDP receiver listens on: every interface, or the
// loopback interface only (what a receiver that lets the network change the
// program's state uses unless the user opens it to other machines).
#pragma once

#include "qor/qor_udp.h"

namespace qor::kernel {

// The receiver of the port (shared, as udpreceiver_new), bound to loopback
// only or to every interface; a receiver already listening on the port is
// bound again when its binding differs.
t_udpreceiver *udpreceiver_new_bound(long port, long quiet, bool loopback);
// Rebinds a listening receiver at once when its binding changes; its
// clients stay.
void udpreceiver_set_loopback(t_udpreceiver *x, bool loopback);
bool udpreceiver_loopback(t_udpreceiver *x);

}  // namespace qor::kernel
