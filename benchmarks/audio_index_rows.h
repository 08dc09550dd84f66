// The sound files of the Audio category's benchmarks: 10,000 names made of
// ten words and a number, half of them with a stored duration, and a copy of
// their index rows straight in SQLite for the direct road, with the
// category's statement for a search text.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qor::bench {

inline constexpr int kAudioFiles = 10000;

inline const char *const kAudioWords[] = {"kick", "snare", "hat", "pad", "bass", "lead", "vox", "loop", "fx", "noise"};

inline std::string audio_file_name(int i) {
    return std::string(kAudioWords[i % 10]) + "_" + kAudioWords[(i / 10) % 10] + "_" + std::to_string(i) + ".wav";
}
inline std::string audio_folder(int i) { return "/sounds/" + std::to_string(i % 50); }
// Durations from 5 ms to about 20 s.
inline double audio_duration_of(int i) { return 5.0 + (i * 7919 % 20000); }
inline bool audio_has_duration(int i) { return i % 2 == 0; }
inline std::string audio_meta(int i) {
    return audio_has_duration(i) ? "{ \"duration\" : " + std::to_string(audio_duration_of(i)) + " }" : "";
}
inline bool audio_factory(int i) { return i % 3 == 0; }

// The rows in an in-memory database of their own, as the index's "_things"
// holds them.
inline sqlite3 *audio_direct_index() {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE _things (_filename TEXT, _name TEXT, _path TEXT, _meta TEXT, _package TEXT, "
                 "_kind TEXT, _status TEXT, _factory INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO _things VALUES (?1, ?2, ?3, ?4, '', 'audiofile', '', ?5)", -1, &insert,
                       nullptr);
    for (int i = 0; i < kAudioFiles; ++i) {
        const std::string name = audio_file_name(i), path = audio_folder(i), meta = audio_meta(i);
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, path.c_str(), -1, SQLITE_TRANSIENT);
        if (meta.empty())
            sqlite3_bind_null(insert, 4);
        else
            sqlite3_bind_text(insert, 4, meta.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 5, audio_factory(i) ? 1 : 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

// The text as a LIKE pattern between two affixes: quotes doubled, "%", "_"
// and "\" escaped.
inline std::string audio_like(const char *before, const std::string &text, const char *after) {
    std::string out = std::string("'") + before;
    for (char c : text) {
        if (c == '\'') out += '\'';
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + after + "' ESCAPE '\\'";
}

// The category's statement for a search text (the factory content shown).
inline std::string audio_statement(const std::string &text, const char *columns = "_filename, _name, _package, _path") {
    std::string sql = std::string("SELECT ") + columns +
                      " FROM _things WHERE _status = '' AND _kind IS 'audiofile'";
    if (text.empty()) return sql + " ORDER BY _name";
    return sql + " AND ( _filename LIKE " + audio_like("", text, "%") + " OR _filename LIKE " +
           audio_like("%", text, "%") + " ) ORDER BY +_name";
}

}  // namespace qor::bench
