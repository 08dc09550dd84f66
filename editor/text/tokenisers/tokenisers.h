// The code editors' tokenisers: each splits the text of a code document into
// typed tokens for the toolkit's code editor, which colours every type with
// the tokeniser's colour scheme. JavaScript, JSON, coll files and Tresk
// expressions are read by rules of our own; Lua and the C family by the
// toolkit's readers. Every type's colour is a named theme colour, looked up
// whenever a scheme is asked for, so a theme recolours all editors.
//
// Externals extend the function names of three of them (syntax_addtoken);
// those lists, like the tokenisers, belong to the main thread.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "qor/qor.h"

namespace qor::editor {

// One entry of a colour scheme: the type's name and its theme colour.
struct syntax_colour {
    const char *type_name;
    const char *theme_colour;
};
// A tokeniser's scheme as names, in type order.
struct syntax_colours {
    const syntax_colour *entries;
    int count;
};

// The scheme of the names given, each colour the theme colour's current
// value (transparent black for a colour the theme does not define).
juce::CodeEditorComponent::ColourScheme colour_scheme_from_theme(syntax_colours colours);

class JSCodeTokeniser : public juce::CodeTokeniser {
public:
    enum TokenType {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_operator,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_corefunction,
        tokenType_qorfunction
    };
    ~JSCodeTokeniser() override = default;
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    static syntax_colours colours();
};

// JSON and coll share their token types.
enum JSONTokenType {
    jsonType_error = 0,
    jsonType_identifier,
    jsonType_integer,
    jsonType_float,
    jsonType_string,
    jsonType_operator,
    jsonType_bracket,
    jsonType_punctuation
};

class JSONCodeTokeniser : public juce::CodeTokeniser {
public:
    ~JSONCodeTokeniser() override = default;
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    static syntax_colours colours();
};

class CollCodeTokeniser : public juce::CodeTokeniser {
public:
    ~CollCodeTokeniser() override = default;
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    static syntax_colours colours();
};

class ExprCodeTokeniser : public juce::CodeTokeniser {
public:
    enum TokenType {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_operator,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_corefunction,
        tokenType_userfunction,
        tokenType_namedconstant
    };
    ~ExprCodeTokeniser() override = default;
    int readNextToken(juce::CodeDocument::Iterator &source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    static syntax_colours colours();
    // Adds the name to the core list (kind 0) or the user list unless it
    // is there already. Main thread only.
    static void addFunctionName(const juce::String &name, long kind);
};

// The toolkit's Lua reader with a scheme of theme colours.
class QorLuaCodeTokeniser : public juce::LuaTokeniser {
public:
    ~QorLuaCodeTokeniser() override = default;
    int readNextToken(juce::CodeDocument::Iterator &source) override { return juce::LuaTokeniser::readNextToken(source); }
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    static syntax_colours colours();
    // As ExprCodeTokeniser::addFunctionName; the toolkit's reader does not
    // consult the lists.
    static void addFunctionName(const juce::String &name, long kind);
};

// The toolkit's C-family reader with a scheme of theme colours.
class QorCPlusPlusCodeTokeniser : public juce::CPlusPlusCodeTokeniser {
public:
    ~QorCPlusPlusCodeTokeniser() override = default;
    int readNextToken(juce::CodeDocument::Iterator &source) override {
        return juce::CPlusPlusCodeTokeniser::readNextToken(source);
    }
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    static syntax_colours colours();
};

// The process-wide word lists: empty at start, filled by syntax_addtoken,
// never emptied; main thread only.
struct JSTokeniser {
    static juce::StringArray &coreFunctions();
    static juce::StringArray &qorObjectFunctions();
};
struct ExprTokeniser {
    static juce::StringArray &coreFunctions();
    static juce::StringArray &userFunctions();
};
struct QorLuaTokeniser {
    static juce::StringArray &coreFunctions();
    static juce::StringArray &userFunctions();
};

// The tokeniser of a text editor's "syntax" attribute: ".cpp", ".js" (also
// ".bzs", ".bzp" and ".comp"), ".json", ".coll", ".treskexpr" and ".lua";
// null for any other syntax (plain text).
std::unique_ptr<juce::CodeTokeniser> tokeniser_for_syntax(symbol *syntax);

}  // namespace qor::editor
