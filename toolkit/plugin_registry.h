#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace quorvel {

// Platform facades by name. The embedder owns one per view; each plugin adds the facade it
// implements, and application code looks facades up here (tests fill a registry with fakes).
// Every facade type names itself with `static constexpr const char* kName`.
// Header-only on purpose: code without GTK, and builds without the toolkit, use it as is.
// Lookups happen on the main thread, where a plugin opened on a lookup registers.
class PluginRegistry {
 public:
  template <class Facade>
  void add(std::shared_ptr<Facade> facade) {
    facades_[Facade::kName] = std::move(facade);
  }

  // A facade whose plugin is opened by its first lookup: `open` adds it, or leaves it missing.
  // What the start never looks up is never loaded on the way to the first frame.
  void addOnFirstLookup(std::string name, std::function<void()> open) {
    openers_[std::move(name)] = std::move(open);
  }

  // The registered facade, or null when no plugin provides it (a missing native plugin).
  template <class Facade>
  std::shared_ptr<Facade> find() const {
    auto it = facades_.find(Facade::kName);
    if (it == facades_.end()) {
      if (!openFirst(Facade::kName)) return nullptr;
      it = facades_.find(Facade::kName);
      if (it == facades_.end()) return nullptr;
    }
    return std::static_pointer_cast<Facade>(it->second);
  }

  template <class Facade>
  void remove() {
    facades_.erase(Facade::kName);
    openers_.erase(Facade::kName);
  }

 private:
  // Runs the opener of `name` once; false when there is none (left).
  bool openFirst(const char* name) const {
    auto opener = openers_.find(name);
    if (opener == openers_.end()) return false;
    std::function<void()> open = std::move(opener->second);
    openers_.erase(opener);
    if (open) open();
    return true;
  }

  std::map<std::string, std::shared_ptr<void>, std::less<>> facades_;
  // Taken out as they run: a lookup looks the plugin up once, found or not.
  mutable std::map<std::string, std::function<void()>, std::less<>> openers_;
};

}  // namespace quorvel
