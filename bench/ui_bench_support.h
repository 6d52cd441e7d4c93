// What the benches of the screens share: a display, pumping the main loop and waiting for a frame.
#pragma once

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <time.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>

#include "toolkit/process_heap.h"

namespace quorvel::bench_ui {

inline bool displayReady(benchmark::State& state) {
  static bool ready = [] {
    keepFreedHeap();  // as the host does
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  if (!ready) state.SkipWithError("no display");
  return ready;
}

inline void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(false);
}

// Processor seconds of the calling thread.
inline double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What a measured frame paints.
enum class Repaint {
  // The whole window, whatever changed: the frame after a page is built.
  wholeWindow,
  // Only what the change itself invalidated, as the toolkit paints after a key or a scroll
  // step; a change that invalidated nothing answers 0.
  asInvalidated,
};

// Runs the loop until `window` has painted a frame after this call (or two seconds passed) and
// answers the seconds that frame's own work took (from its start to the end of its paint),
// leaving out the wait for the frame clock's tick. `cpuSeconds`, if given, gets the processor
// time of that work: on a loaded machine the wall time also counts the others' turns.
inline double untilPainted(Gtk::Window& window, double* cpuSeconds = nullptr,
                           Repaint repaint = Repaint::wholeWindow) {
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  struct Frame {
    std::chrono::steady_clock::time_point begin;
    double beginCpu = 0;
    double seconds = -1;
    double cpu = -1;
  } frame;
  const gulong begin =
      g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* f = static_cast<Frame*>(data);
                         f->begin = std::chrono::steady_clock::now();
                         f->beginCpu = threadCpuSeconds();
                       }),
                       &frame);
  const gulong end = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        auto* f = static_cast<Frame*>(data);
        if (f->begin.time_since_epoch().count() == 0) return;
        f->seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - f->begin).count();
        f->cpu = threadCpuSeconds() - f->beginCpu;
      }),
      &frame);
  if (repaint == Repaint::wholeWindow) window.queue_draw();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (frame.seconds < 0 && std::chrono::steady_clock::now() < deadline)
    gtk_main_iteration_do(true);
  g_signal_handler_disconnect(clock, begin);
  g_signal_handler_disconnect(clock, end);
  if (repaint == Repaint::asInvalidated && frame.seconds < 0) frame.seconds = frame.cpu = 0;
  if (cpuSeconds) *cpuSeconds = frame.cpu;
  return frame.seconds;
}

// Seconds spent in `work`.
template <typename Work>
double timed(Work&& work) {
  const auto begin = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Resident memory of this process, in bytes.
inline double residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

}  // namespace quorvel::bench_ui
