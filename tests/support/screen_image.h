// The screen of a test's own X display as a picture: its pixels as the
// display holds them, counted by colour and written as a PPM file for
// people to look at. The test program links X11.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qor::test {

struct screen_image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // three bytes a pixel, rows from the top

    bool empty() const { return rgb.empty(); }
    // How many pixels of the area (clipped to the picture) the test holds for.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)> &test) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                const unsigned char *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                n += test(p[0], p[1], p[2]) ? 1 : 0;
            }
        return n;
    }
    bool write_ppm(const std::string &file) const {
        if (empty()) return false;
        FILE *f = std::fopen(file.c_str(), "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        return std::fclose(f) == 0;
    }
};

// The whole screen, taken from a connection of its own: the toolkit's
// connection may still hold drawing it has not sent, so a caller that wants
// a painted window looks again until the picture shows it. Empty without a
// display.
inline screen_image capture_screen(const std::string &display) {
    screen_image out;
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return out;
    XWindowAttributes root{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(root.width),
                            static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    if (img) {
        out.width = root.width;
        out.height = root.height;
        out.rgb.resize(static_cast<size_t>(root.width) * root.height * 3);
        size_t at = 0;
        for (int y = 0; y < root.height; ++y)
            for (int x = 0; x < root.width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                out.rgb[at++] = static_cast<unsigned char>((p >> 16) & 255);
                out.rgb[at++] = static_cast<unsigned char>((p >> 8) & 255);
                out.rgb[at++] = static_cast<unsigned char>(p & 255);
            }
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace qor::test
