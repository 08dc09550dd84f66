// A shared library opened by name when first needed rather than linked, and
// its functions taken by name: for libraries most runs of the program never
// use, whose loading and relocation would cost every start.
#pragma once

#include <dlfcn.h>

namespace qor::platform {

class library_functions {
public:
    // Opened for the life of the process, its symbols kept to itself.
    explicit library_functions(const char *name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            const char *why = ::dlerror();
            why_ = why ? why : "not found";
        }
    }
    bool opened() const { return handle_ != nullptr; }
    // Why the library could not be opened.
    const char *why() const { return why_; }

    // Fills field with the function of that name; the first one missing is kept.
    template <typename F>
    void take(F &field, const char *name) {
        field = handle_ ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
        if (!field && !missing_) missing_ = name;
    }
    // The first function asked for that the library lacks, or null.
    const char *missing() const { return missing_; }

    // Gives the library up (when it lacks a function the caller needs).
    void close() {
        if (handle_) ::dlclose(handle_);
        handle_ = nullptr;
    }

private:
    void *handle_;
    const char *why_ = nullptr;
    const char *missing_ = nullptr;
};

}  // namespace qor::platform
