// Named connections: a server and its clients found through the binding of
// the symbol "<name>.connect". The connection knows its first client only;
// the rest are chained through the clients' own link fields, reached with
// the chain function the clients give.
#include "qor/qor_connection.h"

#include <cstring>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

using namespace qor::kernel;

struct _connection {
    void *messlist;  // the short object header
    t_ptr_int magic;
    symbol *key;
    object *server;
    object *first_client;
    t_connection_next next_fn;
};
static_assert(sizeof(t_connection) == 48, "a connection is six words");

namespace {

qorclass *connection_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("connection", as_method(connection_new), as_method(connection_free),
                                sizeof(t_connection), nullptr, ARG_DIRECT, 0);
        if (!k) return k;
        k->smallheader = 1;
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

symbol *key_of(symbol *name) {
    static constexpr char kSuffix[] = ".connect";
    char key[CONNECTION_NAME_CHARS + sizeof kSuffix];
    strncpy_zero(key, name->name, CONNECTION_NAME_CHARS + 1);
    std::strcat(key, kSuffix);
    return gensym(key);
}

t_connection *connection_at(symbol *key) {
    void *bound = key->binding;
    if (!could_be_object(bound)) return nullptr;
    qorclass *c = class_of_valid(static_cast<object *>(bound));
    return c && c == connection_class() ? static_cast<t_connection *>(bound) : nullptr;
}

t_connection *find(symbol *name) { return name && name->name ? connection_at(key_of(name)) : nullptr; }

t_connection *find_or_make(symbol *name) {
    if (!name || !name->name) return nullptr;
    symbol *key = key_of(name);
    t_connection *c = connection_at(key);
    return c ? c : connection_new(key);
}

// Calls fn on every client in chain order. The next client is taken before
// fn runs, so a client may leave (and be freed) in its own call.
template <typename F>
void for_each_client(t_connection *c, F &&fn) {
    if (!c->next_fn) return;
    for (object *client = c->first_client; client;) {
        object **link = nullptr;
        object *next = c->next_fn(client, &link);
        fn(client);
        client = next;
    }
}

// The address of the client's own link field, or null.
object **link_of(t_connection *c, object *client) {
    object **link = nullptr;
    c->next_fn(client, &link);
    return link;
}

void call_clients(t_connection *c, symbol *selector, object *server, void *argument) {
    for_each_client(c, [&](object *client) {
        method m = getfn(client, selector);
        m(client, server, argument);
    });
}

}  // namespace

extern "C" {

t_connection *connection_new(symbol *key) {
    qorclass *k = connection_class();
    auto *x = k && key ? static_cast<t_connection *>(object_alloc(k)) : nullptr;
    if (!x) return nullptr;
    x->key = key;
    x->server = nullptr;
    x->first_client = nullptr;
    x->next_fn = nullptr;
    key->binding = x;
    return x;
}

void connection_free(t_connection *x) {
    if (x && x->key && x->key->binding == x) x->key->binding = nullptr;
}

void connection_server(object *x, symbol *name) {
    t_connection *c = x ? find_or_make(name) : nullptr;
    if (!c) return;
    if (c->server) call_clients(c, gensym("freeserver"), c->server, nullptr);
    c->server = x;
    call_clients(c, gensym("newserver"), x, nullptr);
}

object *connection_client(object *x, symbol *name, symbol *class_name, t_connection_next next_fn) {
    t_connection *c = x ? find_or_make(name) : nullptr;
    if (!c) return nullptr;
    if (c->server && object_classname(c->server) != class_name) return reinterpret_cast<object *>(-1L);
    c->next_fn = next_fn;
    if (!c->first_client) {
        c->first_client = x;
    } else if (next_fn) {
        object **last_link = nullptr;
        bool chained = false;
        for (object *client = c->first_client; client && !chained; client = next_fn(client, &last_link))
            chained = client == x;
        if (!chained && last_link) *last_link = x;
        if (chained) return c->server;
    }
    // The newest client ends the chain, whatever its link held from an
    // earlier time in a chain.
    if (next_fn)
        if (object **own = link_of(c, x)) *own = nullptr;
    return c->server;
}

void connection_send(object *x, symbol *name, symbol *selector, void *argument) {
    t_connection *c = find(name);
    if (!c || !x || c->server != x || !selector) return;
    call_clients(c, selector, x, argument);
}

void connection_delete(object *x, symbol *name) {
    t_connection *c = find(name);
    if (!c || !x) return;
    if (x == c->server) {
        if (c->first_client) {
            call_clients(c, gensym("freeserver"), x, nullptr);
            c->server = nullptr;
        } else {
            object_free(c);
        }
        return;
    }
    if (!c->next_fn) {
        // A lone client chained without a chain function.
        if (c->first_client == x) c->first_client = nullptr;
        return;
    }
    object **scratch = nullptr;
    object *successor = c->next_fn(x, &scratch);
    object *previous = nullptr;
    for (object *client = c->first_client; client;) {
        object *next = c->next_fn(client, &scratch);
        if (client != x) {
            previous = client;
        } else if (!previous) {
            c->first_client = successor;
        } else if (object **link = link_of(c, previous)) {
            *link = successor;
        }
        client = next;
    }
}

}  // extern "C"
