// External bundles: the library's ELF header, who may have changed the
// bundle, and the dynamic loader.
#include "platform/bundle.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace qor::platform {

namespace {

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#else
#error "the ELF machine of this processor is not named here"
#endif

constexpr unsigned char kClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

// Whether every loadable segment that the library's program headers name
// lies within the file. The dynamic loader maps such segments without
// checking them against the file's length, and the first touch of a page
// past the end (clearing the tail of a segment's last page, say) kills the
// process with SIGBUS, so a truncated library is refused here, with the
// reason in error. Headers that cannot be read are left to the loader,
// which reports them itself.
bool segments_within_file(const std::string &library, std::string &error) {
    int fd = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    bool whole = true;
    struct stat st {};
    ElfW(Ehdr) header {};
    if (::fstat(fd, &st) == 0 && ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_phentsize == sizeof(ElfW(Phdr))) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        for (unsigned i = 0; i < header.e_phnum && whole; ++i) {
            ElfW(Phdr) segment {};
            const auto at = static_cast<off_t>(header.e_phoff + static_cast<std::uint64_t>(i) * sizeof segment);
            if (::pread(fd, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) break;
            // A segment of zeroed storage alone maps nothing of the file.
            if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
            const std::uint64_t offset = segment.p_offset, length = segment.p_filesz;
            if (offset > size || length > size - offset) whole = false;
        }
    }
    ::close(fd);
    if (!whole) error = library + ": file too short: the library is truncated";
    return whole;
}

}  // namespace

std::string bundle_executable_path(const std::string &bundle) {
    std::string folder = bundle;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string name = folder.substr(folder.find_last_of('/') + 1);
    if (std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return folder + "/" + name + ".so";
}

bool executable_matches_machine(const std::string &library) {
    int fd = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // e_ident and the two half-words after it are laid out alike in both classes.
    unsigned char header[EI_NIDENT + 4] = {};
    ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof header)) return false;
    if (std::memcmp(header, ELFMAG, SELFMAG) != 0) return false;
    if (header[EI_CLASS] != kClass || header[EI_DATA] != kData) return false;
    const unsigned machine = kData == ELFDATA2LSB ? header[EI_NIDENT + 2] | header[EI_NIDENT + 3] << 8
                                                  : header[EI_NIDENT + 2] << 8 | header[EI_NIDENT + 3];
    return machine == kMachine;
}

bool bundle_changeable_by_others(const std::string &bundle, const std::string &library) {
    const uid_t user = ::geteuid();
    for (const std::string *path : {&bundle, &library}) {
        struct stat st {};
        if (::stat(path->c_str(), &st) != 0) return true;
        if (st.st_uid != user && st.st_uid != 0) return true;
        if (st.st_mode & (S_IWGRP | S_IWOTH)) return true;
    }
    return false;
}

void *bundle_load(const std::string &library, std::string &error) {
    error.clear();
    if (!segments_within_file(library, error)) return nullptr;
    void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *text = ::dlerror();
        error = text ? text : "";
    }
    return handle;
}

std::string bundle_resource_path(const std::string &bundle, const std::string &file) {
    std::string folder = bundle;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string path = folder + "/Contents/Resources/" + file;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

void *bundle_function(void *handle, const char *name) {
    return handle && name ? ::dlsym(handle, name) : nullptr;
}

}  // namespace qor::platform
