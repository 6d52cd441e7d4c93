/*
 * Runs jobs on a shared GLib thread pool and resumes each waiter on the main context that was the
 * submitting thread's default. A heap-allocated shared_ptr carries the job from submitWorkerJob()
 * through runJob() to the idle callback, whose destroy notify deletes it.
 */
#include "app/common/async/worker.h"

#include <glib.h>

#include <algorithm>

namespace quorvel::detail {
namespace {

void runJob(gpointer data, gpointer) {
  auto* job = static_cast<std::shared_ptr<WorkerJob>*>(data);
  (*job)->run();
  // An idle source on the waiter's own context: never run the continuation on this thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto& job = *static_cast<std::shared_ptr<WorkerJob>*>(data);
        if (!job->abandoned) job->waiter.resume();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::shared_ptr<WorkerJob>*>(data); });
  // Once the source is attached, the other thread may run it and delete job at any moment, so the
  // context is read out beforehand and only locals are used after that.
  auto* context = static_cast<GMainContext*>((*job)->context);
  g_source_attach(source, context);
  g_source_unref(source);
  g_main_context_unref(context);
}

GThreadPool* pool() {
  static GThreadPool* value = [] {
    gint threads = std::max(2, static_cast<gint>(g_get_num_processors()));
    return g_thread_pool_new(&runJob, nullptr, threads, FALSE, nullptr);
  }();
  return value;
}

}  // namespace

void submitWorkerJob(std::shared_ptr<WorkerJob> job) {
  job->context = g_main_context_ref_thread_default();
  g_thread_pool_push(pool(), new std::shared_ptr<WorkerJob>(std::move(job)), nullptr);
}

}  // namespace quorvel::detail
