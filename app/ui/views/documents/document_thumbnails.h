#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace quorvel::ui {

// Pictures of documents decoded at the width a card shows them, on a worker, and kept by path and
// width; the least recently shown go once the kept pixels pass a budget. Widths are rounded up to
// a step, so a card that grows a little does not decode again. UI thread only.
class DocumentThumbnails {
 public:
  static constexpr int kWidthStep = 64;
  static constexpr std::size_t kBudgetBytes = 32u << 20;

  static DocumentThumbnails& instance();

  // The picture at about `width` px wide, or null while it is decoded (or when it cannot be).
  Glib::RefPtr<Gdk::Pixbuf> get(const std::string& path, int width);
  bool failed(const std::string& path, int width) const;
  // Emitted with the path once one of its pictures is there.
  sigc::signal<void(const std::string&)>& signalLoaded() { return loaded_; }
  // Drops every picture (a file that changed under the same path, tests).
  void clear();
  std::size_t keptBytes() const { return keptBytes_; }
  std::size_t decodesStarted() const { return decodesStarted_; }

 private:
  using Key = std::pair<std::string, int>;
  enum class State { loading, ready, failed };
  struct Entry {
    State state = State::loading;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    std::size_t bytes = 0;
    unsigned long generation = 0;
    std::list<Key>::iterator use;
  };
  void decode(const Key& key);
  void trim();

  std::map<Key, Entry> entries_;
  std::list<Key> uses_;  // most recent first
  sigc::signal<void(const std::string&)> loaded_;
  std::size_t keptBytes_ = 0;
  std::size_t decodesStarted_ = 0;
  unsigned long generation_ = 0;
};

}  // namespace quorvel::ui
