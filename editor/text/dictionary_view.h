// The dictionary viewer: the box "dict.view" (alias "dictionaryview"), which
// shows a named dictionary as a read-only, striped tree in each view of its
// patcher and rebuilds it whenever the dictionary reports a change, and the
// box "dvwindow", whose double click opens a window holding one "dict.view"
// with a sample dictionary or one read from a JSON file.
//
// "dictionary" may arrive on any thread: the shown dictionary and its name
// are swapped under the box's lock and the trees are rebuilt on the main
// thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "qor/qor.h"

namespace qor::editor {

class DictionaryViewComponent;

struct t_dictview {
    t_jbox box;
    std::vector<std::pair<object *, DictionaryViewComponent *>> *views;  // the views hold the components
    t_dictionary *dictionary;  // retained, or null
    symbol *name;
    double bgcolor[4];
    double stripecolor[4];
    double textcolor[4];
    void *rebuild;
    t_systhread_mutex lock;
    // The dictionary whose changes reach the box (retained), followed on the
    // main thread only: attaching and detaching race with its notifications.
    t_dictionary *attached;
    // A rebuild is asked for and has not run yet (guarded by the lock).
    char rebuild_pending;
};

// A branch: the key, with " (count)" when the count is not 0.
class DictionaryBranchItem : public juce::TreeViewItem {
public:
    DictionaryBranchItem(t_dictview *owner, const juce::String &key, long count);
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 20; }
    int getItemWidth() const override { return -1; }
    bool canBeSelected() const override { return false; }
    bool customComponentUsesTreeViewMouseHandler() const override { return false; }
    void paintOpenCloseButton(juce::Graphics &, const juce::Rectangle<float> &, juce::Colour, bool) override {}
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemClicked(const juce::MouseEvent &e) override;
    juce::String getUniqueName() const override { return label; }
    const juce::String label;

private:
    t_dictview *owner_;
};

// A leaf: the key and its value (one atom, or a whole list kept as a copy).
class DictionaryLeafItem : public juce::TreeViewItem {
public:
    DictionaryLeafItem(t_dictview *owner, const juce::String &key, const atom &value);
    DictionaryLeafItem(t_dictview *owner, const juce::String &key, long ac, const atom *av);
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 20; }
    int getItemWidth() const override { return -1; }
    void paintItem(juce::Graphics &g, int width, int height) override;
    juce::String getUniqueName() const override { return key; }
    // The value as shown: the atoms' texts joined by single spaces.
    juce::String valueText() const { return value_; }
    const juce::String key;

private:
    t_dictview *owner_;
    juce::String value_;
};

class DictionaryViewComponent : public juce::Component {
public:
    explicit DictionaryViewComponent(t_dictview *owner);
    ~DictionaryViewComponent() override;

    // Builds the tree again from a fresh copy of the dictionary and scrolls
    // to the top; every branch starts open.
    void regenerateTree();
    // Opens top-level branches when level > 0; below them a branch at depth
    // k (top level 1) is open exactly when k <= level.
    void expandLevel(long level);
    // Opens or closes the branch at the path of keys (one key: every branch
    // of that label, see the implementation).
    void expandKey(const std::vector<juce::String> &path, bool open);

    void paint(juce::Graphics &g) override;
    void resized() override;

    juce::TreeView &tree() { return tree_; }
    DictionaryBranchItem &root() { return *root_; }

private:
    t_dictview *owner_;
    std::unique_ptr<DictionaryBranchItem> root_;
    juce::TreeView tree_;
};

// Fills a branch from a dictionary, in key order (exposed for the tests and
// the benchmark). Nesting deeper than the limit is left out with a warning.
void dictview_add_dictionary(t_dictview *owner, juce::TreeViewItem *parent, t_dictionary *d, int depth = 0);
constexpr int kDictViewMaxDepth = 256;
// A leaf shows at most this many bytes of its value, ending in "..." when
// cut: more than any row can show, and a list of a million numbers is not
// turned into text it never draws.
constexpr std::size_t kDictViewShownBytes = 4096;

// The sample that a "dvwindow" shows until it reads a file (the caller
// owns it).
t_dictionary *dictview_sample_dictionary();
// The patcher a "dvwindow" opened, or null.
object *dvwindow_patcher(object *dvwindow);

}  // namespace qor::editor

// Registers "dict.view" (and its alias "dictionaryview") and "dvwindow".
extern "C" void dictionaryview_initclass(void);
