// What must hold when a text editor object is given any bytes with any length
// and encoding ("settextwithlength"): the first byte of an input chooses the
// encoding (none, "utf-8", "macroman"), the next four the length (any 32-bit
// value, brought within the text as a caller's length is), the rest is the
// text, in a block of exactly its size and a closing zero. A text that is
// taken reaches the editor as valid UTF-8 (given UTF-8, the bytes up to the
// length, as a C string); a refused one leaves the editor's text as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "qor/qor.h"
#include "qor/qor_charset.h"
#include "recording_editor.h"

namespace qor::fuzz {

inline std::string jed_text_roundtrip(const std::uint8_t *data, std::size_t size) {
    if (size < 5) return "";
    qor::test::install_recording_editor();
    const int choice = data[0] % 3;
    std::int32_t length = 0;
    std::memcpy(&length, data + 1, sizeof length);
    const std::string given(reinterpret_cast<const char *>(data + 5), size - 5);
    const std::unique_ptr<char[]> block(new char[given.size() + 1]);
    std::memcpy(block.get(), given.data(), given.size());
    block[given.size()] = 0;
    if (length > 0 && static_cast<std::size_t>(length) > given.size())
        length = static_cast<std::int32_t>(static_cast<std::size_t>(length) % (given.size() + 1));
    const std::size_t measured = length > 0 ? static_cast<std::size_t>(length) : std::strlen(block.get());

    auto *x = static_cast<object *>(object_new_imp(gensym("nobox"), gensym("jed"), nullptr,
                                                   reinterpret_cast<void *>(1), nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr));
    if (!x) return "no text editor was made";
    object_method(x, gensym("settext"), const_cast<char *>("before"), gensym("utf-8"));
    symbol *encoding = choice == 0 ? nullptr : gensym(choice == 1 ? "utf-8" : "macroman");
    void *const given_length = reinterpret_cast<void *>(static_cast<t_ptr_int>(length));
    const auto result = reinterpret_cast<t_ptr_int>(
        object_method(x, gensym("settextwithlength"), block.get(), given_length, encoding));
    char *now = nullptr;
    object_method(x, gensym("gettext"), &now);
    const std::string shown = now ? now : "";
    if (now) sysmem_freeptr(now);
    object_free(x);

    if (result != 0) return shown == "before" ? "" : "a refused text replaced the editor's text";
    if (!charset_isvalidutf8(const_cast<char *>(shown.c_str()), static_cast<long>(shown.size()), nullptr))
        return "the editor was given text that is not UTF-8";
    if (choice == 1 && shown != std::string(given.substr(0, measured)).c_str())
        return "UTF-8 text was changed on its way to the editor";
    return "";
}

}  // namespace qor::fuzz
