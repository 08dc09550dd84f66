// The toolkit application object: with a display, the toolkit's application
// runner drives the program through it (start-up, the command line, the
// quit request, shut-down), and it follows the desktop's focus to suspend
// and resume the program.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "app/shell/desktop_services.h"
#include "app/widgets/small_widgets.h"
#include "qor/qor_app.h"
#include "qor/qor_types.h"

namespace qor::app {

class QorApplication : public juce::JUCEApplication, public juce::FocusChangeListener {
public:
    explicit QorApplication(const t_qorapp_hooks *hooks = nullptr);
    ~QorApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override { return "6.0"; }
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String &commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String &commandLine) override;
    void systemRequestedQuit() override;

    // The runtime application's target flags, 0x02 | 0x04.
    // The runtime application (6), or the editor (1) with "--edit".
    virtual long getQorTargetFlags();
    // Called at the end of initialise.
    virtual void didInitialise() {}

    // Another program in front suspends this one; its coming back resumes it.
    void globalFocusChanged(juce::Component *focused) override;
    // Hides the desktop's temporary windows (menus, bubbles, pop-ups).
    static void hideAllTemporaryWindows();

    // The front-most component under the screen point that the test
    // accepts, searched from the front top-level window that holds the point.
    static juce::Component *findAcceptableComponentAt(juce::Point<int> screen,
                                                      const std::function<bool(juce::Component *)> &accept);
    // The file of a name in a folder of the path table; an empty file when the
    // folder cannot be found.
    static juce::File getJuceFileFromQorPath(t_path path, const char *name);
    // Registers the font files of the folder and its subfolders with
    // fontconfig and the toolkit, so that text finds their families by name.
    static void iterateFontsFolder(t_path folder);

    bool isSuspended() const { return activation_.suspended(); }
    bool isAccessory() const { return accessory_; }

private:
    void earlyInitialise();
    void handleArguments(const juce::StringArray &args);

    activation_tracker activation_;
    bool initialised_ = false;
    bool accessory_ = false;
    std::unique_ptr<QorDisplaysChangeListener> displays_;
    bool early_done_ = false;
    t_qorapp_hooks hooks_{};
};

// The running toolkit application, or null (headless, or in a host).
QorApplication *qor_application();

}  // namespace qor::app
