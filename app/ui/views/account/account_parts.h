#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

// The ring of the surface colour around the account picture.
class AvatarRing : public Gtk::Box {
 public:
  explicit AvatarRing(int width);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

// An account error: the error container colour at 60 %, rounded 8, the message inside.
class AccountErrorBanner : public Gtk::EventBox {
 public:
  AccountErrorBanner();
  void setText(const std::string& text);
  std::string text() const { return label_.get_text(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Label label_;
};

// A row of the actions panel: the icon on a tinted square, the title (in the error colour for a
// destructive row), an optional subtitle and a chevron. A press runs the action.
class ActionTile : public Gtk::Button {
 public:
  ActionTile(const char* icon, CatalogText title, CatalogText subtitle, bool destructive,
             std::function<void()> action);
  ~ActionTile() override;
  void relabel(const AppLocalizations& l10n);
  std::string title() const { return title_.get_text(); }

 private:
  void recolor();

  CatalogText titleText_;
  CatalogText subtitleText_;
  bool destructive_;
  Gtk::EventBox iconBox_;
  AppIcon icon_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  sigc::connection themeChanged_;
};

// A plain row of a security panel: an optional icon, the title and a chevron; a press runs the
// action.
class ChevronRow : public Gtk::Button {
 public:
  ChevronRow(const char* icon, std::function<void()> action);
  void setTitle(const std::string& title);
  std::string title() const { return title_.get_text(); }

 private:
  Gtk::Label title_;
};

// A filled button of the account dialogs that, while busy, is disabled and shows a 16 px
// progress indicator in place of its label.
class BusyButton : public AppButton {
 public:
  BusyButton(const std::string& label, std::function<void()> action);
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  void setLabel(const std::string& label);
  std::string label() const { return label_->get_text(); }

 private:
  Gtk::Stack* face_;
  Gtk::Label* label_;
  Gtk::Spinner* spinner_;
  bool busy_ = false;
};

// A wrapped, start-aligned text of the account dialogs; `small` in the small type.
Gtk::Label* wrappedText(const std::string& text, bool small);

// The untitled panel that holds the action rows.
Gtk::Widget* actionsPanel(const std::vector<ActionTile*>& tiles);

}  // namespace quorvel::ui
