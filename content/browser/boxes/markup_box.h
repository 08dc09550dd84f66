// "markup": a box showing a short text with a little markup, as the file
// browser's details area does: "<b>" ... "</b>" bold, "<br/>" a line break,
// "<a href=...>" ... "</a>" a link (shown underlined; a click on it sends
// the box's "listener" its "listenermessage" with the words of the link's
// "href"), the entities "&lt;", "&gt;", "&amp;", "&quot;", "&apos;" and
// numeric ones as their characters; other tags are left out and runs of
// white space show as one blank. Words wrap to the box's width inside
// "border"; lines below the box's bottom are not shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// A stretch of text in one style, or a line break.
struct markup_run {
    std::string text;
    bool bold = false;
    bool link = false;
    bool linebreak = false;
    std::string href;  // the link's target, when it is in a link
};
std::vector<markup_run> markup_parse(const char *text);

// A piece of a line as laid out: its place from the text area's top-left
// corner, its width and its text.
struct markup_piece {
    double x = 0, y = 0, width = 0;
    std::string text;
    bool bold = false;
    bool link = false;
    std::string href;
};
// Lays the runs out in lines of the height within the width; a word wider
// than a line is cut where it fills it. Lines starting at or below maxheight
// (when above 0) are left out.
using markup_measure = std::function<double(const std::string &text, bool bold)>;
std::vector<markup_piece> markup_layout(const std::vector<markup_run> &runs, const markup_measure &measure,
                                        double width, double lineheight, double maxheight);

// The text of a "markup" box, and its pieces as it lays them out at its
// present size and font.
std::string markup_box_text(object *box);
std::vector<markup_piece> markup_box_pieces(object *box);

}  // namespace qor::content

extern "C" {
// Registers "markup" in "box".
void markup_initclass(void);
}
