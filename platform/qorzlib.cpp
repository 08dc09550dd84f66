// The zip support on the toolkit's ZipFile.
#include "platform/qorzlib.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include <juce_core/juce_core.h>

#include "platform/toolkit_text.h"
#include "platform/unicode_text.h"
#include "qor/qor_class.h"
#include "qor/qor_console.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

namespace qor::platform {

namespace {

// A member name that stays inside the folder it is unpacked into.
bool member_is_safe(const juce::String &raw) {
    const juce::String name = raw.replaceCharacter('\\', '/');
    if (name.startsWithChar('/') || name.containsChar(':')) return false;
    juce::StringArray parts;
    parts.addTokens(name, "/", "");
    for (const juce::String &part : parts)
        if (part == "..") return false;
    return true;
}

// The member count that the archive's end record gives, the record looked
// for as the toolkit's reader looks for it (within the last mebibyte, the
// last one found); -1 when the file holds none, so is no zip archive.
int recorded_members(const juce::File &archive) {
    juce::FileInputStream in(archive);
    if (!in.openedOk()) return -1;
    constexpr juce::int64 kRecord = 22;
    const juce::int64 total = in.getTotalLength();
    if (!in.setPosition(std::max<juce::int64>(0, total - 1048576 - kRecord))) return -1;
    juce::MemoryBlock tail;
    in.readIntoMemoryBlock(tail);
    const auto *p = static_cast<const unsigned char *>(tail.getData());
    const std::size_t n = tail.getSize();
    if (n < static_cast<std::size_t>(kRecord)) return -1;
    for (std::size_t i = n - kRecord + 1; i-- > 0;)
        if (p[i] == 'P' && p[i + 1] == 'K' && p[i + 2] == 5 && p[i + 3] == 6) return p[i + 10] | (p[i + 11] << 8);
    return -1;
}

// The first folder on the member's way (the member itself when it is a
// folder) that is a symbolic link already in the target folder; none when
// the way is free. The toolkit refuses to write through such a link only
// after it has deleted the file the member replaces, which lies outside.
juce::File link_on_the_way(const juce::File &target, const juce::String &raw) {
    const juce::String name = raw.replaceCharacter('\\', '/');
    juce::File f = target.getChildFile(name);
    if (!name.endsWithChar('/')) f = f.getParentDirectory();
    for (; f != target && f.isAChildOf(target); f = f.getParentDirectory())
        if (f.isSymbolicLink()) return f;
    return {};
}

}  // namespace

bool unzip(const std::string &archive, const std::string &folder, std::string &error) {
    // The toolkit's strings take valid UTF-8 only, and a repaired name would
    // name another file.
    for (const std::string *path : {&archive, &folder})
        if (!utf8_well_formed(path->data(), path->size()) || path->find('\0') != std::string::npos) {
            error = "the path is not valid UTF-8";
            return false;
        }
    const juce::File source(toolkit_string(archive));
    const juce::File target(toolkit_string(folder));
    if (!source.existsAsFile()) {
        error = "no such archive";
        return false;
    }
    juce::ZipFile zip(source);
    // The toolkit's reader finds no members in a file that is no archive and
    // stops quietly at a damaged directory: neither is an archive unpacked.
    const int recorded = recorded_members(source);
    if (recorded < 0) {
        error = "not a zip archive";
        return false;
    }
    if (zip.getNumEntries() < recorded) {
        error = "the archive is damaged: " + std::to_string(zip.getNumEntries()) + " of its " +
                std::to_string(recorded) + " members can be read";
        return false;
    }
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        const juce::ZipFile::ZipEntry *entry = zip.getEntry(i);
        if (!entry) continue;
        if (!member_is_safe(entry->filename) || entry->isSymbolicLink) {
            error = "member " + entry->filename.toStdString() + " would be written outside the folder";
            return false;
        }
        if (const juce::File link = link_on_the_way(target, entry->filename); link != juce::File()) {
            error = "member " + entry->filename.toStdString() + " would be written through the link " +
                    link.getRelativePathFrom(target).toStdString();
            return false;
        }
    }
    if (!target.createDirectory()) {
        error = "cannot create the folder";
        return false;
    }
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        const juce::Result r = zip.uncompressEntry(i, target, juce::ZipFile::OverwriteFiles::yes,
                                                   juce::ZipFile::FollowSymlinks::no);
        if (r.failed()) {
            error = r.getErrorMessage().toStdString();
            return false;
        }
        // The toolkit writes what the member's data gives and says nothing
        // when that ends early (damaged data, a full disk).
        const juce::ZipFile::ZipEntry *entry = zip.getEntry(i);
        const juce::String name = entry ? entry->filename.replaceCharacter('\\', '/') : juce::String();
        if (!entry || entry->isSymbolicLink || name.isEmpty() || name.endsWithChar('/')) continue;
        const juce::File written = target.getChildFile(name);
        if (written.getSize() != entry->uncompressedSize) {
            error = "member " + entry->filename.toStdString() + " is damaged: " + std::to_string(written.getSize()) +
                    " of its " + std::to_string(entry->uncompressedSize) + " bytes were unpacked";
            return false;
        }
    }
    return true;
}

}  // namespace qor::platform

namespace {

struct t_qorzlib {
    object ob;
};

qorclass *g_class = nullptr;

void *qorzlib_new() { return object_alloc(g_class); }

// Null when everything was unpacked; else the object itself, after the
// reason was posted.
void *qorzlib_unzip(t_qorzlib *x, const char *archive, const char *folder) {
    std::string error;
    if (archive && folder && qor::platform::unzip(archive, folder, error)) return nullptr;
    object_error(&x->ob, "unzip %s: %s", archive ? archive : "", archive && folder ? error.c_str() : "no file");
    return x;
}

}  // namespace

extern "C" void qorzlib_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("qorzlib", reinterpret_cast<method>(reinterpret_cast<void (*)()>(qorzlib_new)), nullptr, sizeof(t_qorzlib), nullptr, 0);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(qorzlib_unzip)), "unzip", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}
