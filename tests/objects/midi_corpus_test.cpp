// Replays the inputs of the three MIDI fuzz corpora (standard MIDI files,
// seq's text form, midiparse's byte streams) through the checks their fuzz
// targets make.
#include "corpus_replay.h"
#include "fuzz/midi_checks.h"

TEST(MidiCorpus, MidiFilesReadPlayAndWriteBack) { qor::test::replay_corpus("midifile", qor::fuzz::midifile_check); }
TEST(MidiCorpus, SequenceTextReadsAndWritesAgainTheSame) {
    qor::test::replay_corpus("seqtext", qor::fuzz::seqtext_check);
}
TEST(MidiCorpus, MidiparseSendsWellFormedMessages) {
    qor::test::replay_corpus("midiparse", qor::fuzz::midiparse_check);
}
