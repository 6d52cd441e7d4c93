#pragma once

#include <gtkmm.h>

#include <string>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel {
class AccountProvider;
}

namespace quorvel::ui {

class BusyButton;

// The notice of a deletion the server has scheduled, with the way to cancel it. Shown by the
// account and security pages while the account holder has a date.
class PendingDeletionBanner : public Gtk::EventBox {
 public:
  PendingDeletionBanner(AccountProvider& account, const CatalogHolder& catalog);
  ~PendingDeletionBanner() override;

  // Shows itself for the holder's date, or hides.
  void refresh();
  void cancelDeletion();
  std::string text() const { return text_.get_text(); }
  Gtk::Button& cancelButton();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Task<void> runCancel();

  AccountProvider& account_;
  const CatalogHolder& catalog_;
  AliveToken alive_;
  sigc::connection accountListener_;
  Gtk::Label text_;
  BusyButton* cancel_ = nullptr;
};

}  // namespace quorvel::ui
