/*
 * Fetches http and https addresses on a worker thread and hands the reply to the main thread. A
 * url_worker runs url_fetch::run, whose open loop makes one request per address and follows
 * redirections itself, so that each new address passes the same scheme check. One deadline spans
 * the whole chain, and errors come back as text in the reply. Cancelling works from another thread
 * through lock_, which guards the pointer to the current stream. The worker's state is shared, so
 * it outlives a worker that is deleted early.
 */
#include "desktop/network/url_fetch.h"

#include <memory>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::desktop {

namespace {

void run_call(void *, symbol *, short argc, atom *argv) {
    if (argc < 1 || !argv) return;
    // Takes ownership back from the queue, so the function is deleted after its one run. The
    // atom's object field merely carries the pointer; what it points to is no object.
    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()> *>(atom_getobj(argv)));
    if (fn && *fn) (*fn)();
}

}  // namespace

void call_on_main_thread(std::function<void()> fn) {
    auto *held = new std::function<void()>(std::move(fn));
    atom a;
    atom_setobj(&a, held);
    // Once queued, the function belongs to run_call; if queuing fails, it is deleted here and
    // never runs.
    if (!defer_low(nullptr, qor::kernel::as_method(run_call), nullptr, 1, &a)) delete held;
}

namespace {

bool is_redirection(int status) {
    // Other 3xx codes, such as 304, reach the caller as ordinary replies.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether a Location value begins with a scheme ("name:"): a letter, then
// letters, digits, "+", "-" or "." up to the colon. A colon further on (in a
// query, say) makes no scheme.
bool has_scheme(const juce::String &where) {
    const int colon = where.indexOfChar(':');
    // A missing colon gives -1 and a leading one gives 0; neither leaves room for a scheme name.
    if (colon <= 0 || !juce::CharacterFunctions::isLetter(where[0])) return false;
    for (int i = 1; i < colon; ++i) {
        const juce::juce_wchar c = where[i];
        if (!juce::CharacterFunctions::isLetterOrDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// A Location value read against the address it came from.
juce::URL resolve(const juce::URL &base, const juce::String &location) {
    const juce::String where = location.trim();
    if (has_scheme(where)) return juce::URL(where);
    // Has to be tested before the single slash, which would match it too: "//other/x" names a new
    // host and borrows only the scheme, while "/x" stays on the same origin.
    if (where.startsWith("//")) return juce::URL(base.getScheme() + ":" + where);
    const juce::String origin(url_origin(base));
    if (where.startsWith("/")) return juce::URL(origin + where);
    // A query alone replaces only the query: the path stays.
    if (where.startsWith("?")) return juce::URL(origin + "/" + base.getSubPath(false) + where);
    juce::String path = base.getSubPath(false);
    path = path.upToLastOccurrenceOf("/", true, false);
    return juce::URL(origin + "/" + path + where);
}

}  // namespace

bool url_scheme_allowed(const juce::URL &url) {
    const juce::String scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

// Meant for an address that url_scheme_allowed has refused: the last text assumes that, with the
// scheme in order, only the host can be missing.
std::string url_refusal(const juce::URL &url) {
    const juce::String scheme = url.getScheme().toLowerCase();
    if (scheme.isEmpty()) return "the address does not begin with \"http://\" or \"https://\"";
    if (scheme != "http" && scheme != "https")
        return "only http and https addresses are fetched, not \"" + url.getScheme().toStdString() + ":\"";
    return "the address names no host after \"" + scheme.toStdString() + "://\"";
}

std::string url_origin(const juce::URL &url) {
    juce::String origin = url.getScheme().toLowerCase() + "://" + url.getDomain();
    if (url.getPort() > 0) origin << ":" << url.getPort();
    return origin.toStdString();
}

void url_fetch::cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    // The flag stays set, so a cancel that arrives before a stream exists still stops the request
    // at its next check.
    cancelled_ = true;
    if (stream_) stream_->cancel();
}

url_reply url_fetch::run(const url_request &request) {
    url_reply reply;
    // Fixed once here, so redirections and the reading of the body share one time budget.
    const std::int64_t deadline = juce::Time::currentTimeMillis() + kTotalLimitMs;
    open(request.url, request.post, request, reply, kMaxRedirects, deadline);
    // A failed reply keeps its status, when one came, but never a part of
    // its body.
    if (!reply.error.empty()) reply.body.reset();
    return reply;
}

bool url_fetch::open(juce::URL url, bool post, const url_request &request, url_reply &reply, int redirects_left,
                     std::int64_t deadline) {
    for (;;) {
        if (!url_scheme_allowed(url)) {
            reply.error = url_refusal(url);
            return false;
        }
        const std::string origin = url_origin(url);
        // Counted anew for each address in the chain. A request without a timeout of its own gets
        // whatever is left, which the test below keeps above zero.
        const std::int64_t left = deadline - juce::Time::currentTimeMillis();
        if (left <= 0) {
            reply.error = "no reply from " + origin + " in time";
            return false;
        }
        auto stream = std::make_unique<juce::WebInputStream>(url, post);
        // The toolkit must return redirections instead of following them, or their targets would
        // bypass the check at the top of the loop.
        stream->withNumRedirectsToFollow(0);
        stream->withConnectionTimeout(request.timeout_ms > 0 ? request.timeout_ms : static_cast<int>(left));
        if (post && request.content_type.isNotEmpty())
            stream->withExtraHeaders("Content-Type: " + request.content_type + "\r\n");
        {
            // Testing the flag and publishing the stream under one lock leaves no gap: a cancel
            // either came earlier and is seen here, or comes later and finds the stream.
            std::lock_guard<std::mutex> hold(lock_);
            if (cancelled_) {
                reply.error = "request to " + origin + " cancelled";
                return false;
            }
            stream_ = stream.get();
        }
        // The stream is closed under the lock, so that cancel never reaches
        // one being deleted.
        auto finish = [&](bool ok) {
            std::lock_guard<std::mutex> hold(lock_);
            stream_ = nullptr;
            stream.reset();
            return ok;
        };
        const bool connected = stream->connect(nullptr);
        const int status = stream->getStatusCode();
        if (!connected || cancelled_ || status <= 0) {
            reply.error = cancelled_ ? "request to " + origin + " cancelled" : "no reply from " + origin;
            return finish(false);
        }
        const juce::StringPairArray headers = stream->getResponseHeaders();
        // A redirection status without a Location header falls through and is returned as a normal
        // reply.
        if (is_redirection(status) && headers.containsKey("Location")) {
            // The count is tested before it drops: starting from 2, two redirections are followed
            // and the third fails.
            if (redirects_left-- <= 0) {
                reply.error = "too many redirections from " + origin;
                return finish(false);
            }
            juce::URL next = resolve(url, headers["Location"]);
            // A 303 asks for the result to be fetched with GET; the other codes keep the method.
            if (status == 303)
                post = false;
            else if (post && url.getPostDataAsMemoryBlock().getSize() > 0)
                // What is posted goes on to the new address, as it does when
                // the toolkit follows a redirection itself.
                next = next.withPOSTData(url.getPostDataAsMemoryBlock());
            url = std::move(next);
            finish(true);
            continue;
        }
        reply.status = status;
        if (request.want_headers) {
            const juce::StringArray &keys = headers.getAllKeys();
            const juce::StringArray &values = headers.getAllValues();
            // Headers with an oversized name or value are skipped whole, not shortened, and do not
            // count towards the limit.
            for (int i = 0; i < keys.size() && reply.headers.size() < kMaxHeaders; ++i) {
                if (keys[i].getNumBytesAsUTF8() > static_cast<size_t>(kMaxHeaderBytes) ||
                    values[i].getNumBytesAsUTF8() > static_cast<size_t>(kMaxHeaderBytes))
                    continue;
                reply.headers.set(keys[i], values[i]);
            }
        }
        // The stream's state is read under the lock that cancel takes.
        const auto exhausted = [&] {
            std::lock_guard<std::mutex> hold(lock_);
            return cancelled_ || stream->isExhausted();
        };
        char buffer[16384];
        while (!exhausted()) {
            const int n = stream->read(buffer, sizeof buffer);
            if (cancelled_) {
                reply.error = "request to " + origin + " cancelled";
                return finish(false);
            }
            if (n <= 0) break;
            // Checked before appending, so the body never grows past kMaxBody.
            if (reply.body.getSize() + static_cast<size_t>(n) > kMaxBody) {
                reply.error = "the reply from " + origin + " is larger than 64 MB";
                return finish(false);
            }
            reply.body.append(buffer, static_cast<size_t>(n));
            if (juce::Time::currentTimeMillis() > deadline) {
                reply.error = "the reply from " + origin + " took too long";
                return finish(false);
            }
        }
        bool failed = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // A read that returns nothing may mean the end or a broken connection; the stream's
            // error state tells them apart.
            failed = cancelled_ || stream->isError();
        }
        if (cancelled_)
            reply.error = "request to " + origin + " cancelled";
        else if (failed)
            reply.error = "the reply from " + origin + " ended early";
        return finish(reply.error.empty());
    }
}

}  // namespace qor::desktop

#include <pthread.h>

#include <chrono>
#include <condition_variable>

namespace qor::desktop {

// Owned jointly by the worker, its thread and the queued delivery, so it remains valid for a
// thread that had to be detached. The lock guards done.
struct url_worker::shared {
    url_fetch fetch;
    url_request request;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    // Main thread only: cleared when the worker is deleted.
    url_worker *owner = nullptr;
    reply_fn on_reply;
};

url_worker::url_worker(url_request request, reply_fn on_reply) : state_(std::make_shared<shared>()) {
    state_->request = std::move(request);
    state_->owner = this;
    state_->on_reply = std::move(on_reply);
    // The thread captures the shared state and not this, and starts only after the request, owner
    // and reply function are in place.
    thread_ = std::thread([s = state_] {
        pthread_setname_np(pthread_self(), "url");
        auto reply = std::make_shared<url_reply>(s->fetch.run(s->request));
        {
            std::lock_guard<std::mutex> hold(s->lock);
            // Set before the delivery is queued, so running() is already false when the reply
            // function is called.
            s->done = true;
        }
        s->ended.notify_all();
        call_on_main_thread([s, reply] {
            if (!s->owner) return;
            // The reply function may delete this worker: it runs from a copy.
            reply_fn deliver = s->on_reply;
            if (deliver) deliver(*reply);
        });
    });
}

url_worker::~url_worker() {
    // Both this and the test in the queued delivery happen on the main thread, so no reply is
    // delivered after the destructor has begun.
    state_->owner = nullptr;
    state_->fetch.cancel();
    std::unique_lock<std::mutex> hold(state_->lock);
    // The wait is bounded so that a stalled request cannot hold up the main thread; a thread that
    // has not ended by then is detached and finishes alone on the shared state.
    const bool ended =
        state_->ended.wait_for(hold, std::chrono::milliseconds(kStopWaitMs), [this] { return state_->done; });
    hold.unlock();
    if (!thread_.joinable()) return;
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

// Tells whether the fetch is still going; false does not mean that the reply has been delivered
// yet.
bool url_worker::running() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return !state_->done;
}

}  // namespace qor::desktop
