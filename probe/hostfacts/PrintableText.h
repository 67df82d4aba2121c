#pragma once
// Whether text from a peer or a data file can be shown as it is: in a table
// cell, a control character or a broken UTF-8 sequence would garble the line,
// and an invisible character would let one name pass for another.
#include <string>
#include <string_view>

namespace zarvent::probe {

// True when text is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF) without control characters: none of C0, DEL, C1, the line and
// paragraph separators, or the bidirectional embeddings, overrides and
// isolates that reorder what follows them on screen.
bool IsPrintableUtf8(std::string_view text);

// True when text is printable UTF-8 (above) that shows what it holds: no
// invisible character (any format character, Unicode category Cf: zero-width
// spaces and joiners, direction marks, the byte order mark, the soft hyphen,
// tag characters, interlinear annotation marks; and the fillers that draw
// nothing: the Hangul fillers and the blank Braille pattern), and at least one
// character that is not a space. The rule for computer names: with such a
// character, "10.77.0.99" written right to left inside marks, or a name that
// looks blank, could pass for what it is not. Letters of any script and
// combining marks stay.
bool IsShownName(std::string_view text);

// Printable UTF-8 text without its invisible characters (as IsShownName
// counts them), for data that is ours to tidy rather than to refuse: the
// vendor registry has a zero-width space and a direction mark in real names.
std::string WithoutInvisible(std::string_view printable);

// Printable ASCII only (0x20 to 0x7E).
bool IsPrintableAscii(std::string_view text);

}  // namespace zarvent::probe
