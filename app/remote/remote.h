// The remote-object layer inside the library: start-up, the IPC trace, and
// the steps of a request for the accessory manager and the path sync.
#pragma once

#include "qor/qor_types.h"

namespace qor::app::remote {

// The trace of the IPC traffic, written to the console only while "debugipc"
// is on.
void remote_trace(int indent, const char *format, ...) QOR_PRINTF(2, 3);
void remote_setdebug(bool on);

// The time limit, in ms, of a client's wait for its response.
constexpr long kResponseLimitMs = 30000;
// The time limit of the server's read of a request, its writing of the
// response (a client that stops reading cannot hold the main thread) and its
// wait for the client to hang up.
constexpr long kRequestLimitMs = 10000;

}  // namespace qor::app::remote

extern "C" {
// Registers the connection and proxy classes once and, unless the process is
// a runtime application without "--sms", starts the server.
void qorremote_init(const char *commandline, long mode);
// Registers the path-sync class (early start-up).
void remoteqorpathsync_initclass(void);
// The receiver's "debugipc".
void qorremote_setdebug(long on);
}
