// The URL request classes. "jurl" runs one request at a time, described by a
// dictionary: with a receiver on a worker thread, the reply coming to the
// receiver on the main thread; with only a result pointer at once, on the
// calling thread. "qorurl" fetches a file for the program's own commands.
// Both go through one worker (url_fetch.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "desktop/network/url_fetch.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "platform/toolkit_text.h"
#include "qor/qor.h"
#include "qor/qor_network.h"

using qor::desktop::url_fetch;
using qor::desktop::url_origin;
using qor::desktop::url_reply;
using qor::desktop::url_request;
using qor::desktop::url_worker;
using qor::kernel::as_method;
using qor::platform::toolkit_string;

namespace {

// A text entry of a dictionary (a string or a symbol); false when missing.
bool text_entry(t_dictionary *d, symbol *key, std::string &out) {
    // An entry of any type gives text: a string as it is, a symbol by its name, a number converted
    // below. When the key is missing, out keeps what it had.
    if (!dictionary_hasentry(d, key)) return false;
    if (dictionary_entryisstring(d, key)) {
        const char *text = "";
        dictionary_getstring(d, key, &text);
        out = text;
        return true;
    }
    atom a;
    if (dictionary_getatom(d, key, &a) != 0) return false;
    if (atom_gettype(&a) == ATOM_SYM) {
        out = atom_getsym(&a)->name;
        return true;
    }
    // A number, as text.
    char *text = nullptr;
    long size = 0;
    // With no buffer given, the kernel allocates one for the text, so it has to be freed here once
    // it has been copied.
    if (atom_gettext(1, &a, &size, &text, 2) != 0 || !text) return false;
    out = text;
    sysmem_freeptr(text);
    return true;
}

// --- jurl ------------------------------------------------------------------------------------

struct t_jurl;

// The running or last request of a jurl, with the receiver of its reply.
struct ConnectionWorker {
    // Deleting this stops the request. The reply function holds a plain pointer to this
    // ConnectionWorker, which works only because the worker it runs for ends here too.
    std::unique_ptr<url_worker> thread;
    t_jurl *owner = nullptr;
    object *receiver = nullptr;  // cleared when the receiver is freed
    // The message sent to the receiver; when empty, "response" is sent.
    std::string method;
    ~ConnectionWorker();
};

// The kernel allocates this record as raw memory and runs no C++ constructor, so the fields are
// plain pointers that jurl_new sets and jurl_free releases. The object header must stay first, as
// the same address serves as the kernel's object.
struct t_jurl {
    object ob;
    ConnectionWorker *worker;
    void *unused[3];
};

qorclass *g_jurl_class = nullptr;

ConnectionWorker::~ConnectionWorker() {
    // The worker goes first: once it is deleted no reply can arrive, so nothing uses the receiver
    // while it is being detached. A receiver that was freed has already been cleared and is not
    // detached.
    thread.reset();
    if (receiver) object_detach_byptr(owner, receiver);
}

// The reply's headers as a table of symbols, stored as plain data so that
// freeing the table frees no value.
t_hashtab *hashtab_fromstringpair(const juce::StringPairArray &pairs) {
    t_hashtab *table = hashtab_new(0);
    const juce::StringArray &keys = pairs.getAllKeys();
    const juce::StringArray &values = pairs.getAllValues();
    // Keys and values are parallel arrays, so one index reads both halves of a header.
    for (int i = 0; i < keys.size(); ++i)
        hashtab_storeflags(table, gensym(keys[i].toRawUTF8()), reinterpret_cast<object *>(gensym(values[i].toRawUTF8())),
                           2);
    return table;
}

// The request a dictionary describes; false (posted) when it names no URL.
bool read_request(t_jurl *x, t_dictionary *d, url_request &request) {
    std::string address;
    if (!text_entry(d, S("url"), address)) {
        object_error(&x->ob, "dictionary: no url");
        return false;
    }
    juce::URL url(toolkit_string(address));
    object *params = nullptr;
    if (dictionary_getdictionary(d, S("params"), &params) == 0 && params) {
        auto *p = reinterpret_cast<t_dictionary *>(params);
        long count = 0;
        symbol **keys = nullptr;
        // The ordered keys put the parameters on the address in the dictionary's own order.
        dictionary_getkeys_ordered(p, &count, &keys);
        for (long i = 0; i < count; ++i) {
            atom a;
            if (dictionary_getatom(p, keys[i], &a) != 0) continue;
            char *text = nullptr;
            long size = 0;
            if (atom_gettext(1, &a, &size, &text, 2) != 0) continue;
            // withParameter returns a new URL and leaves the old one as it was, hence the
            // assignment. A value that has no text form was skipped above and the others still go
            // out.
            url = url.withParameter(toolkit_string(keys[i]->name), toolkit_string(text));
            if (text) sysmem_freeptr(text);
        }
        if (keys) dictionary_freekeys(p, count, keys);
    }
    std::string postdata;
    if (text_entry(d, S("postdata"), postdata)) {
        std::string type;
        if (!text_entry(d, S("postdatamimetype"), type) || type.empty()) type = "application/json";
        // The presence of "postdata" decides the method, not its length: an empty string still
        // makes a POST.
        request.post = true;
        request.content_type = toolkit_string(type);
        // An empty body is posted as none: the toolkit copies an empty
        // block through memcpy with null pointers.
        if (!postdata.empty()) url = url.withPOSTData(toolkit_string(postdata));
    }
    t_atom_long timeout = 0;
    dictionary_getlong(d, S("timeout"), &timeout);
    // Held between 0 and 2^30 so that the 64-bit value fits an int. A missing entry or -5 gives 0,
    // which means the fetch's own time-out; 5000 stays 5000.
    request.timeout_ms = static_cast<int>(std::max<t_atom_long>(0, std::min<t_atom_long>(timeout, 1 << 30)));
    // Moved, not copied: the toolkit's copy of a URL without post data
    // copies its empty block through memcpy with null pointers.
    request.url = std::move(url);
    return true;
}

// Runs on the main thread as the worker's reply function, like jurl_notify's clearing of the
// receiver when that is freed there.
void jurl_reply(ConnectionWorker *w, url_reply &reply) {
    t_jurl *x = w->owner;
    // Freeing the jurl runs jurl_free, which deletes w and the worker this call came from, so
    // neither w nor x may be touched afterwards.
    if (!w->receiver) {
        // The receiver went while the request ran: the jurl goes too.
        object_free(x);
        return;
    }
    // An error is posted but does not end the call: the receiver still gets its message, with
    // status 0 and an empty body, and so learns that the request is over.
    if (!reply.error.empty()) object_error(&x->ob, "url: %s", reply.error.c_str());
    t_hashtab *headers = hashtab_fromstringpair(reply.headers);
    // The copy adds the ending zero that the raw block lacks. The receiver gets a C string, so it
    // reads a body only up to its first zero byte.
    const std::string body(static_cast<const char *>(reply.body.getData()), reply.body.getSize());
    symbol *selector = S(w->method.empty() ? "response" : w->method.c_str());
    // The body and the header table live only for this call, so a receiver must copy what it
    // keeps. Its method may also free the jurl, and w with it; only the local table is used after
    // the call.
    object_method(w->receiver, selector, x, body.c_str(), headers,
                  reinterpret_cast<void *>(static_cast<std::intptr_t>(reply.status)));
    object_free(headers);
}

void jurl_dictionary(t_jurl *x, t_dictionary *d, char **result) {
    // Cleared before any check, so that every early return leaves the caller a null result.
    if (result) *result = nullptr;
    // A worker stops counting as running once its reply is posted, so a finished request that is
    // still held here does not block the next one.
    if (x->worker && x->worker->thread && x->worker->thread->running()) {
        object_error(nullptr, "url is busy");
        return;
    }
    if (!d) return;
    url_request request;
    if (!read_request(x, d, request)) return;
    object *receiver = nullptr;
    dictionary_getobject(d, S("receiver"), &receiver);
    if (receiver) {
        std::string method;
        text_entry(d, S("receiver_method"), method);
        // Deleting the old request also detaches its receiver. That must come before the
        // attachment below, since the same receiver is often used again and would otherwise lose
        // the new attachment.
        delete x->worker;
        x->worker = nullptr;
        auto *w = new ConnectionWorker;
        w->owner = x;
        w->receiver = receiver;
        w->method = method;
        // Set before attaching, because jurl_notify finds the receiver through x->worker.
        x->worker = w;
        object_attach_byptr_register(x, receiver, S("nobox"));
        // Only this path asks for the headers; the direct one below has nowhere to hand them.
        request.want_headers = true;
        // The thread starts here, so this comes last, when w is filled in and the receiver is
        // attached.
        w->thread = std::make_unique<url_worker>(request, [w](url_reply &reply) { jurl_reply(w, reply); });
        return;
    }
    if (!result) return;
    // From here the caller waits until the fetch has a reply, fails or reaches its time limit.
    url_fetch fetch;
    const url_reply reply = fetch.run(request);
    if (!reply.error.empty()) {
        object_error(&x->ob, "url: %s", reply.error.c_str());
        return;
    }
    // Only a 2xx status yields a body. A 404 is posted with the host alone and leaves the result
    // null.
    if (reply.status < 200 || reply.status > 299) {
        object_error(&x->ob, "url: %s answered %d", url_origin(request.url).c_str(), reply.status);
        return;
    }
    // An empty body also leaves the result null; unlike a failure, it posts no error.
    if (reply.body.isEmpty()) return;
    const size_t size = reply.body.getSize();
    // One byte more for the ending zero: a body of 10 bytes takes 11, with copy[10] the zero.
    // Nothing here keeps the pointer, so the caller has to free it.
    char *copy = sysmem_newptr(static_cast<long>(size + 1));
    if (!copy) return;
    std::memcpy(copy, reply.body.getData(), size);
    copy[size] = '\0';
    *result = copy;
}

void jurl_notify(t_jurl *x, symbol *, symbol *message, void *sender, void *) {
    // The request runs on; jurl_reply finds the receiver gone and frees the jurl. Messages from
    // other senders are ignored.
    if (message == S("free") && x->worker && sender == x->worker->receiver) x->worker->receiver = nullptr;
}

void *jurl_new() {
    auto *x = static_cast<t_jurl *>(object_alloc(g_jurl_class));
    if (!x) return nullptr;
    x->worker = nullptr;
    for (void *&p : x->unused) p = nullptr;
    object_register(S("nobox"), symbol_unique(), x);
    return x;
}

void jurl_free(t_jurl *x) {
    // May wait up to kStopWaitMs for a running request. The receiver is then detached and gets no
    // reply.
    delete x->worker;
    x->worker = nullptr;
}

// --- qorurl ----------------------------------------------------------------------------------

using qorurl_done = void (*)(void *context, t_dictionary *reply);

struct t_qorurl {
    object ob;
    url_worker *worker;
};

qorclass *g_qorurl_class = nullptr;
// While set, this answers the requests of all qorurl objects in place of the network.
qorurl_answerer g_answerer = nullptr;
void *g_answerer_arg = nullptr;

// Writes the whole body beside the file and renames it over the file; the
// file is left alone when it exists and may not be replaced.
bool write_whole(const std::string &path, const juce::MemoryBlock &body, bool overwrite) {
    const juce::File file(toolkit_string(path));
    if (file.exists() && !overwrite) return false;
    // The part file lies in the same folder, so the move is a rename within one volume. "a.zip" is
    // first written as "a.zip.part", and a write that fails midway leaves "a.zip" as it was.
    const juce::File part = file.getSiblingFile(file.getFileName() + ".part");
    if (!part.replaceWithData(body.getData(), body.getSize())) return false;
    if (!part.moveFileTo(file)) {
        part.deleteFile();
        return false;
    }
    return true;
}

// The length is given apart from the body because a reply written to a file has an empty body
// here. The caller frees the dictionary.
t_dictionary *qorurl_reply_dictionary(long status, const std::string &body, long length) {
    t_dictionary *reply = dictionary_new();
    dictionary_appendlong(reply, S("status"), status);
    dictionary_appendstring(reply, S("body"), body.c_str());
    dictionary_appendlong(reply, S("content_length_download"), length);
    return reply;
}

void qorurl_set_dictionary(t_qorurl *x, t_dictionary *d, qorurl_done done, void *context) {
    if (!d) return;
    if (g_answerer) {
        // The answerer sees the dictionary before any check, even one without a URL. When it
        // returns null, done is not called.
        if (t_dictionary *reply = g_answerer(d, g_answerer_arg)) {
            if (done) done(context, reply);
            object_free(reply);
        }
        return;
    }
    std::string address, out, verb;
    if (!text_entry(d, S("url"), address)) {
        object_error(&x->ob, "qorurl: no url");
        return;
    }
    text_entry(d, S("filename_out"), out);
    text_entry(d, S("http_method"), verb);
    t_atom_long overwrite = 0;
    dictionary_getlong(d, S("overwrite_output_file"), &overwrite);
    // A missing method counts as GET and case is ignored: "get" and "GET" pass, "post" is refused.
    if (!verb.empty() && toolkit_string(verb).compareIgnoreCase("get") != 0) {
        object_error(&x->ob, "qorurl: only get requests are made, not %s", verb.c_str());
        return;
    }
    url_request request;
    request.url = juce::URL(toolkit_string(address));
    // Unlike jurl, a new request replaces a running one: the old is cancelled and its done
    // function is never called.
    delete x->worker;
    x->worker = nullptr;
    const std::string origin = url_origin(request.url);
    // The lambda runs after this function has returned, so it takes the strings by value. The
    // context is a bare pointer and must stay valid until done is called or the qorurl is freed.
    x->worker = new url_worker(request, [x, done, context, out, overwrite, origin](url_reply &reply) {
        if (!reply.error.empty()) object_error(&x->ob, "url: %s", reply.error.c_str());
        long length = static_cast<long>(reply.body.getSize());
        std::string body;
        if (reply.error.empty() && !out.empty()) {
            // A reply outside 2xx leaves the file alone and the body empty; the status tells the
            // caller. When the write fails the status stays, say, 200, and only the length of 0
            // shows it.
            if (reply.status >= 200 && reply.status <= 299 && !write_whole(out, reply.body, overwrite != 0)) {
                object_error(&x->ob, "url: could not write the reply from %s to %s", origin.c_str(), out.c_str());
                length = 0;
            }
        } else {
            body.assign(static_cast<const char *>(reply.body.getData()), reply.body.getSize());
        }
        t_dictionary *answer = qorurl_reply_dictionary(reply.status, body, length);
        if (done) done(context, answer);
        // The answer lasts only for the call to done, which must copy what it keeps.
        object_free(answer);
    });
}

void *qorurl_new() {
    auto *x = static_cast<t_qorurl *>(object_alloc(g_qorurl_class));
    if (x) x->worker = nullptr;
    return x;
}

void qorurl_free(t_qorurl *x) {
    // Cancels a running request; its done function is not called.
    delete x->worker;
    x->worker = nullptr;
}

}  // namespace

extern "C" {

void jurl_initclass(void) {
    if (g_jurl_class) return;
    qorclass *c = class_new("jurl", as_method(jurl_new), as_method(jurl_free), static_cast<long>(sizeof(t_jurl)),
                            nullptr, 0);
    // On failure the global stays null, so a later call tries again.
    if (!c) return;
    class_addmethod(c, as_method(jurl_dictionary), "dictionary", ARG_DIRECT, 0);
    class_addmethod(c, as_method(jurl_notify), "notify", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    g_jurl_class = c;
}

void qorurl_initclass(void) {
    if (g_qorurl_class) return;
    qorclass *c = class_new("qorurl", as_method(qorurl_new), as_method(qorurl_free),
                            static_cast<long>(sizeof(t_qorurl)), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(qorurl_set_dictionary), "set_dictionary", ARG_DIRECT, 0);
    class_register(S("box"), c);
    g_qorurl_class = c;
}

// The last call wins, and a null answerer sends later requests to the network again.
void qorurl_setanswerer(qorurl_answerer answer, void *arg) {
    g_answerer = answer;
    g_answerer_arg = arg;
}

}  // extern "C"
