// What a bundle tells about itself without its code being loaded.
//
// An external's bundle: On Linux an external is a folder "NAME.qbo" holding the shared
// library "NAME.so" and its information "Info.json": one JSON object with the
// bundle's version text under "version" (for example "9.1.2") and, under
// "YorvObjectProperties", an object of text keys and text values.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qor::kernel {

struct bundle_info {
    std::string version;  // empty when the bundle has none
    // The "YorvObjectProperties" pairs in the file's order; entries whose
    // value is not a text are left out.
    std::vector<std::pair<std::string, std::string>> properties;
    bool has_properties = false;  // the file holds a "YorvObjectProperties" object
};

// The information of the bundle folder at a native path. False when nothing
// there opens as a bundle (no folder). A bundle without "Info.json" has none;
// one whose file can't be read as a JSON object has none either, and the
// error is posted.
bool bundle_info_read(const std::string &bundle, bundle_info &out);

// An application bundle's information, "Contents/Info.plist": the text of a
// key's string value in the bundle folder at a native path; empty when it has
// none.
std::string bundle_info_string(const std::string &bundle, const char *key);

}  // namespace qor::kernel
