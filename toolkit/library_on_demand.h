#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel {

// The libraries a shared object file names as needed, in its order; none when it is not a 64-bit
// object file or cannot be read.
std::vector<std::string> neededLibraries(const std::string& file);

// A shared library opened on its first use, or on a thread of its own ahead of it, instead of by
// the loader when the process starts: what a start does not need stays off the way to the first
// frame. Once loaded, the library stays for the life of the process.
class LibraryOnDemand {
 public:
  explicit LibraryOnDemand(std::string file);
  // Waits for a load begun by loadInBackground: the process must not end in its middle.
  ~LibraryOnDemand();
  LibraryOnDemand(const LibraryOnDemand&) = delete;
  LibraryOnDemand& operator=(const LibraryOnDemand&) = delete;

  // The library's handle, loaded now unless that has happened or is under way (then it waits);
  // null when it cannot be loaded, with the reason in failure().
  void* handle();
  const std::string& failure();

  // Loads the library on the calling thread, the libraries it needs first, one at a time: the
  // loader lets no thread start while it loads, so a thread made meanwhile waits for one of them
  // at most, not for all. For a thread that loads ahead of use.
  void loadStepwise();

  // Starts the load on another thread (stepwise) and returns at once; nothing if it has started
  // already.
  // `prepare`, when given, names a function of the library without arguments that runs on that
  // thread once it has loaded: what the library can make ready before its first use.
  // `next`, when given, loads on the same thread afterwards: it must outlive this one.
  void loadInBackground(LibraryOnDemand* next = nullptr, const char* prepare = nullptr);

  // Points each `function` at the library's function of the name after it; false when one of
  // them or the library is missing.
  template <typename Function, typename... More>
  bool bind(Function*& function, const char* name, More&&... more) {
    void* library = handle();
    function = library ? reinterpret_cast<Function*>(symbol(library, name)) : nullptr;
    if constexpr (sizeof...(More) > 0) {
      return function != nullptr && bind(std::forward<More>(more)...);
    } else {
      return function != nullptr;
    }
  }

 private:
  static void* symbol(void* library, const char* name);

  const std::string file_;
  std::once_flag loaded_;
  void* handle_ = nullptr;
  std::string failure_;
  std::mutex threadMutex_;
  std::thread thread_;
};

}  // namespace quorvel
