#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class PrintingFacade {
 public:
  static constexpr const char* kName = "printing";
  virtual ~PrintingFacade() = default;

  // Offers a finished PDF to the user under the given file name (save or print).
  virtual void sharePdf(std::vector<std::uint8_t> bytes, const std::string& fileName,
                        std::function<void(std::optional<std::string> error)> done) = 0;
};

}  // namespace quorvel
