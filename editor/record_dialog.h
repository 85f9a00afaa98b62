// What the territory and knight dialogs share: their edit boxes, each bound
// to a row of the records' field table, shown from the record when the dialog
// opens and stored back into it on OK; and the OK/Cancel pair they end with.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "editor/session.h"
#include "fenwy/fenwy.h"
#include "records/records.h"

// Where one edit box stands, and the row of the field table it edits.
struct FieldBoxPlace {
  int field = 0;
  int16_t dx = 0, dy = 0;
  int16_t width = 40;
};

constexpr int NUMBER_TEXT_SIZE = 8;   // format_number's text and the terminator
constexpr uint16_t NUMBER_DIGITS = 5;

// A signed number of up to five digits, edited in text.
constexpr EditBox number_box(const FieldBoxPlace& place, char* text) {
  return EditBox{
      .dx = place.dx, .dy = place.dy, .width = place.width, .text = text, .max_len = NUMBER_DIGITS, .numeric = 1,
  };
}

// A dialog's edit boxes, in the order of its places, each editing its own
// text.
template <size_t N>
struct FieldBoxes {
  std::array<FieldBoxPlace, N> places;
  char texts[N][NUMBER_TEXT_SIZE] = {};
  std::array<EditBox, N> boxes = make(places, texts);

  static constexpr std::array<EditBox, N> make(const std::array<FieldBoxPlace, N>& places,
                                               char (&texts)[N][NUMBER_TEXT_SIZE]) {
    std::array<EditBox, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = number_box(places[i], texts[i]);
    return out;
  }
  // Each box shows its field's value.
  template <class Record, size_t M>
  void show(const RecordField<Record> (&table)[M], const Record& record) {
    for (size_t i = 0; i < N; ++i) format_number(record.*table[places[i].field].member, texts[i]);
  }
  // Each field takes its box's value.
  template <class Record, size_t M>
  void store(const RecordField<Record> (&table)[M], Record& record) const {
    for (size_t i = 0; i < N; ++i) record.*table[places[i].field].member = edit_text_value(texts[i]);
  }
};

// OK, and Cancel beside it.
struct OkCancel {
  Button ok;
  Button cancel;
};
constexpr int16_t OK_CANCEL_WIDTH = 50;
constexpr int16_t OK_CANCEL_STEP = 55;   // from OK's left edge to Cancel's
constexpr OkCancel ok_cancel(int16_t dx, int16_t dy, EventCode (*on_ok)()) {
  return OkCancel{
      .ok = {.dx = dx, .dy = dy, .width = OK_CANCEL_WIDTH, .label = "OK", .help = "Accept changes", .on_click = on_ok,
             .is_default = true},
      .cancel = {.dx = int16_t(dx + OK_CANCEL_STEP), .dy = dy, .width = OK_CANCEL_WIDTH, .label = "Cancel",
                 .help = "Ignore changes", .on_click = dialog_close},
  };
}
