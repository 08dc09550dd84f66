// The start of the editor benchmarks: a count and "--cpu N" from the
// command line, then, on a virtual display of its own and pinned to the
// chosen core, the kernel started as the editor, the application object,
// the toolkit and the program's own copy of the patcher view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "child_process.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

namespace qor::bench {

struct count_and_cpu {
    int count;
    int cpu = -1;
};

// Any number is the count (at least `minimum`); "--cpu N" picks the core.
inline count_and_cpu parse_count_and_cpu(int argc, char **argv, int count, int minimum) {
    count_and_cpu out{count};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc)
            out.cpu = std::atoi(argv[++i]);
        else
            out.count = std::max(minimum, std::atoi(argv[i]));
    }
    return out;
}

class editor_session {
public:
    explicit editor_session(int cpu) : display_("1600x1200x24") {
        if (!display_.name().empty()) setenv("DISPLAY", display_.name().c_str(), 1);
        run_on_cpu(chosen_cpu(cpu));
        setenv("QOR_LOGGING", "disabled", 0);
        qor_early_startup(QOR_TARGET_EDITOR);
        qor_startup();
        qorapplication_init();
        toolkit_.emplace();
        ready_ = qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass);
    }
    bool ready() const { return ready_; }

private:
    qor::test::virtual_display display_;
    std::optional<juce::ScopedJuceInitialiser_GUI> toolkit_;
    bool ready_ = false;
};

// A view of the patcher (the program's own copy of the class), its canvas
// the given size; null when it cannot be made.
inline object *open_view(object *p, int w, int h) {
    atom args[2];
    atom_setobj(args, p);
    atom_setsym(args + 1, gensym(""));
    object *v = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    if (v) qor::editor::as_view(v)->canvas->setBounds(0, 0, w, h);
    return v;
}

}  // namespace qor::bench
