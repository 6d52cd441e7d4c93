#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/vurn/backend/storage_backend_vm.h"
#include "app/vurn/box/box_base.h"
#include "app/vurn/object/vurn_list.h"
#include "app/vurn/registry/type_registry_impl.h"

namespace quorvel::vurn {

// The root of the box store and its type registry. One per process (globalVurn()); tests make
// their own. Boxes are opened by name (lower-cased) and stay open.
//
//   auto& store = vurn::globalVurn();
//   store.init(dataDir + "/vurn");
//   store.registerAdapter(std::make_shared<TaskAdapter>());
//   vurn::Box& tasks = store.openBox<Task>("tasks");
//   tasks.put(task->id, vurn::Value::object(task));
//   std::shared_ptr<const Task> again = tasks.getAs<Task>(task->id);
class VurnImpl : public TypeRegistryImpl, public BoxDirectory {
 public:
  VurnImpl();
  ~VurnImpl() override;
  VurnImpl(const VurnImpl&) = delete;
  VurnImpl& operator=(const VurnImpl&) = delete;

  // Sets the store directory; a file system may be injected (tests).
  void init(std::optional<std::string> homePath, FileSystem& fs = FileSystem::system());

  // Opens (or returns the open) box; T is the value type, void for a box of any values.
  template <typename T = void>
  BoxImpl& openBox(const std::string& name) {
    return static_cast<BoxImpl&>(openBoxInternal(name, false, typeid(T), typeLabel<T>()));
  }
  template <typename T = void>
  LazyBoxImpl& openLazyBox(const std::string& name) {
    return static_cast<LazyBoxImpl&>(openBoxInternal(name, true, typeid(T), typeLabel<T>()));
  }
  // The open box; throws VurnError when none is open or it is of another kind or type.
  template <typename T = void>
  BoxImpl& box(const std::string& name) {
    return static_cast<BoxImpl&>(boxInternal(name, false, typeid(T)));
  }
  template <typename T = void>
  LazyBoxImpl& lazyBox(const std::string& name) {
    return static_cast<LazyBoxImpl&>(boxInternal(name, true, typeid(T)));
  }

  // Reads a box's files into a box that is not open yet: the slow part of openBox, which may run
  // on a worker thread while this store goes on being used, once its folder and adapters are set.
  // Between beginOpening and adoptBox (or endOpening) openBox refuses the name: two copies of one
  // box would each append over the other's writes.
  template <typename T = void>
  std::unique_ptr<BoxBase> readBox(const std::string& name) {
    return readBoxInternal(name, false, typeid(T), typeLabel<T>());
  }
  template <typename T = void>
  std::unique_ptr<BoxBase> readLazyBox(const std::string& name) {
    return readBoxInternal(name, true, typeid(T), typeLabel<T>());
  }
  void beginOpening(const std::string& name);
  void endOpening(const std::string& name);
  bool isOpening(const std::string& name) const;
  // Opens a box readBox made; throws VurnError when a box of its name is open already.
  BoxBase& adoptBox(std::unique_ptr<BoxBase> box);

  // Counts a read from its hand-off to another thread until that thread lets go of it, the time
  // between two boxes of one job included. Release it as the job's last use of this store.
  class ReadHold {
   public:
    ReadHold(ReadHold&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
    ReadHold& operator=(ReadHold&&) = delete;
    ~ReadHold() { release(); }
    void release();

   private:
    friend class VurnImpl;
    explicit ReadHold(VurnImpl& store);
    VurnImpl* store_;
  };
  [[nodiscard]] ReadHold holdReads() { return ReadHold(*this); }
  // Waits until no read is held: at exit, before the statics a read uses are torn down, and when
  // this store goes.
  void waitForReads() const;
  // Expires with this store: what resumes after a read on a worker checks it before touching
  // the store again.
  std::weak_ptr<const void> liveness() const { return alive_; }

  bool isBoxOpen(const std::string& name) const;
  BoxBase* getBoxWithoutCheckInternal(const std::string& name) const override;
  void unregisterBox(const std::string& name);

 private:
  template <typename T>
  static std::string typeLabel() {
    if constexpr (std::is_void_v<T>) {
      return "dynamic";
    } else {
      return typeNameOf(typeid(T));
    }
  }

  BoxBase& openBoxInternal(const std::string& name, bool lazy, std::type_index type,
                           const std::string& typeName);
  BoxBase& boxInternal(const std::string& name, bool lazy, std::type_index type);
  std::unique_ptr<BoxBase> readBoxInternal(const std::string& name, bool lazy, std::type_index type,
                                           const std::string& typeName);

  std::map<std::string, std::unique_ptr<BoxBase>> boxes_;
  // Closed boxes stay alive: references handed out must keep failing cleanly.
  std::vector<std::unique_ptr<BoxBase>> closedBoxes_;
  std::set<std::string> opening_;
  mutable std::mutex readsMutex_;
  mutable std::condition_variable readsDone_;
  int reads_ = 0;  // reads held, on any thread
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::unique_ptr<BackendManager> manager_;
  std::optional<std::string> homePath_;
};

// The process-wide store root, made on first use.
VurnImpl& globalVurn();

}  // namespace quorvel::vurn
