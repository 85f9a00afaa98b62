// The two kinds of record a save holds: the eighteen territories and the five
// knights. One enum for the records, their field tables, the history journal
// and the command-line tool, so that a record is always named by its kind and
// its number and never by a flag.
#pragma once
#include <cstdint>

enum class RecordKind : uint8_t { TERRITORY, KNIGHT };

// In the order of the file's records, as every listing takes them.
inline constexpr RecordKind RECORD_KINDS[] = {RecordKind::TERRITORY, RecordKind::KNIGHT};

// "territory" or "knight": the kind as paths, labels and the journal spell it.
constexpr const char* record_kind_name(RecordKind kind) {
  return kind == RecordKind::KNIGHT ? "knight" : "territory";
}
