// Records what the application's stand-ins for later layers are asked
// ("service detail"), while a scope is alive: see app/receiver/standins.h.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

class standin_recorder {
public:
    standin_recorder() {
        asked().clear();
        gensym("##qor_standin##")->binding = reinterpret_cast<void *>(&record);
    }
    ~standin_recorder() { gensym("##qor_standin##")->binding = nullptr; }
    standin_recorder(const standin_recorder &) = delete;
    standin_recorder &operator=(const standin_recorder &) = delete;

    static std::vector<std::string> &asked() {
        static std::vector<std::string> requests;
        return requests;
    }

private:
    static void record(const char *service, const char *detail) {
        asked().push_back(std::string(service) + (detail && *detail ? std::string(" ") + detail : ""));
    }
};

}  // namespace qor::test
