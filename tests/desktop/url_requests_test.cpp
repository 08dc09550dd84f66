// URL requests ("jurl", "qorurl") against an HTTP server of the test's own on
// 127.0.0.1 that records every request and misbehaves on purpose (silent,
// slow, truncated, redirecting, many headers), a refused port, and an HTTPS
// server with a throw-away self-signed certificate (openssl s_server).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_network.h"
#include "quiet_core_table.h"
#include "test_support.h"

// Handed to posix_spawnp in SelfSignedServer, so that the openssl child runs with the environment
// of the test itself.
extern char **environ;

namespace {

using namespace qor::test;
using clock_type = std::chrono::steady_clock;

// watcher_notify compares its message with S("free") by address. That works because gensym gives
// the same symbol back for the same text.
symbol *S(const char *s) { return gensym(s); }

// Frees a request dictionary, handing back the receiver it names (a
// dictionary frees the objects it holds).
void done_with(t_dictionary *d) {
    // Without this step object_free(d) would free the receiver too, although several tests name
    // the same receiver in one dictionary after another and free it themselves at the end. A
    // dictionary that names no receiver is just freed.
    if (dictionary_hasentry(d, S("receiver"))) dictionary_chuckentry(d, S("receiver"));
    object_free(d);
}

// --- The server -----------------------------------------------------------------------------

struct http_log {
    // Guards requests between answer(), which appends to it, and all(). all() returns a copy, so a
    // test can go through the texts without holding the lock while the server goes on recording.
    std::mutex lock;
    std::vector<std::string> requests;  // whole request texts
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> g(lock);
        return requests;
    }
};

// Reads up to the blank line that ends the headers, then as many body bytes as Content-Length
// announces. If the client closes or stays quiet for 5 s before that blank line, whatever has come
// so far is returned, perhaps an empty string.
std::string read_request(int fd) {
    std::string text;
    char c[4096];
    while (text.find("\r\n\r\n") == std::string::npos) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 5000) <= 0) return text;
        const ssize_t n = ::recv(fd, c, sizeof c, 0);
        if (n <= 0) return text;
        text.append(c, static_cast<size_t>(n));
    }
    // The 4 skips the blank line's own "\r\n\r\n", so head is the offset at which the body begins.
    const size_t head = text.find("\r\n\r\n") + 4;
    size_t length = 0;
    // Header names may come in any case, so the search runs on a lower-case copy. The copy has the
    // same length as the head, hence an offset found in it also fits text.
    std::string lower = text.substr(0, head);
    for (char &ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t at = lower.find("content-length: ");
    // 16 is the length of "content-length: ", so the pointer stands on the first digit, and
    // strtoul stops at the "\r" after the last one. Without the header length stays 0 and the loop
    // below reads nothing.
    if (at != std::string::npos) length = std::strtoul(text.c_str() + at + 16, nullptr, 10);
    // The first loop may already have taken part of the body along with the headers, so the total
    // size is compared. With a head of 150 bytes and the 8-byte body {"k": 1}, reading goes on
    // until text holds 158 bytes.
    while (text.size() < head + length) {
        const ssize_t n = ::recv(fd, c, sizeof c, 0);
        if (n <= 0) break;
        text.append(c, static_cast<size_t>(n));
    }
    return text;
}

// Returns what stands between the first two spaces, query included. For "GET /get?a=1 HTTP/1.1" a
// is 3 and b is 12, which gives the 8 characters "/get?a=1". Text without two spaces, such as the
// empty request of a client that sent nothing, gives "".
std::string path_of(const std::string &request) {
    const size_t a = request.find(' ');
    const size_t b = request.find(' ', a + 1);
    return a == std::string::npos || b == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
}

// The extra headers are spliced in as they are, so each one has to end with its own "\r\n".
// Content-Length is computed from the body, which makes these replies complete ones; the cut and
// unanswered cases in answer() write their bytes by hand instead.
std::string reply(const std::string &status, const std::string &body, const std::string &headers = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nX-Test: yes\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Routes by path: "/silent" never answers, "/slow" sends its headers and no
// body, "/bare" answers without headers, "/missing" is a 404, "/many" sends
// 150 headers, "/loop" redirects to itself, "/hop/N" redirects N times,
// "/moved/N" redirects to "/post" with status N, "/dir/query" to "?to=http://127.0.0.1/x",
// "/tofile" redirects to a file address, "/truncated" ends inside its body;
// anything else answers "hello".
bool answer(http_log &log, int fd) {
    // The request is logged before the path is looked at, so the unanswered ones appear in the log
    // as well. ARequestWhileOneRunsIsBusy... relies on that to know that its request has reached
    // the server.
    const std::string request = read_request(fd);
    {
        std::lock_guard<std::mutex> g(log.lock);
        log.requests.push_back(request);
    }
    std::string path = path_of(request);
    // The query is taken out first because the next step cuts it off the path. Where there is no
    // "?", find gives npos and substr(0, npos) keeps the whole path.
    const std::string query = path.find('?') == std::string::npos ? "" : path.substr(path.find('?') + 1);
    path = path.substr(0, path.find('?'));
    // A prefix match, so "/silent-then-close" is left unanswered too. Returning false leaves the
    // connection with the server, where the tests count it with held_count() and end it with
    // close_held().
    if (path.rfind("/silent", 0) == 0) return false;
    if (path == "/slow") {
        // Three bytes of an announced 100000 arrive and the connection stays open, so the client
        // has a status and headers but must go on waiting for the rest.
        write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nabc");
        return false;
    }
    if (path == "/bare") {
        // With no Content-Length the body ends where the connection ends. The receiver test
        // expects "bare" from this, together with a header table that exists but is empty.
        write_all(fd, "HTTP/1.0 200 OK\r\n\r\nbare");
    } else if (path == "/missing") {
        write_all(fd, reply("404 Not Found", "not found"));
    } else if (path == "/many") {
        std::string headers;
        for (int i = 0; i < 150; ++i) headers += "X-H" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
        write_all(fd, reply("200 OK", "many", headers));
    } else if (path == "/loop") {
        write_all(fd, reply("302 Found", "", "Location: /loop\r\n"));
    } else if (path.rfind("/hop/", 0) == 0) {
        // Counts down through the addresses: "/hop/2" leads to "/hop/1", then to "/hop/0", which
        // answers "arrived". "/hop/N" thus costs N redirections and N + 1 requests.
        const int n = std::atoi(path.c_str() + 5);
        if (n == 0)
            write_all(fd, reply("200 OK", "arrived"));
        else
            write_all(fd, reply("302 Found", "", "Location: /hop/" + std::to_string(n - 1) + "\r\n"));
    } else if (path.rfind("/moved/", 0) == 0) {
        // Skips the 7 characters of "/moved/", so "/moved/303" is answered with the status line
        // "303 Moved".
        write_all(fd, reply(path.substr(7) + " Moved", "", "Location: /post\r\n"));
    } else if (path == "/dir/query") {
        // The redirection leads back to this same path, and the query tells the second visit from
        // the first. A client that lost the last path segment would ask for "/dir/?to=..." and get
        // "hello", which fails the test that expects "arrived".
        write_all(fd, query.rfind("to=", 0) == 0 ? reply("200 OK", "arrived")
                                                 : reply("302 Found", "", "Location: ?to=http://127.0.0.1/x\r\n"));
    } else if (path == "/tofile") {
        write_all(fd, reply("302 Found", "", "Location: file:///etc/passwd\r\n"));
    } else if (path == "/truncated") {
        // Ten bytes of the 100 announced. Unlike "/slow" this returns true, so the client meets an
        // early end and not a wait.
        write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
    } else {
        write_all(fd, reply("200 OK", "hello"));
    }
    return true;
}

// Percent and plus decoding of a query.
std::string decoded(const std::string &s) {
    // Lets a test compare addresses without fixing how a space is encoded: "x%20y" and "x+y" both
    // become "x y". A "%" with fewer than two characters after it is copied as it stands, since
    // the bound i + 2 < size fails.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// --- The receiver ---------------------------------------------------------------------------

struct reply_seen {
    // A copy of everything one reply carried, so the checks can run after the handler has
    // returned. status starts at -1 because 0 is a real outcome, the one reported when no reply
    // came. jurl is kept for comparing addresses.
    std::string method, body;
    std::map<std::string, std::string> headers;
    bool headers_null = false;
    long status = -1;
    bool main_thread = false;
    object *jurl = nullptr;
};

// ob has to stay the first member: the same address is used as a t_receiver here and as a plain
// object in the dictionaries (&r->ob). seen points at the fixture's vector, which the receiver
// does not own; new_receiver() must set it before a reply can arrive.
struct t_receiver {
    object ob;
    std::vector<reply_seen> *seen;
};

// Both handlers end up here. A null body is stored as "(null)" and a null table sets headers_null,
// so a test can tell them from an empty body and an empty table.
void record(t_receiver *x, const char *method, object *u, const char *body, t_hashtab *headers, long status) {
    reply_seen r;
    r.method = method;
    r.jurl = u;
    r.body = body ? body : "(null)";
    r.headers_null = headers == nullptr;
    if (headers) {
        long count = 0;
        symbol **keys = nullptr;
        // The key array comes back as a block that must be released here with sysmem_freeptr. The
        // names and values are copied into strings in between, as the values are symbols stored
        // under an object pointer.
        hashtab_getkeys(headers, &count, &keys);
        for (long i = 0; i < count; ++i) {
            object *v = nullptr;
            hashtab_lookup(headers, keys[i], &v);
            r.headers[keys[i]->name] = v ? reinterpret_cast<symbol *>(v)->name : "";
        }
        if (keys) sysmem_freeptr(keys);
    }
    r.status = status;
    r.main_thread = systhread_ismainthread() != 0;
    x->seen->push_back(r);
}

// The two handlers differ just in the name they record. That name shows whether "receiver_method"
// was followed ("gotit") or the default was used ("response").
void receiver_response(t_receiver *x, object *u, const char *body, t_hashtab *h, long status) {
    record(x, "response", u, body, h, status);
}
void receiver_gotit(t_receiver *x, object *u, const char *body, t_hashtab *h, long status) {
    record(x, "gotit", u, body, h, status);
}

// The static local runs the lambda at the first call, so the class is created and registered once
// however many tests ask for it. sizeof(t_receiver) makes room for the seen pointer behind the
// object header.
qorclass *receiver_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_urlreceiver", nullptr, nullptr, sizeof(t_receiver), nullptr, 0);
        class_addmethod(k, as_method(receiver_response), "response", ARG_DIRECT, 0);
        class_addmethod(k, as_method(receiver_gotit), "gotit", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Told when the jurl it watches is freed.
struct t_watcher {
    // freed and watched must be filled in before the watcher is attached, since watcher_notify
    // reads watched and writes through freed. The bool belongs to the test and has to outlive the
    // watcher.
    object ob;
    bool *freed;
    void *watched;
};
long watcher_notify(t_watcher *x, symbol *, symbol *msg, void *sender, void *) {
    // Both conditions count: other messages from the watched object are ignored, and so is "free"
    // coming from another sender.
    if (msg == S("free") && sender == x->watched) *x->freed = true;
    return 0;
}
qorclass *watcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_urlwatcher", nullptr, nullptr, sizeof(t_watcher), nullptr, 0);
        class_addmethod(k, as_method(watcher_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// --- The fixture ----------------------------------------------------------------------------

class UrlRequests : public ::testing::Test {
protected:
    // Both classes must be registered before made() can find them by name. This runs once for the
    // suite, ahead of its first test.
    static void SetUpTestSuite() {
        jurl_initclass();
        qorurl_initclass();
    }
    // The handler captures this and writes to log_, so the server must not outlive the fixture.
    // TearDown() stops it while the members still exist.
    void SetUp() override { server_ = std::make_unique<loopback_server>([this](int fd) { return answer(log_, fd); }); }
    void TearDown() override {
        server_->stop();
        // Replies still queued are handed on (and their memory freed).
        qorapplication_pumps_run(50);
    }

    static object *made(const char *name_space, const char *name) {
        return static_cast<object *>(object_new_imp(S(name_space), S(name), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr));
    }
    object *new_jurl() { return made("nobox", "jurl"); }
    t_receiver *new_receiver() {
        // The caller frees the receiver with object_free, after the last reply it could still get.
        // All receivers of a test write to the same seen_, so a test that loops over rows clears
        // it between them.
        auto *r = static_cast<t_receiver *>(object_alloc(receiver_class()));
        r->seen = &seen_;
        return r;
    }
    std::string url(const std::string &path) const { return server_->base() + path; }

    // A request dictionary: the URL and the entries given.
    t_dictionary *request(const std::string &address) {
        // The caller frees the result, through done_with() once a receiver has been added to it.
        // Adding that receiver is also what turns the request into an asynchronous one.
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("url"), S(address.c_str()));
        return d;
    }

    // The synchronous road: the result (empty for null) and whether it was null.
    std::pair<std::string, bool> fetch(object *u, t_dictionary *d) {
        // The 0x1 is a marker that is neither null nor a real block: if the method left the
        // pointer alone, the result could not pass for null. The text is copied into the pair
        // before the block, which now belongs to the caller, is freed.
        char *result = reinterpret_cast<char *>(0x1);
        object_method(u, S("dictionary"), d, &result);
        std::pair<std::string, bool> out{result ? result : "", result == nullptr};
        if (result) sysmem_freeptr(result);
        return out;
    }

    // Replies reach the receiver while the application's queue is pumped, so waiting has to pump
    // and not just sleep. done() is tested before the clock, so something that happened in the
    // last pump still counts. With a condition that stays false it simply pumps for ms
    // milliseconds, and the result is ignored.
    bool pump_until(const std::function<bool()> &done, int ms = 5000) {
        const auto until = clock_type::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (clock_type::now() > until) return false;
            qorapplication_pumps_run(5);
        }
        return true;
    }

    bool heard_containing(const std::string &text) {
        for (const std::string &l : heard.lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // The order of the members matters. scope takes the address of heard, so it is built after it
    // and destroyed before it; log_ stands before server_, whose handler writes to it.
    http_log log_;
    std::unique_ptr<loopback_server> server_;
    std::vector<reply_seen> seen_;
    console heard;
    core_table_scope scope{&heard};
};

TEST_F(UrlRequests, SynchronousGetSendsTheParametersInOrderAndReturnsTheBodyInANewBlock) {
    object *u = new_jurl();
    ASSERT_NE(u, nullptr);
    t_dictionary *d = request(url("/get"));
    t_dictionary *params = dictionary_new();
    dictionary_appendlong(params, S("a"), 1);
    dictionary_appendsym(params, S("b"), S("x y"));
    // params now belongs to d and is freed with it by done_with(d), so it must not be freed on its
    // own.
    dictionary_appenddictionary(d, S("params"), reinterpret_cast<object *>(params));
    const auto [body, null] = fetch(u, d);
    EXPECT_FALSE(null);
    EXPECT_EQ(body, "hello");
    const auto requests = log_.all();
    ASSERT_EQ(requests.size(), 1u);
    const std::string path = path_of(requests[0]);
    EXPECT_EQ(requests[0].rfind("GET ", 0), 0u) << requests[0];
    // A raw space in the address would end path_of() at "/get?a=1&b=x", so this also shows that
    // the space was encoded.
    EXPECT_EQ(decoded(path), "/get?a=1&b=x y") << path;
    done_with(d);
    object_free(u);
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(UrlRequests, ContentTypeGoesOnlyWithPostData) {
    struct row {
        const char *postdata;  // null: none
        const char *type;      // null: none
        const char *verb;
        const char *content_type;  // the line expected, or null for none
    };
    // An empty type and a missing one both fall back to application/json. The last row has a type
    // but no post data, so it stays a GET and the type is dropped. A row that expects a content
    // type must have postdata too, because the body check below compares with it.
    const row rows[] = {
        {"{\"k\": 1}", "", "POST", "Content-Type: application/json\r\n"},
        {"{\"k\": 1}", nullptr, "POST", "Content-Type: application/json\r\n"},
        {"a=b", "text/plain", "POST", "Content-Type: text/plain\r\n"},
        {nullptr, "text/plain", "GET", nullptr},
    };
    object *u = new_jurl();
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.verb) + " " + (r.type ? r.type : "(no type)"));
        // Each row counts its own requests, so those of the row before have to go first.
        log_.requests.clear();
        t_dictionary *d = request(url("/post"));
        if (r.postdata) dictionary_appendstring(d, S("postdata"), r.postdata);
        if (r.type) dictionary_appendstring(d, S("postdatamimetype"), r.type);
        EXPECT_EQ(fetch(u, d).first, "hello");
        done_with(d);
        const auto requests = log_.all();
        ASSERT_EQ(requests.size(), 1u);
        const std::string &text = requests[0];
        EXPECT_EQ(text.rfind(std::string(r.verb) + " ", 0), 0u) << text;
        if (r.content_type) {
            EXPECT_NE(text.find(r.content_type), std::string::npos) << text;
            EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), r.postdata);
        } else {
            EXPECT_EQ(text.find("Content-Type"), std::string::npos) << text;
        }
    }
    object_free(u);
}

// Text that is not UTF-8 (overlong forms, a cut sequence, a surrogate, a
// stray continuation byte) is sent with each bad sequence as U+FFFD, in the
// address and the parameters of a get and the post data of a post alike;
// UTF-8 arrives as it was.
TEST_F(UrlRequests, TextThatIsNotUtf8IsSentWithReplacementCharacters) {
    const std::string bad = "\xEF\xBF\xBD";
    object *u = new_jurl();
    t_dictionary *d = request(url("/get/" "\xC1\x81" "x"));
    t_dictionary *params = dictionary_new();
    dictionary_appendsym(params, S("k" "\xE2\x82"), S("v" "\xED\xA0\x80" "w"));
    dictionary_appendsym(params, S("caf" "\xC3\xA9"), S("\x80" "ok"));
    dictionary_appenddictionary(d, S("params"), reinterpret_cast<object *>(params));
    EXPECT_EQ(fetch(u, d).first, "hello");
    done_with(d);
    d = request(url("/post"));
    dictionary_appendstring(d, S("postdata"), "\xE0\x80\x80" " body " "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(fetch(u, d).first, "hello");
    done_with(d);
    object_free(u);
    const auto requests = log_.all();
    ASSERT_EQ(requests.size(), 2u);
    // How many replacements appear depends on the bytes. C1 81 gives two, as C1 cannot begin a
    // sequence and 81 is then a stray. The cut E2 82, the surrogate ED A0 80 and the lone 80 give
    // one each, as does the overlong E0 80 80 in the post data. The valid C3 A9 is left alone.
    EXPECT_EQ(decoded(path_of(requests[0])),
              "/get/" + bad + bad + "x?k" + bad + "=v" + bad + "w&caf\xC3\xA9=" + bad + "ok");
    EXPECT_EQ(requests[1].substr(requests[1].find("\r\n\r\n") + 4), bad + " body \xF0\x9F\x8E\xB5");
}

TEST_F(UrlRequests, WithoutReceiverOrResultNothingIsAskedAndWithoutUrlAnErrorIsPosted) {
    object *u = new_jurl();
    t_dictionary *d = request(url("/quiet"));
    object_method(u, S("dictionary"), d, nullptr);
    // Gives a request that should not exist 100 ms to show up in the log. Checking at once would
    // pass even if one were on its way.
    pump_until([] { return false; }, 100);
    EXPECT_TRUE(log_.all().empty());
    EXPECT_TRUE(heard.lines().empty());
    done_with(d);
    t_dictionary *none = dictionary_new();
    // The dictionary has an entry, so the error is about the missing url and not about an empty
    // dictionary.
    dictionary_appendlong(none, S("timeout"), 100);
    const auto [body, null] = fetch(u, none);
    EXPECT_TRUE(null);
    EXPECT_TRUE(heard_containing("dictionary: no url"));
    EXPECT_TRUE(log_.all().empty());
    object_free(none);
    object_free(u);
}

TEST_F(UrlRequests, TheReceiverGetsTheReplyOnTheMainThread) {
    struct row {
        const char *path;
        const char *receiver_method;  // null: none given
        const char *method_called;
        const char *body;
        long status;
        std::map<std::string, std::string> some_headers;
        bool no_headers;
    };
    // some_headers lists a part of what must be there, while no_headers demands an empty table. An
    // empty method name behaves like a missing one. A 404 is handed over with its real body and
    // status.
    const row rows[] = {
        {"/get", nullptr, "response", "hello", 200, {{"X-Test", "yes"}, {"Content-Type", "text/plain"}}, false},
        {"/get", "", "response", "hello", 200, {{"X-Test", "yes"}}, false},
        {"/get", "gotit", "gotit", "hello", 200, {{"X-Test", "yes"}}, false},
        {"/bare", nullptr, "response", "bare", 200, {}, true},
        {"/missing", nullptr, "response", "not found", 404, {{"X-Test", "yes"}}, false},
    };
    object *u = new_jurl();
    t_receiver *r = new_receiver();
    for (const row &c : rows) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.receiver_method ? c.receiver_method : "(none)"));
        seen_.clear();
        t_dictionary *d = request(url(c.path));
        dictionary_appendobject(d, S("receiver"), &r->ob);
        if (c.receiver_method) dictionary_appendstring(d, S("receiver_method"), c.receiver_method);
        // Asynchronous: a result pointer given is set to null and left so.
        char *result = reinterpret_cast<char *>(0x1);
        object_method(u, S("dictionary"), d, &result);
        EXPECT_EQ(result, nullptr);
        // The dictionary is freed while the request may still be running, so the jurl must not
        // need it after the call returns. The receiver survives because done_with() takes it out
        // first.
        done_with(d);
        ASSERT_TRUE(pump_until([&] { return !seen_.empty(); }));
        const reply_seen &s = seen_[0];
        EXPECT_EQ(s.method, c.method_called);
        EXPECT_EQ(s.jurl, u);
        EXPECT_EQ(s.body, c.body);
        EXPECT_EQ(s.status, c.status);
        EXPECT_TRUE(s.main_thread);
        EXPECT_FALSE(s.headers_null);
        if (c.no_headers) {
            EXPECT_TRUE(s.headers.empty());
        }
        for (const auto &[k, v] : c.some_headers) {
            ASSERT_TRUE(s.headers.count(k)) << k;
            EXPECT_EQ(s.headers.at(k), v);
        }
    }
    EXPECT_TRUE(heard.lines().empty());
    object_free(u);
    object_free(r);
}

TEST_F(UrlRequests, ARequestWhileOneRunsIsBusyAndFreeingDuringASlowReplyReturnsAtOnce) {
    for (const char *path : {"/silent", "/slow"}) {
        SCOPED_TRACE(path);
        heard.clear();
        object *u = new_jurl();
        t_receiver *r = new_receiver();
        t_dictionary *d = request(url(path));
        dictionary_appendobject(d, S("receiver"), &r->ob);
        object_method(u, S("dictionary"), d, nullptr);
        // Once the server has logged the request it is certainly under way, so the second call
        // below must find the jurl busy.
        ASSERT_TRUE(pump_until([&] { return !log_.all().empty(); }));
        object_method(u, S("dictionary"), d, nullptr);
        EXPECT_TRUE(heard_containing("url is busy"));
        const auto t0 = clock_type::now();
        // Neither path ever completes its reply, so a free that waited for one would run past the
        // limit.
        object_free(u);
        const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
        EXPECT_LT(ms, 4000.0);
        // The receiver is still alive here, so a reply that wrongly survived the free would be
        // recorded and seen.
        pump_until([] { return false; }, 50);
        EXPECT_TRUE(seen_.empty());
        done_with(d);
        object_free(r);
        // The next path waits for a log that is not empty. An entry left over from this one would
        // end that wait before its request had arrived.
        log_.requests.clear();
    }
}

TEST_F(UrlRequests, ASecondRequestAfterTheReplyRunsAgain) {
    object *u = new_jurl();
    t_receiver *r = new_receiver();
    for (int i = 0; i < 3; ++i) {
        t_dictionary *d = request(url("/again"));
        dictionary_appendobject(d, S("receiver"), &r->ob);
        object_method(u, S("dictionary"), d, nullptr);
        done_with(d);
        // Waiting for each reply matters, since a call made while the previous request runs is
        // refused as busy. seen_ is not cleared, so it must hold 1, 2 and then 3 entries.
        ASSERT_TRUE(pump_until([&] { return seen_.size() == static_cast<size_t>(i + 1); }));
    }
    EXPECT_EQ(log_.all().size(), 3u);
    EXPECT_TRUE(heard.lines().empty());
    object_free(u);
    object_free(r);
}

TEST_F(UrlRequests, AReceiverFreedDuringTheRequestDropsTheReplyAndTheJurlFreesItself) {
    object *u = new_jurl();
    t_receiver *r = new_receiver();
    bool freed = false;
    auto *w = static_cast<t_watcher *>(object_alloc(watcher_class()));
    w->freed = &freed;
    w->watched = u;
    // From here on the watcher hears the jurl's notifications, among them the "free" that sets
    // freed.
    object_attach_byptr_register(w, u, S("nobox"));
    t_dictionary *d = request(url("/silent-then-close"));
    dictionary_appendobject(d, S("receiver"), &r->ob);
    object_method(u, S("dictionary"), d, nullptr);
    done_with(d);
    // The connection must be in the server's hands before close_held() is called, or there would
    // be nothing to close and the request would go on.
    ASSERT_TRUE(pump_until([&] { return server_->held_count() == 1; }));
    object_free(r);
    // The server ends the connection: the request ends with no reply.
    server_->close_held();
    // The jurl has freed itself by now, so this test has no object_free(u); one here would free it
    // a second time.
    ASSERT_TRUE(pump_until([&] { return freed; }));
    EXPECT_TRUE(seen_.empty());
    object_free(w);
}

TEST_F(UrlRequests, FailuresEndInTimeWithStatusZeroAndAnErrorNamingOnlyTheHost) {
    const int refused = loopback_server::refused_port();
    struct row {
        std::string address;
        long timeout;
        const char *error;  // part of the error posted
        long status;        // on the asynchronous road
        const char *body;   // on the asynchronous road
    };
    // Each address carries "token=secret", so the checks below can show that no posted line
    // repeats the query. A truncated reply still reports its 200, with an empty body, because the
    // status line had arrived; status 0 is kept for no reply at all.
    const row rows[] = {
        {"http://127.0.0.1:" + std::to_string(refused) + "/x?token=secret", 0,
         "no reply from http://127.0.0.1:", 0, ""},
        {url("/silent?token=secret"), 300, "no reply from http://127.0.0.1:", 0, ""},
        {url("/truncated?token=secret"), 300, "ended early", 200, ""},
        {url("/missing?token=secret"), 0, "answered 404", 404, "not found"},
    };
    object *u = new_jurl();
    t_receiver *r = new_receiver();
    for (const row &c : rows) {
        SCOPED_TRACE(c.address);
        // The synchronous road: a null result and the error.
        heard.clear();
        t_dictionary *d = request(c.address);
        dictionary_appendlong(d, S("timeout"), c.timeout);
        auto t0 = clock_type::now();
        const auto [body, null] = fetch(u, d);
        EXPECT_LT(std::chrono::duration<double>(clock_type::now() - t0).count(), 4.0);
        EXPECT_TRUE(null);
        EXPECT_TRUE(heard_containing(c.error));
        for (const std::string &l : heard.lines()) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
        // The asynchronous road: the real status, or 0 with the error.
        heard.clear();
        seen_.clear();
        // The same dictionary is sent again. With the receiver in it the call takes the
        // asynchronous road, and the timeout entry still applies.
        dictionary_appendobject(d, S("receiver"), &r->ob);
        t0 = clock_type::now();
        object_method(u, S("dictionary"), d, nullptr);
        ASSERT_TRUE(pump_until([&] { return !seen_.empty(); }));
        EXPECT_LT(std::chrono::duration<double>(clock_type::now() - t0).count(), 4.0);
        EXPECT_EQ(seen_[0].status, c.status);
        EXPECT_EQ(seen_[0].body, c.body);
        // Without a receiver a 404 is an error, but here it is an ordinary reply. "no reply" must
        // therefore be posted exactly in the rows whose status is 0.
        EXPECT_EQ(heard_containing("no reply"), c.status == 0);
        for (const std::string &l : heard.lines()) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
        done_with(d);
        // The "/silent" row leaves connections held open on the server; they are dropped before
        // the next row starts.
        server_->close_held();
    }
    object_free(u);
    object_free(r);
}

TEST_F(UrlRequests, OnlyHttpAndHttpsAreFetchedRedirectionsIncludedAtMostFive) {
    struct row {
        std::string address;
        const char *body;   // null: refused
        const char *error;  // part of the error posted when refused
    };
    const row rows[] = {
        {"file:///etc/passwd", nullptr, "only http and https"},
        {"ftp://127.0.0.1/x", nullptr, "only http and https"},
        // Addresses without a scheme or a host say what they lack.
        {"", nullptr, "does not begin with \"http://\" or \"https://\""},
        {"www.example.com/x", nullptr, "does not begin with \"http://\" or \"https://\""},
        {"127.0.0.1:8080/x", nullptr, "does not begin with \"http://\" or \"https://\""},
        {"http://", nullptr, "names no host after \"http://\""},
        {"https://:80/x?token=secret", nullptr, "names no host after \"https://\""},
        {url("/tofile"), nullptr, "only http and https"},
        {url("/loop"), nullptr, "too many redirections"},
        {url("/hop/6"), nullptr, "too many redirections"},
        {url("/hop/5"), "arrived", nullptr},
        // A query alone keeps the path it was read against, a colon in it
        // making no scheme.
        {url("/dir/query"), "arrived", nullptr},
    };
    object *u = new_jurl();
    for (const row &c : rows) {
        SCOPED_TRACE(c.address);
        heard.clear();
        t_dictionary *d = request(c.address);
        const auto [body, null] = fetch(u, d);
        done_with(d);
        if (c.body) {
            EXPECT_EQ(body, c.body);
            EXPECT_TRUE(heard.lines().empty());
        } else {
            EXPECT_TRUE(null);
            EXPECT_TRUE(heard_containing(c.error));
        }
    }
    object_free(u);
}

// A post that is redirected arrives at the new address with its body and its
// type; only "303 See Other" turns it into a get, which carries neither.
TEST_F(UrlRequests, ARedirectedPostKeepsItsBodyUnlessSeeOtherMakesItAGet) {
    struct row {
        const char *status;
        const char *verb;
        bool body;
    };
    // Many clients turn a redirected POST into a GET on 301 and 302 as well; here these two must
    // behave like 307 and 308.
    const row rows[] = {{"301", "POST", true},
                        {"302", "POST", true},
                        {"307", "POST", true},
                        {"308", "POST", true},
                        {"303", "GET", false}};
    object *u = new_jurl();
    for (const row &r : rows) {
        SCOPED_TRACE(r.status);
        log_.requests.clear();
        t_dictionary *d = request(url(std::string("/moved/") + r.status));
        dictionary_appendstring(d, S("postdata"), "{\"k\": 1}");
        EXPECT_EQ(fetch(u, d).first, "hello");
        done_with(d);
        const auto requests = log_.all();
        // The first request is the one to "/moved/N", the second the one that followed the
        // redirection. The checks below look at the second.
        ASSERT_EQ(requests.size(), 2u);
        const std::string &text = requests[1];
        EXPECT_EQ(text.rfind(std::string(r.verb) + " /post ", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), r.body ? "{\"k\": 1}" : "") << text;
        // The body's type goes only with the body.
        EXPECT_EQ(text.find("Content-Type") != std::string::npos, r.body) << text;
    }
    object_free(u);
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(UrlRequests, TheHeaderTableKeepsAtMostAHundredHeaders) {
    object *u = new_jurl();
    t_receiver *r = new_receiver();
    t_dictionary *d = request(url("/many"));
    dictionary_appendobject(d, S("receiver"), &r->ob);
    object_method(u, S("dictionary"), d, nullptr);
    done_with(d);
    ASSERT_TRUE(pump_until([&] { return !seen_.empty(); }));
    // The server sends 154 headers: the 150 numbered ones and the four that reply() adds. The
    // surplus is dropped without harm to the body or the status.
    EXPECT_EQ(seen_[0].headers.size(), 100u);
    EXPECT_EQ(seen_[0].body, "many");
    EXPECT_EQ(seen_[0].status, 200);
    object_free(u);
    object_free(r);
}

// --- qorurl -----------------------------------------------------------------------------------

struct qorurl_seen {
    bool called = false;
    long status = -1, length = -1;
    std::string body;
};

// context is the qorurl_seen that the test passed along with this function. The values are copied
// out of the dictionary, and called tells the waiting pump_until() that they are there.
void qorurl_done(void *context, t_dictionary *reply) {
    auto *s = static_cast<qorurl_seen *>(context);
    s->called = true;
    t_atom_long status = -1, length = -1;
    const char *body = "";
    dictionary_getlong(reply, S("status"), &status);
    dictionary_getlong(reply, S("content_length_download"), &length);
    dictionary_getstring(reply, S("body"), &body);
    s->status = static_cast<long>(status);
    s->length = static_cast<long>(length);
    s->body = body;
}

TEST_F(UrlRequests, QorurlWritesOnlyWholeRepliesIntoItsFile) {
    const std::string folder = scratch_folder("qorurl");
    struct row {
        const char *path;
        const char *existing;  // the file's text before, or null
        long overwrite;
        long status;
        const char *after;  // the file's text after, or null for none
    };
    // A whole reply replaces an existing file if overwrite is 1 and leaves it as it was if it is
    // 0. A 404 and a truncated reply leave no file, although the truncated one reports status 200,
    // so the status alone does not tell whether a file was written.
    const row rows[] = {
        {"/get", nullptr, 1, 200, "hello"},
        {"/get", "old", 1, 200, "hello"},
        {"/get", "old", 0, 200, "old"},
        {"/missing", nullptr, 1, 404, nullptr},
        {"/truncated", nullptr, 1, 200, nullptr},
    };
    object *q = made("box", "qorurl");
    ASSERT_NE(q, nullptr);
    int n = 0;
    for (const row &c : rows) {
        SCOPED_TRACE(std::string(c.path) + (c.existing ? " over a file" : ""));
        // The counter gives each row a file of its own ("file1", "file2", ...), so a file written
        // by an earlier row cannot be mistaken for this one's.
        const std::string out = folder + "/file" + std::to_string(++n) + ".qorzip";
        if (c.existing) std::ofstream(out) << c.existing;
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("http_method"), S("get"));
        dictionary_appendstring(d, S("url"), url(c.path).c_str());
        dictionary_appendstring(d, S("filename_out"), out.c_str());
        dictionary_appendlong(d, S("overwrite_output_file"), c.overwrite);
        qorurl_seen seen;
        // seen lives on the stack and its address goes along with the callback, so the row has to
        // wait for qorurl_done before it ends.
        object_method(q, S("set_dictionary"), d, reinterpret_cast<void *>(&qorurl_done), &seen);
        done_with(d);
        ASSERT_TRUE(pump_until([&] { return seen.called; }));
        EXPECT_EQ(seen.status, c.status);
        if (c.after) {
            EXPECT_EQ(read_file(out), c.after);
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        // Holds for every row, failed downloads included: no partial file may stay behind next to
        // the output.
        EXPECT_FALSE(std::filesystem::exists(out + ".part"));
        if (c.status == 200 && c.after && c.overwrite) {
            // The length of "hello". The row that keeps its old file is left out by the overwrite
            // condition.
            EXPECT_EQ(seen.length, 5);
        }
    }
    object_free(q);
}

// --- HTTPS with a certificate nobody trusts -------------------------------------------------

class SelfSignedServer {
public:
    // Makes a key and a certificate, starts openssl with them and waits until it accepts
    // connections. Where a step fails the constructor returns with ready_ still false, which the
    // test must check before it uses url().
    SelfSignedServer() {
        folder_ = scratch_folder("tls");
        const std::string key = folder_ + "/key.pem", cert = folder_ + "/cert.pem";
        const auto made = run_program("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                                  "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
        if (made.exit_code != 0) return;
        // A port that refuses connections has nobody listening on it, so its number is free for
        // s_server to take.
        port_ = loopback_server::refused_port();
        const std::string accept = std::to_string(port_);
        // The array points into accept, cert and key, so these strings must live until
        // posix_spawnp has returned.
        const char *argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(), "-cert", cert.c_str(),
                              "-key", key.c_str(), nullptr};
        // posix_spawnp returns an error number and not -1. pid_ goes back to 0 on failure, which
        // stops the wait below and keeps the destructor from signalling: kill with pid 0 would
        // reach the test's own process group.
        if (posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) pid_ = 0;
        // Ready once it accepts.
        for (int i = 0; i < 100 && pid_; ++i) {
            // Each try takes a new socket, because one whose connect has failed cannot be relied
            // on for another. With 100 tries 50 ms apart the wait lasts about 5 s at most.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            const bool up = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            ::close(fd);
            if (up) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~SelfSignedServer() {
        // The child is waited for after the signal, so it does not remain as a zombie and its port
        // is given up before the test goes on.
        if (pid_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::string folder_;
    pid_t pid_ = 0;
    int port_ = 0;
    bool ready_ = false;
};

TEST_F(UrlRequests, AnUntrustedCertificateFetchesNothing) {
    SelfSignedServer tls;
    ASSERT_TRUE(tls.ready()) << "openssl s_server did not start";
    object *u = new_jurl();
    t_dictionary *d = request(tls.url());
    dictionary_appendlong(d, S("timeout"), 2000);
    auto t0 = clock_type::now();
    const auto [body, null] = fetch(u, d);
    // Well inside the default timeout: the refused handshake or the 2 s
    // timeout ends it, with room for a loaded machine under sanitizers.
    EXPECT_LT(std::chrono::duration<double>(clock_type::now() - t0).count(), 8.0);
    EXPECT_TRUE(null);
    EXPECT_TRUE(heard_containing("no reply from https://127.0.0.1:"));
    // The asynchronous road: status 0 and no body, in time.
    t_receiver *receiver = new_receiver();
    dictionary_appendobject(d, S("receiver"), &receiver->ob);
    t0 = clock_type::now();
    object_method(u, S("dictionary"), d, nullptr);
    // The same room as above: a loaded machine under sanitizers has been
    // seen to take over 5 s to hand the refused reply to the main thread.
    ASSERT_TRUE(pump_until([&] { return !seen_.empty(); }, 15000));
    // The wait above allows 15 s, more than this limit, so a late reply is reported as slow while
    // its status and body are still checked.
    EXPECT_LT(std::chrono::duration<double>(clock_type::now() - t0).count(), 8.0);
    EXPECT_EQ(seen_[0].status, 0);
    EXPECT_EQ(seen_[0].body, "");
    done_with(d);
    object_free(u);
    object_free(receiver);
    // qorurl downloads nothing either.
    const std::string out = scratch_folder("tls-out") + "/x.qorzip";
    object *q = made("box", "qorurl");
    t_dictionary *r = dictionary_new();
    dictionary_appendsym(r, S("http_method"), S("get"));
    dictionary_appendstring(r, S("url"), tls.url().c_str());
    dictionary_appendstring(r, S("filename_out"), out.c_str());
    dictionary_appendlong(r, S("overwrite_output_file"), 1);
    qorurl_seen seen;
    object_method(q, S("set_dictionary"), r, reinterpret_cast<void *>(&qorurl_done), &seen);
    // This dictionary names no receiver, so a plain object_free is enough. It goes before the
    // reply has come, so qorurl must not need it any longer.
    object_free(r);
    ASSERT_TRUE(pump_until([&] { return seen.called; }));
    EXPECT_EQ(seen.status, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    object_free(q);
}

}  // namespace
