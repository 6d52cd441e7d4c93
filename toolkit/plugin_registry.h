#pragma once

#include <map>
#include <memory>
#include <string>

namespace quorvel {

// Platform facades by name. The embedder owns one per view; each plugin adds the facade it
// implements, and application code looks facades up here (tests fill a registry with fakes).
// Every facade type names itself with `static constexpr const char* kName`.
// Header-only on purpose: code without GTK, and builds without the toolkit, use it as is.
class PluginRegistry {
 public:
  template <class Facade>
  void add(std::shared_ptr<Facade> facade) {
    facades_[Facade::kName] = std::move(facade);
  }

  // The registered facade, or null when no plugin provides it (a missing native plugin).
  template <class Facade>
  std::shared_ptr<Facade> find() const {
    auto it = facades_.find(Facade::kName);
    if (it == facades_.end()) return nullptr;
    return std::static_pointer_cast<Facade>(it->second);
  }

  template <class Facade>
  void remove() {
    facades_.erase(Facade::kName);
  }

 private:
  std::map<std::string, std::shared_ptr<void>, std::less<>> facades_;
};

}  // namespace quorvel
