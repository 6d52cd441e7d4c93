// The rich-text editor on a 100,000-character body with formatting: loading it into the view
// (target: under 200 ms) and one keystroke at its end and in its middle, through the view's
// buffer, the controller and back (target: under 8 ms each). The model's diff of two such bodies
// is the reference in the same run.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <random>
#include <string>

#include "app/common/rich_text/delta_algebra.h"
#include "app/common/rich_text/rich_text_controller.h"
#include "app/common/text/utf16.h"
#include "app/ui/components/rich_text/rich_text_editor.h"

namespace quorvel {
namespace {

// Measures what a large formatted note costs the editor view, the controller beneath it and the
// delta diff. The benchmarks share one document from body(). Those with a view first ask
// displayReady, then place the editor in an offscreen window, attach a controller with the
// auto-formats of kAll, and call pump() inside the timed loop so that the work GTK has queued is
// counted too.
const std::vector<AutoFormat> kAll = {AutoFormat::links, AutoFormat::inlineShortcuts,
                                      AutoFormat::lineShortcuts, AutoFormat::textDirection};

const NoteDelta& body() {
  static const NoteDelta delta = [] {
    NoteDelta out;
    // The fixed seed gives the same text in every run, so times from different runs can be
    // compared.
    std::mt19937 random(38);
    const char* words[] = {"note", "meeting", "Grüße", "plan", "review", "draft", "日本", "list"};
    size_t size = 0;
    int line = 0;
    while (size < 100'000) {
      std::string text;
      for (int i = 0; i < 6; ++i) text += std::string(words[random() % 8]) + " ";
      DeltaAttributes inline_;
      if (random() % 3 == 0) inline_.setBool("b", true);
      if (random() % 5 == 0) inline_.setBool("i", true);
      out.push(DeltaOp::text(text, inline_));
      out.push(DeltaOp::text("plain tail of the line"));
      DeltaAttributes lineAttributes;
      if (line % 20 == 0)
        lineAttributes.setInteger("heading", 2);
      else if (line % 4 == 1)
        lineAttributes.setText("block", "ul");
      out.push(DeltaOp::text("\n", lineAttributes));
      // 23 is the 22 characters of the plain tail plus the newline, so size follows the body in
      // UTF-16 units and the loop stops at the first line that reaches 100,000.
      size += utf16Length(text) + 23;
      ++line;
    }
    return out;
  }();
  return delta;
}

// Runs the main loop without blocking until nothing is pending.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
}

struct View {
  Gtk::OffscreenWindow window;
  Gtk::ScrolledWindow scroll;
  ui::RichTextEditor editor;
  View() {
    window.set_default_size(800, 600);
    scroll.add(editor);
    window.add(scroll);
    window.show_all();
    // Lets the window finish its first layout here, so that it does not fall into a caller's timed
    // loop.
    pump();
  }
};

// GTK is started once and the answer kept for later benchmarks. gtk_init_check returns false
// without a display, where gtk_init would end the process. As GTK is started through its C call,
// gtkmm's own set-up has to follow. SkipWithError does not leave the benchmark, so the caller must
// return on false.
bool displayReady(benchmark::State& state) {
  static bool ready = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  if (!ready) state.SkipWithError("no display");
  return ready;
}

void BM_LoadIntoView(benchmark::State& state) {
  if (!displayReady(state)) return;
  View view;
  RichTextController controller(body(), kAll);
  for (auto _ : state) {
    view.editor.setController(&controller);
    pump();
  }
  state.counters["chars"] = static_cast<double>(controller.length());
}
BENCHMARK(BM_LoadIntoView)->Unit(benchmark::kMillisecond);

void keystroke(benchmark::State& state, bool middle) {
  if (!displayReady(state)) return;
  View view;
  RichTextController controller(body(), kAll);
  view.editor.setController(&controller);
  pump();
  auto buffer = view.editor.get_buffer();
  for (auto _ : state) {
    // Worked out anew on each pass because the previous "x" made the buffer one character longer.
    int offset = middle ? buffer->get_char_count() / 2 : buffer->get_char_count() - 1;
    buffer->place_cursor(buffer->get_iter_at_offset(offset));
    buffer->insert_interactive_at_cursor("x");
    pump();
  }
}
void BM_KeystrokeAtEnd(benchmark::State& state) { keystroke(state, false); }
void BM_KeystrokeInMiddle(benchmark::State& state) { keystroke(state, true); }
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeInMiddle)->Unit(benchmark::kMillisecond);

// The controller alone (no view): what the model adds to a keystroke.
void BM_ModelKeystrokeInMiddle(benchmark::State& state) {
  RichTextController controller(body(), kAll);
  for (auto _ : state) controller.typeText(controller.length() / 2, 0, "x");
}
BENCHMARK(BM_ModelKeystrokeInMiddle)->Unit(benchmark::kMillisecond);

void BM_DiffOfTwoBodies(benchmark::State& state) {
  // The two bodies differ by a single "x" after the first 50,000 units, and composing them stays
  // outside the timed loop.
  NoteDelta changed =
      composeDeltas(body(), NoteDelta::parse(R"([{"retain":50000},{"insert":"x"}])"));
  for (auto _ : state) benchmark::DoNotOptimize(diffDocuments(body(), changed));
}
BENCHMARK(BM_DiffOfTwoBodies)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
