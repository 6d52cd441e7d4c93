/*
 * Hands out document pictures by path and stepped width, and decodes those it does not have yet. A
 * request either moves its entry to the front of the use list, or adds a loading entry and starts
 * a decode, whose completion stores the pixels, trims the oldest entries and announces the path.
 * The map and the use list hold the same keys, and each entry carries its place in the list, so
 * the two must change together.
 */
#include "app/ui/views/documents/document_thumbnails.h"

#include <algorithm>

#include "app/common/debug_log.h"
#include "app/ui/components/common/picture_decode.h"

namespace quorvel::ui {

DocumentThumbnails& DocumentThumbnails::instance() {
  // Lives for the process: decodes that finish late still find it.
  static auto* thumbnails = new DocumentThumbnails();
  return *thumbnails;
}

Glib::RefPtr<Gdk::Pixbuf> DocumentThumbnails::get(const std::string& path, int width) {
  // Rounds up to a multiple of 64, with one step as the least: 65 gives 128, and 0 gives 64.
  const int stepped = std::max(1, (width + kWidthStep - 1) / kWidthStep) * kWidthStep;
  const Key key{path, stepped};
  if (auto it = entries_.find(key); it != entries_.end()) {
    uses_.splice(uses_.begin(), uses_, it->second.use);
    // Null while loading and after a failure; a failed entry stays, so asking again does not start
    // another decode.
    return it->second.pixbuf;
  }
  uses_.push_front(key);
  Entry& entry = entries_[key];
  entry.generation = generation_;
  entry.use = uses_.begin();
  decode(key);
  return {};
}

bool DocumentThumbnails::failed(const std::string& path, int width) const {
  const int stepped = std::max(1, (width + kWidthStep - 1) / kWidthStep) * kWidthStep;
  auto it = entries_.find(Key{path, stepped});
  return it != entries_.end() && it->second.state == State::failed;
}

void DocumentThumbnails::clear() {
  entries_.clear();
  uses_.clear();
  keptBytes_ = 0;
  // A decode begun before this carries the old number, so its result is ignored even if the same
  // key has been requested again.
  ++generation_;
}

void DocumentThumbnails::decode(const Key& key) {
  ++decodesStarted_;
  auto done = [this, key, generation = generation_](Glib::RefPtr<Gdk::Pixbuf> pixbuf,
                                                    std::string error) {
    auto it = entries_.find(key);
    // Cleared or dropped meanwhile: a later request decodes again.
    if (it == entries_.end() || it->second.generation != generation) return;
    if (!pixbuf) {
      debugLog("a document picture was not decoded: " + error);
      it->second.state = State::failed;
      return;
    }
    it->second.state = State::ready;
    it->second.bytes = static_cast<std::size_t>(pixbuf->get_rowstride()) *
                       static_cast<std::size_t>(pixbuf->get_height());
    it->second.pixbuf = std::move(pixbuf);
    keptBytes_ += it->second.bytes;
    // The one just decoded is about to be shown: never the first to go.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    trim();
    loaded_.emit(key.first);
  };
  decodePicture(key.first, key.second, std::move(done), "while decoding a document picture");
}

void DocumentThumbnails::trim() {
  // The most recent one stays, however large.
  while (keptBytes_ > kBudgetBytes && uses_.size() > 1) {
    // A copy, because pop_back destroys the key held in the list.
    const Key oldest = uses_.back();
    uses_.pop_back();
    auto it = entries_.find(oldest);
    if (it == entries_.end()) continue;
    keptBytes_ -= it->second.bytes;
    entries_.erase(it);
  }
}

}  // namespace quorvel::ui
