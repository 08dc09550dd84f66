// The accessory-process manager: one accessory process ("--sms") per kind of
// client, started for the first client, tied to this process's life, and
// told to quit when its last client leaves.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/remote/remote.h"
#include "platform/processes.h"
#include "qor/qor.h"

namespace {

// How long a starting accessory may take before its server answers.
constexpr long kLaunchLimitMs = 10000;
constexpr long kPollMs = 100;

struct process_record {
    t_atom_long pid = 0;
    object *receiver = nullptr;  // the accessory's "qor" receiver
    std::vector<void *> clients;
};

std::mutex &manager_lock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<symbol *, process_record> &records() {
    static std::unordered_map<symbol *, process_record> table;
    return table;
}

void drop_receiver(process_record &r) {
    if (r.receiver) object_free(r.receiver);
    r.receiver = nullptr;
}

// Starts the accessory and waits, within a time limit and only while it
// runs, for its server; 0 when it did not come up.
void launch(process_record &r) {
    char *path = nullptr;
    if (sysprocess_getpath(sysprocess_getcurrentid(), &path) != 0 || !path || !*path) {
        if (path) sysmem_freeptr(path);
        qorlogger_log(nullptr, QORLOG_LEVEL_ERROR, "qorprocessmanager_launch: unable to get qor process path!");
        return;
    }
    const std::string args = std::string("--sms --log ") + logging_getloglevel();
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "qorprocessmanager_launch: launching [%s]", path);
    const t_atom_long pid = sysprocess_launch(path, args.c_str());
    r.pid = pid > 0 ? pid : 0;
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "qorprocessmanager_launch: launched \"%s %s\" -> pid [%d]", path,
                  args.c_str(), static_cast<int>(r.pid));
    sysmem_freeptr(path);
    if (!r.pid) return;
    symbol *address = qorserver_getremoteurl(r.pid);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLaunchLimitMs);
    while (!r.receiver) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        r.receiver = remote_object_get_flags(address, gensym("qor"), 0, 0, nullptr);
        if (r.receiver) break;
        const bool running = sysprocess_isrunning(r.pid) != 0;
        if (!running || std::chrono::steady_clock::now() >= end) {
            qorlogger_log(nullptr, QORLOG_LEVEL_ERROR,
                          "qorprocessmanager_launch: process (%d) %s before its server answered", static_cast<int>(r.pid),
                          running ? "took too long" : "ended");
            // A killed child not reaped at once is reaped once it has gone.
            if (running && sysprocess_kill(r.pid) != 0) qor::platform::process_reap_when_ended(r.pid);
            r.pid = 0;
            return;
        }
    }
    atom me;
    atom_setlong(&me, static_cast<t_atom_long>(::getpid()));
    remote_object_method_typed_flags(r.receiver, gensym("quitonprocessclose"), 1, &me, nullptr, 0, 0, nullptr);
}

}  // namespace

extern "C" {

t_atom_long qorprocessmanager_addclient(void *client, symbol *kind) {
    std::lock_guard<std::mutex> l(manager_lock());
    process_record &r = records()[kind];
    if (r.pid) {
        if (sysprocess_isrunning(r.pid)) {
            r.clients.push_back(client);
            return r.pid;
        }
        qorlogger_log(nullptr, QORLOG_LEVEL_WARN,
                      "qorprocessmanager_launch: relaunching, old process (%d) seems to have quit",
                      static_cast<int>(r.pid));
        r.pid = 0;
        if (r.receiver) {
            // Its server is gone with it: the proxy is only forgotten.
            object_method(r.receiver, gensym("detach"));
            drop_receiver(r);
        }
    }
    launch(r);
    r.clients.push_back(client);
    return r.pid;
}

long qorprocessmanager_removeclient(void *client, symbol *kind) {
    std::lock_guard<std::mutex> l(manager_lock());
    auto found = records().find(kind);
    if (found == records().end()) return -1;
    process_record &r = found->second;
    auto at = std::find(r.clients.begin(), r.clients.end(), client);
    if (at == r.clients.end()) return -1;
    r.clients.erase(at);
    if (r.clients.empty()) {
        if (r.receiver) {
            remote_object_method_typed_flags(r.receiver, gensym("quit"), 0, nullptr, nullptr, 0, 0, nullptr);
            // The accessory is quitting: nothing is left there to free.
            object_method(r.receiver, gensym("detach"));
        }
        drop_receiver(r);
        records().erase(found);
    }
    return -1;
}

t_atom_long qorprocessmanager_getpid(symbol *kind) {
    std::lock_guard<std::mutex> l(manager_lock());
    auto found = records().find(kind);
    return found == records().end() ? 0 : found->second.pid;
}

}  // extern "C"
