// What must hold for any bytes read as a URL request dictionary (JSON): a
// "jurl" given the dictionary without a receiver and without a result
// pointer reads it and prepares the request (the address, its parameters,
// the post data and its type, the time-out) and stops before the network.
// No crash, nothing read past a buffer (outside text becomes the toolkit's
// strings here), nothing left behind. The "receiver" entry is taken out
// first: a dictionary in its place would be taken for a receiver and the
// request made. Returns "" when all holds, else what failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qor/qor.h"
#include "qor/qor_network.h"

namespace qor::fuzz {

inline std::string url_request_check(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_dictionary *d = dictionary_fromjson(text.c_str());
    if (!d) return "";
    if (dictionary_hasentry(d, gensym("receiver"))) dictionary_deleteentry(d, gensym("receiver"));
    jurl_initclass();
    auto *url = static_cast<object *>(object_new_imp(gensym("nobox"), gensym("jurl"), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!url) {
        object_free(d);
        return "no jurl";
    }
    object_method(url, gensym("dictionary"), d, nullptr);
    object_free(url);
    object_free(d);
    return "";
}

}  // namespace qor::fuzz
