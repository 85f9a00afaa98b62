// Prints the names plimtool takes, as bash variables for its completion: the
// territories and knights as the tool matches them, each kind's fields, the
// owners, and which fields take an owner or a territory for their value. The
// completion is made from these at build time, so a name can never go stale.
//   plim_completion_names > names.bash
#include <cstdio>
#include <string>

#include "plimtool/save.h"

namespace {

void print_list(const char* variable, const std::string& words) {
  std::printf("%s=\"%s\"\n", variable, words.c_str());
}

std::string records(RecordKind record) {
  std::string words;
  for (int16_t i = first_record(record); i <= last_record(record); ++i)
    words += (words.empty() ? "" : " ") + plimtool::name_key(record_name(record, i));
  return words;
}

std::string fields(RecordKind record, bool editable_only, int kind) {
  std::string words;
  for (int f = 0; f < plimtool::field_count(record); ++f) {
    plimtool::FieldRef ref{record, 0, f};
    if (editable_only && plimtool::field_read_only(ref)) continue;
    if (kind >= 0 && plimtool::field_kind(ref) != kind) continue;
    words += (words.empty() ? "" : " ") + std::string(plimtool::field_name(ref));
  }
  return words;
}

}  // namespace

int main() {
  print_list("_plimtool_territories", records(RecordKind::TERRITORY));
  print_list("_plimtool_knights", records(RecordKind::KNIGHT));
  print_list("_plimtool_territory_fields", fields(RecordKind::TERRITORY, false, -1));
  print_list("_plimtool_knight_fields", fields(RecordKind::KNIGHT, false, -1));
  print_list("_plimtool_territory_set_fields", fields(RecordKind::TERRITORY, true, -1));
  print_list("_plimtool_knight_set_fields", fields(RecordKind::KNIGHT, true, -1));
  print_list("_plimtool_owner_fields", fields(RecordKind::TERRITORY, false, FIELD_OWNER) + " " + fields(RecordKind::KNIGHT, false, FIELD_OWNER));
  print_list("_plimtool_territory_valued",
             fields(RecordKind::TERRITORY, false, FIELD_TERRITORY) + " " + fields(RecordKind::KNIGHT, false, FIELD_TERRITORY));
  std::string owners = "none";
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n) owners += " " + plimtool::name_key(owner_names[n]);
  print_list("_plimtool_owners", owners);
  return 0;
}
