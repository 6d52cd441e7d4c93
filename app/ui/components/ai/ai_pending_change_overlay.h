#pragma once

#include <gtkmm.h>

#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/ui/components/common/app_overlay.h"

namespace quorvel::ui {

class AiPendingChangeCard;

// The keep-or-undo card of the pending assistant change, in the card layer of the window's overlay
// above every page, dialog and sheet. Only the card takes pointer events. Each button runs once:
// both are disabled while the change resolves.
class AiPendingChangeOverlay : public sigc::trackable {
 public:
  AiPendingChangeOverlay(AppOverlay& overlay, AiPendingChangeProvider& provider,
                         const CatalogHolder& catalog);
  ~AiPendingChangeOverlay();
  AiPendingChangeOverlay(const AiPendingChangeOverlay&) = delete;
  AiPendingChangeOverlay& operator=(const AiPendingChangeOverlay&) = delete;

  // The card on screen (tests), or nullptr.
  AiPendingChangeCard* card() const { return card_; }

  // At least this wide, the card sits at the bottom right; else centred at the bottom.
  static constexpr int kWideLayoutWidth = 720;

 private:
  void update();
  void place();
  void removeCard();

  AppOverlay& overlay_;
  AiPendingChangeProvider& provider_;
  const CatalogHolder& catalog_;
  AiPendingChangeCard* card_ = nullptr;
  Gtk::Revealer* revealer_ = nullptr;
  std::string shownMessage_;
  sigc::connection providerChanged_;
  sigc::connection sizeChanged_;
  sigc::connection catalogChanged_;
  sigc::connection fadeOut_;
};

// The card itself: sparkle and title, the change's message, a thin progress bar while resolving,
// then Undo and Accept.
class AiPendingChangeCard : public Gtk::EventBox {
 public:
  AiPendingChangeCard(const std::string& message, const AppLocalizations& l10n,
                      std::function<void()> onUndo, std::function<void()> onAccept);

  void setResolving(bool resolving);
  void relabel(const AppLocalizations& l10n);
  Gtk::Button& undoButton() { return *undo_; }
  Gtk::Button& acceptButton() { return *accept_; }
  Gtk::ProgressBar& progress() { return progress_; }
  const Gtk::Label& messageLabel() const { return message_; }

  static constexpr int kMaxWidth = 420;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool pulse();

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Label message_;
  Gtk::ProgressBar progress_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button* undo_ = nullptr;
  Gtk::Button* accept_ = nullptr;
  sigc::connection pulse_;
};

}  // namespace quorvel::ui
