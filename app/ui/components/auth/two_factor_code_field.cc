/*
 * Takes a second-factor code in a single entry and keeps it well formed while it is typed.
 * Insertions pass through onInsertText, which lets filterInsertion decide what goes in; validate
 * later applies the stricter isComplete, since a filtered code can still be too short. Two texts
 * compete for the line below the entry, ruleMessage_ from validate and errorText_ from the caller,
 * and showMessage picks between them.
 */
#include "app/ui/components/auth/two_factor_code_field.h"

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/ui/components/auth/auth_fields.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

// Plain ASCII only: a Unicode digit test would also let through the digits of other scripts.
bool asciiDigit(gunichar c) { return c >= '0' && c <= '9'; }

}  // namespace

TwoFactorCodeField::TwoFactorCodeField(const CatalogHolder& catalog, bool recovery, bool autofocus,
                                       std::function<void()> onSubmit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      catalog_(catalog),
      recovery_(recovery),
      onSubmit_(std::move(onSubmit)) {
  set_name("two-factor-code-field");
  styleAuthField(entry_);
  // Purpose and hints only advise input methods such as on-screen keyboards; the limits themselves
  // are enforced in onInsertText.
  entry_.set_input_purpose(recovery_ ? Gtk::INPUT_PURPOSE_FREE_FORM : Gtk::INPUT_PURPOSE_DIGITS);
  auto hints = entry_.get_input_hints() | Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI;
  if (recovery_) hints |= Gtk::INPUT_HINT_UPPERCASE_CHARS;
  entry_.set_input_hints(hints);
  // Letter spacing 2 and figures of one width, so a code reads in even steps.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(2 * PANGO_SCALE));
  pango_attr_list_insert(attributes, pango_attr_font_features_new("tnum 1"));
  gtk_entry_set_attributes(entry_.gobj(), attributes);
  // The entry holds its own reference to the list, so the one from creation is dropped here; the
  // attributes belong to the list.
  pango_attr_list_unref(attributes);
  // Connected before GTK's default handler (the false), because the emission can only be stopped
  // while the text is not yet in the entry.
  insertHandler_ = entry_.signal_insert_text().connect(
      sigc::mem_fun(*this, &TwoFactorCodeField::onInsertText), false);
  entry_.signal_activate().connect([this] {
    if (onSubmit_) onSubmit_();
  });
  if (autofocus) {
    // Focus waits for the map signal, as the entry is not yet in a window during construction. It
    // is taken again each time the entry is mapped.
    entry_.signal_map().connect([this] { entry_.grab_focus(); });
  }
  styleAuthFieldMessage(message_);
  message_.set_lines(3);
  message_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(entry_, false, false);
  pack_start(message_, false, false);
  entry_.show();
  relabel(*this, catalog, [this](const AppLocalizations& l10n) { relabelAll(l10n); });
}

bool TwoFactorCodeField::isComplete(std::string_view text, bool recovery) {
  const Glib::ustring code(std::string(trimUnicode(text)));
  if (!recovery) {
    // The ustring counts characters, not bytes.
    if (code.size() != static_cast<size_t>(kAuthenticatorLength)) return false;
    for (gunichar c : code) {
      if (!asciiDigit(c)) return false;
    }
    return true;
  }
  // Separators do not count towards the minimum: "ABCD-EF GHIJ" leaves ten characters and passes,
  // "ABCD-EFGHI" leaves nine and fails.
  std::string kept;
  for (auto it = code.begin(); it != code.end(); ++it) {
    if (*it == '-' || g_unichar_isspace(*it)) continue;
    kept.append(it.base(), std::next(it).base());
  }
  return utf16Length(kept) >= kRecoveryMinLength;
}

std::string TwoFactorCodeField::filterInsertion(std::string_view text, int length, bool recovery) {
  const Glib::ustring typed{std::string(text)};
  // Both sides count characters. With four digits in the field the room is 2, so "1a2b3" becomes
  // "12"; a full field leaves no room and the result is empty.
  const int room = (recovery ? kRecoveryMaxLength : kAuthenticatorLength) - length;
  std::string kept;
  int count = 0;
  for (auto it = typed.begin(); it != typed.end() && count < room; ++it) {
    gunichar c = *it;
    if (!recovery && !asciiDigit(c)) continue;
    // Only a to z are raised; other characters, "-" and spaces included, are kept as typed and use
    // up room.
    if (recovery && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    kept += Glib::ustring(1, c).raw();
    ++count;
  }
  return kept;
}

void TwoFactorCodeField::onInsertText(const Glib::ustring& text, int* position) {
  const std::string kept = filterInsertion(text.raw(), entry_.get_text_length(), recovery_);
  // Text that passes unchanged is left to GTK's default handler.
  if (kept == text.raw()) return;
  // What is inserted instead goes at the same place; GTK moves the caret past it.
  g_signal_stop_emission_by_name(entry_.gobj(), "insert-text");
  if (kept.empty()) return;
  // The replacement emits insert-text again; blocking keeps it from going through the filter a
  // second time.
  insertHandler_.block();
  // GTK takes the length in bytes, which is what size() of a std::string gives.
  entry_.insert_text(kept, static_cast<int>(kept.size()), *position);
  insertHandler_.unblock();
}

bool TwoFactorCodeField::validate() {
  const AppLocalizations& l10n = catalog_.l10n();
  // Cleared first, so a corrected code loses its old message. A text from setErrorText may then
  // show, but it does not affect the result.
  ruleMessage_.clear();
  if (!isComplete(text(), recovery_)) {
    ruleMessage_ = recovery_ ? l10n.twoFactorRecoveryCodeRequired() : l10n.codeRequired();
  }
  showMessage();
  return ruleMessage_.empty();
}

void TwoFactorCodeField::setErrorText(std::optional<std::string> text) {
  errorText_ = std::move(text);
  showMessage();
}

void TwoFactorCodeField::showMessage() {
  const std::string shown = !ruleMessage_.empty() ? ruleMessage_ : errorText_.value_or("");
  showAuthFieldMessage(entry_, message_, shown);
}

void TwoFactorCodeField::setLabel(CatalogText label) {
  label_ = label;
  relabelAll(catalog_.l10n());
}

void TwoFactorCodeField::relabelAll(const AppLocalizations& l10n) {
  const std::string& label = label_      ? (l10n.*label_)()
                             : recovery_ ? l10n.twoFactorRecoveryCodeLabel()
                                         : l10n.twoFactorCodeLabel();
  entry_.set_placeholder_text(label);
  setAccessibleName(entry_, label);
  // A non-empty rule message means the last validation failed, so it is fetched again in the new
  // language; errorText_ stays as the caller gave it.
  if (!ruleMessage_.empty()) {
    ruleMessage_ = recovery_ ? l10n.twoFactorRecoveryCodeRequired() : l10n.codeRequired();
    showMessage();
  }
}

}  // namespace quorvel::ui
