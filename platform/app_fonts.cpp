// The program's own fonts: see app_fonts.h. Both fontconfig and the
// toolkit's scan walk a folder's subfolders themselves, so a folder is given
// to them once, and a folder inside one given already is skipped.
#include "platform/app_fonts.h"

#include <fontconfig/fontconfig.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace qor::platform {

namespace {

namespace fs = std::filesystem;

std::mutex g_lock;
std::vector<fs::path> g_folders;  // registered, in their canonical form
std::atomic<unsigned> g_generation{0};

// The thread making the toolkit's font list, while it runs.
std::mutex g_prepare_lock;
std::thread g_prepare;
std::atomic<bool> g_prepare_pending{false};

bool inside(const fs::path &folder, const fs::path &ancestor) {
    auto a = ancestor.begin(), f = folder.begin();
    for (; a != ancestor.end(); ++a, ++f)
        if (f == folder.end() || *a != *f) return false;
    return true;
}

}  // namespace

void fontconfig_in_use() {
    static const bool finished_at_exit = std::atexit(FcFini) == 0;
    (void)finished_at_exit;
}

void app_fonts_prepare() {
    std::lock_guard<std::mutex> hold(g_prepare_lock);
    static bool started = false;
    if (started) return;
    started = true;
    g_prepare_pending.store(true, std::memory_order_release);
    // Under the registration lock: a folder registered meanwhile waits for
    // the list, which it adds to.
    g_prepare = std::thread([] {
        std::lock_guard<std::mutex> registering(g_lock);
        juce::Font::findAllTypefaceNames();
    });
}

void app_fonts_ready() {
    if (!g_prepare_pending.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(g_prepare_lock);
    if (g_prepare.joinable()) g_prepare.join();
    g_prepare_pending.store(false, std::memory_order_release);
}

bool app_fonts_add_folder(const std::string &folder) {
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    if (error || !fs::is_directory(canonical, error)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const fs::path &known : g_folders)
        if (inside(canonical, known)) return false;
    g_folders.push_back(canonical);
    fontconfig_in_use();
    FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8 *>(canonical.c_str()));
    juce::Typeface::scanFolderForFonts(juce::File(juce::String::fromUTF8(canonical.c_str())));
    // Typefaces looked up before (a family not found then) are looked up again.
    juce::Typeface::clearTypefaceCache();
    g_generation.fetch_add(1, std::memory_order_release);
    return true;
}

unsigned app_fonts_generation() { return g_generation.load(std::memory_order_acquire); }

}  // namespace qor::platform
