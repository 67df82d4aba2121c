#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts text at every occurrence of separator. Empty pieces before a separator
// are dropped, but what follows the last separator is always kept, even when
// empty. An empty separator cannot cut anything: the whole text is one piece.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);
