// The outside audio framework: a bundle "QorAudioAPI.framework" in the
// private frameworks folder "Frameworks" beside the program, holding the
// shared library QorAudioAPI.so. Start-up loads it and calls its
// "z_sysinit" with 0; shut-down releases it. Each failure is posted to the
// console and start-up goes on without the audio layer.
#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

#include "app/shell/shell.h"
#include "platform/bundle.h"
#include "platform/platform.h"
#include "qor/qor.h"

namespace {

// Released by the shut-down.
void *g_audio_bundle = nullptr;

bool is_folder(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The private frameworks folder, or the empty text when there is none.
std::string frameworks_folder() {
    const std::string exe = qor::platform::executable_path();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = exe.substr(0, slash + 1) + "Frameworks";
    return is_folder(folder) ? folder : std::string();
}

}  // namespace

extern "C" {

void ad_load_vyx(void) {
    const std::string frameworks = frameworks_folder();
    if (frameworks.empty()) {
        object_post(nullptr, "unable to get frameworks URL to load audio lib!");
        return;
    }
    const std::string library = frameworks + "/QorAudioAPI.framework/QorAudioAPI.so";
    std::string error;
    g_audio_bundle = qor::platform::bundle_load(library, error);
    if (!g_audio_bundle) {
        object_post(nullptr, "unable to create bundle for audio lib!");
        return;
    }
    using sysinit_fn = void (*)(long);
    auto sysinit = reinterpret_cast<sysinit_fn>(qor::platform::bundle_function(g_audio_bundle, "z_sysinit"));
    if (!sysinit) {
        object_post(nullptr, "unable to get init function from audio lib!");
        return;
    }
    sysinit(0);
}

void ad_release_vyx(void) {
    if (!g_audio_bundle) return;
    ::dlclose(g_audio_bundle);
    g_audio_bundle = nullptr;
}

}  // extern "C"
