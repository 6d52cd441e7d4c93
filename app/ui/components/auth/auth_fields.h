#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/l10n/app_localizations.h"

namespace quorvel {
class AuthProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppIcon;
class AuthErrorLine;
class AuthSubmitButton;

// The field's text without surrounding white space (Unicode, U+FEFF included).
std::string authTrimmed(const Glib::ustring& text);

// The message under one field of the screens before a session: hidden until validation fails.
void styleAuthFieldMessage(Gtk::Label& label);
// Shows `text` under the field (and the field's error border), or hides both when it is empty.
void showAuthFieldMessage(Gtk::Entry& field, Gtk::Label& message, const std::string& text);

// The e-mail rule of the sign-in, registration and recovery forms, on the trimmed text: empty when
// it passes.
std::string authEmailError(const AppLocalizations& l10n, std::string_view trimmedEmail);

// The error line follows the holder: the text of its error key while a call has failed.
void showAuthError(AuthErrorLine& line, const AuthProvider& auth, const AppLocalizations& l10n);
// The foot of a form follows the holder: the error line as above, the submit button with `label`,
// busy while a call runs.
void showAuthFormState(AuthErrorLine& line, AuthSubmitButton& submit, std::string label,
                       const AuthProvider& auth, const AppLocalizations& l10n);

// A text button under a form of those screens: the primary colour at 13 pt.
void styleAuthLink(Gtk::Button& button);

// A field of those screens with its name above it, shown once the field holds text, when the
// hint that names it is gone (in the primary colour while the field has the focus). Its row is
// kept while hidden, so the form does not move as the first character is typed. `field` is what
// shows (the entry, or a row that holds it); `entry` is where the text goes.
class AuthLabelledField : public Gtk::Box {
 public:
  AuthLabelledField(Gtk::Widget& field, Gtk::Entry& entry);

  Gtk::Label& caption() { return caption_; }
  // Whether the name shows above the field.
  bool captionShown() const;
  void setName(const std::string& name);
  // The same name as the entry's hint and accessible name too.
  void setEntryName(const std::string& name);

 private:
  void update();

  Gtk::Entry& entry_;
  Gtk::Label caption_;
};

// The e-mail field of those forms: its name above it, its message below it, e-mail input; Enter in
// it runs `onEnter`.
class AuthEmailField {
 public:
  explicit AuthEmailField(std::function<void()> onEnter);

  Gtk::Entry& entry() { return entry_; }
  Gtk::Label& message() { return message_; }
  // The address as the forms send it: trimmed.
  std::string email() const;
  // Packs the named field and its message into `form`.
  void packInto(Gtk::Box& form);
  void relabel(const AppLocalizations& l10n);
  // Checks the address by `authEmailError` and shows the outcome under the field; true when it
  // passes.
  bool check(const AppLocalizations& l10n);

 private:
  Gtk::Entry entry_;
  AuthLabelledField labelled_{entry_, entry_};
  Gtk::Label message_;
};

// A hidden-text field with the eye button beside it that shows and hides the text (the crossed-out
// eye while hidden). The texts come from the owner, which relabels it.
class AuthPasswordRow : public Gtk::Box {
 public:
  AuthPasswordRow();

  Gtk::Entry& field() { return field_; }
  Gtk::Button& eye() { return eye_; }
  bool hidden() const { return hidden_; }
  // The field's name and the eye's name for each state.
  void setTexts(const std::string& fieldName, const std::string& showText,
                const std::string& hideText);

 private:
  void applyTexts();

  Gtk::Entry field_;
  Gtk::Button eye_;
  AppIcon* eyeIcon_;
  bool hidden_ = true;
  std::string showText_;
  std::string hideText_;
};

}  // namespace quorvel::ui
