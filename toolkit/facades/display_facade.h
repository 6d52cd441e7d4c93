#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct DisplayRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const DisplayRect&) const = default;
};

// One monitor, in logical pixels.
struct DisplayInfo {
  std::string name;
  DisplayRect geometry;
  // The part that panels and docks leave free.
  DisplayRect workArea;
  double scaleFactor = 1.0;
  bool primary = false;
};

class DisplayFacade {
 public:
  static constexpr const char* kName = "display";
  virtual ~DisplayFacade() = default;

  virtual std::vector<DisplayInfo> displays() const = 0;
  virtual std::optional<DisplayInfo> primaryDisplay() const = 0;
};

}  // namespace quorvel
