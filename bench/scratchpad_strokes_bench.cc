// A frame of the stroke editor over a full drawing (500 strokes of 200 points) on a 760 by 507
// canvas while a 200-point stroke is drawn: the drawing kept as a picture, the live stroke over it
// (under 8 ms); painting the whole drawing afresh, as after an undo or a resize (on a worker: the
// frame meanwhile paints the picture it has); and the PNG export
// of that drawing at 2000 by 1333 (under 500 ms), with the longest pause of the main loop while it
// runs: the rendering and encoding happen on a worker.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/providers/scratchpad/scratchpad_strokes.h"
#include "app/ui/views/scratchpad/scratchpad_sketch_card.h"

namespace quorvel {
namespace {

constexpr int kStrokes = 500;
constexpr int kPoints = 200;

// Handwriting-like strokes: short wavy runs spread over the canvas, in the toolbar's colours.
std::vector<ScratchpadStroke> drawing() {
  const int64_t colors[] = {0xFF24292F, 0xFF4CAF50, 0xFFFF9800, 0xFF3F51B5};
  std::vector<ScratchpadStroke> strokes;
  for (int s = 0; s < kStrokes; ++s) {
    ScratchpadStroke stroke{std::to_string(s), colors[s % 4], 2.5 + (s % 7), {}};
    const double x0 = (s % 20) / 20.0;
    const double y0 = (s / 20) / 25.0;
    for (int i = 0; i < kPoints; ++i) {
      const double t = i / static_cast<double>(kPoints);
      stroke.points.push_back({x0 + 0.2 * t, y0 + 0.03 * std::sin(t * 12 + s)});
    }
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

void BM_PaintFrame(benchmark::State& state) {
  const auto strokes = drawing();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 760, 507);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    paintScratchpadStrokes(cr, 760, 507, strokes);
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

void BM_EditorFrame(benchmark::State& state) {
  const auto strokes = drawing();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 760, 507);
  cairo_surface_t* picture = cairo_surface_create_similar_image(target, CAIRO_FORMAT_ARGB32, 760, 507);
  cairo_t* painter = cairo_create(picture);
  paintScratchpadStrokes(painter, 760, 507, strokes);
  cairo_destroy(painter);
  ScratchpadStroke live = strokes.front();
  live.id = "preview";
  cairo_t* cr = cairo_create(target);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    paintScratchpadStrokes(cr, 760, 507, std::span(&live, 1));
    cairo_surface_flush(target);
    benchmark::ClobberMemory();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(picture);
  cairo_surface_destroy(target);
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMillisecond);

// The UI thread's own time, apart from the time the workers take its core away.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The editor's frame right after a change that needs the whole drawing painted afresh (an undo,
// an erase, a resize): the canvas paints the picture it has and the live stroke while the new
// picture is painted on a worker. Counters: how long the worker took until the new picture was
// ready on the main loop.
void BM_EditorFrameWithRepaintPending(benchmark::State& state) {
  const auto full = std::make_shared<const std::vector<ScratchpadStroke>>(drawing());
  // The undo of the last stroke and an erase of the first, in turn.
  const auto undone = std::make_shared<const std::vector<ScratchpadStroke>>(full->begin(), full->end() - 1);
  const auto erased = std::make_shared<const std::vector<ScratchpadStroke>>(full->begin() + 1, full->end());
  auto target = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 760, 507);
  auto cr = Cairo::Context::create(target);
  bool ready = false;
  ui::SketchPainter painter([&] { ready = true; });
  const auto settle = [&] {
    while (!ready) g_main_context_iteration(nullptr, TRUE);
    ready = false;
  };
  painter.paint(cr, 760, 507, full, false, 0);
  settle();
  // The frame shown before the change: the window's surface is in use, its pages touched.
  cr->set_source_rgb(1, 1, 1);
  cr->paint();
  painter.paint(cr, 760, 507, full, false, 0);
  ScratchpadStroke live = full->front();
  live.id = "preview";
  double repaintMs = 0;
  double longestFrameMs = 0;
  double longestFrameCpuMs = 0;
  bool pendingInEveryFrame = true;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto wanted = frames++ % 2 ? erased : undone;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    painter.paint(cr, 760, 507, wanted, false, 0);
    paintScratchpadStrokes(cr->cobj(), 760, 507, std::span(&live, 1));
    target->flush();
    const auto painted = std::chrono::steady_clock::now();
    const double frameMs = std::chrono::duration<double, std::milli>(painted - start).count();
    state.SetIterationTime(frameMs / 1000);
    longestFrameMs = std::max(longestFrameMs, frameMs);
    longestFrameCpuMs = std::max(longestFrameCpuMs, threadCpuMs() - cpuStart);
    pendingInEveryFrame = pendingInEveryFrame && painter.repaintPending();
    settle();
    repaintMs = std::max(repaintMs, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - painted).count());
  }
  state.counters["longest_frame_ms"] = longestFrameMs;
  state.counters["longest_frame_ui_thread_cpu_ms"] = longestFrameCpuMs;
  state.counters["longest_worker_repaint_ms"] = repaintMs;
  state.counters["pending_in_every_frame"] = pendingInEveryFrame;
}
BENCHMARK(BM_EditorFrameWithRepaintPending)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_PngExport(benchmark::State& state) {
  const auto strokes = drawing();
  double longestPauseMs = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // A tick every millisecond on the main loop: its longest gap is how long the UI would stall.
    struct Ticks {
      gint64 last = g_get_monotonic_time();
      gint64 longest = 0;
    } ticks;
    const guint tick = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Ticks*>(data);
          const gint64 now = g_get_monotonic_time();
          t->longest = std::max(t->longest, now - t->last);
          t->last = now;
          return G_SOURCE_CONTINUE;
        },
        &ticks);
    auto png = blockOn(rasterizeStrokesToPng(0xFFFFFFFF, strokes));
    g_source_remove(tick);
    bytes = png ? png->size() : 0;
    longestPauseMs = std::max(longestPauseMs, ticks.longest / 1000.0);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.counters["longest_main_loop_pause_ms"] = longestPauseMs;
}
BENCHMARK(BM_PngExport)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quorvel
