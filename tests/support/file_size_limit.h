// The process's file-size limit lowered for a scope, so that a write fails
// half way through a file: a write past the limit fails (its signal is
// ignored meanwhile) instead of ending the process.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace qor::test {

class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        was_ = signal(SIGXFSZ, SIG_IGN);
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, was_);
    }
    file_size_limit(const file_size_limit &) = delete;
    file_size_limit &operator=(const file_size_limit &) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    sighandler_t was_ = SIG_DFL;
    bool ok_ = false;
};

}  // namespace qor::test
