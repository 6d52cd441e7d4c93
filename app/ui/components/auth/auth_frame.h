#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace quorvel::ui {

// The branding of the screens before a session: the cover picture under the blue gradient, the
// white icon beside the word mark, the screen's title below. The pictures are decoration; the
// panel carries the title as its accessible name.
class AuthBrandingPanel : public Gtk::DrawingArea {
 public:
  explicit AuthBrandingPanel(std::string title, bool compact = false,
                             std::optional<Gtk::Border> padding = std::nullopt);

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  bool compact() const { return compact_; }
  void setCompact(bool compact);
  // 24 on all sides when compact, 40 otherwise, unless given.
  Gtk::Border padding() const;
  void setPadding(std::optional<Gtk::Border> padding);

  static constexpr double iconHeight(bool compact) { return compact ? 54 : 72; }
  static constexpr double wordMarkHeight(bool compact) { return compact ? 26 : 34; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string title_;
  bool compact_;
  std::optional<Gtk::Border> padding_;
};

// The one primary button of those screens: 48 px, the blue gradient, the label in white; while
// loading a white spinner instead of the label, drawn at 65 % opacity, and presses do nothing.
class AuthSubmitButton : public Gtk::Button {
 public:
  static constexpr int kHeight = 48;

  AuthSubmitButton(std::string label, std::function<void()> onPressed);

  bool loading() const { return loading_; }
  void setLoading(bool loading);
  void setLabelText(std::string label);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_clicked() override;

 private:
  std::string label_;
  std::function<void()> onPressed_;
  bool loading_ = false;
  guint spinnerTick_ = 0;
  double spinnerPhase_ = 0;
};

// Gives an entry the look of those screens' fields (4 px corners, lowest surface fill, a primary
// border when focused, the error colour when invalid) and turns off word completion. Enter stays
// the field's own: the forms submit from it rather than through a default button.
void styleAuthField(Gtk::Entry& entry);
void setAuthFieldInvalid(Gtk::Entry& entry, bool invalid);

// The error line under the fields: centred, 13 pt, in the error colour; hidden without text.
class AuthErrorLine : public Gtk::Label {
 public:
  AuthErrorLine();
  void setError(const std::string& text);
};

// The frame of the screens before a session: landscape (wider than tall) the panel takes three
// fifths beside the scrolling form, portrait a 220 px compact strip above it.
class AuthFrame : public Gtk::Container {
 public:
  static constexpr int kPortraitStrip = 220;

  // The form column is the frame's; `form` goes into it.
  AuthFrame(const std::string& title, Gtk::Widget& form);
  ~AuthFrame() override;

  AuthBrandingPanel& panel() { return panel_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Box& formColumn() { return column_; }
  bool landscape() const { return landscape_; }
  // The shape changed: the form's pieces take the compact (landscape) spacing.
  sigc::signal<void(bool)>& signalShapeChanged() { return shapeChanged_; }

 protected:
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* widget) override;
  void on_remove(Gtk::Widget* widget) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void applyShape(bool landscape);

  AuthBrandingPanel panel_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget& form_;
  // Nulled when the frame goes, so a late walk over the children finds none.
  GtkWidget* children_[2] = {nullptr, nullptr};
  bool landscape_ = false;
  bool shaped_ = false;
  sigc::signal<void(bool)> shapeChanged_;
};

}  // namespace quorvel::ui
