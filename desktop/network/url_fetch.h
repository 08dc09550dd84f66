// One HTTP or HTTPS request on the calling thread, over the toolkit's web
// streams (libcurl). Only http and https addresses are fetched, redirections
// included (the fetch follows at most five itself, checking each address);
// certificates are verified; the body, the reply's headers and the whole
// request's time are capped. Another thread may cancel a running fetch: its
// stream is closed and the fetch returns at once with no reply.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qor::desktop {

// What a request asks.
struct url_request {
    juce::URL url;              // with its parameters and post data applied
    bool post = false;          // POST with the URL's post data, else GET
    juce::String content_type;  // the Content-Type line, when not empty
    int timeout_ms = 0;         // connection time-out; 0 for the fetch's own
    bool want_headers = false;  // collect the reply's headers
};

// What came back. With no reply (refused, timed out, refused address,
// certificate not trusted, cancelled, too large) the status is 0, the body
// empty and error says why, naming the host only.
struct url_reply {
    int status = 0;
    juce::MemoryBlock body;
    juce::StringPairArray headers{false};  // names compared without regard to case
    std::string error;
};

class url_fetch {
public:
    static constexpr size_t kMaxBody = 64u << 20;
    static constexpr int kMaxHeaders = 100;
    static constexpr int kMaxHeaderBytes = 8 << 10;
    static constexpr int kMaxRedirects = 5;
    static constexpr int kTotalLimitMs = 120000;

    url_reply run(const url_request &request);
    // Any thread: ends a running fetch (and any later one on this object).
    void cancel();

private:
    bool open(juce::URL url, bool post, const url_request &request, url_reply &reply, int redirects_left,
              std::int64_t deadline_ms);

    std::mutex lock_;
    juce::WebInputStream *stream_ = nullptr;  // while it runs; guarded by lock_
    std::atomic<bool> cancelled_{false};
};

// "scheme://host[:port]" of an address: what errors name (never its path or
// query, which may hold secrets).
std::string url_origin(const juce::URL &url);
// Whether an address is http or https, with a host.
bool url_scheme_allowed(const juce::URL &url);
// Why an address that is not is refused (its scheme, never its path).
std::string url_refusal(const juce::URL &url);

// Any thread: runs the function on the main thread, from the kernel's main
// queue (served by the program's loop, or by the pumps a test runs).
void call_on_main_thread(std::function<void()> fn);

}  // namespace qor::desktop

namespace qor::desktop {

// One request on a worker thread named "url", its reply handed to the main
// thread. Deleting the worker (main thread) cancels the request and waits at
// most five seconds for the thread; the reply function is then never called.
// A thread that outlives the wait ends on its own, holding only state the two
// share. Shared by the URL request classes.
class url_worker {
public:
    using reply_fn = std::function<void(url_reply &)>;

    url_worker(url_request request, reply_fn on_reply);
    ~url_worker();
    url_worker(const url_worker &) = delete;
    url_worker &operator=(const url_worker &) = delete;

    // Whether the request still runs (its reply not yet posted).
    bool running() const;

    static constexpr int kStopWaitMs = 5000;

private:
    struct shared;
    std::shared_ptr<shared> state_;
    std::thread thread_;
};

}  // namespace qor::desktop
