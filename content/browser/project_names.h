// The project view's texts and looks that need no toolkit: how the filter
// reads names, how rows are ordered, and how a file row's flags draw it.
#pragma once

#include <string>

namespace qor::content {

// The filter's form of a text: no white space, lower case.
std::string project_filter_form(const char *text);
// Whether a name passes a filter already in its filter form (an empty filter
// passes everything).
bool project_name_passes(const char *name, const std::string &filter);
// Names compared without regard to case: negative, 0 or positive.
int project_compare_names(const char *a, const char *b);

// How a file row draws its name, from the model's flags.
struct project_row_style {
    bool bold;
    bool italic;
    const char *colour;  // theme colour of the text
    int iconX;
    int textX;
    float alpha;
    bool outline;  // the dark red frame
};
project_row_style project_row_style_for(long flags, bool viewmode);

}  // namespace qor::content
