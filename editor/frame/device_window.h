// The window holder of a device view in the host-sequencer edition: the
// "tarvwind" object answers what a patcher view asks of its window holder,
// and its component puts the device's component on the screen inside the
// host's window, either as a native child window of the host's window or
// embedded in a native view the host hands over. The host writes the
// holder's "nativehandle", "devicerects" and "scalefactor" and sends "vis"
// and "invis".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "qor/qor.h"

namespace qor::editor::frame {

struct t_tarvwind;

// Keeps the holder as the event-context parameter of the component's window
// peer, so the event-context callback knows every event of that window as
// the device's.
class ComponentPeerEventContextParamSetter : public juce::ComponentMovementWatcher {
public:
    ComponentPeerEventContextParamSetter(juce::Component *watched, object *holder);
    ~ComponentPeerEventContextParamSetter() override;
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}

private:
    juce::Component::SafePointer<juce::Component> watched_;
    object *holder_;
    // The peer the holder was last given to (only its address is used).
    juce::ComponentPeer *peer_ = nullptr;
};

class TarvDeviceComponent : public juce::Component {
public:
    TarvDeviceComponent(t_tarvwind *holder, object *device);
    ~TarvDeviceComponent() override;

    void paint(juce::Graphics &g) override;
    void focusOfChildComponentChanged(FocusChangeType) override;

    virtual void makeVisible(void *nativeHandle) = 0;
    virtual void makeInvisible() = 0;
    virtual void updateDeviceRects() = 0;
    virtual void setDeviceRects(int a, int b, int c, int d, int, int, int, int) = 0;
    virtual void UnselectDevice() = 0;

    juce::Component *getDeviceComponent() const { return deviceComponent.getComponent(); }

protected:
    // The device's zoom follows the holder's scale; true (with the eight
    // rectangle values) when the holder has exactly eight.
    bool readRects(t_atom_long r[8]);
    juce::Component *askDeviceComponent() const;

    t_tarvwind *holder;
    object *device;
    juce::Component::SafePointer<juce::Component> deviceComponent;
    ComponentPeerEventContextParamSetter paramSetter;
};

// A native child window of the host's window showing the visible part of
// the device.
class TarvDeviceWindowComponent : public TarvDeviceComponent {
public:
    TarvDeviceWindowComponent(t_tarvwind *holder, object *device);
    ~TarvDeviceWindowComponent() override;
    void makeVisible(void *nativeHandle) override;
    void makeInvisible() override;
    void updateDeviceRects() override;
    void setDeviceRects(int a, int b, int c, int d, int, int, int, int) override { setBounds(a, b, c, d); }
    void UnselectDevice() override;
};

// The device embedded in a native view of the host.
class TarvDeviceViewComponent : public TarvDeviceComponent {
public:
    TarvDeviceViewComponent(t_tarvwind *holder, object *device);
    ~TarvDeviceViewComponent() override;
    void makeVisible(void *nativeHandle) override;
    void makeInvisible() override;
    void updateDeviceRects() override;
    void setDeviceRects(int, int, int c, int d, int, int, int, int) override { setBounds(0, 0, c, d); }
    void UnselectDevice() override {}
};

struct t_tarvwind {
    object ob;
    void *obex;
    TarvDeviceComponent *component;
    object *assoc;
    t_atom_long devicerectscount;
    t_atom_long devicerects[8];
    double scalefactor;
    object *nativehandle;
    char embedInView;
};

}  // namespace qor::editor::frame

extern "C" {
// Registers "tarvwind" in "nobox" (once).
void tarvwind_initclass(void);
}
