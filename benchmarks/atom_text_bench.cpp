// Atom text on the document-loading path: lexing a patcher-like text, and
// writing message lists back as text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qor/qor.h"

namespace {

// Lines as a legacy text patcher or a message box holds them.
std::string patcher_text(int lines) {
    std::string t;
    // Each turn adds two lines, so a count of 1000 makes 2000 lines of text.
    for (int i = 0; i < lines; ++i) {
        t += "#P newex 120 " + std::to_string(40 + i) + " 96 196617 metro 250;\n";
        t += "#P message 30 " + std::to_string(i) + " 0.125 \"a b\" set $1 -7.5 0x1F;\n";
    }
    return t;
}

void BM_LexPatcherText(benchmark::State &state) {
    const std::string text = patcher_text(static_cast<int>(state.range(0)));
    std::vector<char> token(QOR_TOKEN_BUFFER);
    long atoms = 0;
    for (auto _ : state) {
        // The reader takes both the text pointer and the position by address, so each pass starts
        // them afresh at the beginning. The cast only suits the parameter type: every pass lexes
        // the same string, which must stay unchanged.
        char *t = const_cast<char *>(text.data());
        long pos = 0;
        atom a;
        // Cleared in each pass, so the counter reports the atoms of one text and not a sum over
        // the iterations.
        atoms = 0;
        while (readatom_new_flags(token.data(), &t, &pos, static_cast<long>(text.size()), &a, 0)) ++atoms;
        benchmark::DoNotOptimize(atoms);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_LexPatcherText)->Arg(1000);

void BM_ParseMessage(benchmark::State &state) {
    const char *text = "set 1 2.5 foo \"a b\" $1 -3";
    atom av[16];
    for (auto _ : state) {
        // Room for 16 atoms goes in through ac, which the call can overwrite, so count and list
        // are set again for each pass.
        long ac = 16;
        atom *list = av;
        atom_setparse_flags(&ac, &list, text, 0);
        benchmark::DoNotOptimize(ac);
    }
}
BENCHMARK(BM_ParseMessage);

void BM_WriteMessage(benchmark::State &state) {
    atom av[8];
    atom_setsym(av, gensym("set"));
    atom_setlong(av + 1, 440);
    atom_setfloat(av + 2, 0.25);
    atom_setsym(av + 3, gensym("a b"));
    atom_setfloat(av + 4, -1234.5);
    atom_setsym(av + 5, gensym("freq"));
    atom_setlong(av + 6, -7);
    // Written bare, this symbol would read back as a number, and "a b" above as two words.
    atom_setsym(av + 7, gensym("12"));
    char buf[256];
    for (auto _ : state) {
        long size = sizeof buf;
        char *text = buf;
        atom_gettext(8, av, &size, &text, 0x200);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_WriteMessage);

}  // namespace
