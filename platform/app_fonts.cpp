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
#include <vector>

namespace qor::platform {

namespace {

namespace fs = std::filesystem;

std::mutex g_lock;
std::vector<fs::path> g_folders;  // registered, in their canonical form
std::atomic<unsigned> g_generation{0};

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
