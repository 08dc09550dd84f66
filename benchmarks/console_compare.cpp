// The console's post path under load, side by side with spdlog's
// asynchronous logger: 8 threads post texts of 20-80 bytes while the main
// thread serves its queue. Reports posts a second, refused rows, peak
// memory, post-to-store latency and the main thread's time per stored row by
// tenths of the store, from empty to its limit and on through evictions.
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kThreads = 8;
constexpr long kStoreLimit = 100000;

double now_ms() {
    return std::chrono::duration<double, std::milli>(clock_type::now().time_since_epoch()).count();
}

// The main thread's own processor time: what it spends, without the time
// other processes take from it on a loaded machine.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Texts of 20 to 80 bytes; the first field is the time of the post.
std::string text_for(int thread, long i) {
    std::string t = std::to_string(now_ms()) + " t" + std::to_string(thread) + " row " + std::to_string(i) + " ";
    const size_t want = 20 + static_cast<size_t>((i * 7 + thread) % 61);
    while (t.size() < want) t += 'x';
    t.resize(want);
    return t;
}

object *console() { return static_cast<object *>(gensym("__qorwindow__")->binding); }

long stored() {
    static symbol *const getsize = gensym("getsize");
    long n = 0;
    object_method(console(), getsize, &n);
    return n;
}

struct latency_probe {
    object ob;
    long seen;  // rows of the store looked at
    std::vector<double> *samples;
};

long probe_notify(latency_probe *x, symbol *, symbol *msg, void *, void *) {
    static symbol *const add = gensym("add"), *const clear = gensym("clear");
    if (msg == clear) {
        x->seen = std::min(x->seen, stored());
        return 0;
    }
    if (msg != add) return 0;
    const long n = stored();
    const double t = now_ms();
    for (long i = x->seen; i < n; ++i) {
        if (i % 64) continue;
        const char *text = nullptr;
        object *referent = nullptr;
        object_method(console(), gensym("getdata"), reinterpret_cast<void *>(i), nullptr, &referent, nullptr, nullptr,
                      &text, nullptr);
        if (text) x->samples->push_back(t - std::atof(text));
    }
    x->seen = n;
    return 0;
}

struct qor_result {
    double posts_per_s = 0, drain_ms = 0;
    long posted = 0, stored_rows = 0, refused = 0, peak_kb = 0;
    double p50 = 0, p99 = 0;
    std::vector<double> per_row_us;  // main-thread time per stored row, by tenth and after
};

// rate: the posts a second of all threads together, 0 for as fast as they go.
qor_result run_qor(long per_thread, bool latency, double rate = 0) {
    qor_result r;
    object_method(console(), gensym("clear"));
    std::vector<double> samples;
    latency_probe *probe = nullptr;
    if (latency) {
        static qorclass *c = [] {
            qorclass *k = class_new("console_latency_probe", nullptr, nullptr, sizeof(latency_probe), nullptr, 0);
            class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(probe_notify)), "notify",
                            ARG_DIRECT, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        probe = static_cast<latency_probe *>(object_alloc(c));
        probe->seen = 0;
        probe->samples = &samples;
        object_attach_byptr(probe, console());
    }
    std::atomic<int> done{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> texts(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, per_thread, rate, &done, &go] {
            while (!go.load()) std::this_thread::yield();
            const double begun = now_ms(), every_ms = rate > 0 ? 1000.0 * kThreads / rate : 0;
            for (long i = 0; i < per_thread; ++i) {
                if (every_ms > 0 && i % 64 == 0)
                    while (now_ms() - begun < static_cast<double>(i) * every_ms) std::this_thread::yield();
                object_poststring(nullptr, POST_PLAIN, 7, text_for(t, i).c_str());
            }
            done.fetch_add(1);
        });
    // Main-thread time per stored row: buckets of a tenth of the limit,
    // then one for everything past it (evictions).
    std::vector<double> bucket_ms(11, 0);
    std::vector<long> bucket_rows(11, 0);
    long total_stored = 0;
    const double start = now_ms();
    double posted_at = 0;
    go.store(true);
    for (;;) {
        const long before = stored();
        const double t0 = thread_cpu_ms();
        sched_dequeue();
        const double spent = thread_cpu_ms() - t0;
        const long after = stored();
        const long added = after >= before ? after - before : after - before + kStoreLimit / 10;
        if (added > 0) {
            const size_t b = total_stored >= kStoreLimit ? 10 : static_cast<size_t>(total_stored * 10 / kStoreLimit);
            bucket_ms[b] += spent;
            bucket_rows[b] += added;
            total_stored += added;
        }
        if (done.load() == kThreads) {
            if (posted_at == 0) posted_at = now_ms();
            if (added == 0) {
                sched_dequeue();
                if (stored() == after) break;
            }
        }
    }
    for (std::thread &t : threads) t.join();
    r.drain_ms = now_ms() - start;
    r.posted = per_thread * kThreads;
    r.posts_per_s = static_cast<double>(r.posted) / ((posted_at - start) / 1000.0);
    r.stored_rows = total_stored;
    r.refused = r.posted - total_stored;
    r.peak_kb = peak_rss_kb();
    for (size_t b = 0; b < bucket_ms.size(); ++b)
        r.per_row_us.push_back(bucket_rows[b] ? bucket_ms[b] * 1000.0 / static_cast<double>(bucket_rows[b]) : 0);
    if (probe) {
        object_detach_byptr(probe, console());
        object_free(probe);
        std::sort(samples.begin(), samples.end());
        if (!samples.empty()) {
            r.p50 = samples[samples.size() / 2];
            r.p99 = samples[samples.size() * 99 / 100];
        }
    }
    return r;
}

// The log alone: the same threads and texts through qorlogger_log.
double run_log_alone(long per_thread) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, per_thread, &go] {
            while (!go.load()) std::this_thread::yield();
            for (long i = 0; i < per_thread; ++i) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "%s", text_for(t, i).c_str());
        });
    const double start = now_ms();
    go.store(true);
    for (std::thread &t : threads) t.join();
    const double ms = now_ms() - start;
    return static_cast<double>(per_thread * kThreads) / (ms / 1000.0);
}

double run_spdlog(const std::shared_ptr<spdlog::sinks::sink> &sink, long per_thread) {
    spdlog::init_thread_pool(8192, 1);
    auto logger = std::make_shared<spdlog::async_logger>("bench", sink, spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, per_thread, &go, &logger] {
            while (!go.load()) std::this_thread::yield();
            for (long i = 0; i < per_thread; ++i) logger->info("{}", text_for(t, i));
        });
    const double start = now_ms();
    go.store(true);
    for (std::thread &t : threads) t.join();
    logger->flush();
    const double ms = now_ms() - start;
    spdlog::shutdown();
    return static_cast<double>(per_thread * kThreads) / (ms / 1000.0);
}

}  // namespace

int main(int argc, char **argv) {
    const long per_thread = argc > 1 ? std::atol(argv[1]) : 125000;
    // "console" as the second argument runs only the posts below the log's
    // level (for a profiler).
    const bool console_only = argc > 2 && std::strcmp(argv[2], "console") == 0;
    setenv("QOR_LOGGING", "disabled", 0);
    // The log of the runs that log every post goes to a scratch folder.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("console_compare." + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    qorapplication_init();
    preferences_setlong("qorwindow_queuesize", 100000);
    preferences_setlong("qorwindow_dequeuesize", 8192);
    // The terminal client writes every row; here it writes to nowhere.
    const int out = dup(STDOUT_FILENO);
    FILE *report = fdopen(out, "w");
    if (FILE *null = std::fopen("/dev/null", "w")) {
        dup2(fileno(null), STDOUT_FILENO);
        dup2(fileno(null), STDERR_FILENO);
    }
    const long start_kb = peak_rss_kb();
    // Plain posts below the log's level: the log drops them at once.
    logging_set_pref_loglevel(QORLOG_LEVEL_WARN);
    const qor_result q = run_qor(per_thread, false);
    if (console_only) {
        std::fprintf(report, "qor console: %.0f posts/s, %ld refused of %ld\n", q.posts_per_s, q.refused, q.posted);
        std::fclose(report);
        std::_Exit(0);
    }
    const qor_result ql = run_qor(per_thread / 4, true);
    // The goal's load: 1,000,000 posts a second, for a second.
    const qor_result paced = run_qor(1000000 / kThreads, false, 1000000);
    // The log takes every post: the console beside the log alone.
    logging_set_pref_loglevel(QORLOG_LEVEL_INFO);
    const double log_alone = run_log_alone(per_thread);
    const qor_result qlog = run_qor(per_thread, false);
    logging_set_pref_loglevel(QORLOG_LEVEL_WARN);
    const double null_rate = run_spdlog(std::make_shared<spdlog::sinks::null_sink_mt>(), per_thread);
    const std::string file = std::filesystem::temp_directory_path() / "console_compare.log";
    const double file_rate = run_spdlog(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true), per_thread);
    std::filesystem::remove(file);
    std::fprintf(report, "%d threads, %ld posts each, texts of 20-80 bytes, %u cores\n", kThreads, per_thread,
                 std::thread::hardware_concurrency());
    std::fprintf(report,
                 "qor console: %.0f posts/s, %ld refused of %ld, all stored after %.0f ms, peak RSS %ld KB "
                 "(%ld KB once started)\n",
                 q.posts_per_s, q.refused, q.posted, q.drain_ms, q.peak_kb, start_kb);
    std::fprintf(report, "qor console paced at 1,000,000 posts/s: %.0f posts/s, %ld refused of %ld, peak RSS %ld KB\n",
                 paced.posts_per_s, paced.refused, paced.posted, paced.peak_kb);
    std::fprintf(report,
                 "log taking every post: qor console %.0f posts/s, %ld refused; the log alone %.0f posts/s "
                 "(the console costs %.0f%% over it)\n",
                 qlog.posts_per_s, qlog.refused, log_alone, (log_alone / qlog.posts_per_s - 1) * 100);
    std::fprintf(report, "qor console, latency run (%ld posts): post to store p50 %.2f ms, p99 %.2f ms\n", ql.posted,
                 ql.p50, ql.p99);
    std::fprintf(report, "main-thread processor us per stored row by tenth of the store, then past the limit:");
    for (double v : q.per_row_us) std::fprintf(report, " %.3f", v);
    std::fprintf(report, "\nspdlog async (queue 8192, block): %.0f posts/s into a null sink, %.0f into a file\n",
                 null_rate, file_rate);
    std::fclose(report);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    std::_Exit(0);
}
