// The list under an object box being typed into: class and abstraction
// names while the caret is in the first word, the class's arguments after
// it, its attributes once an "@" word is begun. Arrow keys fill the
// highlighted name into the text with the completed part selected; Tab,
// Return or the space bar accept it. The window never takes the keyboard
// focus: the in-box editor keeps it and passes its keys on. Everything
// shown is asked of the box's completion provider; names are ranked here
// by the provider's history and the shipped "winners.json".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/lists/hierarchical_list_box.h"
#include "patcher/boxes/completion_records.h"
#include "qor/qor.h"

namespace qor::editor {

class BoxComponent;
class AutoCompletionContentComp;

class AutoCompletionComponent final : public juce::ResizableWindow,
                                      public HierarchicalListBoxModel,
                                      public juce::TextEditor::Listener,
                                      public juce::ComponentMovementWatcher,
                                      public juce::Button::Listener {
public:
    enum Mode { NameMode = 0, ArgumentMode = 1, AttributeMode = 2 };
    // The sections of the list.
    enum Section { TextCompletion = 0, DescriptionsTags = 1, Arguments = 2, Attributes = 3 };

    AutoCompletionComponent(BoxComponent *box, juce::TextEditor *editor, object *provider, int verticalGap);
    ~AutoCompletionComponent() override;

    void tryToComplete(bool autoFill);
    void notifyKeyPressed(const juce::KeyPress &key);
    void notifyMouseDown() { tryToComplete(false); }
    void notifyTextChanged();
    bool handleSpaceBar();
    bool listBoxVisible() const { return list_ != nullptr; }
    void notifyAttributeCount(int count);

    // --- What tests and the content read ---------------------------------------------------------------
    int getMode() const { return mode_; }
    HierarchicalListBox *getList() const { return list_.get(); }
    const std::vector<symbol *> &getTextCompletionNames() const { return textNames_; }
    const std::vector<symbol *> &getDescriptionNames() const { return descNames_; }
    long getArgumentCount() const { return argCount_; }
    int getMatchedAttributeCount() const { return matchedAttrs_; }
    bool getAutoFilled() const { return autoFilled_; }
    juce::String getSectionHeaderName(int section) const;
    bool isSectionHeaderVisible(int section) const;
    int getNumSections() const;
    int sectionAt(int index) const;
    int getNumRowsForSection(int section) const;
    // The text, detail of a row of a section.
    void getSectionItem(int section, int row, juce::String &text, juce::String &detail) const;
    // A list row: its section and row (-1 for the header).
    struct FlatRow {
        int section, row;
    };
    FlatRow rowAt(int index) const;
    std::vector<FlatRow> flatRows() const;
    bool isSectionOpen(int section) const;
    // The section handles the list passes back, and their numbers.
    static void *sectionHandle(int section);
    static int sectionNumber(void *handle);
    // Selects a flat row (deselecting others, scrolling it into view).
    void selectFlatRow(int index);
    // Accepts the selected row (as a click or an arrow key does).
    void acceptSelectedRow();
    void setDescriptionText(const juce::String &text);
    juce::String getDescriptionText() const;
    bool getDescriptionShown() const;
    // Process-wide: the size the user gave a popup, the winners.
    static juce::Point<int> s_rememberedSize;
    static std::set<symbol *> &winners();
    static void readWinners();
    // The names as the provider gave them are ranked with this.
    void closeList();

    // HierarchicalListBoxModel
    int getNumSections() override;
    void *getSectionAtIndex(int index) override;
    bool isSectionOpen(void *section) override;
    void sectionSetOpen(void *section, bool open) override;
    bool sectionShowsAll(void *) override { return true; }
    bool isSectionHeaderVisible(void *section) override;
    void topWasSelected() override;
    int getNumRowsForSection(void *section) override;
    juce::String getSectionHeaderName(void *section) override;
    int getSectionDefaultShowingItemCount(void *) override { return mode_ == NameMode ? 5 : 0; }
    bool getSectionHeaderShowItemCount(void *) override { return mode_ == NameMode; }
    void getSectionItem(void *section, int row, juce::Image &icon, juce::Image *secondIcon, juce::String &text,
                        juce::String &detail) override;
    void sectionItemClicked(void *section, int row, const juce::MouseEvent &e) override;
    void sectionItemDoubleClicked(void *section, int row, const juce::MouseEvent &e) override;
    bool paintSectionHeader(void *section, juce::Graphics &g, int width, int height, bool selected) override;
    juce::Colour getSectionItemTextColour(void *section, int row, bool selected) override;
    juce::Colour getSectionItemBackgroundColour(void *section, int row, bool selected) override;
    void paintBackground(juce::Graphics &g, int x, int y, int width, int height) override;

    // Window and editor callbacks.
    void resized() override;
    void paint(juce::Graphics &g) override;
    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override { closeList(); }
    void textEditorEscapeKeyPressed(juce::TextEditor &) override { closeList(); }
    void textEditorFocusLost(juce::TextEditor &) override {}
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    void buttonClicked(juce::Button *) override { closeList(); }
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getContentComponentBorder() override;

private:
    void nameCompletion(bool reuseKeyPass);
    void argumentCompletion(int previousMode, bool reuseKeyPass);
    // Whether the pass made as the key was pressed answered the same word in
    // the same mode (a text pass asking `reuseKeyPass`); a key pass notes
    // what it answers.
    bool answeredByKeyPass(bool reuseKeyPass);
    int autoFill();
    long fillInName(symbol *name, bool selectNewEnd, bool wholeName);
    void fillList(const juce::String &text, bool show);
    void getNameInfo(const std::string &className);
    void freeRecords();
    void acceptArgumentOrAttribute(int section, int index);
    void insertAttribute(const juce::String &insert);
    void query(const std::string &word, long type, std::vector<symbol *> &names, std::vector<symbol *> &kinds);
    void placeWindow();
    void updateSize();
    void setDescriptionShown(bool shown);
    juce::String providerDescription(symbol *name, symbol *kind);
    symbol *kindOf(int section, symbol *name) const;

    BoxComponent *box_;
    juce::Component::SafePointer<juce::TextEditor> editor_;
    object *provider_;
    int verticalGap_;

    std::unique_ptr<HierarchicalListBox> list_;
    std::unique_ptr<AutoCompletionContentComp> content_;
    juce::TextButton doneButton_;
    juce::String filterText_;
    std::vector<symbol *> textNames_, textKinds_, descNames_, descKinds_;
    bool deleting_ = false;
    int mode_ = NameMode;
    bool hasInformation_ = false;
    std::string informationName_;
    t_completion_attribute *attrs_ = nullptr;
    t_completion_argument *args_ = nullptr;
    long attrCount_ = 0, argCount_ = 0;
    std::vector<int> matchedAttrIndex_;
    int matchedAttrs_ = 0;
    int lastEditorHeight_ = 0;
    juce::String attributePrefix_;
    int ownChangeCounter_ = 0;
    juce::String expectedText_;
    bool autoFilled_ = false;
    bool spaceAccepts_ = true;
    bool nameNotPrefix_ = false;
    bool attributeInsert_ = false;
    bool sizingItself_ = false;
    // The names the pass of a key press found, for the pass of the text
    // change that follows it.
    bool inKeyPass_ = false;
    bool keyPassAnswered_ = false;
    juce::String keyPassText_;
    int keyPassMode_ = 0;
    // What the list last painted showed.
    struct Shown {
        bool made = false;
        int mode = -1;
        std::vector<symbol *> text, desc;
        std::string information;
        bool hasInformation = false;
        long args = 0, attrs = 0;
        std::vector<int> matched;
        bool open[4] = {};
    };
    Shown shown_;
    bool descriptionShown_ = false;
    juce::String descriptionText_;
    // Row icons and digests by name and kind, asked of the provider once
    // for the whole edit.
    struct RowLook {
        juce::Image icon;
        juce::String detail;
    };
    std::map<std::pair<symbol *, symbol *>, RowLook> looks_;
    JUCE_DECLARE_WEAK_REFERENCEABLE(AutoCompletionComponent)
};

}  // namespace qor::editor
