// Stand-ins that record what they were asked: see standins.h.
#include "app/receiver/standins.h"

#include <cstdarg>
#include <cstdio>

#include "qor/qor.h"

namespace qor::app {

void standin(const char *service, const char *fmt, ...) {
    char detail[1024] = {};
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(detail, sizeof detail, fmt ? fmt : "", args);
    va_end(args);
    using recorder = void (*)(const char *, const char *);
    if (void *bound = gensym("##qor_standin##")->binding) {
        reinterpret_cast<recorder>(bound)(service, detail);
        return;
    }
    qorlogger_log(nullptr, QORLOG_LEVEL_DEBUG, "%s %s (not available yet)", service, detail);
}

}  // namespace qor::app
