// What must hold for any bytes opened as a patcher file (JSON or legacy text):
// opening never fails other than by making nothing (and saying why), and a
// patcher that was made saves to text that opens again. The file is opened
// through the loader, as a user opens one, with the headless object box and
// a test class in the class list.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "patcher_standins.h"
#include "qor/qor.h"

namespace qor::fuzz {

// The folder the inputs are written to, made once per process.
inline const std::string &patcher_file_folder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/qor_patcherfile_XXXXXX";
        const char *made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

inline object *open_patcher_file(const std::string &name, const std::string &bytes, t_fourcc type) {
    const std::string full = patcher_file_folder() + "/" + name;
    std::ofstream(full, std::ios::binary | std::ios::trunc) << bytes;
    char file[QOR_PATH_CHARS];
    t_path folder = 0;
    if (path_frompathname(full.c_str(), &folder, file) != 0) return nullptr;
    return lowload_type(file, folder, type, 0, nullptr, 0);
}

inline std::string patcher_file_roundtrip(const std::uint8_t *data, std::size_t size) {
    static const bool installed = [] {
        qor::test::install_patcher_standins();
        return true;
    }();
    (void)installed;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const bool json = bytes.substr(0, 256).find("\"patcher\"") != std::string::npos;
    const t_fourcc type = json ? 0x4A534F4E /* JSON */ : 0x54455854 /* TEXT */;
    object *made = open_patcher_file(json ? "input.qorpat" : "input.txt", bytes, type);
    if (!made) {
        qor::test::close_orphan_views();
        return "";
    }
    std::string failure;
    if (loader_inload()) failure = "the load did not end";
    t_handle text = nullptr;
    if (object_classname(made) == gensym("jpatcher")) object_method(made, gensym("savetohandle"), &text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (text) {
        // The runtime programs make no text; the editor's must open again.
        object *again = jpatcher_load_frombuffer("again.qorpat", 0, *text, sysmem_handlesize(text) - 1, 0, nullptr);
        if (!again)
            failure = "a saved patcher does not open again";
        else
            object_free(again);
        sysmem_freehandle(text);
    }
    object_free(made);
    // The windows of the patchers that went (subpatchers shown as they
    // opened) close with them.
    qor::test::close_orphan_views();
    return failure;
}

}  // namespace qor::fuzz
