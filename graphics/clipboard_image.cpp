// An image from the desktop's clipboard. Any program may own the clipboard,
// so its bytes are read at most to the size the image reader accepts and
// decoded by that reader, which checks the declared size before it makes
// any pixel.
#include <string>
#include <vector>

#include "graphics/image_codecs.h"
#include "graphics/jgraphics_internal.h"
#include "platform/desktop.h"
#include "platform/x11_desktop.h"

namespace {

// Encoded images of the types the reader decodes, most wanted first.
const char *const kImageTypes[] = {"image/png", "image/jpeg", "image/gif"};

// The largest encoding of an image the reader accepts.
constexpr std::size_t kMaxTransfer = static_cast<std::size_t>(JGRAPHICS_MAX_IMAGE_PIXELS) * 4;

}  // namespace

extern "C" long systemclip_getimage(t_jsurface **surface) {
    if (surface) *surface = nullptr;
    // This program puts only text on the clipboard.
    if (qor::platform::clipboard_is_this_programs()) return -1;
    const std::vector<std::string> offered = qor::platform::x11::clipboard_types();
    const char *type = nullptr;
    for (const char *t : kImageTypes) {
        for (const std::string &o : offered)
            if (o == t) type = t;
        if (type) break;
    }
    if (!type) return -1;
    if (!surface) return 0;
    std::string bytes;
    if (qor::platform::x11::clipboard_read(type, kMaxTransfer, bytes) != qor::platform::x11::transfer::ok) return -1;
    const juce::Image image = qor::graphics::decode_image(bytes.data(), bytes.size());
    if (!image.isValid()) return -1;
    *surface = qor::graphics::surface_from_image(image);
    return *surface ? 0 : -1;
}
