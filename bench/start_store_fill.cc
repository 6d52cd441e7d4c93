// Writes the store a guest finds at the next start into a data folder (what XDG_DATA_HOME names):
//   start_store_fill <data folder> <tasks and notes>
// for scripts that launch the application on it.

#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>

#include "bench/start_store.h"

int main(int argc, char** argv) {
  int count = -1;
  if (argc == 3) {
    const std::string_view text(argv[2]);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) count = -1;
  }
  if (count < 0) {
    std::fputs("usage: start_store_fill <data folder> <tasks and notes>\n", stderr);
    return 2;
  }
  try {
    quorvel::bench::fillStore(argv[1], count);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "start_store_fill: %s\n", error.what());
    return 1;
  }
  return 0;
}
