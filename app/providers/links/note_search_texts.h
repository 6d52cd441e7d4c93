#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/common/state/change_notifier.h"
#include "app/providers/links/global_search.h"

typedef struct _GSource GSource;

namespace quorvel {

class NotesProvider;

// Reads the notes' texts for the search (GlobalSearch::notePlainTexts, lower-cased too) on a
// worker once the application idles after the notes loaded or changed, so that the first search
// finds them read and the UI thread never parses thousands of bodies.
class NoteSearchTexts : public ChangeNotifier {
 public:
  // Missing texts a search reads itself while a read runs: a few milliseconds.
  static constexpr size_t kReadAtOnce = 64;

  explicit NoteSearchTexts(NotesProvider& notes);
  ~NoteSearchTexts() override;

  // The texts of `notes`. While a read is pending and more than kReadAtOnce are missing, the
  // missing ones are left empty (no owner), and listeners are told once the read has finished:
  // searching again then finds every text.
  std::vector<SharedText> textsOf(std::span<const GlobalSearch::NoteBody> notes);
  // Whether the texts of the notes as they are now are still being read (or wait for the idle).
  bool pending() const;

  // Shared with the worker, which outlives this when the notes change or go while it reads.
  struct Progress {
    // Raised on the main thread at every change; a read of an older one stops at its next slice.
    std::atomic<uint64_t> generation{1};
    // Main thread only.
    uint64_t finished = 0;
    bool alive = true;
    // Some texts were handed out empty since the last read finished.
    bool shortAnswer = false;
  };

 private:
  void schedule();
  void start();
  void finished();

  NotesProvider& notes_;
  std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
  GSource* idle_ = nullptr;
  sigc::connection listening_;
};

}  // namespace quorvel
