// Surfaces: reference-counted images that contexts draw into, made blank,
// from files, bytes, Base64 text or bundle resources, or over pixel memory
// the caller owns; their pixels, locks, scrolling and clearing; and the
// writers (PNG, JPEG, in memory and Base64).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>

#include "graphics/image_codecs.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/placeholder_image.h"
#include "kernel/foundation/utilities.h"
#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "qor/qor.h"

namespace {

using qor::graphics::image_size_allowed;

// Formats other than the two named ones fall through to a single-channel image, so an unexpected
// value still yields a usable toolkit format and not an error.
juce::Image::PixelFormat toolkit_format(t_jgraphics_format format) {
    switch (format) {
        case JGRAPHICS_FORMAT_ARGB32: return juce::Image::ARGB;
        case JGRAPHICS_FORMAT_RGB24: return juce::Image::RGB;
        default: return juce::Image::SingleChannel;
    }
}

int pixel_stride_of(juce::Image::PixelFormat format) { return format == juce::Image::RGB ? 3 : 4; }

// Gives std::free the release signature. Blocks made here with malloc or calloc pass themselves as
// the release argument, so the same pointer serves as data and argument.
void free_release(void *block) { std::free(block); }

class RawImageType;

// Pixels in memory the image need not own: the release function runs with
// its argument when the data is finally freed.
class RawImage final : public juce::ImagePixelData {
public:
    // Takes the pointer without copying it. The line stride is stored as given and may exceed
    // width times pixel stride, so code walking the rows must step by the stride and not by the
    // width.
    RawImage(juce::Image::PixelFormat format, int width, int height, int line_stride, uint8_t *data,
             void (*release)(void *), void *release_arg)
        : juce::ImagePixelData(format, width, height),
          pixel_stride_(pixel_stride_of(format)),
          line_stride_(line_stride),
          data_(data),
          release_(release),
          release_arg_(release_arg) {}
    // Runs when the last juce::Image sharing these pixels goes, which may be later than the
    // destruction of the surface if someone kept the image. With no release function the memory
    // stays the caller's, and it must outlive all those images.
    ~RawImage() override {
        if (release_) release_(release_arg_);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override {
        // The context is about to draw into the pixels, so listeners that cache something made
        // from the old content are told first.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }
    // Copies whole rows, padding included, so the copy keeps the same stride. The copy owns its
    // block through free_release, whatever release function the source had, and so does not depend
    // on the caller's memory.
    Ptr clone() override {
        const size_t bytes = static_cast<size_t>(line_stride_) * static_cast<size_t>(height);
        // An image with no bytes still asks for one, because malloc(0) may return null and would
        // then look like a failed allocation.
        auto *copy = static_cast<uint8_t *>(std::malloc(bytes ? bytes : 1));
        if (!copy) return nullptr;
        std::memcpy(copy, data_, bytes);
        return *new RawImage(pixelFormat, width, height, line_stride_, copy, free_release, copy);
    }
    // Defined after RawImageType, since that class is only declared at this point and make_unique
    // needs its full definition.
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData &bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override {
        // Byte position of pixel (x, y). With 4-byte pixels and a stride of 40, pixel (2, 3) lies
        // at 2 * 4 + 3 * 40 = 128. If the image is 10 rows high, the size set below is 400 - 128 =
        // 272, the bytes left to the end of the block.
        const size_t offset = static_cast<size_t>(x) * static_cast<size_t>(pixel_stride_) +
                              static_cast<size_t>(y) * static_cast<size_t>(line_stride_);
        bitmap.data = data_ + offset;
        bitmap.size = static_cast<size_t>(line_stride_) * static_cast<size_t>(height) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = line_stride_;
        bitmap.pixelStride = pixel_stride_;
        // Write-only and read-write access both count as a change and are announced when the
        // access begins, before the pixels are altered. Read-only access must stay silent, or mere
        // reading would discard cached copies.
        if (mode != juce::Image::BitmapData::readOnly) sendDataChangeMessage();
    }

private:
    int pixel_stride_, line_stride_;
    uint8_t *data_;
    void (*release_)(void *);
    void *release_arg_;
};

// Lets JUCE make further images of the same kind as a RawImage, for instance when it converts or
// rescales one. These own their blocks, unlike an image laid over a caller's memory.
class RawImageType final : public juce::ImageType {
public:
    juce::ImagePixelData::Ptr create(juce::Image::PixelFormat format, int width, int height,
                                     bool clear) const override {
        // Rows are packed with no padding: an RGB image 10 pixels wide has a stride of 30. Sides
        // below one count as one for the allocation only, so the block is never empty while the
        // image keeps the size asked for.
        const int stride = pixel_stride_of(format) * std::max(width, 1);
        const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(std::max(height, 1));
        auto *data = static_cast<uint8_t *>(clear ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (!data) return nullptr;
        return *new RawImage(format, width, height, stride, data, free_release, data);
    }
    // JUCE compares these ids to decide whether an image already has the wanted type, so the
    // number must differ from those of the other image types in use.
    int getTypeID() const override { return 101; }
};

std::unique_ptr<juce::ImageType> RawImage::createType() const { return std::make_unique<RawImageType>(); }

// The surfaces shared by file name and path; no references held.
std::unordered_map<symbol *, t_jsurface *> &surface_cache() {
    // Keyed by symbol pointer, not by text. The entries do not keep surfaces alive, so
    // jgraphics_surface_destroy has to remove an entry before it frees the surface.
    static std::unordered_map<symbol *, t_jsurface *> cache;
    return cache;
}

bool valid(t_jsurface *s) { return s && s->image.isValid(); }

// The native path of a file of the folder that need not exist; empty when
// none can be made.
std::string native_path(const char *filename, t_path path) {
    // Works in two steps: folder and name become a full path, which is then put into native form
    // with slashes. A failure of either step gives the empty string, which the callers test for.
    char pathname[QOR_PATH_CHARS] = {};
    char native[QOR_PATH_CHARS] = {};
    if (!filename || path_topotentialname(path, filename, pathname, 0) != 0) return {};
    if (path_nameconform(pathname, native, QOR_PATHSTYLE_SLASH, QOR_PATHTYPE_NATIVE) != 0) return {};
    return native;
}

// The stream's own reads: a file that cannot be read (a folder opens, then
// fails its first read) ends as an error rather than an exception.
bool read_whole_file(const std::string &file, std::string &bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes count, so
        // they are appended before the loop tests the stream again. A file of 100000 bytes arrives
        // as 65536 and then 34464.
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    // Reaching the end also sets the fail bit, so only the bad bit tells a real read error from a
    // normal finish.
    return !in.bad();
}

// Returns 0 on success and -1 for each kind of failure. The image is encoded fully in memory
// first, so a failed encoding never touches an existing file at the target. The dpi is used for
// PNG only.
long write_surface(t_jsurface *s, const char *filename, t_path path, bool png, long dpi) {
    if (!valid(s)) return -1;
    const std::string target = native_path(filename, path);
    if (target.empty()) return -1;
    juce::MemoryBlock encoded;
    const bool ok = png ? qor::graphics::encode_png(s->image, dpi, encoded)
                        : qor::graphics::encode_jpeg(s->image, 1.0f, encoded);
    if (!ok) return -1;
    return qor::platform::save_file(target.c_str(), encoded.getData(), encoded.getSize()) == 0 ? 0 : -1;
}

// The in-memory counterpart of write_surface. It uses JPEG quality 0.85 where the file writer uses
// 1.0, and passes a dpi of 0 for PNG. A format other than these two gives false.
bool encode(t_jsurface *s, long format, juce::MemoryBlock &out) {
    if (!valid(s)) return false;
    if (format == JGRAPHICS_FILEFORMAT_PNG) return qor::graphics::encode_png(s->image, 0, out);
    if (format == JGRAPHICS_FILEFORMAT_JPEG) return qor::graphics::encode_jpeg(s->image, 0.85f, out);
    return false;
}

// A resource name names a file of the resource folder itself.
bool safe_resource_name(const char *name) {
    // Refuses null and empty names, a slash, and two dots in a row anywhere, so "a..b" is refused
    // as well as "../a". The same test is applied to extensions, since they become part of the
    // file name.
    return name && *name && !std::strchr(name, '/') && !std::strstr(name, "..");
}

// Shared by both for_data creators. When it returns null for bad arguments, the release function
// has not been run and the caller still owns the memory; once the image exists, its destructor
// runs the release.
t_jsurface *surface_over_data(unsigned char *data, t_jgraphics_format format, long width, long height, long stride,
                              void (*release)(void *), void *releasearg) {
    const juce::Image::PixelFormat toolkit = toolkit_format(format);
    // The stride must hold at least one full row: an RGB image 10 pixels wide needs 30 or more. A
    // negative stride therefore fails here too.
    if (!data || !image_size_allowed(width, height) || stride < pixel_stride_of(toolkit) * width) return nullptr;
    juce::Image image(*new RawImage(toolkit, static_cast<int>(width), static_cast<int>(height),
                                    static_cast<int>(stride), data, release, releasearg));
    return qor::graphics::surface_from_image(image);
}

}  // namespace

namespace qor::graphics {

// The surface shares the pixel data of the image passed in, because copying a juce::Image copies
// only a reference. Drawing into the surface thus shows in the caller's image. An invalid image
// gives null, which lets the decoding creators pass their result straight in.
t_jsurface *surface_from_image(const juce::Image &image) {
    if (!image.isValid()) return nullptr;
    auto *s = new _jsurface;
    s->image = image;
    return s;
}

// Makes the drawing context on first use and keeps it for later calls. The ownership flag is set
// only for a context made here, so jgraphics_surface_destroy leaves one installed from elsewhere
// alone. The pointer belongs to the surface and must not be deleted by the caller.
juce::Graphics *surface_graphics(t_jsurface *s) {
    if (!s) return nullptr;
    if (!s->graphics && s->image.isValid()) {
        s->graphics = new juce::Graphics(s->image);
        s->owns_graphics = 1;
    }
    return s->graphics;
}

}  // namespace qor::graphics

t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image &image) {
    return qor::graphics::surface_from_image(image);
}

// The image returned shares pixels with the surface and stays usable after the surface is
// destroyed. A null surface gives an invalid image.
juce::Image jgraphics_image_from_surface(t_jsurface *s) { return s ? s->image : juce::Image(); }

extern "C" {

t_jsurface *jgraphics_image_surface_create(t_jgraphics_format format, long width, long height) {
    // A zero side becomes one pixel before the size check, so 0 by 20 gives a 1 by 20 surface. The
    // new image starts cleared.
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    if (!image_size_allowed(width, height)) return nullptr;
    return qor::graphics::surface_from_image(
        juce::Image(toolkit_format(format), static_cast<int>(width), static_cast<int>(height), true));
}

// Hands back its argument so that it can be used inside an expression, as the cache lookup does.
// Each reference taken here must be matched by one jgraphics_surface_destroy.
t_jsurface *jgraphics_surface_reference(t_jsurface *s) {
    if (s) s->refcount++;
    return s;
}

void jgraphics_surface_destroy(t_jsurface *s) {
    // Only the call that brings the count to zero goes on to free the surface; earlier ones just
    // give up their reference.
    if (!s || --s->refcount > 0) return;
    if (s->cache_key) {
        auto &cache = surface_cache();
        auto it = cache.find(s->cache_key);
        // The entry is erased only if it still refers to this surface, so that another surface
        // under the same key stays cached. Left in place, it would hand freed memory to the next
        // lookup.
        if (it != cache.end() && it->second == s) cache.erase(it);
    }
    // The lock and the context both work on the image, so they go before the surface that holds
    // it.
    s->locked.reset();
    if (s->owns_graphics) delete s->graphics;
    delete s;
}

t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, t_path path) {
    if (!filename) return nullptr;
    char key[QOR_PATH_CHARS + 16];
    // The folder id is part of the key, so equal names in different folders stay apart: "logo.png"
    // in folder 3 becomes "logo.png_3".
    std::snprintf(key, sizeof key, "%s_%d", filename, static_cast<int>(path));
    symbol *name = gensym(key);
    auto &cache = surface_cache();
    // A hit adds a reference and does not read the file again, so changes on disk go unseen while
    // someone holds the surface. Callers sharing it also see each other's drawing.
    if (auto it = cache.find(name); it != cache.end()) return jgraphics_surface_reference(it->second);
    t_jsurface *s = jgraphics_image_surface_create_from_file(filename, path);
    // Failures are not remembered, so a file that appears later can still be loaded by the next
    // call.
    if (s) {
        s->cache_key = name;
        cache[name] = s;
    }
    return s;
}

t_jsurface *jgraphics_image_surface_create_from_file(const char *filename, t_path path) {
    if (path == 0 || !filename) return nullptr;
    char name[2048];
    std::snprintf(name, sizeof name, "%s", filename);
    t_path readpath = path;
    char tempname[QOR_FILENAME_CHARS] = {};
    // A positive folder id is read through a temporary copy, and from here on the name and folder
    // are those of the copy. A negative id is read in place.
    if (path > 0) {
        if (path_copytotempfile(path, name, &readpath, tempname) != 0) {
            error("jgraphics_image_surface_create_from_file: unable to write temp file");
            return nullptr;
        }
        std::snprintf(name, sizeof name, "%s", tempname);
    }
    const std::string file = native_path(name, readpath);
    std::string bytes;
    juce::Image image;
    if (!file.empty() && read_whole_file(file, bytes)) image = qor::graphics::decode_image(bytes.data(), bytes.size());
    // The bytes are already in memory, so the copy is deleted before the outcome is examined and
    // is removed on failure too. The test on path keeps the caller's own file from being deleted.
    if (path > 0) path_deletefile(tempname, readpath);
    if (image.isValid()) {
        // Pictures without alpha, such as JPEGs, are converted so that surfaces loaded from files
        // can hold transparency. Surfaces made from bytes in memory skip this step and keep the
        // decoder's format.
        if (!image.hasAlphaChannel()) image = image.convertedToFormat(juce::Image::ARGB);
        return qor::graphics::surface_from_image(image);
    }
    return file.empty() ? nullptr : jgraphics_image_surface_create_from_brz_movie(file.c_str());
}

t_jsurface *jgraphics_image_surface_create_from_brz_movie(const char *) {
    // The video layer's movie reader is not part of this program.
    return nullptr;
}

t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, unsigned long datalen) {
    return qor::graphics::surface_from_image(qor::graphics::decode_image(data, datalen));
}

t_jsurface *jgraphics_image_surface_create_from_base64(const char *base64, unsigned long datalen) {
    // The decoder takes its length as an int, so longer input is refused before the cast could
    // change its value.
    if (!base64 || datalen == 0 || datalen > static_cast<unsigned long>(INT32_MAX)) return nullptr;
    char *bytes = nullptr;
    int size = 0;
    if (b64_unencode_nonl(base64, static_cast<int>(datalen), &bytes, &size) != 0 || !bytes) return nullptr;
    t_jsurface *s = jgraphics_image_surface_create_from_filedata(bytes, static_cast<unsigned long>(size));
    sysmem_freeptr(bytes);
    if (s) return s;
    // Text that decodes to bytes which are no readable image gives the placeholder picture. Text
    // that fails Base64 decoding has already returned null above.
    const std::string_view placeholder = qor::graphics::placeholder_image_base64();
    if (b64_unencode_nonl(placeholder.data(), static_cast<int>(placeholder.size()), &bytes, &size) != 0) return nullptr;
    s = jgraphics_image_surface_create_from_filedata(bytes, static_cast<unsigned long>(size));
    sysmem_freeptr(bytes);
    return s;
}

// Returns 0 whether or not the resource was found, so callers must set the data pointer to null
// beforehand and test it afterwards. The outputs are written only on success, and the block then
// belongs to the caller, who frees it with sysmem_freeptr.
long jgraphics_get_resource_data(const void *bundle, const char *name, long nextensions, atom *extensions,
                                 void **data, unsigned long *datasize) {
    if (!bundle || !safe_resource_name(name) || !data || !datasize) return 0;
    const std::string folder(static_cast<const char *>(bundle));
    std::string found;
    // Extensions are tried in order and the first file found wins; the bare name comes last. For
    // "icon" with png and jpg the order is icon.png, icon.jpg, icon.
    for (long i = 0; i < nextensions && extensions && found.empty(); i++) {
        symbol *ext = atom_getsym(extensions + i);
        if (ext && safe_resource_name(ext->name))
            found = qor::platform::bundle_resource_path(folder, std::string(name) + "." + ext->name);
    }
    if (found.empty()) found = qor::platform::bundle_resource_path(folder, name);
    std::string bytes;
    if (found.empty() || !read_whole_file(found, bytes)) return 0;
    // An empty file still gets a one-byte block with a reported size of 0, so a non-null pointer
    // means found and the size tells whether there is content.
    char *block = sysmem_newptr(static_cast<long>(std::max<size_t>(bytes.size(), 1)));
    if (!block) return 0;
    std::memcpy(block, bytes.data(), bytes.size());
    *data = block;
    *datasize = bytes.size();
    return 0;
}

t_jsurface *jgraphics_image_surface_create_from_resource(const void *bundle, const char *resource) {
    atom extensions[2];
    atom_setsym(extensions, gensym("png"));
    atom_setsym(extensions + 1, gensym("jpg"));
    void *data = nullptr;
    unsigned long size = 0;
    jgraphics_get_resource_data(bundle, resource, 2, extensions, &data, &size);
    if (!data) return nullptr;
    // An empty resource is not decoded, but its block is still freed below.
    t_jsurface *s = size ? jgraphics_image_surface_create_from_filedata(data, size) : nullptr;
    sysmem_freeptr(data);
    return s;
}

t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_jgraphics_format format, long width,
                                                    long height, long stride, void (*release)(void *),
                                                    void *releasearg) {
    return surface_over_data(data, format, width, height, stride, release, releasearg);
}

// Multiplies the colour bytes by alpha in the caller's own memory before wrapping it. The buffer
// must hold unmultiplied colours on entry; passing the same one twice would darken its translucent
// pixels again.
t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, t_jgraphics_format format,
                                                            long width, long height, long stride,
                                                            void (*release)(void *), void *releasearg) {
    // Repeats the conditions of surface_over_data, so that a buffer about to be refused there is
    // not altered first.
    if (data && format == JGRAPHICS_FORMAT_ARGB32 && width > 0 && height > 0 && stride >= 4 * width &&
        image_size_allowed(width, height)) {
        for (long y = 0; y < height; y++) {
            unsigned char *p = data + y * stride;
            for (long x = 0; x < width; x++, p += 4) {
                const unsigned alpha = p[3];
                // Opaque pixels keep their exact values, which the shift by 8 below would not
                // give: 255 * 255 + 127, shifted, is 254.
                if (alpha == 255) continue;
                // Approximates a division by 255 with a shift. A colour of 200 at alpha 128 gives
                // (25600 + 127) >> 8 = 100. Fully transparent pixels get zero colour, and the
                // alpha byte itself is unchanged.
                for (int c = 0; c < 3; c++) p[c] = alpha ? static_cast<unsigned char>((p[c] * alpha + 127) >> 8) : 0;
            }
        }
    }
    return surface_over_data(data, format, width, height, stride, release, releasearg);
}

long jgraphics_image_surface_writepng(t_jsurface *s, const char *filename, t_path path, long dpi) {
    return write_surface(s, filename, path, true, dpi);
}

long jgraphics_image_surface_writejpeg(t_jsurface *s, const char *filename, t_path path) {
    return write_surface(s, filename, path, false, 0);
}

// If encoding fails, the caller still receives a one-byte block with size 0, so the size is what
// tells success. The block comes from sysmem_newptr and is the caller's to free.
void jgraphics_write_image_surface_to_filedata(t_jsurface *s, long fmt, void **data, long *size) {
    if (!data || !size) return;
    juce::MemoryBlock encoded;
    const bool ok = encode(s, fmt, encoded);
    const size_t bytes = ok ? encoded.getSize() : 0;
    char *block = sysmem_newptr(static_cast<long>(std::max<size_t>(bytes, 1)));
    if (!block) return;
    if (bytes) std::memcpy(block, encoded.getData(), bytes);
    *data = block;
    *size = static_cast<long>(bytes);
}

// Unlike the filedata writer, this leaves both outputs untouched on failure, so callers should
// initialise them. The size reported is one less than the encoder's length and never negative.
void jgraphics_write_image_surface_to_base64(t_jsurface *s, long fmt, char **base64, long *size) {
    if (!s || !base64 || !size) return;
    juce::MemoryBlock encoded;
    if (!encode(s, fmt, encoded) || encoded.getSize() > static_cast<size_t>(INT32_MAX)) return;
    char *text = nullptr;
    int length = 0;
    if (b64_encode_nonl(encoded.getData(), static_cast<int>(encoded.getSize()), &text, &length) != 0 || !text) return;
    *base64 = text;
    *size = length > 0 ? length - 1 : 0;
}

long jgraphics_image_surface_get_width(t_jsurface *s) { return valid(s) ? s->image.getWidth() : 0; }

long jgraphics_image_surface_get_height(t_jsurface *s) { return valid(s) ? s->image.getHeight() : 0; }

void jgraphics_image_surface_set_pixel(t_jsurface *s, long x, long y, t_jrgba color) {
    // JUCE ignores positions outside the image, so no range check is needed here.
    if (valid(s))
        s->image.setPixelAt(static_cast<int>(x), static_cast<int>(y), juce_color_from_jrgba(&color));
}

// The colour is written even for a null or invalid surface, as transparent black; JUCE gives the
// same for positions outside the image.
void jgraphics_image_surface_get_pixel(t_jsurface *s, long x, long y, t_jrgba *color) {
    if (!color) return;
    *color = valid(s) ? jrgba_from_juce_color(s->image.getPixelAt(static_cast<int>(x), static_cast<int>(y)))
                      : t_jrgba{0, 0, 0, 0};
}

void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y) {
    if (!s) return;
    // setOrigin moves relative to the current origin, so it gets the difference: going from 10 to
    // 25 passes 15. The old offsets must therefore be stored over only after this call.
    if (s->graphics)
        s->graphics->setOrigin(static_cast<int>(qor::graphics::round_half_up(x - s->device_offset_x)),
                               static_cast<int>(qor::graphics::round_half_up(y - s->device_offset_y)));
    s->device_offset_x = x;
    s->device_offset_y = y;
}

void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y) {
    if (x) *x = s ? s->device_offset_x : 0;
    if (y) *y = s ? s->device_offset_y : 0;
}

}  // extern "C"

namespace {

unsigned char *lock_pixels(t_jsurface *s, long x, long y, long width, long height, long *linestride,
                           long *pixelstride, juce::Image::BitmapData::ReadWriteMode mode) {
    if (!valid(s)) return nullptr;
    // A surface holds one lock at a time. The previous lock ends here even if the new request is
    // then refused, so pointers from it must no longer be used.
    s->locked.reset();
    // Only an area inside the image: the pointer handed out must not
    // reach past its pixels.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > s->image.getWidth() ||
        y + height > s->image.getHeight())
        return nullptr;
    // The BitmapData is kept in the surface because the returned pointer depends on it until the
    // unlock. That pointer addresses pixel (x, y), not the image's corner, and rows must be
    // stepped by the line stride reported.
    s->locked = std::make_unique<juce::Image::BitmapData>(s->image, static_cast<int>(x), static_cast<int>(y),
                                                          static_cast<int>(width), static_cast<int>(height), mode);
    if (linestride) *linestride = s->locked->lineStride;
    if (pixelstride) *pixelstride = s->locked->pixelStride;
    return s->locked->data;
}

}  // namespace

extern "C" {

unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, long x, long y, long width, long height,
                                                  long *linestride, long *pixelstride) {
    return lock_pixels(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readWrite);
}

unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, long x, long y, long width, long height,
                                                           long *linestride, long *pixelstride) {
    return lock_pixels(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readOnly);
}

// The pointer argument is ignored: whichever lock the surface holds is ended, and unlocking twice
// does no harm.
void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *) {
    if (s) s->locked.reset();
}

void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, unsigned char *) {
    if (s) s->locked.reset();
}

// Moves the pixels of the area by (dx, dy) and can report what the move left behind. Those pixels
// are not cleared, so the caller has to repaint them. A path returned is newly allocated and
// belongs to the caller.
void jgraphics_image_surface_scroll(t_jsurface *s, long x, long y, long width, long height, long dx, long dy,
                                    t_jpath **path) {
    if (!valid(s)) return;
    const juce::Rectangle<int> area(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                    static_cast<int>(height));
    s->image.moveImageSection(area.getX() + static_cast<int>(dx), area.getY() + static_cast<int>(dy), area.getX(),
                              area.getY(), area.getWidth(), area.getHeight());
    if (!path) return;
    juce::RectangleList<int> uncovered(area);
    // What remains is the old area minus its shifted copy. A 100 by 50 area at the origin moved by
    // dx = 10 leaves the strip from 0 to 10 across the full height; a move by zero leaves an empty
    // path.
    uncovered.subtract(area.translated(static_cast<int>(dx), static_cast<int>(dy)));
    auto *p = new _jpath;
    for (const auto &r : uncovered) p->path.addRectangle(r.toFloat());
    *path = p;
}

// Uses JUCE's default clear colour, transparent black, and JUCE clips the area to the image.
void jgraphics_image_surface_clear(t_jsurface *s, long x, long y, long width, long height) {
    if (valid(s))
        s->image.clear({static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)});
}

long jgraphics_round(double d) { return qor::graphics::round_half_up(d); }

void jgraphics_getfiletypes(void *, long *count, t_fourcc **types, char *alloc) {
    using qor::kernel::fourcc;
    // The table is static and shared by all callers, so it must be neither freed nor changed. The
    // alloc flag is set to 0 accordingly, and each output may be null if it is not wanted.
    static t_fourcc table[] = {
        fourcc("MooV"), fourcc("sooV"), fourcc("TVex"), fourcc("MPG "), fourcc("MPEG"), fourcc("VfW "),
        fourcc("dvc!"), fourcc("FLI "), fourcc("GIFf"), fourcc("BINA"), fourcc("qmed"), fourcc("Cach"),
        fourcc("SWFL"), fourcc("RTSP"), fourcc("SDP "), fourcc("SwaT"), fourcc(".SMI"), fourcc("JPEG"),
        fourcc("3DMF"), fourcc("MPGv"), fourcc("MPGx"), fourcc("BMP "), fourcc("8BPS"), fourcc("PNGf"),
        fourcc("PNG "), fourcc("qdgx"), fourcc("qtif"), fourcc("SGI "), fourcc("TPIC"), fourcc("TIFF"),
        fourcc("FLI "), fourcc("PICS"), fourcc("PICT"), fourcc("svg ")};
    if (count) *count = static_cast<long>(std::size(table));
    if (types) *types = table;
    if (alloc) *alloc = 0;
}

}  // extern "C"
