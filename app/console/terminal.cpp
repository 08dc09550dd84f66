// The terminal as a client of the global console: while no console window
// shows the rows, each stored row is written once, in store order. A partial
// row still being assembled waits until it is complete, or leaves the
// console unfinished; then it is written.
#include <atomic>
#include <vector>

#include "app/console/qorwindow.h"
#include "app/console_rows.h"
#include "kernel/model/object_model.h"

namespace qor::app {
namespace {

using qor::kernel::as_method;

struct t_terminal {
    object ob;
    t_qorwindow *console;
    size_t next;      // rows before it have been looked at
    t_postrow *held;  // the partial row passed over, or null
};

std::atomic<bool> g_enabled{true};
t_terminal *g_terminal = nullptr;

void write_rows(std::vector<const t_postrow *> &rows) {
    if (rows.empty()) return;
    terminal_write(rows.data(), rows.size());
    for (const t_postrow *r : rows) const_cast<t_postrow *>(r)->written = 1;
    rows.clear();
}

void on_add(t_terminal *t) {
    t_qorwindow *x = t->console;
    std::vector<const t_postrow *> out;
    if (t->held && t->held != x->pending) {
        if (!t->held->written) out.push_back(t->held);
        t->held = nullptr;
    }
    const std::vector<t_postrow *> &rows = *x->rows;
    for (size_t i = t->next; i < rows.size(); ++i) {
        t_postrow *r = rows[i];
        if (r->written) continue;
        if (r == x->pending) {
            t->held = r;
            continue;
        }
        out.push_back(r);
    }
    t->next = rows.size();
    if (g_enabled.load()) write_rows(out);
}

// Rows left the store: the look-at mark moves back over those not yet written.
void on_clear(t_terminal *t) {
    const std::vector<t_postrow *> &rows = *t->console->rows;
    t->next = std::min(t->next, rows.size());
    while (t->next > 0 && !rows[t->next - 1]->written && rows[t->next - 1] != t->held) --t->next;
}

long terminal_notify(t_terminal *t, symbol *, symbol *msg, void *sender, void *) {
    static symbol *const add = gensym("add"), *const clear = gensym("clear"), *const free_ = gensym("free");
    if (!t->console || sender != t->console) return 0;
    if (msg == add)
        on_add(t);
    else if (msg == clear)
        on_clear(t);
    else if (msg == free_) {
        t->console = nullptr;
        t->held = nullptr;
    }
    return 0;
}

void terminal_free(t_terminal *t) {
    if (g_terminal == t) g_terminal = nullptr;
}

qorclass *terminal_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("qorterminal", nullptr, as_method(terminal_free), sizeof(t_terminal), nullptr, 0);
        if (!k) return k;
        class_addmethod(k, as_method(terminal_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

void terminal_client_new(t_qorwindow *x) {
    if (g_terminal || !terminal_class()) return;
    auto *t = static_cast<t_terminal *>(object_alloc(terminal_class()));
    if (!t) return;
    t->console = x;
    t->next = 0;
    t->held = nullptr;
    g_terminal = t;
    object_attach_byptr(t, x);
}

void terminal_row_leaving(t_qorwindow *x, t_postrow *row) {
    if (!row || row->written || x != console_global()) return;
    if (g_terminal && g_terminal->held == row) g_terminal->held = nullptr;
    if (!g_enabled.load()) return;
    const t_postrow *one = row;
    terminal_write(&one, 1);
    row->written = 1;
}

void terminal_client_free() {
    if (t_terminal *t = g_terminal) {
        g_terminal = nullptr;
        if (t->console) object_detach_byptr(t, t->console);
        object_free(t);
    }
}

void console_terminal_enable(bool on) { g_enabled.store(on); }

}  // namespace qor::app
