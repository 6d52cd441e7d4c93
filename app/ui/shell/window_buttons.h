#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/common/color/color_utils.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/shell/window_chrome.h"

namespace quorvel::ui {

// One caption button: a round 24 px face with the kind's glyph (the restore glyph while the window
// is maximized), brighter while hovered. Named "window-button-<kind>"; its accessible name is the
// action's catalog text.
class WindowButton : public Gtk::Button {
 public:
  WindowButton(WindowChrome& chrome, WindowButtonKind kind);

  WindowButtonKind kind() const { return kind_; }
  // Follows the language and the window's maximized state.
  void relabel(const AppLocalizations& l10n);
  // Read at every draw; none: the theme's on-surface colour.
  using GlyphColor = std::function<std::optional<color::Argb>()>;
  void setGlyphColor(GlyphColor color);

 private:
  bool drawFace(const Cairo::RefPtr<Cairo::Context>& cr);

  WindowChrome& chrome_;
  WindowButtonKind kind_;
  GlyphColor glyphColor_;
  Gtk::DrawingArea face_;
};

// The caption buttons of one end of the header bar, in the desktop's order; shows nothing without
// a header bar or when that end has none. Rebuilt when the chrome changes.
class WindowButtons : public Gtk::Box {
 public:
  enum class Side { leading, trailing };

  WindowButtons(WindowChrome& chrome, Side side, const CatalogHolder& catalog);
  ~WindowButtons() override;

  std::vector<WindowButton*> buttons() const { return buttons_; }
  bool empty() const { return buttons_.empty(); }
  // The glyphs' colour (and their faces' tint), also for buttons made later.
  void setGlyphColor(WindowButton::GlyphColor color);
  // After the buttons were made again or changed their look.
  sigc::signal<void()>& signalRebuilt() { return rebuilt_; }

 private:
  void rebuild();
  void removeButtons();

  WindowChrome& chrome_;
  Side side_;
  const CatalogHolder& catalog_;
  WindowButton::GlyphColor glyphColor_;
  sigc::signal<void()> rebuilt_;
  std::vector<WindowButton*> buttons_;
  sigc::connection chromeChanged_;
};

// Wraps a child so that, with a header bar, dragging it (also on its empty parts) moves the window
// and a double click maximizes or restores it; without one it is the child alone.
class WindowDragArea : public Gtk::EventBox {
 public:
  explicit WindowDragArea(WindowChrome& chrome);

 private:
  WindowChrome& chrome_;
  Glib::RefPtr<Gtk::GestureMultiPress> clicks_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
};

}  // namespace quorvel::ui
