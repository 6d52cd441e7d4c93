#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

// The one input of second-factor codes: six digits from an authenticator app, or a recovery code
// (at most 16 characters, shown in upper case). Typing and pasting are filtered as they happen, the
// caret staying where the user typed. A caller that switches the mode makes a fresh field, so no
// message of the other mode is left under it.
class TwoFactorCodeField : public Gtk::Box {
 public:
  static constexpr int kAuthenticatorLength = 6;
  static constexpr int kRecoveryMaxLength = 16;
  static constexpr size_t kRecoveryMinLength = 10;

  // `onSubmit` runs when the user submits the field with Enter.
  TwoFactorCodeField(const CatalogHolder& catalog, bool recovery, bool autofocus,
                     std::function<void()> onSubmit = {});

  // True when `text`, trimmed, is a complete code of the mode: exactly six digits, or at least ten
  // characters besides white space and "-".
  static bool isComplete(std::string_view text, bool recovery);
  // What an insertion of `text` into a field holding `length` characters becomes: digits only
  // and no more than six in all, or no more than 16 in all and upper case (ASCII).
  static std::string filterInsertion(std::string_view text, int length, bool recovery);

  bool recovery() const { return recovery_; }
  Gtk::Entry& entry() { return entry_; }
  Gtk::Label& message() { return message_; }
  std::string text() const { return entry_.get_text(); }

  // The field's rule: shows the mode's message under it when the code is incomplete.
  bool validate();
  // The field's name in place of the mode's own (the e-mailed codes of the account dialogs).
  void setLabel(CatalogText label);
  // A text given from outside (a failed call of a dialog); none hides it. The field's own
  // message, while shown, comes first.
  void setErrorText(std::optional<std::string> text);

 private:
  void onInsertText(const Glib::ustring& text, int* position);
  void relabelAll(const AppLocalizations& l10n);
  void showMessage();

  const CatalogHolder& catalog_;
  bool recovery_;
  std::function<void()> onSubmit_;
  Gtk::Entry entry_;
  Gtk::Label message_;
  std::string ruleMessage_;
  std::optional<std::string> errorText_;
  CatalogText label_ = nullptr;
  sigc::connection insertHandler_;
};

}  // namespace quorvel::ui
