#include "app/providers/links/note_search_texts.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/providers/links/global_search.h"
#include "app/providers/notes/notes_provider.h"

namespace quorvel {
namespace {

// Notes read per slice: a read made stale by a change stops soon, and a search meanwhile finds
// the texts read so far.
constexpr size_t kNotesPerSlice = 256;

Task<void> readNoteTexts(std::vector<NotePtr> notes,
                         std::shared_ptr<NoteSearchTexts::Progress> progress, uint64_t generation,
                         std::function<void()> finished) {
  // A named local, not a temporary of the co_await: see task.h.
  auto read = [notes = std::move(notes), progress, generation] {
    std::vector<GlobalSearch::NoteBody> bodies;
    for (size_t from = 0; from < notes.size(); from += kNotesPerSlice) {
      if (progress->generation.load() != generation) return;
      bodies.clear();
      for (size_t i = from; i < std::min(notes.size(), from + kNotesPerSlice); ++i)
        bodies.push_back({notes[i]->id, notes[i]->updatedAt, notes[i]->contentJson});
      GlobalSearch::notePlainTexts(bodies);
    }
  };
  co_await runOnWorker(std::move(read));
  if (!progress->alive || progress->generation.load() != generation) co_return;
  progress->finished = generation;
  finished();
}

}  // namespace

std::vector<SharedText> NoteSearchTexts::textsOf(std::span<const GlobalSearch::NoteBody> notes) {
  if (!pending()) return GlobalSearch::notePlainTexts(notes);
  std::vector<SharedText> texts = GlobalSearch::notePlainTexts(notes, kReadAtOnce);
  for (size_t i = 0; i < texts.size() && !progress_->shortAnswer; ++i)
    progress_->shortAnswer = !texts[i].owner;
  return texts;
}

NoteSearchTexts::NoteSearchTexts(NotesProvider& notes) : notes_(notes) {
  listening_ = notes_.addListener([this] {
    progress_->generation.fetch_add(1);
    schedule();
  });
  schedule();
}

NoteSearchTexts::~NoteSearchTexts() {
  listening_.disconnect();
  progress_->alive = false;
  if (idle_ == nullptr) return;
  g_source_destroy(idle_);
  g_source_unref(idle_);
}

bool NoteSearchTexts::pending() const {
  return idle_ != nullptr || progress_->finished != progress_->generation.load();
}

void NoteSearchTexts::schedule() {
  if (idle_ != nullptr) return;
  // Idle priority is below the redraw's: the read starts once the frames waiting are drawn.
  idle_ = g_idle_source_new();
  g_source_set_priority(idle_, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(
      idle_,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<NoteSearchTexts*>(data);
        g_source_unref(std::exchange(self->idle_, nullptr));
        self->start();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(idle_, g_main_context_get_thread_default());
}

void NoteSearchTexts::start() {
  const uint64_t generation = progress_->generation.load();
  if (!notes_.isInitialized()) {
    progress_->finished = generation;
    finished();
    return;
  }
  // The worker reads copies that stay as they are: a changed note is a new record. The progress
  // tells whether this still lives when the read finishes.
  spawn(readNoteTexts(notes_.allNotes(), progress_, generation, [this] { finished(); }),
        "note texts for the search");
}

void NoteSearchTexts::finished() {
  if (!std::exchange(progress_->shortAnswer, false)) return;
  notifyListeners();
}

}  // namespace quorvel
