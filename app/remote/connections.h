// The connection classes of the remote-object layer: "tcpconnection" (TCP or
// a local socket), "namedpipeconnection" and "namedpipewrapper" (the
// toolkit's named pipes). Externals create them by name; the remote-object
// layer makes and drives its own socket connections through these calls.
#pragma once

#include <string>

#include "qor/qor_types.h"

namespace qor::app::remote {

void connections_initclasses();

// The per-user socket folder, "/tmp/com.hollowmere." and the effective user id.
std::string socket_folder();

// A new unconnected "tcpconnection"; null before the classes exist.
object *tcpconnection_make();
// "startlistening" of a tcpconnection: 0, or -1 when it does not listen.
long tcpconnection_listen(object *connection, long argc, atom *argv);
// The time limit in ms (0: none) of a connection's waits for bytes, and for
// its peer to take the bytes written.
void tcpconnection_settimeout(object *connection, long ms);
// Waits within the connection's time limit until it has bytes to read (or
// its end) or wake_fd becomes readable: 1 bytes, 2 woken, 0 time limit, -1
// closed or failed.
int tcpconnection_waitreadable(object *connection, int wake_fd);

}  // namespace qor::app::remote
