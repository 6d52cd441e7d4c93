#pragma once

#include <gtkmm.h>

#include <vector>

namespace quorvel::ui {

// Children left to right at their natural widths, `spacing` apart, continued on a new line,
// `lineSpacing` below, where the next one no longer fits: a wrapping row. (A flow box lays its
// children out one per line unless given more room than it asks for, and then spreads them.)
class WrapBox : public Gtk::Container {
 public:
  WrapBox(int spacing, int lineSpacing);
  ~WrapBox() override;

  void append(Gtk::Widget& child);
  // The shown children in order.
  std::vector<Gtk::Widget*> children() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback,
                    gpointer callbackData) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;

 private:
  struct Place {
    Gtk::Widget* child;
    int x, y, width, height;
  };
  // Where each shown child goes within `width`; the height of all lines in `height`.
  std::vector<Place> layout(int width, int& height) const;

  int spacing_;
  int lineSpacing_;
  std::vector<Gtk::Widget*> children_;
};

}  // namespace quorvel::ui
