// The word lists externals extend (syntax_addtoken), the colour schemes
// made from theme colours, the toolkit readers' schemes and the choice of a
// tokeniser by syntax.
#include <cstring>

#include "editor/text/tokenisers/tokenisers.h"
#include "kernel/model/object_model.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_syntax.h"

namespace qor::editor {

namespace syntax_lists {

// The list keeps one of each name.
void add_unique(juce::StringArray &list, const juce::String &name) { list.addIfNotAlreadyThere(name, false); }

// The rows follow the token type numbers of the toolkit's C++ reader, where the operator comes
// before the identifier, unlike in the script tables. Lua uses the first ten rows, so the
// preprocessor row has to stay last.
const syntax_colour lua_colours[] = {
    {"Error", "jed_expr_error"},           {"Comment", "jed_expr_comment"}, {"Keyword", "jed_expr_keyword"},
    {"Operator", "jed_expr_operator"},     {"Identifier", "jed_expr_identifier"},
    {"Integer", "jed_expr_integer"},       {"Float", "jed_expr_float"},     {"String", "jed_expr_string"},
    {"Bracket", "jed_expr_bracket"},       {"Punctuation", "jed_expr_punctuation"},
    {"Preprocessor", "jed_cpp_preprocessor"},
};
// The C family's scheme is Lua's with the preprocessor's type added.
constexpr int lua_types = 10;
// Written by hand, not taken from the array: a row added to the table needs this count changed
// too.
constexpr int cpp_types = 11;

// gensym gives the same pointer for the same name, so a syntax is recognised by comparing
// pointers.
struct syntax_symbols {
    symbol *js = gensym(".js");
    symbol *expr = gensym(".expr");
    symbol *lua = gensym(".lua");
};
// Built at the first call, not at load time, so gensym is not called during static initialisation.
// The language makes that first call safe from several threads, which matters because
// syntax_addtoken may come from any.
const syntax_symbols &syntaxes() {
    static const syntax_symbols s;
    return s;
}

// Has to run on the main thread, since it changes the shared lists. Kind 0 goes to the core
// functions, any other value to the language's second list. Names are compared with case, so "sin"
// and "Sin" are two entries.
void add_token_now(symbol *syntax, const char *token, long kind) {
    const syntax_symbols &known = syntaxes();
    const juce::String name = juce::String::fromUTF8(token);
    if (syntax == known.js)
        add_unique(kind == 0 ? JSTokeniser::coreFunctions() : JSTokeniser::qorObjectFunctions(), name);
    else if (syntax == known.expr)
        ExprCodeTokeniser::addFunctionName(name, kind);
    else if (syntax == known.lua)
        QorLuaCodeTokeniser::addFunctionName(name, kind);
}

// The call carried to the main thread: the token and the kind as atoms.
void add_token_deferred(void *, symbol *syntax, short argc, atom *argv) {
    // Both atoms are needed: the token's symbol, then the kind.
    if (argc < 2) return;
    symbol *token = atom_getsym(argv);
    add_token_now(syntax, token ? token->name : "", static_cast<long>(atom_getlong(argv + 1)));
}

}  // namespace syntax_lists

// Adds the entries in table order, which gives each its token type number. Each call asks the
// theme again, so building a new scheme picks up changed colours.
juce::CodeEditorComponent::ColourScheme colour_scheme_from_theme(syntax_colours colours) {
    juce::CodeEditorComponent::ColourScheme scheme;
    for (int i = 0; i < colours.count; ++i) {
        uint32_t packed = 0;  // what a colour the theme lacks gives
        jcolor_getjucecolor(gensym(colours.entries[i].theme_colour), &packed);
        scheme.set(colours.entries[i].type_name, juce::Colour(packed));
    }
    return scheme;
}

// Like the other list accessors here, it makes its list at first use and hands out a reference, so
// words added later are seen by the next token read, without rebuilding a tokeniser.
juce::StringArray &JSTokeniser::coreFunctions() {
    static juce::StringArray list;
    return list;
}
juce::StringArray &JSTokeniser::qorObjectFunctions() {
    static juce::StringArray list;
    return list;
}
juce::StringArray &ExprTokeniser::coreFunctions() {
    static juce::StringArray list;
    return list;
}
juce::StringArray &ExprTokeniser::userFunctions() {
    static juce::StringArray list;
    return list;
}
juce::StringArray &QorLuaTokeniser::coreFunctions() {
    static juce::StringArray list;
    return list;
}
juce::StringArray &QorLuaTokeniser::userFunctions() {
    static juce::StringArray list;
    return list;
}

// The same rule as for JavaScript: 0 is a core function, any other kind a user function.
void ExprCodeTokeniser::addFunctionName(const juce::String &name, long kind) {
    syntax_lists::add_unique(kind == 0 ? ExprTokeniser::coreFunctions() : ExprTokeniser::userFunctions(), name);
}

void QorLuaCodeTokeniser::addFunctionName(const juce::String &name, long kind) {
    syntax_lists::add_unique(kind == 0 ? QorLuaTokeniser::coreFunctions() : QorLuaTokeniser::userFunctions(), name);
}

syntax_colours QorLuaCodeTokeniser::colours() { return {syntax_lists::lua_colours, syntax_lists::lua_types}; }

juce::CodeEditorComponent::ColourScheme QorLuaCodeTokeniser::getDefaultColourScheme() {
    return colour_scheme_from_theme(colours());
}

// The same table as Lua's, with one row more.
syntax_colours QorCPlusPlusCodeTokeniser::colours() { return {syntax_lists::lua_colours, syntax_lists::cpp_types}; }

juce::CodeEditorComponent::ColourScheme QorCPlusPlusCodeTokeniser::getDefaultColourScheme() {
    return colour_scheme_from_theme(colours());
}

// The caller owns the result. Names are matched exactly, dot included; a null or unknown syntax
// gives a null pointer, which means no tokeniser. Several syntaxes share the JavaScript reader.
std::unique_ptr<juce::CodeTokeniser> tokeniser_for_syntax(symbol *syntax) {
    if (!syntax) return nullptr;
    const char *s = syntax->name;
    if (!std::strcmp(s, ".cpp")) return std::make_unique<QorCPlusPlusCodeTokeniser>();
    if (!std::strcmp(s, ".js") || !std::strcmp(s, ".bzs") || !std::strcmp(s, ".bzp") || !std::strcmp(s, ".comp"))
        return std::make_unique<JSCodeTokeniser>();
    if (!std::strcmp(s, ".json")) return std::make_unique<JSONCodeTokeniser>();
    if (!std::strcmp(s, ".coll")) return std::make_unique<CollCodeTokeniser>();
    if (!std::strcmp(s, ".treskexpr")) return std::make_unique<ExprCodeTokeniser>();
    if (!std::strcmp(s, ".lua")) return std::make_unique<QorLuaCodeTokeniser>();
    return nullptr;
}

}  // namespace qor::editor

// Adds a word to a syntax's list. On the main thread the word is in the list when this returns;
// from another thread it arrives later, so the caller cannot count on it yet.
extern "C" void syntax_addtoken(symbol *syntax, const char *token, long kind) {
    using namespace qor::editor;
    if (!syntax || !token) return;
    const syntax_lists::syntax_symbols &known = syntax_lists::syntaxes();
    // Unknown syntaxes are dropped before anything is deferred.
    if (syntax != known.js && syntax != known.expr && syntax != known.lua) return;
    if (systhread_ismainthread()) {
        syntax_lists::add_token_now(syntax, token, kind);
        return;
    }
    // The lists have no lock: another thread's call is carried out on the
    // main thread.
    atom av[2];
    // Turning the token into a symbol keeps its text alive until the deferred call runs, when the
    // caller's buffer may be gone.
    atom_setsym(av, gensym(token));
    atom_setlong(av + 1, kind);
    defer(nullptr, qor::kernel::as_method(syntax_lists::add_token_deferred), syntax, 2, av);
}
