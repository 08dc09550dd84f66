// Chain patchers as documents, written the way the program writes them (one
// key a line, tab indents): object boxes by id and text, cords from outlet 0
// to inlet 0, and the boxes and cords gathered into a patcher.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qor::bench {

inline std::string box_json(int id, const char *text, int x, int y, int ins, int outs) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "\t\t\t{\n\t\t\t\t\"box\": {\n\t\t\t\t\t\"id\": \"obj-%d\",\n\t\t\t\t\t\"qorclass\": \"newobj\",\n"
                  "\t\t\t\t\t\"numinlets\": %d,\n\t\t\t\t\t\"numoutlets\": %d,\n"
                  "\t\t\t\t\t\"patching_rect\": [%d.0, %d.0, 50.0, 22.0],\n\t\t\t\t\t\"text\": \"%s\"\n"
                  "\t\t\t\t}\n\t\t\t}",
                  id, ins, outs, x, y, text);
    return buf;
}

inline std::string line_json(int from, int to) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "\t\t\t{\n\t\t\t\t\"patchline\": {\n\t\t\t\t\t\"destination\": [\"obj-%d\", 0],\n"
                  "\t\t\t\t\t\"source\": [\"obj-%d\", 0]\n\t\t\t\t}\n\t\t\t}",
                  to, from);
    return buf;
}

// The patcher of the boxes and cords (each made by the two functions above),
// its window width by height.
inline std::string patcher_json(const std::vector<std::string> &boxes, const std::vector<std::string> &lines,
                                int width = 1200, int height = 800) {
    std::string t = "{\n\t\"patcher\": {\n\t\t\"fileversion\": 1,\n\t\t\"rect\": [40.0, 80.0, " +
                    std::to_string(width) + ".0, " + std::to_string(height) + ".0],\n\t\t\"boxes\": [\n";
    for (std::size_t i = 0; i < boxes.size(); ++i) t += (i ? ",\n" : "") + boxes[i];
    t += "\n\t\t],\n\t\t\"lines\": [\n";
    for (std::size_t i = 0; i < lines.size(); ++i) t += (i ? ",\n" : "") + lines[i];
    t += "\n\t\t]\n\t}\n}\n";
    return t;
}

// The place of the i-th "+ 0" box of a chain: 40 to a row.
inline int chain_x(int i) { return 20 + (i % 40) * 60; }
inline int chain_y(int i) { return 60 + (i / 40) * 30; }

}  // namespace qor::bench
