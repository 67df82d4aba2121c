/*
 * Builds the byte stream of a one-sheet .xls workbook in memory. BiffWorkbookStream walks the
 * grid, keeping each distinct text once and a CellRef for each non-empty cell; Globals then writes
 * the workbook-wide records and the string table, and Sheet the cells, which name their strings by
 * index. The sheet's offset is known only once the globals are complete, so it is patched in
 * before the sheet is appended. Cells have to be in row order, then column order, because Sheet
 * groups neighbours without sorting.
 */
#include "BiffWorkbook.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "CellText.h"

namespace zarvent::exporting {
namespace {

// Record types, named as in the file format's documentation.
enum : std::uint16_t {
  kBof = 0x0809,
  kEof = 0x000A,
  kInterfaceHdr = 0x00E1,
  kMms = 0x00C1,
  kInterfaceEnd = 0x00E2,
  kWriteAccess = 0x005C,
  kCodePage = 0x0042,
  kDsf = 0x0161,
  kTabId = 0x013D,
  kWindowProtect = 0x0019,
  kProtect = 0x0012,
  kPassword = 0x0013,
  kProt4Rev = 0x01AF,
  kProt4RevPass = 0x01BC,
  kWindow1 = 0x003D,
  kBackup = 0x0040,
  kHideObj = 0x008D,
  kDate1904 = 0x0022,
  kCalcPrecision = 0x000E,
  kRefreshAll = 0x01B7,
  kBookBool = 0x00DA,
  kFont = 0x0031,
  kXf = 0x00E0,
  kStyle = 0x0293,
  kBoundSheet = 0x0085,
  kSst = 0x00FC,
  kContinue = 0x003C,
  kExtSst = 0x00FF,
  kCalcMode = 0x000D,
  kCalcCount = 0x000C,
  kRefMode = 0x000F,
  kIteration = 0x0011,
  kDelta = 0x0010,
  kSaveRecalc = 0x005F,
  kPrintRowCol = 0x002A,
  kPrintGrid = 0x002B,
  kGridSet = 0x0082,
  kGuts = 0x0080,
  kDefaultRowHeight = 0x0225,
  kWsBool = 0x0081,
  kHeader = 0x0014,
  kFooter = 0x0015,
  kHCenter = 0x0083,
  kVCenter = 0x0084,
  kSetup = 0x00A1,
  kDefColWidth = 0x0055,
  kColInfo = 0x007D,
  kDimensions = 0x0200,
  kRow = 0x0208,
  kLabelSst = 0x00FD,
  kWindow2 = 0x023E,
};

// The most data one record may hold, not counting its 4-byte header.
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::uint16_t kCellXf = 15;  // the default cell format, after 15 style formats
constexpr std::uint64_t kRowsPerBlock = 32;
// Counted in UTF-16 units, so a character outside the basic plane counts as two.
constexpr std::uint32_t kMaxCellChars = 32767;

// Width 20 as the application stores it: characters of the default font's
// digit (7 pixels) plus 5 pixels of padding, in 1/256 of a character.
constexpr std::uint16_t kColumnWidth20 = (20 * 7 + 5) * 256 / 7;

// Collects a record's data, low byte first whatever the machine's byte order: u16(0x0809) appends
// 09 08. Each call returns the object, so fields can be chained in file order.
class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
  }
  Bytes& raw(std::string_view v) {
    s_.append(v);
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// Appends one record: type, data length, data. The length field has 16 bits and nothing is split
// here, so data that can outgrow kMaxRecordData has to be spread over CONTINUE records, as
// AppendStringTable does.
void Record(std::string& out, std::uint16_t type, const Bytes& data = {}) {
  Bytes header;
  header.u16(type).u16(static_cast<std::uint16_t>(data.str().size()));
  out += header.str();
  out += data.str();
}

// Overwrites four bytes already in out, so the placeholder has to be written first and the offsets
// behind it do not move.
void PatchU32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PatchU16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

Bytes Bof(std::uint16_t substream) {
  Bytes b;
  return b.u16(0x0600).u16(substream).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
}

// A short ASCII name in the 8-bit form strings take when no character needs more.
Bytes ShortAscii(std::string_view text) {
  Bytes b;
  return b.u8(static_cast<std::uint8_t>(text.size())).u8(0).raw(text);
}

// UTF-16 little endian code units of one (already valid) UTF-8 text.
std::u16string Utf16(const std::string& utf8) {
  glong count = 0;
  gunichar2* units =
      g_utf8_to_utf16(utf8.c_str(), static_cast<glong>(utf8.size()), nullptr, &count, nullptr);
  // A failed conversion returns null and gives an empty string; count is in 16-bit units, not
  // characters.
  std::u16string result(units ? reinterpret_cast<const char16_t*>(units) : u"",
                        units ? static_cast<std::size_t>(count) : 0);
  g_free(units);
  return result;
}

// Other records refer to fonts and formats by their position in the stream, so order and number
// matter here: the 15 style formats take indexes 0 to 14, which makes the cell format number 15,
// the value of kCellXf.
void AppendFormats(std::string& out) {
  for (int i = 0; i < 4; ++i) {  // the application expects four fonts before index 5
    Bytes font;
    font.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
    font.raw(ShortAscii("Arial").str());
    Record(out, kFont, font);
  }
  for (int i = 0; i < 15; ++i) {  // style formats: all attributes from the Normal style
    Bytes xf;
    xf.u16(0).u16(0).u16(0xFFF5).u8(0x20).u8(0).u8(0).u8(i == 0 ? 0x00 : 0xF4);
    xf.u32(0).u32(0).u16(0x20C0);
    Record(out, kXf, xf);
  }
  Bytes cellXf;  // the default cell format, index 15
  cellXf.u16(0).u16(0).u16(0x0001).u8(0x20).u8(0).u8(0).u8(0).u32(0).u32(0).u16(0x20C0);
  Record(out, kXf, cellXf);
  Bytes normal;
  Record(out, kStyle, normal.u16(0x8000).u8(0).u8(0xFF));
}

// A non-empty cell; string is its text's index in the string table, so equal texts share one
// entry.
struct CellRef {
  std::uint16_t row, column;
  std::uint32_t string;
};

// The shared string table; strings run on in CONTINUE records, each piece of
// characters there starting again with its option byte, and an index of
// where every dsst-th string starts follows in EXTSST.
void AppendStringTable(std::string& out, const std::vector<std::u16string>& strings,
                       std::uint32_t references) {
  // At least 8 strings per bucket, and more for big tables so that there are never more than 128
  // buckets: 2000 strings give (2000 + 127) / 128 = 16, thus 125 buckets. At 8 bytes each, the
  // index then fits one EXTSST record.
  const std::uint16_t dsst =
      static_cast<std::uint16_t>(std::max<std::size_t>(8, (strings.size() + 127) / 128));
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;  // stream offset, record offset

  std::size_t recordStart = 0;
  auto open = [&](std::uint16_t type) {
    // The length is written as 0 and patched by close, since it is not known how much will fit.
    // Each open needs its close before the next one moves recordStart.
    recordStart = out.size();
    Bytes header;
    out += header.u16(type).u16(0).str();
  };
  // Data bytes in the open record, without the 4 bytes of its header.
  auto used = [&] { return out.size() - recordStart - 4; };
  auto close = [&] { PatchU16(out, recordStart + 2, static_cast<std::uint16_t>(used())); };

  open(kSst);
  Bytes counts;
  out += counts.u32(references).u32(static_cast<std::uint32_t>(strings.size())).str();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const std::u16string& s = strings[i];
    // 3 bytes of header and 2 of the first unit have to fit: with 8219 bytes used they just do,
    // with 8220 a new record starts.
    if (used() + 3 + 2 > kMaxRecordData) {  // the string's header stays with its first character
      close();
      open(kContinue);
    }
    // Noted after a possible move to a new record, so that both offsets point at the string's real
    // start. The record offset includes the 4-byte header: the first string is at 4 + 8 = 12.
    if (i % dsst == 0)
      buckets.emplace_back(static_cast<std::uint32_t>(out.size()),
                           static_cast<std::uint16_t>(out.size() - recordStart));
    Bytes header;
    out += header.u16(static_cast<std::uint16_t>(s.size())).u8(0x01).str();
    std::size_t done = 0;
    while (done < s.size()) {
      // Rounded down to whole units, so a 16-bit unit is never split; an odd last byte stays
      // unused.
      std::size_t room = (kMaxRecordData - used()) / 2;
      if (room == 0) {
        close();
        open(kContinue);
        out.push_back(0x01);  // characters go on as 16-bit units
        // The option byte is already counted: (8224 - 1) / 2 = 4111 units fit. A long string may
        // go round this loop several times.
        room = (kMaxRecordData - used()) / 2;
      }
      std::size_t n = std::min(room, s.size() - done);
      Bytes chars;
      for (std::size_t k = 0; k < n; ++k) chars.u16(static_cast<std::uint16_t>(s[done + k]));
      out += chars.str();
      done += n;
    }
  }
  close();

  Bytes ext;
  ext.u16(dsst);
  for (auto [stream, inRecord] : buckets) ext.u32(stream).u16(inRecord).u16(0);
  Record(out, kExtSst, ext);
}

std::string Globals(const std::vector<std::u16string>& strings, std::uint32_t references,
                    std::size_t& sheetPositionAt) {
  std::string out;
  Record(out, kBof, Bof(0x0005));
  Record(out, kInterfaceHdr, Bytes{}.u16(1200));
  Record(out, kMms, Bytes{}.u16(0));
  Record(out, kInterfaceEnd);
  Bytes access;  // the user name, padded with blanks to its fixed size
  // The 7 is the length of the name and has to change with it. Length, option byte and name take
  // 10 bytes, so 102 blanks fill the field to 112.
  access.u16(7).u8(0).raw("Zarvent");
  access.raw(std::string(112 - access.str().size(), ' '));
  Record(out, kWriteAccess, access);
  Record(out, kCodePage, Bytes{}.u16(1200));  // strings are UTF-16
  Record(out, kDsf, Bytes{}.u16(0));
  Record(out, kTabId, Bytes{}.u16(1));
  Record(out, kWindowProtect, Bytes{}.u16(0));
  Record(out, kProtect, Bytes{}.u16(0));
  Record(out, kPassword, Bytes{}.u16(0));
  Record(out, kProt4Rev, Bytes{}.u16(0));
  Record(out, kProt4RevPass, Bytes{}.u16(0));
  Record(
      out, kWindow1,
      Bytes{}.u16(0x01E0).u16(0x005A).u16(0x25BC).u16(0x1572).u16(0x0038).u16(0).u16(0).u16(1).u16(
          0x0258));
  Record(out, kBackup, Bytes{}.u16(0));
  Record(out, kHideObj, Bytes{}.u16(0));
  Record(out, kDate1904, Bytes{}.u16(0));
  Record(out, kCalcPrecision, Bytes{}.u16(1));
  Record(out, kRefreshAll, Bytes{}.u16(0));
  Record(out, kBookBool, Bytes{}.u16(0));
  AppendFormats(out);
  // Record puts 4 bytes of header before the data, and the sheet's offset is the first field of
  // that data.
  sheetPositionAt = out.size() + 4;  // filled in once the globals' length is known
  Record(out, kBoundSheet, Bytes{}.u32(0).u8(0).u8(0).raw(ShortAscii("Sheet1").str()));
  AppendStringTable(out, strings, references);
  Record(out, kEof);
  return out;
}

std::string Sheet(const std::vector<CellRef>& cells) {
  std::string out;
  Record(out, kBof, Bof(0x0010));
  Record(out, kCalcMode, Bytes{}.u16(1));
  Record(out, kCalcCount, Bytes{}.u16(100));
  Record(out, kRefMode, Bytes{}.u16(1));
  Record(out, kIteration, Bytes{}.u16(0));
  Record(out, kDelta, Bytes{}.f64(0.001));
  Record(out, kSaveRecalc, Bytes{}.u16(1));
  Record(out, kPrintRowCol, Bytes{}.u16(0));
  Record(out, kPrintGrid, Bytes{}.u16(0));
  Record(out, kGridSet, Bytes{}.u16(1));
  Record(out, kGuts, Bytes{}.u16(0).u16(0).u16(0).u16(0));
  Record(out, kDefaultRowHeight, Bytes{}.u16(0).u16(255));
  Record(out, kWsBool, Bytes{}.u16(0x04C1));
  Record(out, kHeader);
  Record(out, kFooter);
  Record(out, kHCenter, Bytes{}.u16(0));
  Record(out, kVCenter, Bytes{}.u16(0));
  // No printer settings: fNoPls tells the reader to ignore the printer fields.
  Record(
      out, kSetup,
      Bytes{}.u16(0).u16(100).u16(1).u16(1).u16(1).u16(0x0004).u16(0).u16(0).f64(0.5).f64(0.5).u16(
          1));
  Record(out, kDefColWidth, Bytes{}.u16(8));
  // Columns 0 to 4, the first five, get the wide width.
  Record(out, kColInfo, Bytes{}.u16(0).u16(4).u16(kColumnWidth20).u16(kCellXf).u16(0x0002).u16(0));

  Bytes dimensions;
  // Handled apart because front and back below need at least one cell.
  if (cells.empty()) {
    dimensions.u32(0).u32(0).u16(0).u16(0).u16(0);
  } else {
    // Every cell is looked at, since rows may start and end at different columns; the row limits
    // come from the first and last cell alone.
    std::uint16_t firstColumn = 0xFFFF, lastColumn = 0;
    for (const auto& c : cells) {
      firstColumn = std::min(firstColumn, c.column);
      lastColumn = std::max(lastColumn, c.column);
    }
    // The upper bounds are one past the last row and column. The row is widened before adding, so
    // 65535 gives 65536 and not 0.
    dimensions.u32(cells.front().row)
        .u32(std::uint32_t{cells.back().row} + 1)
        .u16(firstColumn)
        .u16(static_cast<std::uint16_t>(lastColumn + 1))
        .u16(0);
  }
  Record(out, kDimensions, dimensions);

  // Rows go in blocks of 32: the block's ROW records, then its cells.
  for (std::size_t begin = 0; begin < cells.size();) {
    std::size_t end = begin;
    // Rows 0 to 31 are block 0, rows 32 to 63 block 1. With cells in rows 0, 5 and 40, the first
    // block gets the ROW records of 0 and 5 and then their cells; row 40 follows in a block of its
    // own.
    const std::uint32_t block = cells[begin].row / kRowsPerBlock;
    while (end < cells.size() && cells[end].row / kRowsPerBlock == block) ++end;
    for (std::size_t i = begin; i < end;) {
      std::size_t j = i;
      while (j < end && cells[j].row == cells[i].row) ++j;
      // One ROW record per row that has cells; a row without any gets none. Cells in columns 1 and
      // 3 give the bounds 1 and 4, the second being one past the last.
      Record(out, kRow,
             Bytes{}
                 .u16(cells[i].row)
                 .u16(cells[i].column)
                 .u16(static_cast<std::uint16_t>(cells[j - 1].column + 1))
                 .u16(0x00FF)
                 .u16(0)
                 .u16(0)
                 .u16(0x0100)
                 .u16(kCellXf));
      i = j;
    }
    for (std::size_t i = begin; i < end; ++i)
      Record(out, kLabelSst,
             Bytes{}.u16(cells[i].row).u16(cells[i].column).u16(kCellXf).u32(cells[i].string));
    begin = end;
  }

  Record(out, kWindow2, Bytes{}.u16(0x06B6).u16(0).u16(0).u16(0x0040).u16(0).u16(0).u16(0).u32(0));
  Record(out, kEof);
  return out;
}

}  // namespace

EncodedFile BiffWorkbookStream(const Grid& grid, std::uint64_t rowCount) {
  std::vector<std::u16string> strings;
  std::map<std::u16string, std::uint32_t> index;
  std::vector<CellRef> cells;
  // rowCount may exceed the grid; the smaller of the two is used.
  const std::uint64_t rows = std::min<std::uint64_t>(rowCount, grid.size());
  for (std::uint64_t r = 0; r < rows; ++r) {
    const auto& row = grid[r];
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Skipped before the limits are checked, so empty cells beyond them do not make the export
      // fail.
      if (row[c].empty()) continue;
      if (r >= kBiffMaxRows || c >= kBiffMaxColumns)
        return {{}, ExportError{ExportError::Kind::TooLargeForXls}};
      std::u16string text = Utf16(ValidCellText(row[c]));
      // Checked after conversion, because the limit is in UTF-16 units; passing it also means the
      // length fits the string table's 16-bit field.
      if (text.size() > kMaxCellChars) return {{}, ExportError{ExportError::Kind::CellTooLong}};
      // A new text gets the index it is about to have in strings; a repeated one keeps its first.
      // For "a", "b", "a" the cells hold 0, 1, 0. The map has copied the key, so text can be moved
      // afterwards.
      auto [it, added] = index.try_emplace(text, static_cast<std::uint32_t>(strings.size()));
      if (added) strings.push_back(std::move(text));
      cells.push_back({static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c), it->second});
    }
  }
  std::size_t sheetPositionAt = 0;
  std::string stream = Globals(strings, static_cast<std::uint32_t>(cells.size()), sheetPositionAt);
  // At this point the stream holds just the globals, so its size is the offset at which the sheet
  // will begin. Appending the sheet first would give the wrong offset.
  PatchU32(stream, sheetPositionAt, static_cast<std::uint32_t>(stream.size()));
  stream += Sheet(cells);
  return {std::move(stream), std::nullopt};
}

}  // namespace zarvent::exporting
