// NaturalDate runs on every keystroke of a title field: one call on a 60-character title should
// stay well under 50 microseconds, with and without a date in it, and a pasted title of 20,000
// characters under 5 milliseconds.
#include <benchmark/benchmark.h>

#include <string>

#include "app/common/natural_date/natural_date.h"

namespace {

void parseTitle(benchmark::State& state, const char* title, const char* language) {
  quorvel::NaturalDate::parse(title, language);  // compiles the patterns once
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::NaturalDate::parse(title, language));
  }
}

void BM_TitleWithoutDate(benchmark::State& state) {
  parseTitle(state, "Prepare the quarterly budget review slides for the team sync", "en");
}
BENCHMARK(BM_TitleWithoutDate)->Unit(benchmark::kMicrosecond);

void BM_TitleWithDate(benchmark::State& state) {
  parseTitle(state, "Prepare the quarterly budget review for the team tomorrow 5pm", "en");
}
BENCHMARK(BM_TitleWithDate)->Unit(benchmark::kMicrosecond);

// A worst case for the frame: several numbers that could be times, each tried against every day
// rule before the last one is taken.
void BM_TitleWithManyTimeCandidates(benchmark::State& state) {
  parseTitle(state, "Meet a las 5 y a las 6 o a las 7 con Ana, Luis y Marta el viernes", "es");
}
BENCHMARK(BM_TitleWithManyTimeCandidates)->Unit(benchmark::kMicrosecond);

// Pasted notes: every few words a time that counts only next to a day ('um 5', 'a las 6',
// 'à 7'), words that look like days or dates but are refused, and `ending` at the very end.
std::string pastedTitle(const std::string& ending) {
  const std::string piece =
      "Notiz: Ana kommt um 5 mit Luis, a las 6 con Marta, \u00e0 7 avec Paul; fri call, "
      "page 3-4, score 2-1, 12 apples and 7/3% more. ";
  std::string title;
  size_t characters = 0;
  while (characters < 20000) {
    title += piece;
    for (unsigned char byte : piece) characters += (byte & 0xC0) != 0x80;
  }
  return title + ending;
}

void BM_PastedTitleWithoutDate(benchmark::State& state) {
  static const std::string title = pastedTitle("");
  parseTitle(state, title.c_str(), "de");
}
BENCHMARK(BM_PastedTitleWithoutDate)->Unit(benchmark::kMillisecond);

// The time beside the day at the end is found after all the others were tried.
void BM_PastedTitleWithDateAtTheEnd(benchmark::State& state) {
  static const std::string title = pastedTitle("Abgabe morgen um 5");
  parseTitle(state, title.c_str(), "de");
}
BENCHMARK(BM_PastedTitleWithDateAtTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
