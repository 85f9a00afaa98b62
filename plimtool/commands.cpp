// The save commands: show, get, set, apply, diff, check and restore, and the
// one JSON shape that show --json prints and apply reads.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/pc/console.h"
#include "plimtool/json_value.h"
#include "plimtool/save.h"
#include "plimtool/tool.h"

namespace plimtool {

std::FILE* out_stream = stdout;
std::FILE* err_stream = stderr;

// Names and keys may come from a file someone else made: the console's rule,
// shared with the editor's own lines.
std::string printable(std::string text) { return printable_text(std::move(text)); }

int fail(int status, const std::string& what, const std::string& reason) {
  std::fprintf(err_stream, "plimtool: %s\n", printable(what + ": " + reason).c_str());
  return status;
}

namespace {

using Json = nlohmann::ordered_json;
constexpr int JSON_VERSION = 1;
// A change file is a few kilobytes; anything far larger is not one.
constexpr size_t MAX_JSON_BYTES = 1 << 20;
constexpr int MAX_JSON_DEPTH = 16;

// A save must hold every record before its fields can be shown or compared.
int require_records(const std::string& save, const SaveState& state) {
  if (state.bytes.size() >= SAVE_RECORDS_END) return EXIT_OK;
  return fail(EXIT_DAMAGED, save, "too short for the records (" + std::to_string(state.bytes.size()) +
                                      " bytes, " + std::to_string(SAVE_RECORDS_END) + " needed)");
}

Json state_json(const SaveState& state, bool numeric) {
  Json doc;
  doc["version"] = JSON_VERSION;
  for (RecordKind kind : RECORD_KINDS) {
    Json list = Json::array();
    for (int16_t i = first_record(kind); i <= last_record(kind); ++i) {
      Json item;
      item["index"] = i;
      item["name"] = record_name(kind, i);
      for (int f = 0; f < field_count(kind); ++f) {
        FieldRef ref{kind, i, f};
        item[field_name(ref)] = value_json(ref, field_value(state, ref), numeric);
      }
      list.push_back(item);
    }
    doc[kind == RecordKind::KNIGHT ? "knights" : "territories"] = list;
  }
  return doc;
}

// A value for the text tables: a name beside an owner or territory number.
std::string shown_value(const FieldRef& ref, int16_t value, bool numeric) {
  FieldKind kind = field_kind(ref);
  if (numeric) return std::to_string(value);
  if (kind == FIELD_OWNER && field_value_allowed(kind, value)) return owner_names[value + 1];
  if (kind == FIELD_TERRITORY && field_value_allowed(kind, value)) return territory_names[value];
  return std::to_string(value);
}

void print_table(const SaveState& state, RecordKind kind, bool numeric) {
  std::fprintf(out_stream, "%s\n", kind == RecordKind::KNIGHT ? "Knights" : "Territories");
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header{"#", "name"};
  for (int f = 0; f < field_count(kind); ++f) header.push_back(field_name(FieldRef{kind, 0, f}));
  rows.push_back(header);
  for (int16_t i = first_record(kind); i <= last_record(kind); ++i) {
    std::vector<std::string> row{std::to_string(i), record_name(kind, i)};
    for (int f = 0; f < field_count(kind); ++f) {
      FieldRef ref{kind, i, f};
      row.push_back(shown_value(ref, field_value(state, ref), numeric));
    }
    rows.push_back(row);
  }
  std::vector<size_t> width(header.size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  // Numbers to the right, names to the left, two spaces between columns.
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t c = 0; c < row.size(); ++c) {
      bool number = !row[c].empty() && (row[c][0] == '-' || (row[c][0] >= '0' && row[c][0] <= '9'));
      std::string pad(width[c] - row[c].size(), ' ');
      line += " " + (number || c == 0 ? pad + row[c] : row[c] + pad) + " ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(out_stream, "%s\n", line.c_str());
  }
}

// ---- apply's reading of the JSON shape --------------------------------------------

// "line L, column C" of the byte the parser stopped at (1-based, as the
// parser counts it), for an editor's go-to-line.
std::string line_and_column(const std::string& text, size_t position) {
  size_t end = std::min(position > 0 ? position - 1 : 0, text.size());
  size_t line = 1 + size_t(std::count(text.begin(), text.begin() + long(end), '\n'));
  size_t newline = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  size_t column = end - (newline == std::string::npos ? 0 : newline + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What the parser found and expected there, from its message ("...while
// parsing object key - unexpected '}'; expected string literal").
std::string expectation(const std::string& what) {
  size_t dash = what.find(" - ");
  return dash == std::string::npos ? "" : ": " + what.substr(dash + 3);
}

// Checks nesting and syntax without building anything, so that the parser
// never goes deep and every error has a place.
// A member named twice in one object is refused: the parser would keep only
// the last, and a change would be dropped without a word.
struct SyntaxCheck : nlohmann::json_sax<Json> {
  const std::string* text = nullptr;   // for the line and column of an error
  int depth = 0;
  std::string message;
  std::vector<std::set<std::string>> keys;   // of each open object
  std::string last_key;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    keys.emplace_back();
    return enter();
  }
  bool key(string_t& name) override {
    last_key = name;
    if (keys.back().insert(name).second) return true;
    message = "member '" + name + "' given twice in one object";
    return false;
  }
  bool end_object() override {
    keys.pop_back();
    return --depth, true;
  }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    message = "not valid JSON at " + (text ? line_and_column(*text, position) : "byte " + std::to_string(position)) +
              expectation(error.what());
    return false;
  }
  bool enter() {
    if (++depth <= MAX_JSON_DEPTH) return true;
    message = "nested more than " + std::to_string(MAX_JSON_DEPTH) + " deep; not a change file";
    return false;
  }
};

// A whole number too long for 64 bits would be read as a float, and refused
// as a fraction without its record's path. Before the document is read each
// one becomes a string of its own digits behind HUGE_WHOLE, which the lists
// refuse as the number it was written as, with its record's path, as they
// refuse smaller numbers out of range.
constexpr char HUGE_WHOLE[] = "\x01whole:";
constexpr char HUGE_WHOLE_IN_JSON[] = "\\u0001whole:";   // the same, as JSON writes it

bool beyond_64_bits(const std::string& token) {
  errno = 0;
  char* end = nullptr;
  if (token[0] == '-') std::strtoll(token.c_str(), &end, 10);
  else std::strtoull(token.c_str(), &end, 10);
  return errno == ERANGE;
}

std::string mark_huge_wholes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false, escaped = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      out += c, ++i;
      continue;
    }
    if (c == '"') in_string = true;
    if (c != '-' && (c < '0' || c > '9')) {
      out += c, ++i;
      continue;
    }
    size_t digits_end = i + 1, end;
    while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') ++digits_end;
    for (end = digits_end; end < text.size() && std::strchr("0123456789+-.eE", text[end]); ++end) {
    }
    std::string token = text.substr(i, end - i);
    if (end == digits_end && token != "-" && beyond_64_bits(token)) out += "\"" + std::string(HUGE_WHOLE_IN_JSON) + token + "\"";
    else out += token;
    i = end;
  }
  return out;
}

// The digits of a whole number marked by mark_huge_wholes, or "".
std::string huge_whole(const Json& value) {
  if (!value.is_string()) return "";
  const std::string& text = value.get_ref<const std::string&>();
  if (text.rfind(HUGE_WHOLE, 0) != 0) return "";
  // Only what the marking made: a string a file wrote that way stays a string.
  std::string digits = text.substr(std::strlen(HUGE_WHOLE));
  bool whole = !digits.empty() && digits.find_first_not_of("-0123456789") == std::string::npos;
  return whole && beyond_64_bits(digits) ? digits : "";
}

const char* type_name(const Json& value) {
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "true or false";
  if (value.is_null()) return "null";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  if (value.is_number_float()) return "a number with a fraction or an exponent";
  return "a number";
}

// A whole number as int32, or a number far outside any field's range.
bool json_whole(const Json& value, int32_t* out) {
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    *out = v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v);
    return true;
  }
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
    return true;
  }
  return false;
}

// Reads one list of the shape into edits; "" or the reason it is wrong.
std::string read_list(const Json& list, RecordKind kind, std::vector<Edit>* edits) {
  const char* list_name = kind == RecordKind::KNIGHT ? "knights" : "territories";
  if (!list.is_array()) return std::string(list_name) + ": expected an array, got " + type_name(list);
  for (size_t n = 0; n < list.size(); ++n) {
    const Json& item = list[n];
    std::string where = std::string(list_name) + "[" + std::to_string(n) + "]";
    if (!item.is_object()) return where + ": expected an object, got " + type_name(item);
    int16_t index = -1;
    std::string error;
    if (item.contains("index")) {
      int32_t i;
      std::string huge = huge_whole(item["index"]);
      if (huge.empty() && !json_whole(item["index"], &i))
        return where + ".index: expected a whole number, got " + type_name(item["index"]);
      if (!parse_record(kind, huge.empty() ? item["index"].dump() : huge, &index, &error)) return where + ".index: " + error;
    }
    if (item.contains("name")) {
      if (!item["name"].is_string()) return where + ".name: expected a string, got " + type_name(item["name"]);
      int16_t named;
      if (!parse_record(kind, item["name"].get<std::string>(), &named, &error)) return where + ".name: " + error;
      if (index >= 0 && named != index)
        return where + ": index " + std::to_string(index) + " is " + record_name(kind, index) + ", not " +
               item["name"].get<std::string>();
      index = named;
    }
    if (index < 0) return where + ": give its index or its name";
    for (auto it = item.begin(); it != item.end(); ++it) {
      if (it.key() == "index" || it.key() == "name") continue;
      Edit edit;
      edit.ref.kind = kind;
      edit.ref.index = index;
      if (!parse_field(kind, it.key(), &edit.ref.field, &error)) return where + ": " + error;
      const Json& value = it.value();
      FieldKind value_kind = field_kind(edit.ref);
      if (std::string huge = huge_whole(value); !huge.empty()) {
        if (!parse_value(edit.ref, huge, &edit.value, &error)) return where + "." + it.key() + ": " + error;
      } else if (json_whole(value, &edit.value)) {
        // Beyond 32 bits: refused as written, as set refuses it.
        if ((value.is_number_unsigned() || value.is_number_integer()) && value.dump() != std::to_string(edit.value) &&
            !parse_value(edit.ref, value.dump(), &edit.value, &error))
          return where + "." + it.key() + ": " + error;
      } else if (value.is_string() && value_kind != FIELD_NUMBER) {
        if (!parse_value(edit.ref, value.get<std::string>(), &edit.value, &error)) return where + "." + it.key() + ": " + error;
      } else {
        return where + "." + it.key() + ": expected a whole number" +
               (value_kind == FIELD_OWNER       ? " or an owner name"
                : value_kind == FIELD_TERRITORY ? " or a territory name"
                                                : "") +
               ", got " + type_name(value);
      }
      edits->push_back(edit);
    }
  }
  return "";
}

std::string read_document(const std::string& text, std::vector<Edit>* edits) {
  SyntaxCheck check;
  check.text = &text;
  if (!Json::sax_parse(text, &check)) return check.message.empty() ? "not valid JSON" : check.message;
  Json doc = Json::parse(mark_huge_wholes(text), nullptr, false);
  if (doc.is_discarded()) return "not valid JSON";
  if (!doc.is_object()) return std::string("expected an object, got ") + type_name(doc);
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    if (key == "version") {
      int32_t version;
      if (!json_whole(it.value(), &version) || version != JSON_VERSION)
        return "version: this tool reads version " + std::to_string(JSON_VERSION) + " only";
    } else if (key == "territories" || key == "knights") {
      std::string error = read_list(it.value(), key == "knights" ? RecordKind::KNIGHT : RecordKind::TERRITORY, edits);
      if (!error.empty()) return error;
    } else {
      return "no member '" + key + "'; choose version, territories or knights";
    }
  }
  return "";
}

// ---- diff -----------------------------------------------------------------------------

struct Region {
  uint32_t first, last;   // inclusive
  const char* what;
};
constexpr uint32_t NO_END = 0xFFFFFFFF;
constexpr uint32_t KNIGHTS_END = knight_offset(LAST_KNIGHT + 1);
constexpr uint32_t TERRITORIES_END = territory_offset(TERRITORY_COUNT);
const Region regions[] = {
    {0, SLOT0_OFFSET - 1, "before the records"},
    {SLOT0_OFFSET, knight_offset(FIRST_KNIGHT) - 1, "slot 0"},
    {knight_offset(FIRST_KNIGHT), KNIGHTS_END - 1, "knight records"},
    {KNIGHTS_END, TERRITORY_OFFSET - 1, "between the knights and the territories"},
    {TERRITORY_OFFSET, TERRITORIES_END - 1, "territory records"},
    {TERRITORIES_END, TERRITORY_COPY_OFFSET - 1, "between the territories and their copies"},
    {TERRITORY_COPY_OFFSET, SAVE_RECORDS_END - 1, "second copies of the territories"},
    {SAVE_RECORDS_END, NO_END, "after the records"},
};

const Region& region_of(uint32_t at) {
  for (const Region& r : regions)
    if (at >= r.first && at <= r.last) return r;
  return regions[std::size(regions) - 1];
}

// What each byte of the records is to diff: a field's word, a mirror (a
// place a record write also puts a field or a copy), or a word that nothing
// interprets. Bytes outside every record are raw and told by their region.
enum class ByteRole : uint8_t { RAW, FIELD, MIRROR, UNINTERPRETED };

// A mirror and the place it copies: a territory's second copy of its first,
// and for knight 1 each word that slot 0 and the knight's own record share.
struct Mirror {
  ByteRange source, mirror;
  std::string record;   // the record's path, e.g. territory.york
  const char* differs;  // the line for a mirror that disagrees
};

std::string record_path(RecordKind kind, int16_t i) {
  return std::string(record_kind_name(kind)) + "." + name_key(record_name(kind, i));
}

std::vector<Mirror> mirrors() {
  std::vector<Mirror> list;
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t)
    list.push_back({{territory_offset(t), TERRITORY_SIZE}, {territory_copy_offset(t), TERRITORY_SIZE},
                    record_path(RecordKind::TERRITORY, t), "second copy differs from the first"});
  const char* slot0 = "slot 0 and the knight's own record differ";
  for (int f = 0; f < field_count(RecordKind::KNIGHT); ++f) {
    FieldPlaces places = field_places(FieldRef{RecordKind::KNIGHT, FIRST_KNIGHT, f});
    for (uint8_t w = 0; w < places.written_count; ++w)
      if (places.written_to[w].first != places.read_from.first)
        list.push_back({places.read_from, places.written_to[w], record_path(RecordKind::KNIGHT, FIRST_KNIGHT), slot0});
  }
  // A save of knight 1 also gives its own home-castle word slot 0's.
  list.push_back({{SLOT0_OFFSET + KNIGHT_HOME_CASTLE, FIELD_SIZE},
                  {knight_offset(FIRST_KNIGHT) + KNIGHT_HOME_CASTLE, FIELD_SIZE}, record_path(RecordKind::KNIGHT, FIRST_KNIGHT),
                  slot0});
  return list;
}

std::vector<ByteRole> byte_roles(const std::vector<Mirror>& mirrored) {
  std::vector<ByteRole> roles(SAVE_RECORDS_END, ByteRole::RAW);
  auto mark = [&](uint32_t first, uint32_t count, ByteRole role) {
    for (uint32_t at = first; at < first + count; ++at) roles[at] = role;
  };
  mark(SLOT0_OFFSET, KNIGHTS_END - SLOT0_OFFSET, ByteRole::UNINTERPRETED);
  mark(TERRITORY_OFFSET, TERRITORIES_END - TERRITORY_OFFSET, ByteRole::UNINTERPRETED);
  for (const Mirror& m : mirrored) mark(m.mirror.first, m.mirror.count, ByteRole::MIRROR);
  for (RecordKind kind : RECORD_KINDS) {
    for (int16_t i = first_record(kind); i <= last_record(kind); ++i)
      for (int f = 0; f < field_count(kind); ++f) {
        ByteRange word = field_places(FieldRef{kind, i, f}).read_from;
        mark(word.first, word.count, ByteRole::FIELD);
      }
  }
  return roles;
}

// The record a byte of the records lies in, and where that record starts.
std::string record_at(uint32_t at, uint32_t* start) {
  if (at < knight_offset(FIRST_KNIGHT)) return *start = SLOT0_OFFSET, "slot 0";
  if (at < KNIGHTS_END) {
    int16_t n = int16_t((at - SLOT0_OFFSET) / KNIGHT_SIZE);
    return *start = knight_offset(n), record_path(RecordKind::KNIGHT, n);
  }
  int16_t t = int16_t((at - TERRITORY_OFFSET) / TERRITORY_SIZE);
  return *start = territory_offset(t), record_path(RecordKind::TERRITORY, t);
}
// ---- apply's arguments the wrong way round ------------------------------------------

const std::string SWAPPED = "the arguments may be swapped (plimtool apply SAVE FILE.json)";

// Binary, and as long as the records: what a save given as the change file
// looks like. A change file is text.
bool looks_like_a_save(const std::string& text) {
  if (text.size() < SAVE_RECORDS_END) return false;
  return std::any_of(text.begin(), text.end(), [](char c) {
    uint8_t b = uint8_t(c);
    return b < 9 || (b > 13 && b < 32);
  });
}

// A file too short for the records that begins as a JSON object does: a
// change file given as the save. Anything that cannot be read is left to the
// save's own open to report.
bool looks_like_json(const std::string& path) {
  std::string head, reason;
  if (!read_host_file(path, SAVE_RECORDS_END, &head, &reason) || head.size() >= SAVE_RECORDS_END) return false;
  size_t first = head.find_first_not_of(" \t\r\n");
  return first != std::string::npos && head[first] == '{';
}

}  // namespace

int show(const std::string& save, bool json, bool numeric) {
  SaveState state;
  int status = load_save(save, &state);
  if (status != EXIT_OK) return status;
  if ((status = require_records(save, state)) != EXIT_OK) return status;
  if (json) {
    std::fprintf(out_stream, "%s\n", state_json(state, numeric).dump(2).c_str());
    return EXIT_OK;
  }
  print_table(state, RecordKind::TERRITORY, numeric);
  std::fprintf(out_stream, "\n");
  print_table(state, RecordKind::KNIGHT, numeric);
  return EXIT_OK;
}

int get(const std::string& save, const std::string& given, bool numeric) {
  // One dot names a whole record, printed a field a line; so does a path
  // that ends at its record's dot, as a completed record name does.
  std::string path = given;
  if (std::count(path.begin(), path.end(), '.') == 2 && path.back() == '.') path.pop_back();
  bool whole = std::count(path.begin(), path.end(), '.') == 1;
  FieldRef ref;
  std::string error;
  if (!(whole ? parse_record_path(path, &ref, &error) : parse_path(path, &ref, &error)))
    return fail(EXIT_USAGE, path, error);
  SaveState state;
  int status = load_save(save, &state);
  if (status != EXIT_OK) return status;
  if ((status = require_records(save, state)) != EXIT_OK) return status;
  if (!whole) {
    std::fprintf(out_stream, "%s\n", value_text(ref, field_value(state, ref), numeric).c_str());
    return EXIT_OK;
  }
  for (ref.field = 0; ref.field < field_count(ref.kind); ++ref.field)
    std::fprintf(out_stream, "%s: %s\n", field_path(ref).c_str(), value_text(ref, field_value(state, ref), numeric).c_str());
  return EXIT_OK;
}

int set(const std::string& save, const std::vector<std::string>& assignments, const EditFlags& flags) {
  std::vector<Edit> edits;
  for (const std::string& assignment : assignments) {
    size_t equals = assignment.find('=');
    if (equals == std::string::npos)
      return fail(EXIT_USAGE, assignment, "expected PATH=VALUE, e.g. knight.lancelot.gold=500");
    Edit edit;
    std::string error;
    if (!parse_path(assignment.substr(0, equals), &edit.ref, &error) ||
        !parse_value(edit.ref, assignment.substr(equals + 1), &edit.value, &error))
      return fail(EXIT_USAGE, assignment, error);
    // A path names a field that a dialog edits; show --json also carries the
    // others, which apply takes back only as they are.
    if (field_read_only(edit.ref)) return fail(EXIT_USAGE, assignment, read_only_refusal(edit.ref));
    edits.push_back(edit);
  }
  return run_edits(save, edits, flags);
}

int apply_text(const std::string& save, const std::string& json_name, const std::string& text,
               const EditFlags& flags) {
  if (text.size() > MAX_JSON_BYTES)
    return fail(EXIT_USAGE, json_name, "larger than " + std::to_string(MAX_JSON_BYTES) + " bytes; not a change file");
  std::vector<Edit> edits;
  std::string error = read_document(text, &edits);
  if (!error.empty() && looks_like_a_save(text))
    return fail(EXIT_USAGE, json_name, "not JSON but a save game, it seems; " + SWAPPED);
  if (!error.empty()) return fail(EXIT_USAGE, json_name, error);
  if (looks_like_json(save))
    return fail(EXIT_DAMAGED, save, "holds JSON, not a save game; " + SWAPPED);
  return run_edits(save, edits, flags);
}

int apply(const std::string& save, const std::string& json_file, const EditFlags& flags) {
  std::string text, reason;
  if (!read_host_file(json_file, MAX_JSON_BYTES, &text, &reason))
    return interrupted() ? report_interrupted(save + ": nothing written")
                         : fail(EXIT_FILE, json_file, "cannot be read: " + reason);
  return apply_text(save, json_file, text, flags);
}

int diff(const std::string& a, const std::string& b, bool json, bool numeric) {
  SaveState sa, sb;
  int status = load_save(a, &sa);
  if (status != EXIT_OK) return status;
  if ((status = load_save(b, &sb)) != EXIT_OK) return status;
  if ((status = require_records(a, sa)) != EXIT_OK || (status = require_records(b, sb)) != EXIT_OK)
    return status;

  Json fields = Json::array();
  for (RecordKind kind : RECORD_KINDS) {
    for (int16_t i = first_record(kind); i <= last_record(kind); ++i)
      for (int f = 0; f < field_count(kind); ++f) {
        FieldRef ref{kind, i, f};
        int16_t va = field_value(sa, ref), vb = field_value(sb, ref);
        if (va == vb) continue;
        if (json)
          fields.push_back(Json{{"path", field_path(ref)}, {"a", value_json(ref, va, numeric)}, {"b", value_json(ref, vb, numeric)}});
        else
          std::fprintf(out_stream, "%s: %s -> %s\n", field_path(ref).c_str(), value_text(ref, va, numeric).c_str(),
                       value_text(ref, vb, numeric).c_str());
      }
  }

  // A mirror that changed as its source did is the same edit again and not
  // told; one left disagreeing with its source in B is told by its record.
  const std::vector<Mirror> mirrored = mirrors();
  Json disagreeing = Json::array();
  std::set<std::string> told;
  for (const Mirror& m : mirrored) {
    bool disagrees = false;
    for (uint16_t k = 0; k < m.mirror.count; ++k) {
      uint32_t source = m.source.first + k, mirror = m.mirror.first + k;
      bool changed = sa.bytes[source] != sb.bytes[source] || sa.bytes[mirror] != sb.bytes[mirror];
      disagrees = disagrees || (changed && sb.bytes[mirror] != sb.bytes[source]);
    }
    if (!disagrees || !told.insert(m.record).second) continue;
    if (json) disagreeing.push_back(Json{{"record", m.record}, {"differs", m.differs}});
    else std::fprintf(out_stream, "%s: %s\n", m.record.c_str(), m.differs);
  }

  // The words nothing interprets, by their record; raw ranges, which never
  // cross a region or a record, only for the bytes outside every record.
  const std::vector<ByteRole> roles = byte_roles(mirrored);
  auto role = [&](size_t at) { return at < roles.size() ? roles[at] : ByteRole::RAW; };
  Json ranges = Json::array();
  size_t common = std::min(sa.bytes.size(), sb.bytes.size());
  for (size_t at = 0; at < common;) {
    ByteRole kind = role(at);
    if (sa.bytes[at] == sb.bytes[at] || kind == ByteRole::FIELD || kind == ByteRole::MIRROR) {
      ++at;
      continue;
    }
    uint32_t start = 0;
    std::string record = kind == ByteRole::UNINTERPRETED ? record_at(uint32_t(at), &start) : "";
    const Region& region = region_of(uint32_t(at));
    size_t end = at;
    while (end + 1 < common && end + 1 <= region.last && sa.bytes[end + 1] != sb.bytes[end + 1] &&
           role(end + 1) == kind && (record.empty() || record_at(uint32_t(end + 1), &start) == record))
      ++end;
    if (!record.empty()) record_at(uint32_t(at), &start);
    if (json) {
      Json range{{"first", at}, {"last", end}, {"region", region.what}};
      if (!record.empty()) range["record"] = record;
      ranges.push_back(range);
    } else if (!record.empty()) {
      std::fprintf(out_stream, "%s: record bytes %zu..%zu (not interpreted): differ\n", record.c_str(), at - start,
                   end - start);
    } else {
      std::fprintf(out_stream, "bytes %zu..%zu (%s): differ\n", at, end, region.what);
    }
    at = end + 1;
  }
  bool same = sa.bytes == sb.bytes;
  if (json) {
    Json doc;
    doc["version"] = JSON_VERSION;
    doc["same"] = same;
    doc["fields"] = fields;
    doc["mirrors"] = disagreeing;
    doc["bytes"] = ranges;
    if (sa.bytes.size() != sb.bytes.size()) doc["length"] = Json{{"a", sa.bytes.size()}, {"b", sb.bytes.size()}};
    std::fprintf(out_stream, "%s\n", doc.dump(2).c_str());
  } else if (sa.bytes.size() != sb.bytes.size()) {
    std::fprintf(out_stream, "length: %zu -> %zu\n", sa.bytes.size(), sb.bytes.size());
  } else if (same) {
    std::fprintf(out_stream, "%s and %s: the same\n", printable(a).c_str(), printable(b).c_str());
  }
  return same ? EXIT_OK : EXIT_USAGE;
}

int check(const std::string& save) {
  SaveState state;
  int status = load_save(save, &state);
  if (status != EXIT_OK) return status;
  bool refusing;
  std::vector<std::string> problems = save_problems(state, &refusing);
  for (const std::string& problem : problems) std::fprintf(out_stream, "%s: %s\n", save.c_str(), problem.c_str());
  if (problems.empty()) std::fprintf(out_stream, "%s: looks like a save\n", printable(save).c_str());
  return problems.empty() ? EXIT_OK : EXIT_USAGE;
}

namespace {

// Not a failure of the file: there is simply nothing yet to go back to.
int no_backup(const std::string& save, const std::string& backup) {
  std::fprintf(err_stream, "plimtool: %s\n",
               printable("no backup of " + save + " yet (" + backup + "); nothing to restore").c_str());
  return EXIT_FILE;
}

}  // namespace

int restore(const std::string& save, bool force) {
  resolve_interrupted(save);
  std::string backup = save + SAVE_BACKUP_SUFFIX;
  errno = 0;
  int16_t from = dos_open(backup.c_str(), DOS_READ);
  if (from < 0 && errno == ENOENT) return no_backup(save, backup);
  if (from < 0) return fail(EXIT_FILE, backup, std::string("cannot be read: ") + (errno ? std::strerror(errno) : "?"));
  return restore_from(save, backup, from, force);
}

}  // namespace plimtool
