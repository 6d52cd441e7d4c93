/*
 * Keeps the open boxes by lower-cased name and takes each one from its files to the registry. A
 * direct open reads and adopts in one call; an open split across threads goes through
 * beginOpening, a read, then adoptBox, or endOpening when it is given up. The box and name
 * collections have no lock, unlike the count of held reads, which the destructor waits on.
 */
#include "app/vurn/vurn_impl.h"

#include <algorithm>

#include "app/vurn/adapters/big_int_adapter.h"
#include "app/vurn/adapters/date_time_adapters.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
  return text;
}

}  // namespace

VurnImpl::VurnImpl() : manager_(std::make_unique<BackendManager>()) {
  registerAdapter(std::make_shared<DateTimeWithTimezoneAdapter>(), true);
  registerAdapter(std::make_shared<DateTimeAdapter>(), true);
  registerAdapter(std::make_shared<BigIntAdapter>(), true);
}

// A read handed to a worker uses this store until it lets go.
VurnImpl::~VurnImpl() { waitForReads(); }

// Destroys the previous backend manager, which reads use without a lock, so call it before any
// read starts.
void VurnImpl::init(std::optional<std::string> homePath, FileSystem& fs) {
  homePath_ = std::move(homePath);
  manager_ = std::make_unique<BackendManager>(fs);
}

BoxBase& VurnImpl::openBoxInternal(const std::string& rawName, bool lazy, std::type_index type,
                                   const std::string& typeName) {
  const std::string name = lowerCase(rawName);
  // An open box still goes through the kind and type check.
  if (boxes_.contains(name)) return boxInternal(name, lazy, type);
  if (opening_.contains(name)) throw VurnError("The box \"" + name + "\" is still being opened.");
  return adoptBox(readBoxInternal(name, lazy, type, typeName));
}

// Touches nothing of this store but its folder, backend manager and adapters, which are set
// before any box is read: safe on a worker thread.
std::unique_ptr<BoxBase> VurnImpl::readBoxInternal(const std::string& rawName, bool lazy,
                                                   std::type_index type,
                                                   const std::string& typeName) {
  const std::string name = lowerCase(rawName);
  // Declared before the backend and the box, so if initialize() throws, both are destroyed while
  // the read still counts.
  const ReadHold held = holdReads();
  auto backend = manager_->open(name, homePath_);
  std::unique_ptr<BoxBase> box;
  if (lazy) {
    box = std::make_unique<LazyBoxImpl>(name, *this, std::move(backend), true, type, typeName);
  } else {
    box = std::make_unique<BoxImpl>(name, *this, std::move(backend), false, type, typeName);
  }
  // A box that fails here was never registered: dropping it releases its entries and files.
  box->initialize();
  return box;
}

VurnImpl::ReadHold::ReadHold(VurnImpl& store) : store_(&store) {
  std::lock_guard lock(store.readsMutex_);
  ++store.reads_;
}

void VurnImpl::ReadHold::release() {
  // Clearing store_ first makes a second release, or the destructor after an explicit one, do
  // nothing instead of decrementing twice.
  VurnImpl* store = std::exchange(store_, nullptr);
  if (store == nullptr) return;
  std::lock_guard lock(store->readsMutex_);
  // Notifying under the mutex keeps a waiting destructor from going on before notify_all has
  // finished.
  if (--store->reads_ == 0) store->readsDone_.notify_all();
}

void VurnImpl::waitForReads() const {
  std::unique_lock lock(readsMutex_);
  readsDone_.wait(lock, [this] { return reads_ == 0; });
}

void VurnImpl::beginOpening(const std::string& name) { opening_.insert(lowerCase(name)); }

void VurnImpl::endOpening(const std::string& name) { opening_.erase(lowerCase(name)); }

bool VurnImpl::isOpening(const std::string& name) const {
  return opening_.contains(lowerCase(name));
}

BoxBase& VurnImpl::adoptBox(std::unique_ptr<BoxBase> box) {
  const std::string& name = box->name();
  // Throws before the opening mark is erased, so the name stays marked until endOpening.
  if (boxes_.contains(name)) throw VurnError("The box \"" + name + "\" is already open.");
  opening_.erase(name);
  // Taken before the move empties the pointer; the box itself keeps its address.
  BoxBase& result = *box;
  boxes_.emplace(name, std::move(box));
  return result;
}

BoxBase& VurnImpl::boxInternal(const std::string& rawName, bool lazy, std::type_index type) {
  const std::string name = lowerCase(rawName);
  auto it = boxes_.find(name);
  if (it == boxes_.end()) throw VurnError("Box not found. Did you forget to call Vurn.openBox()?");
  BoxBase& box = *it->second;
  // The header's templates static_cast the result by kind, so a mismatch must not get through. A
  // box opened as void is not returned for a specific type either.
  if (box.isLazy() != lazy || box.valueType() != type) {
    throw VurnError("The box \"" + name + "\" is already open and of type " +
                    (box.isLazy() ? "LazyBox<" : "Box<") + box.valueTypeName() + ">.");
  }
  return box;
}

bool VurnImpl::isBoxOpen(const std::string& name) const { return boxes_.contains(lowerCase(name)); }

BoxBase* VurnImpl::getBoxWithoutCheckInternal(const std::string& name) const {
  auto it = boxes_.find(lowerCase(name));
  return it == boxes_.end() ? nullptr : it->second.get();
}

void VurnImpl::unregisterBox(const std::string& name) {
  auto it = boxes_.find(lowerCase(name));
  if (it == boxes_.end()) return;
  // Moved out before the erase, which would otherwise destroy the box.
  closedBoxes_.push_back(std::move(it->second));
  boxes_.erase(it);
}

VurnImpl& globalVurn() {
  // Its destructor does not run at exit, so waiting for reads there takes an explicit waitForReads
  // call.
  static VurnImpl* instance = new VurnImpl();  // lives until the process exits
  return *instance;
}

const BoxDirectory& globalBoxDirectory() { return globalVurn(); }

}  // namespace quorvel::vurn
