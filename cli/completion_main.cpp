// Writes zarvent-scan's bash completion to the file its argument names; the
// build runs it whenever zarvent-scan is built.
#include <cstdio>
#include <string>

#include "BashCompletion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::string script = zarvent::cli::BashCompletionScript();
  std::FILE* file = std::fopen(argv[1], "w");
  if (!file || std::fwrite(script.data(), 1, script.size(), file) != script.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
