// The file browser's picture-like categories: Videos, Images and Snippets.
//
// One owner implementation serves the three classes "video_categoryowner",
// "image_categoryowner" and "snippet_categoryowner"; they differ in their
// kind condition, their thumbnails and a few messages. Their results show as
// an image grid ("photogrid") or as a list, the choice kept per class. The
// video owner also previews a movie inside its grid cell through a movie
// object of the video layer, made by name when that layer is present, and
// keeps movie thumbnails as JPEG files in the file cache folder.
#pragma once

#include <cstdint>
#include <string>

#include "qor/qor.h"

extern "C" {
void grid_categoryowner_initclass(void);
}

namespace qor::content {

// The name a row shows: everything before the file name's last dot.
std::string grid_displayname(const char *filename);
// The snippet condition on "_meta" for a patcher's class name space.
std::string grid_snippet_metacondition(symbol *classnamespace);

// The file name of a movie's cached thumbnail: a hash of the movie's full
// path, size and modification time, so that two movies of one name, or a
// changed movie, never share one.
std::string video_thumbnail_name(const char *fullpath, int64_t size, int64_t modified);
// The size a synchronous read plays a movie of w by h at in a clip of c
// pixels (its own size when it is no larger than the clip either way).
struct clip_dim {
    long w = 0, h = 0;
};
clip_dim video_clip_dim(long w, long h, long clip);

// The process-wide settings as a new run of the program finds them: the
// sizes back to 0.55, the saved built-in switches re-read.
void grid_category_restart();

// The owner as the tests read it.
struct grid_owner_view {
    bool built = false, closed = true, changed = false, builtin = true;
    double size = 0;
    object *builtin_box = nullptr, *slider = nullptr, *browser = nullptr;
    // Video preview.
    symbol *loaded = nullptr;
    object *preview_view = nullptr, *movie = nullptr;
    long previewing_row = -1, clip = 0;
    bool previewing = false, readpending = false, firstframepending = false, stopped = false;
    t_path cachefolder = 0;
};
grid_owner_view grid_categoryowner_state(object *owner);
// One frame-clock tick and one run of the refresh qelem, as the scheduler
// and the main thread would run them.
void video_categoryowner_tick(object *owner);
void video_categoryowner_refresh(object *owner);

}  // namespace qor::content
