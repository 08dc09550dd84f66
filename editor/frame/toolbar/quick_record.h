// Quick record: the one controller that records the program's audio into a
// WAV file with a hidden patcher of the audio engine's objects, and the
// toolbar control that starts, stops and shows it.
#pragma once

#include <atomic>
#include <string>

#include "editor/frame/toolbar/toolbar_controls.h"
#include "qor/qor_time.h"

namespace qor::editor::frame {

struct t_quickrecord_controller {
    object ob;
    object *patcher;   // the hidden recording patcher, owned
    object *recorder;  // its "sfrecord~"
    object *output;    // its "dac~"
    object *timebox;   // its "flonum" box
    std::atomic<double> elapsed;  // ms, written off the main thread
    char recording;
    symbol *lastRecording;  // file name without folder, or none
};

// What quick record takes from its surroundings; tests put their own.
struct quickrecord_services {
    void (*now)(t_datetime *d);
    // The folder that holds the "Recordings" folder.
    t_path (*user_folder)();
};
quickrecord_services &quickrecord_calls();

// The controller, made when asked and there is none yet.
t_quickrecord_controller *quickrecord_controller(bool make);
// The folder the recordings go to (made when missing), 0 when it can't be.
t_path quickrecord_folder();
// The file name of a recording started at that time in that folder: a
// number is added when the name is taken.
std::string quickrecord_filename(const t_datetime &d, t_path folder);
// The caption for recording state, elapsed time and audio state.
std::string quickrecord_caption(bool recording, double elapsedMs, bool audioOn);

class ToolbarQuickRecordComponent : public ToolbarControlComponent, public juce::Timer {
public:
    using ToolbarControlComponent::ToolbarControlComponent;
    ~ToolbarQuickRecordComponent() override { stopTimer(); }
    void mouseMove(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    void timerCallback() override;
    int phase = 0;
    float lastRadius = 0;  // of the last paint
    bool lastDot = false;
};

}  // namespace qor::editor::frame
