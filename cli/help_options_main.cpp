// Writes the command line's help page with the option table's rows in place
// of its marker; the help file is built from what it writes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "HelpOptionRows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PAGE-SOURCE OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  std::stringstream text;
  text << source.rdbuf();
  if (!source) {
    std::perror(argv[1]);
    return 1;
  }
  const auto page = zarvent::cli::WithHelpOptionRows(text.str());
  if (!page) {
    std::fprintf(stderr, "%s: needs the line %s exactly once\n", argv[1],
                 std::string(zarvent::cli::kHelpOptionRowsMarker).c_str());
    return 1;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(page->data(), 1, page->size(), file) != page->size() ||
      std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
