#pragma once

#include <sigc++/sigc++.h>

namespace quorvel {

// Base of every state holder: screens listen, only the holder itself notifies.
class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  virtual ~ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  // Disconnect the returned connection (or let a sigc::trackable owner go away) to stop listening.
  sigc::connection addListener(sigc::slot<void()> listener) {
    return changed_.connect(std::move(listener));
  }
  bool hasListeners() const { return !changed_.empty(); }

 protected:
  void notifyListeners() { changed_.emit(); }

 private:
  sigc::signal<void()> changed_;
};

}  // namespace quorvel
