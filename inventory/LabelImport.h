#pragma once
// A CSV file of the user's names and notes for devices, as the device list
// exports it: a header row naming the columns mac, label and note (any
// case, any order; other columns, such as the rest of an export, ignored),
// then a row per device. Read whole and checked whole before anything is
// written: an import is all or nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InventoryBounds.h"
#include "MacAddress.h"

namespace zarvent::inventory {

// A file past these is refused before it is read: ten times the largest
// file of kMaxDevices rows a user could mean (the export's rows with a full
// note each are about 4 KB; few are).
inline constexpr std::size_t kMaxImportBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxImportRows = kMaxDevices;  // below the header
// A note of kMaxNoteCodePoints of four bytes each, its line ends doubled,
// fits; so does any field an export writes (a name of 4 100 bytes).
inline constexpr std::size_t kMaxImportFieldBytes = 8192;

// One row: a column the header does not name leaves the device's value as
// it is.
struct LabelEntry {
  probe::MacAddress mac{};
  std::optional<std::string> label;
  std::optional<std::string> note;
  std::size_t line = 0;
};

enum class ImportProblem {
  TooLarge,      // past kMaxImportBytes (line 0)
  NotText,       // neither UTF-8 nor GB18030 (line 0)
  Malformed,     // not CSV: a stray quote, a quoted field never closed
  TooManyRows,   // past kMaxImportRows
  FieldTooLong,  // a field past kMaxImportFieldBytes
  NoHeader,      // the first row names no mac column, or neither label nor note
  BadMac,        // not a MAC a single host can hold
  DuplicateMac,  // a MAC an earlier row has
  LabelTooLong,  // CheckLabel's problems
  NoteTooLong,
  Invisible,
};

struct ImportFault {
  std::size_t line = 0;  // 1-based; 0 for the file as a whole
  ImportProblem problem;
};

// Either entries (and no faults) or faults, in the file's order.
struct LabelImportFile {
  std::vector<LabelEntry> entries;
  std::vector<ImportFault> faults;
};

// Reads and checks the file's bytes: UTF-8 with or without its byte order
// mark, or GB18030. A carriage return before a line feed inside a field
// (a spreadsheet's line end in a note) becomes a line feed; a label or note
// is trimmed of the spaces at its ends.
LabelImportFile ReadLabelImport(std::string_view bytes);

// What an import did.
struct ImportCounts {
  int named = 0;      // known devices whose label or note changed
  int added = 0;      // MACs the inventory did not know, added with their label
  int unchanged = 0;  // rows that changed nothing
  // The added devices would take the inventory past kMaxDevices: nothing
  // was written.
  bool full = false;
};

}  // namespace zarvent::inventory
