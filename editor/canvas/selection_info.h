// The summary of a canvas's selection that the view's command enablers read:
// counts of the selected boxes and cords by what they are and can do.
#pragma once

#include <cstdint>

namespace qor::editor {

struct _pvselinfo {
    int64_t boxCount;                  // selected boxes
    int64_t lineCount;                 // selected cords
    int64_t hiddenBoxCount;            // boxes hidden when locked
    int64_t hiddenLineCount;           // hidden cords
    int64_t clickableBoxCount;         // boxes that do not ignore clicks
    int64_t settableIgnoreClickCount;  // boxes ignoring clicks whose "ignoreclick" the user can set
    int64_t backgroundBoxCount;        // boxes in the background
    int64_t colouredBoxCount;          // boxes whose colour can be read or is mapped to a style
    int64_t infoBoxCount;              // boxes that understand "info"
    int64_t fixWidthBoxCount;          // boxes whose object has "bfixwidth"
    int64_t subpatcherBoxCount;        // boxes holding the name space's subpatcher class
    int64_t presentationBoxCount;      // boxes in the presentation
    int64_t watchpointLineCount;       // cords with a watchpoint
    int64_t watchpointFlag1Count;      // ... whose flags have bit 0
    int64_t watchpointFlag2Count;      // ... whose flags have bit 1
    int64_t activeWatchpointCount;     // ... whose flags are not 0
    int64_t sameClass;                 // 1: the boxes are of one class (or only cords are selected)
    int64_t editingText;               // 1: a box's text is being edited
    int64_t midpointLineCount;         // cords with a corner
    int64_t disabledLineCount;         // cords whose "disabled" is set
    int64_t signalLineCount;           // signal cords
    int64_t dblclickBoxCount;          // boxes that understand "dblclick"
};

}  // namespace qor::editor
