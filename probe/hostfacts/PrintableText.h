#pragma once
// Whether text from a peer or a data file can be shown as it is: in a table
// cell, a control character or a broken UTF-8 sequence would garble the line.
#include <string_view>

namespace zarvent::probe {

// True when text is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF) without control characters: none of C0, DEL, C1, the line and
// paragraph separators, or the bidirectional embeddings, overrides and
// isolates that reorder what follows them on screen. (The plain direction
// marks stay: they reorder nothing past themselves, and the registry has one.)
bool IsPrintableUtf8(std::string_view text);

// Printable ASCII only (0x20 to 0x7E).
bool IsPrintableAscii(std::string_view text);

}  // namespace zarvent::probe
