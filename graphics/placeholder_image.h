// The built-in placeholder for image data that does not decode. Internal to
// the library.
#pragma once

#include <string_view>

namespace qor::graphics {

// A 512 x 512 PNG as Base64 on one line.
std::string_view placeholder_image_base64();

}  // namespace qor::graphics
