#pragma once

namespace quorvel {

class WindowEffectsFacade {
 public:
  static constexpr const char* kName = "window_effects";
  virtual ~WindowEffectsFacade() = default;

  // Whether the desktop composites windows, so a transparent background can show through.
  virtual bool supportsTransparency() const = 0;
  // Gives the main window a transparent (RGBA) background, or the opaque one back. Answers
  // whether the window now has what was asked; without a compositor enabling fails.
  virtual bool setTransparent(bool transparent) = 0;
};

}  // namespace quorvel
