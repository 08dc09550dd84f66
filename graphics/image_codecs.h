// Image bytes in and out (PNG, JPEG, GIF). Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/jgraphics_internal.h"

namespace qor::graphics {

// The image the bytes hold, or an invalid image: for bytes that are no PNG,
// JPEG or GIF, for damaged data and for images declaring more than the
// allowed size (checked before any pixel is allocated). An image without
// alpha comes back in RGB.
juce::Image decode_image(const void *data, size_t size);

// PNG, with a pHYs chunk of dpi dots per inch when dpi > 0.
bool encode_png(const juce::Image &image, long dpi, juce::MemoryBlock &out);
// JPEG at the quality (0..1); an image with alpha is made RGB first.
bool encode_jpeg(const juce::Image &image, float quality, juce::MemoryBlock &out);

// Makes the suffixes of the pictures this layer reads known to the file
// table with their kinds: ".png", ".jpg", ".jpeg" and ".gif" as "imagefile",
// ".svg" as "vectorimagefile". Adding them again changes nothing.
void register_picture_formats();

}  // namespace qor::graphics
