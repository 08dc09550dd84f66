// The diagnostic log: loggers, sinks and the logging thread are spdlog's; this
// file keeps the log folder, the logging mode, the default logger and the two
// logging preferences, and shapes each message.
#include <spdlog/async.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "qor/qor_core.h"
#include "kernel/foundation/format.h"
#include "kernel/foundation/logging.h"
#include "kernel/foundation/version.h"
#include "qor/qor_logging.h"

using logger_ptr = std::shared_ptr<spdlog::logger>;
using spdlog::sink_ptr;

struct _qorlogger {
    logger_ptr logger;
};

struct _qorlogsink {
    sink_ptr sink;  // empty when the file could not be opened
};

namespace {

constexpr std::size_t kMessageBuffer = 2048;  // at most 2,047 characters per message
constexpr long kDefaultQueueSize = 8192;
constexpr const char *kMainLoggerName = "qor";
constexpr const char *kMainPattern = "[%Y-%m-%d %H:%M:%S.%f %l] [%t] %v";
constexpr long kMainFileSize = 104857600;  // 100 MiB
constexpr long kMainFileCount = 5;

// Level names, in level order.
struct level_name {
    std::string_view name;
    t_qorlog_level level;
};
constexpr std::array<level_name, 7> s_levelMap = {{{"trace", QORLOG_LEVEL_TRACE},
                                                   {"debug", QORLOG_LEVEL_DEBUG},
                                                   {"info", QORLOG_LEVEL_INFO},
                                                   {"warn", QORLOG_LEVEL_WARN},
                                                   {"error", QORLOG_LEVEL_ERROR},
                                                   {"critical", QORLOG_LEVEL_CRITICAL},
                                                   {"off", QORLOG_LEVEL_OFF}}};

struct log_config {
    t_qorlog_level level = QORLOG_LEVEL_INFO;
    char logtosystemconsole = 0;
};
log_config s_logConfig;                              // the preferences
std::optional<log_config> s_logConfigCommandLine;  // "--log", which overrides them

std::string logFolderPath;  // always ends in one '/'
long s_logMode = QORLOG_MODE_SYNC;

// Read by qorlogger_log on any thread, replaced on the main thread.
std::atomic<std::weak_ptr<spdlog::logger>> defaultLogger;
// The lowest level the default logger writes (off without one): a message
// below it returns at once, before the logger is even looked at.
std::atomic<int> s_defaultFloor{spdlog::level::off};

// Every logger made here, so that each one's own level can follow its sinks'.
std::mutex s_loggersLock;
std::vector<std::weak_ptr<spdlog::logger>> s_loggers;

// Values outside debug..off mean trace.
t_qorlog_level checked_level(t_qorlog_level level) {
    return level >= QORLOG_LEVEL_DEBUG && level <= QORLOG_LEVEL_OFF ? level : QORLOG_LEVEL_TRACE;
}

spdlog::level::level_enum spdlog_level(t_qorlog_level level) {
    return static_cast<spdlog::level::level_enum>(checked_level(level));
}

const log_config &effective_config() { return s_logConfigCommandLine ? *s_logConfigCommandLine : s_logConfig; }

// The sinks of a logger made here live in one set owned by the logger, so that
// a sink can be added or removed while other threads (the logging thread above
// all) are writing through the others. The set itself passes everything on;
// the levels of the sinks inside decide what is written.
class sink_set final : public spdlog::sinks::dist_sink<std::mutex> {
public:
    explicit sink_set(std::vector<sink_ptr> sinks) : dist_sink(std::move(sinks)) {}

    // Calls f with the sinks and the set's formatter, with writing held off.
    template <typename F>
    void with_sinks(F &&f) {
        std::lock_guard<std::mutex> lock(mutex_);
        f(sinks(), *formatter_);
    }
};

// Calls f on every sink that writes for the logger.
template <typename F>
void for_each_sink(spdlog::logger &logger, F &&f) {
    for (const sink_ptr &sink : logger.sinks()) {
        if (auto *set = dynamic_cast<sink_set *>(sink.get())) {
            set->with_sinks([&](std::vector<sink_ptr> &inner, spdlog::formatter &) {
                for (const sink_ptr &s : inner) f(*s);
            });
        } else {
            f(*sink);
        }
    }
}

// The lowest level any sink of the logger writes.
spdlog::level::level_enum lowest_sink_level(spdlog::logger &logger) {
    spdlog::level::level_enum lowest = spdlog::level::off;
    for_each_sink(logger, [&](spdlog::sinks::sink &s) { lowest = std::min(lowest, s.level()); });
    return lowest;
}

// The sinks decide what is written; each logger's own level is the lowest of
// its sinks', so that a message no sink would write is dropped by the caller
// before it is formatted or queued for the logging thread. Called whenever a
// sink's level or a logger's sinks change (a sink may serve several loggers).
void relevel_loggers() {
    std::lock_guard<std::mutex> hold(s_loggersLock);
    std::erase_if(s_loggers, [](const std::weak_ptr<spdlog::logger> &w) {
        logger_ptr logger = w.lock();
        if (!logger) return true;
        logger->set_level(lowest_sink_level(*logger));
        return false;
    });
    logger_ptr fallback = defaultLogger.load(std::memory_order_acquire).lock();
    s_defaultFloor.store(fallback ? fallback->level() : spdlog::level::off, std::memory_order_relaxed);
}

// A logger of an asynchronous mode made before the logging thread runs (the
// program's start-up starts it late: see logging_startthread). Until then each
// message is written on its caller's thread, whole and flushed as the flush
// level says, so nothing is lost and each thread's messages keep their order;
// from then on every message goes to the logging thread through an
// asynchronous logger over the same sinks, which writes and flushes it there.
class deferred_logger final : public spdlog::logger {
public:
    deferred_logger(std::string name, sink_ptr sinks, spdlog::async_overflow_policy policy)
        : logger(std::move(name), std::move(sinks)), policy_(policy) {}

    // Once, on the main thread.
    void go_async(const std::shared_ptr<spdlog::details::thread_pool> &pool) {
        if (owned_) return;
        auto async = std::make_shared<spdlog::async_logger>(name(), sinks().begin(), sinks().end(), pool, policy_);
        async->set_level(spdlog::level::trace);  // this logger's own level has filtered already
        async->flush_on(flush_level());
        owned_ = std::move(async);
        async_.store(owned_.get(), std::memory_order_release);
    }

    void set_flush_level(spdlog::level::level_enum level) {
        flush_on(level);
        if (owned_) owned_->flush_on(level);
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override {
        if (spdlog::async_logger *async = async_.load(std::memory_order_acquire))
            async->log(msg.time, msg.source, msg.level, msg.payload);
        else
            spdlog::logger::sink_it_(msg);
    }
    void flush_() override {
        if (spdlog::async_logger *async = async_.load(std::memory_order_acquire))
            async->flush();
        else
            spdlog::logger::flush_();
    }

private:
    spdlog::async_overflow_policy policy_;
    std::shared_ptr<spdlog::async_logger> owned_;     // set once, kept as long as this logger
    std::atomic<spdlog::async_logger *> async_{nullptr};  // read by every caller
};

// Set while an asynchronous mode waits for its logging thread.
bool s_threadAwaited = false;
long s_queueSize = kDefaultQueueSize;

spdlog::async_overflow_policy overflow_policy() {
    return s_logMode == QORLOG_MODE_ASYNC_BLOCK ? spdlog::async_overflow_policy::block
                                                : spdlog::async_overflow_policy::overrun_oldest;
}

// The folder and the mode of qorlog_init, without starting the logging thread.
void set_folder_and_mode(const char *folder, long mode, long queue_size) {
    std::string path = folder ? folder : "";
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    logFolderPath = path + "/";
    s_logMode = mode;
    s_queueSize = queue_size > 0 ? queue_size : kDefaultQueueSize;
    s_threadAwaited = false;
}

void start_thread_pool() {
    try {
        spdlog::init_thread_pool(static_cast<std::size_t>(s_queueSize), 1, [] {}, [] {});
    } catch (...) {
        // Without a logging thread the log is still written, on the callers' threads.
        s_logMode = QORLOG_MODE_SYNC;
        throw;
    }
}

bool is_console_sink(const sink_ptr &sink) {
    return dynamic_cast<spdlog::sinks::stdout_color_sink_mt *>(sink.get()) != nullptr ||
           dynamic_cast<spdlog::sinks::stdout_color_sink_st *>(sink.get()) != nullptr;
}

// Runs a main-thread operation; a failure is reported on the console and goes
// no further.
template <typename F>
void guarded(const char *what, F &&f) {
    try {
        f();
    } catch (const std::exception &e) {
        object_error(nullptr, "logging: %s failed: %s", what, e.what());
    } catch (...) {
        object_error(nullptr, "logging: %s failed", what);
    }
}

std::optional<t_qorlog_level> level_named(std::string_view name) {
    for (const level_name &entry : s_levelMap)
        if (entry.name == name) return entry.level;
    return std::nullopt;
}

// The level given with "--log", when it was given.
std::optional<t_qorlog_level> command_line_level() {
    const std::vector<std::string> &args = qor::platform::command_line();
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--log") continue;
        if (i + 1 == args.size()) return QORLOG_LEVEL_TRACE;
        return level_named(args[i + 1]).value_or(QORLOG_LEVEL_TRACE);
    }
    return std::nullopt;
}

// The executable's file name without its extension, "-remote" in the
// accessory process, then ".log".
std::string main_log_file_name() {
    std::string name = std::filesystem::path(qor::platform::executable_path()).stem().string();
    if (name.empty()) name = kMainLoggerName;
    if (qor_target_flags_get() & QOR_TARGET_ACCESSORY) name += "-remote";
    return name + ".log";
}

std::string log_folder() {
    return qor::platform::application_support_folder() + "/Hollowmere/" +
           qor::kernel::versioned_folder_name(qor::kernel::kVersion.major) + "/Logs";
}

// Applies a change of the preferences to the main logger, unless "--log" overrides them.
template <typename F>
void apply_to_main_logger(F &&f) {
    if (s_logConfigCommandLine) return;
    t_qorlogger *logger = qorlog_getlogger(kMainLoggerName);
    if (!logger) return;
    f(logger);
    qorlogger_release(logger);
}

}  // namespace

extern "C" {

void qorlogger_log(t_qorlogger *handle, t_qorlog_level level, const char *format, ...) {
    spdlog::level::level_enum lvl = spdlog_level(level);
    // A message "at off" would pass the filter of a sink that is off.
    if (!format || lvl == spdlog::level::off) return;
    if (!handle && lvl < s_defaultFloor.load(std::memory_order_relaxed)) return;

    logger_ptr held;  // keeps the default logger alive while the message is written
    spdlog::logger *logger = nullptr;
    if (handle) {
        logger = handle->logger.get();
    } else {
        held = defaultLogger.load(std::memory_order_acquire).lock();
        logger = held.get();
    }
    if (!logger || !logger->should_log(lvl)) return;

    char buf[kMessageBuffer];
    va_list args;
    va_start(args, format);
    std::size_t len = qor::kernel::format_into(buf, sizeof buf, format, args);
    va_end(args);
    if (len > 0 && buf[len - 1] == '\n') --len;

    try {
        logger->log(spdlog::source_loc{}, lvl, spdlog::string_view_t(buf, len));
    } catch (...) {
        // Never on a real-time thread's way; spdlog reports its own write failures.
    }
}

void qorlog_init(const char *folder, long mode, long queue_size) {
    guarded("qorlog_init", [&] {
        set_folder_and_mode(folder, mode, queue_size);
        if (mode != QORLOG_MODE_SYNC) start_thread_pool();
    });
}

void qorlog_shutdown(void) {
    guarded("qorlog_shutdown", [] {
        spdlog::shutdown();
        s_threadAwaited = false;
        // A handle kept by someone must not keep the default logger going.
        defaultLogger.store({}, std::memory_order_release);
        s_defaultFloor.store(spdlog::level::off, std::memory_order_relaxed);
    });
}

t_qorlogsink *qorlogger_sink_createfilesink(const char *filename, long max_size, long max_files) {
    t_qorlogsink *result = nullptr;
    guarded("qorlogger_sink_createfilesink", [&] {
        auto handle = std::make_unique<_qorlogsink>();
        if (!filename || !*filename) {
            object_error(nullptr, "logging: no log file name given");
        } else if (max_size <= 0 || max_files < 0) {
            object_error(nullptr, "logging: bad size %ld or count %ld for log file %s", max_size, max_files,
                         filename);
        } else {
            std::string path = logFolderPath + filename;
            try {
                handle->sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                    path, static_cast<std::size_t>(max_size), static_cast<std::size_t>(max_files), true);
            } catch (const std::exception &e) {
                object_error(nullptr, "logging: cannot open log file %s: %s", path.c_str(), e.what());
            }
        }
        result = handle.release();
    });
    return result;
}

void qorlogger_sink_release(t_qorlogsink *sink) { delete sink; }

t_qorlogger *qorlogger_new(const char *name, long sinkcount, t_qorlogsink **sinks) {
    if (!name) {
        object_error(nullptr, "logging: a logger needs a name");
        return nullptr;
    }
    if (sinkcount < 0 || (sinkcount > 0 && !sinks)) {
        object_error(nullptr, "logging: bad sink list for logger %s", name);
        return nullptr;
    }
    t_qorlogger *result = nullptr;
    guarded("qorlogger_new", [&] {
        std::vector<sink_ptr> present;
        for (long i = 0; i < sinkcount; ++i)
            if (sinks[i] && sinks[i]->sink) present.push_back(sinks[i]->sink);
        auto set = std::make_shared<sink_set>(std::move(present));

        logger_ptr logger;
        if (s_logMode == QORLOG_MODE_SYNC) {
            logger = std::make_shared<spdlog::logger>(name, set);
        } else if (s_threadAwaited) {
            logger = std::make_shared<deferred_logger>(name, set, overflow_policy());
        } else {
            auto pool = spdlog::thread_pool();
            if (!pool) {
                object_error(nullptr, "logging: logger %s: the logging thread is not running", name);
                return;
            }
            logger = std::make_shared<spdlog::async_logger>(name, set, std::move(pool), overflow_policy());
        }
        logger->set_level(lowest_sink_level(*logger));  // the sinks' levels decide
        {
            std::lock_guard<std::mutex> hold(s_loggersLock);
            s_loggers.push_back(logger);
        }
        result = new _qorlogger{std::move(logger)};
    });
    return result;
}

void qorlogger_release(t_qorlogger *logger) { delete logger; }

void qorlogger_setlevel(t_qorlogger *logger, t_qorlog_level level) {
    if (!logger) return;
    for_each_sink(*logger->logger, [lvl = spdlog_level(level)](spdlog::sinks::sink &s) { s.set_level(lvl); });
    relevel_loggers();
}

void qorlogger_setflushlevel(t_qorlogger *logger, t_qorlog_level level) {
    if (!logger) return;
    if (auto *deferred = dynamic_cast<deferred_logger *>(logger->logger.get()))
        deferred->set_flush_level(spdlog_level(level));
    else
        logger->logger->flush_on(spdlog_level(level));
}

void qorlogger_setpattern(t_qorlogger *logger, const char *pattern) {
    if (!logger) return;
    if (!pattern) {
        object_error(nullptr, "logging: no pattern given for logger %s", logger->logger->name().c_str());
        return;
    }
    guarded("qorlogger_setpattern",
            [&] { logger->logger->set_pattern(pattern, spdlog::pattern_time_type::local); });
}

void qorlogger_logtoconsole(t_qorlogger *logger, char on) {
    if (!logger) return;
    guarded("qorlogger_logtoconsole", [&] {
        auto *set = logger->logger->sinks().size() == 1 ? dynamic_cast<sink_set *>(logger->logger->sinks()[0].get())
                                                         : nullptr;
        if (!set) {
            object_error(nullptr, "logging: the sinks of logger %s cannot be changed",
                         logger->logger->name().c_str());
            return;
        }
        set->with_sinks([on](std::vector<sink_ptr> &sinks, spdlog::formatter &formatter) {
            if (!on) {
                std::erase_if(sinks, is_console_sink);
            } else if (std::none_of(sinks.begin(), sinks.end(), is_console_sink)) {
                auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
                console->set_formatter(formatter.clone());  // written like the logger's other sinks
                console->set_level(spdlog::level::trace);
                sinks.push_back(std::move(console));
            }
        });
        relevel_loggers();
    });
}

t_qor_err qorlog_addlogger(t_qorlogger *logger) {
    if (!logger) return QOR_ERR_INVALID_PTR;
    t_qor_err err = QOR_ERR_GENERIC;
    guarded("qorlog_addlogger", [&] {
        try {
            spdlog::register_logger(logger->logger);
        } catch (const spdlog::spdlog_ex &e) {
            object_error(nullptr, "logging: %s", e.what());  // the name is taken
            return;
        }
        if (defaultLogger.load(std::memory_order_acquire).expired())
            defaultLogger.store(logger->logger, std::memory_order_release);
        relevel_loggers();
        err = QOR_ERR_NONE;
    });
    return err;
}

t_qorlogger *qorlog_getlogger(const char *name) {
    if (!name) return nullptr;
    t_qorlogger *result = nullptr;
    guarded("qorlog_getlogger", [&] {
        if (logger_ptr logger = spdlog::get(name)) result = new _qorlogger{std::move(logger)};
    });
    return result;
}

void logging_init(void) {
    guarded("logging_init", [] {
        if (spdlog::get(kMainLoggerName)) return;  // already logging

        s_logConfigCommandLine.reset();
        if (std::optional<t_qorlog_level> level = command_line_level())
            s_logConfigCommandLine = log_config{*level, 1};

        std::string folder = log_folder();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) object_error(nullptr, "logging: cannot create log folder %s: %s", folder.c_str(), ec.message().c_str());
        // The start-up's messages are written as they come; the logging
        // thread and its queue are made once the program is running (a
        // program that only starts, runs a patch and quits never needs them).
        set_folder_and_mode(folder.c_str(), QORLOG_MODE_ASYNC_BLOCK, 0);
        s_threadAwaited = true;

        const log_config &config = effective_config();
        if (config.level == QORLOG_LEVEL_OFF) return;

        t_qorlogsink *sink = qorlogger_sink_createfilesink(main_log_file_name().c_str(), kMainFileSize, kMainFileCount);
        t_qorlogger *logger = qorlogger_new(kMainLoggerName, 1, &sink);
        if (logger) {
            qorlogger_setlevel(logger, config.level);
            qorlogger_setflushlevel(logger, QORLOG_LEVEL_TRACE);
            qorlogger_setpattern(logger, kMainPattern);
            qorlog_addlogger(logger);
            if (config.logtosystemconsole) qorlogger_logtoconsole(logger, 1);
            qorlogger_setlevel(logger, config.level);  // the console sink too
        }
        qorlogger_release(logger);
        qorlogger_sink_release(sink);

        qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "qor logging initialized: logging to %s", folder.c_str());
        if (s_logConfigCommandLine)
            qorlogger_log(nullptr, QORLOG_LEVEL_WARN,
                          "logging: --log found on command line, overriding logging prefs");
    });
}

void logging_shutdown(void) { qorlog_shutdown(); }

}  // extern "C"

namespace qor::kernel {

void logging_startthread() {
    guarded("logging_startthread", [] {
        if (!s_threadAwaited) return;
        s_threadAwaited = false;
        start_thread_pool();
        std::shared_ptr<spdlog::details::thread_pool> pool = spdlog::thread_pool();
        std::lock_guard<std::mutex> hold(s_loggersLock);
        for (const std::weak_ptr<spdlog::logger> &w : s_loggers)
            if (logger_ptr logger = w.lock())
                if (auto *deferred = dynamic_cast<deferred_logger *>(logger.get())) deferred->go_async(pool);
    });
}

}  // namespace qor::kernel

extern "C" {

const char *logging_getloglevel(void) {
    t_qorlog_level level = effective_config().level;
    for (const level_name &entry : s_levelMap)
        if (entry.level == level) return entry.name.data();
    return "info";
}

t_qorlog_level logging_get_pref_loglevel(void) { return s_logConfig.level; }

char logging_get_pref_logtosystemconsole(void) { return s_logConfig.logtosystemconsole; }

void logging_set_pref_loglevel(t_qorlog_level level) {
    s_logConfig.level = checked_level(level);
    apply_to_main_logger([](t_qorlogger *logger) { qorlogger_setlevel(logger, s_logConfig.level); });
}

void logging_set_pref_logtosystemconsole(char on) {
    s_logConfig.logtosystemconsole = on ? 1 : 0;
    apply_to_main_logger([](t_qorlogger *logger) {
        qorlogger_logtoconsole(logger, s_logConfig.logtosystemconsole);
        qorlogger_setlevel(logger, effective_config().level);
    });
}

}  // extern "C"
