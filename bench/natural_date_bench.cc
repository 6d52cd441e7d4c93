// NaturalDate runs on every keystroke of a title field: one call on a 60-character title should
// stay well under 50 microseconds, with and without a date in it.
#include <benchmark/benchmark.h>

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

}  // namespace
