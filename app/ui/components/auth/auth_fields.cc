/*
 * Supplies the fields, messages and state display that the forms before a session share.
 * Validation yields a text, and an empty text means success throughout: it hides the message and
 * clears the error border. The labelled field watches its entry and updates its caption by itself,
 * while names and translated texts are pushed in by the owner. Form state is read from the auth
 * provider each time the show functions are called; nothing here subscribes to it.
 */
#include "app/ui/components/auth/auth_fields.h"

#include "app/common/text/unicode_text.h"
#include "app/providers/auth_provider.h"
#include "app/services/auth_error_message.h"
#include "app/ui/components/auth/auth_frame.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {

std::string authTrimmed(const Glib::ustring& text) { return std::string(trimUnicode(text.raw())); }

void styleAuthFieldMessage(Gtk::Label& label) {
  label.get_style_context()->add_class("auth-error-line");
  wrapLeft(label);
  // Keeps a show_all() on the surrounding form from revealing the empty message.
  label.set_no_show_all(true);
  label.hide();
}

void showAuthFieldMessage(Gtk::Entry& field, Gtk::Label& message, const std::string& text) {
  message.set_text(text);
  message.set_visible(!text.empty());
  setAuthFieldInvalid(field, !text.empty());
}

// A deliberately loose test: an '@' and a '.' anywhere will do. "a.b@c" passes, "a@b" is invalid,
// and the empty text gets its own message first.
std::string authEmailError(const AppLocalizations& l10n, std::string_view trimmedEmail) {
  if (trimmedEmail.empty()) return l10n.emailRequired();
  if (trimmedEmail.find('@') == std::string_view::npos ||
      trimmedEmail.find('.') == std::string_view::npos) {
    return l10n.emailInvalid();
  }
  return {};
}

void showAuthError(AuthErrorLine& line, const AuthProvider& auth, const AppLocalizations& l10n) {
  const auto& key = auth.errorKey();
  // Both the error status and a key are needed; otherwise the empty text clears the line, even if
  // a key is still set.
  line.setError(auth.status() == AuthStatus::error && key ? resolveAuthErrorMessage(l10n, *key)
                                                          : std::string());
}

void showAuthFormState(AuthErrorLine& line, AuthSubmitButton& submit, std::string label,
                       const AuthProvider& auth, const AppLocalizations& l10n) {
  showAuthError(line, auth, l10n);
  submit.setLabelText(std::move(label));
  submit.setLoading(auth.isLoading());
}

void styleAuthLink(Gtk::Button& button) { button.get_style_context()->add_class("auth-link"); }

AuthLabelledField::AuthLabelledField(Gtk::Widget& field, Gtk::Entry& entry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), entry_(entry) {
  caption_.get_style_context()->add_class("auth-field-caption");
  ellipsizeEnd(caption_);
  caption_.set_margin_start(4);
  caption_.set_mnemonic_widget(entry);
  pack_start(caption_, false, false);
  pack_start(field, false, false);
  // The text decides whether the caption shows and the focus decides its colour, so update()
  // follows both signals.
  entry.signal_changed().connect([this] { update(); });
  entry.property_has_focus().signal_changed().connect([this] { update(); });
  update();
}

bool AuthLabelledField::captionShown() const {
  // Reads the flag update() sets. The caption's ordinary visible flag stays on while it is
  // concealed and would give the wrong answer.
  return gtk_widget_get_child_visible(GTK_WIDGET(caption_.gobj()));
}

void AuthLabelledField::setName(const std::string& name) { caption_.set_text(name); }

void AuthLabelledField::setEntryName(const std::string& name) {
  entry_.set_placeholder_text(name);
  setAccessibleName(entry_, name);
  setName(name);
}

// Uses the child-visible flag rather than hide(): an unmapped child still counts in the box's size
// request, and that is what keeps its row.
void AuthLabelledField::update() {
  // While the field is empty its hint names it, focused or not.
  gtk_widget_set_child_visible(GTK_WIDGET(caption_.gobj()), !entry_.get_text().empty());
  auto style = caption_.get_style_context();
  if (entry_.has_focus()) {
    style->add_class("focused");
  } else {
    style->remove_class("focused");
  }
}

AuthEmailField::AuthEmailField(std::function<void()> onEnter) {
  styleAuthField(entry_);
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  entry_.signal_activate().connect(std::move(onEnter));
  styleAuthFieldMessage(message_);
}

std::string AuthEmailField::email() const { return authTrimmed(entry_.get_text()); }

void AuthEmailField::packInto(Gtk::Box& form) {
  form.pack_start(labelled_, false, false);
  form.pack_start(message_, false, false);
}

void AuthEmailField::relabel(const AppLocalizations& l10n) { labelled_.setEntryName(l10n.email()); }

// Shows the outcome in both directions, so a corrected address also removes the earlier message
// and border.
bool AuthEmailField::check(const AppLocalizations& l10n) {
  const std::string error = authEmailError(l10n, email());
  showAuthFieldMessage(entry_, message_, error);
  return error.empty();
}

AuthPasswordRow::AuthPasswordRow()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      eyeIcon_(Gtk::manage(new AppIcon("visibility_off", 20))) {
  styleAuthField(field_);
  field_.set_visibility(false);
  field_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  eye_.add(*eyeIcon_);
  eye_.set_relief(Gtk::RELIEF_NONE);
  eye_.set_valign(Gtk::ALIGN_CENTER);
  // hidden_ is flipped first, because the field, the icon and the tooltip are all derived from it.
  eye_.signal_clicked().connect([this] {
    hidden_ = !hidden_;
    field_.set_visibility(!hidden_);
    eyeIcon_->setIcon(hidden_ ? "visibility_off" : "visibility");
    applyTexts();
  });
  pack_start(field_, true, true);
  pack_start(eye_, false, false);
  show_all_children();
}

void AuthPasswordRow::setTexts(const std::string& fieldName, const std::string& showText,
                               const std::string& hideText) {
  field_.set_placeholder_text(fieldName);
  setAccessibleName(field_, fieldName);
  // Both texts are kept, since a later click on the eye needs the other one without the owner's
  // help.
  showText_ = showText;
  hideText_ = hideText;
  applyTexts();
}

void AuthPasswordRow::applyTexts() {
  // The eye is named for what a click will do, not for the present state.
  const std::string& text = hidden_ ? showText_ : hideText_;
  setTooltipAndName(eye_, ATK_ROLE_TOGGLE_BUTTON, text);
}

}  // namespace quorvel::ui
