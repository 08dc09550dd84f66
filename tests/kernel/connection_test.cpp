// Named connections: a server reaching the clients chained under a name,
// servers arriving and leaving, the server-class check, clients leaving and
// coming back, and names cut to their first 247 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

namespace {

using qor::test::as_method;

// Every handler and the fixture share this one log. It is static, so its lines outlive a test and
// pile up until take() or a clear() empties it.
std::vector<std::string> &heard() {
    static std::vector<std::string> log;
    return log;
}

// Servers and clients carry a name; clients keep their link in their record.
struct peer {
    // Must stay the first member: peer_next and object_alloc's result turn object pointers into
    // peer pointers and back by a plain cast.
    object ob;
    // Borrowed, not copied, so the string has to outlive the peer; the tests pass literals.
    const char *name;
    // The fixture sets this to null once. After that it changes through the address that peer_next
    // hands out.
    peer *next;
};

const char *name_of(void *x) { return x ? static_cast<peer *>(x)->name : "null"; }

// Builds one line per message, for example "c1 hello s hi", or "c1 newserver s1" when the argument
// is null. A non-null argument is read as a C string, so nothing else may be sent to these peers.
void note(peer *client, const char *what, object *server, void *argument) {
    std::string line = std::string(client->name) + " " + what + " " + name_of(server);
    if (argument) line += std::string(" ") + static_cast<const char *>(argument);
    heard().push_back(line);
}
void peer_newserver(peer *c, object *s, void *a) { note(c, "newserver", s, a); }
void peer_freeserver(peer *c, object *s, void *a) { note(c, "freeserver", s, a); }
void peer_hello(peer *c, object *s, void *a) { note(c, "hello", s, a); }

// The chain function given to connection_client. It returns the client after x and, when link is
// not null, also stores the address of x's link field, so that the caller can rewire the chain and
// not merely walk it.
object *peer_next(object *x, object ***link) {
    auto *p = reinterpret_cast<peer *>(x);
    if (link) *link = reinterpret_cast<object **>(&p->next);
    return reinterpret_cast<object *>(p->next);
}

// Looks the class up before making it, so each name is registered once per process. The listens
// flag therefore counts on the first call for a name; a later call with another value gets the
// existing class unchanged.
qorclass *peer_class(const char *name, bool listens) {
    qorclass *k = class_findbyname(gensym("nobox"), gensym(name), nullptr);
    if (k) return k;
    k = class_new(name, nullptr, nullptr, sizeof(peer), nullptr, 0);
    if (listens) {
        class_addmethod(k, as_method(peer_newserver), "newserver", ARG_DIRECT, 0);
        class_addmethod(k, as_method(peer_freeserver), "freeserver", ARG_DIRECT, 0);
        class_addmethod(k, as_method(peer_hello), "hello", ARG_DIRECT, 0);
    }
    class_register(gensym("nobox"), k);
    return k;
}

class Connections : public ::testing::Test {
protected:
    // Has to match the class name used in make_server(), because join() passes it as the server
    // class each client asks for.
    symbol *server_class = gensym("conn_test_server");
    // Freed in TearDown. Each test takes its connected peers out of their connection first, since
    // a connection outlives the fixture and would be left holding freed records.
    std::vector<peer *> made;

    peer *make(const char *name, const char *cls = "conn_test_client", bool listens = true) {
        auto *p = static_cast<peer *>(object_alloc(peer_class(cls, listens)));
        p->name = name;
        p->next = nullptr;
        made.push_back(p);
        return p;
    }
    peer *make_server(const char *name) { return make(name, "conn_test_server", false); }

    object *join(peer *client, symbol *name, t_connection_next next = peer_next) {
        return connection_client(&client->ob, name, server_class, next);
    }
    std::vector<std::string> send(peer *server, symbol *name, const char *argument = "hi") {
        // Drops whatever connecting logged earlier, so the result holds just the lines this one
        // send caused.
        heard().clear();
        // The cast only fits the untyped argument; note() reads the string and does not write to
        // it.
        connection_send(&server->ob, name, gensym("hello"), const_cast<char *>(argument));
        return take();
    }
    // Swapping hands over the lines and empties the log in one step, so the next take() sees later
    // messages alone.
    static std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(heard());
        return out;
    }

    void SetUp() override { heard().clear(); }
    void TearDown() override {
        for (peer *p : made) object_free(p);
    }
};

TEST_F(Connections, ServerReachesEveryClientInChainOrder) {
    symbol *name = gensym("conn.order");
    peer *s = make_server("s");
    connection_server(&s->ob, name);
    peer *c1 = make("c1"), *c2 = make("c2"), *c3 = make("c3");
    for (peer *c : {c1, c2, c3}) EXPECT_EQ(join(c, name), &s->ob);

    // The connection hangs on the symbol made of the name plus ".connect", not on the name's own
    // symbol.
    void *bound = gensym("conn.order.connect")->binding;
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(object_classname(bound), gensym("connection"));

    EXPECT_EQ(send(s, name), (std::vector<std::string>{"c1 hello s hi", "c2 hello s hi", "c3 hello s hi"}));
    // Only the server sends; names without a connection reach nobody.
    EXPECT_TRUE(send(c1, name).empty());
    EXPECT_TRUE(send(s, gensym("conn.nothing")).empty());
    // Sending must not create a connection as a side effect.
    EXPECT_EQ(gensym("conn.nothing.connect")->binding, nullptr);

    for (peer *c : {c1, c2, c3}) connection_delete(&c->ob, name);
    connection_delete(&s->ob, name);
    EXPECT_EQ(gensym("conn.order.connect")->binding, nullptr);
}

TEST_F(Connections, ServersArrivingAndLeavingAreAnnounced) {
    symbol *name = gensym("conn.servers");
    peer *c1 = make("c1"), *c2 = make("c2");
    // Null means that no server is there yet, not that the client was refused: both clients are
    // told when s1 arrives.
    EXPECT_EQ(join(c1, name), nullptr);  // before any server
    EXPECT_EQ(join(c2, name), nullptr);

    peer *s1 = make_server("s1");
    connection_server(&s1->ob, name);
    EXPECT_EQ(take(), (std::vector<std::string>{"c1 newserver s1", "c2 newserver s1"}));

    peer *s2 = make_server("s2");
    // A second server takes over without the first being deleted. The whole chain hears that s1 is
    // gone before any client hears of s2.
    connection_server(&s2->ob, name);
    EXPECT_EQ(take(), (std::vector<std::string>{"c1 freeserver s1", "c2 freeserver s1", "c1 newserver s2",
                                                "c2 newserver s2"}));
    EXPECT_TRUE(send(s1, name).empty());
    EXPECT_EQ(send(s2, name).size(), 2u);

    // Leaving with clients: they are told, the connection stays for them.
    connection_delete(&s2->ob, name);
    EXPECT_EQ(take(), (std::vector<std::string>{"c1 freeserver s2", "c2 freeserver s2"}));
    EXPECT_NE(gensym("conn.servers.connect")->binding, nullptr);
    EXPECT_TRUE(send(s2, name).empty());
    peer *c3 = make("c3");
    EXPECT_EQ(join(c3, name), nullptr);

    // Leaving without clients frees it; the next client makes a fresh one.
    for (peer *c : {c1, c2, c3}) connection_delete(&c->ob, name);
    connection_server(&s1->ob, name);
    connection_delete(&s1->ob, name);
    EXPECT_EQ(gensym("conn.servers.connect")->binding, nullptr);
    EXPECT_EQ(join(c1, name), nullptr);
    EXPECT_EQ(object_classname(gensym("conn.servers.connect")->binding), gensym("connection"));
    connection_delete(&c1->ob, name);
}

TEST_F(Connections, ClientOfAnotherServerClassIsRefused) {
    symbol *name = gensym("conn.class");
    peer *s = make_server("s");
    connection_server(&s->ob, name);
    peer *c1 = make("c1"), *stranger = make("stranger");
    EXPECT_EQ(join(c1, name), &s->ob);
    // Refusal is the pointer value -1, which differs from null for "no server yet". A caller has
    // to test for it before using the result as an object.
    EXPECT_EQ(connection_client(&stranger->ob, name, gensym("some_other_server"), peer_next),
              reinterpret_cast<object *>(-1L));
    // The refused client was not chained either, so it needs no connection_delete below.
    EXPECT_EQ(send(s, name), (std::vector<std::string>{"c1 hello s hi"}));
    connection_delete(&c1->ob, name);
    connection_delete(&s->ob, name);
}

TEST_F(Connections, ClientsLeaveAndComeBack) {
    const char *names[] = {"c1", "c2", "c3"};
    // Takes out the first, the middle and the last client in turn, each under a name of its own so
    // that every round starts with a new connection. With leaving = 1 the order goes from c1, c3
    // to c1, c3, c2.
    for (int leaving = 0; leaving < 3; ++leaving) {
        symbol *name = gensym(("conn.leave" + std::to_string(leaving)).c_str());
        peer *s = make_server("s");
        connection_server(&s->ob, name);
        peer *c[3];
        for (int i = 0; i < 3; ++i) join(c[i] = make(names[i]), name);

        connection_delete(&c[leaving]->ob, name);
        std::vector<std::string> rest;
        for (int i = 0; i < 3; ++i)
            if (i != leaving) rest.push_back(std::string(names[i]) + " hello s hi");
        EXPECT_EQ(send(s, name), rest) << names[leaving] << " left";

        // Back at the end of the chain, once, whatever its link held before;
        // joining twice does not chain it twice.
        join(c[leaving], name);
        join(c[leaving], name);
        rest.push_back(std::string(names[leaving]) + " hello s hi");
        EXPECT_EQ(send(s, name), rest) << names[leaving] << " came back";

        for (peer *p : c) connection_delete(&p->ob, name);
        EXPECT_TRUE(send(s, name).empty());
        connection_delete(&s->ob, name);
    }
}

TEST_F(Connections, ClientWithoutChainFunctionCanLeave) {
    symbol *name = gensym("conn.nochain");
    peer *lone = make("lone");
    // Without a chain function the connection cannot reach this client's link, yet deleting it
    // must still work.
    EXPECT_EQ(join(lone, name, nullptr), nullptr);
    connection_delete(&lone->ob, name);
    // Whoever joins next is the first client, and the one left is not walked.
    peer *c1 = make("c1"), *c2 = make("c2");
    join(c1, name);
    join(c2, name);
    peer *s = make_server("s");
    connection_server(&s->ob, name);
    // lone's class listens too, so it would show up here if it were still chained.
    EXPECT_EQ(take(), (std::vector<std::string>{"c1 newserver s", "c2 newserver s"}));
    for (peer *p : {c1, c2, s}) connection_delete(&p->ob, name);
}

TEST_F(Connections, ClientWithoutTheMethodIsToldSo) {
    qor::test::console console;
    // Declared after the console because it holds the console's address; locals go in reverse
    // order, so the scope ends first.
    qor::test::core_table_scope scope(&console);
    symbol *name = gensym("conn.mute");
    peer *s = make_server("s");
    connection_server(&s->ob, name);
    // Needs its own class name: under "conn_test_client" peer_class could return the listening
    // class. It joins first, so c1's line proves that the walk goes on past it.
    peer *mute = make("mute", "conn_test_mute", false), *c1 = make("c1");
    join(mute, name);
    join(c1, name);
    EXPECT_EQ(send(s, name), (std::vector<std::string>{"c1 hello s hi"}));
    EXPECT_TRUE(console.heard("doesn't understand \"hello\""));
    for (peer *p : {mute, c1, s}) connection_delete(&p->ob, name);
}

TEST_F(Connections, SomethingElseBoundToTheKeyIsReplaced) {
    symbol *key = gensym("conn.taken.connect");
    peer *squatter = make_server("squatter");
    // The squatter is not taken for a server although it has the right class. The fixture still
    // frees it, so replacing the binding must not.
    key->binding = squatter;
    peer *c1 = make("c1");
    EXPECT_EQ(join(c1, gensym("conn.taken")), nullptr);
    EXPECT_EQ(object_classname(key->binding), gensym("connection"));
    connection_delete(&c1->ob, gensym("conn.taken"));
}

TEST_F(Connections, NamesAreCutToTheirFirst247Bytes) {
    // 247 bytes plus the 8 of ".connect" make a key of 255. Both names below share these 247 bytes
    // and differ only after them.
    const std::string stem(247, 'n');
    symbol *one = gensym((stem + "-one").c_str());
    symbol *two = gensym((stem + "-two").c_str());
    peer *s = make_server("s");
    connection_server(&s->ob, one);
    peer *c1 = make("c1");
    EXPECT_EQ(join(c1, two), &s->ob);
    EXPECT_EQ(object_classname(gensym((stem + ".connect").c_str())->binding), gensym("connection"));

    // One byte shorter is another name.
    peer *c2 = make("c2");
    EXPECT_EQ(join(c2, gensym(stem.substr(1).c_str())), nullptr);
    EXPECT_EQ(send(s, two), (std::vector<std::string>{"c1 hello s hi"}));

    // Client and server each leave under the other long name, which works because the cut applies
    // to leaving as well as joining.
    connection_delete(&c1->ob, one);
    connection_delete(&c2->ob, gensym(stem.substr(1).c_str()));
    connection_delete(&s->ob, two);
    EXPECT_EQ(gensym((stem + ".connect").c_str())->binding, nullptr);
}

}  // namespace
