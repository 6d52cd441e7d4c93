#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel {

// Text values under text keys in the platform secret service. A failure of the service comes
// back as an error message; a missing plugin is a facade the registry does not have.
class SecureStorageFacade {
 public:
  static constexpr const char* kName = "secure_storage";
  virtual ~SecureStorageFacade() = default;

  using Error = std::optional<std::string>;

  virtual void read(const std::string& key,
                    std::function<void(std::optional<std::string> value, Error error)> done) = 0;
  virtual void containsKey(const std::string& key,
                           std::function<void(bool contains, Error error)> done) = 0;
  virtual void write(const std::string& key, const std::string& value,
                     std::function<void(Error error)> done) = 0;
  virtual void remove(const std::string& key, std::function<void(Error error)> done) = 0;
  // Asks the service to open its storage, prompting the user when it is locked, also after an
  // earlier prompt was dismissed. A store without locks is always open.
  virtual void unlock(std::function<void(Error error)> done) { done(std::nullopt); }
};

}  // namespace quorvel
