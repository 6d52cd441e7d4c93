// Note exports. A note of about 200 A4 pages laid out as a PDF (target: under 2 s), and the same
// note written as Markdown.
#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <string>

#include "app/common/note_body/note_delta.h"
#include "app/common/note_export/note_markdown.h"
#include "app/common/note_export/note_pdf.h"

namespace quorvel {
namespace {

// Paragraphs with inline marks, lists, checklists, quotes, code and headings: about 200 pages.
const std::string& longNote() {
  static const std::string body = [] {
    NoteDelta delta;
    std::mt19937 random(5);
    const char* words[] = {"note",  "meeting", "Grüße", "plan",   "budget",
                           "sheet", "review",  "draft", "agenda", "follow-up"};
    const char* blocks[] = {"", "", "", "ul", "ol", "cl", "quote", "code"};
    for (int line = 0; line < 5700; ++line) {
      std::string text;
      int count = 4 + static_cast<int>(random() % 20);
      for (int i = 0; i < count; ++i) text += std::string(words[random() % 10]) + " ";
      DeltaAttributes inline_;
      if (random() % 4 == 0) inline_.setBool("b", true);
      if (random() % 6 == 0) inline_.setBool("i", true);
      if (random() % 20 == 0) inline_.setText("a", "https://example.test");
      delta.push(DeltaOp::text(text, inline_));
      delta.push(DeltaOp::text("tail"));
      DeltaAttributes attributes;
      if (line % 50 == 0) {
        attributes.setInteger("heading", 1 + line % 3);
      } else if (const char* block = blocks[random() % 8]; *block) {
        attributes.setText("block", block);
      }
      delta.push(DeltaOp::text("\n", attributes));
    }
    return delta.toJson();
  }();
  return body;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int pageCount(const std::string& pdf) {
  int pages = 0;
  const std::string tag = "/Type /Page";
  for (size_t at = pdf.find(tag); at != std::string::npos; at = pdf.find(tag, at + 1)) {
    if (pdf.compare(at + tag.size(), 1, "s") != 0) ++pages;
  }
  return pages;
}

void BM_NotePdf(benchmark::State& state) {
  const std::string& body = longNote();
  NotePdf::build("[]", "warm-up");  // fonts are loaded once per process
  std::string pdf;
  double ownCpu = 0;
  for (auto _ : state) {
    double before = threadCpuSeconds();
    pdf = NotePdf::build(body, "Long note");
    ownCpu += threadCpuSeconds() - before;
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["pages"] = pageCount(pdf);
  // The building thread's share: it draws while the workers lay out, so this is the part that
  // more cores do not shorten.
  state.counters["build_thread_cpu_ms"] = 1000 * ownCpu / static_cast<double>(state.iterations());
  state.counters["MiB"] = static_cast<double>(pdf.size()) / (1 << 20);
}
// Lines are laid out on worker threads: the time is the wall time, the CPU that of the process.
BENCHMARK(BM_NotePdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_NoteMarkdown(benchmark::State& state) {
  const std::string& body = longNote();
  for (auto _ : state) benchmark::DoNotOptimize(markdownFromNoteContentJson(body, "Long note"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_NoteMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
