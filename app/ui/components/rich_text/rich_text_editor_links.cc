// The link picker of the editor: open, copy, edit or remove the link that was clicked.
#include "app/ui/components/rich_text/rich_text_editor.h"

#include "app/common/rich_text/auto_formats.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {

std::shared_ptr<AppMenu> RichTextEditor::showLinkPicker(size_t position, const GdkEvent* trigger) {
  if (!controller_ || !catalog_) return nullptr;
  auto [start, end] = controller_->attributeRunAt(position, "a");
  if (start == end) return nullptr;
  auto url = controller_->styleAt({start, end}).text("a");
  if (!url || url->empty()) return nullptr;
  picked_ = PickedLink{start, end, *url};
  actions_.setEnabled("openLink", isOpenableLink(*url) && static_cast<bool>(onOpenLink));
  actions_.setEnabled("editLink", get_editable());
  actions_.setEnabled("removeLink", get_editable());
  if (auto open = linkMenu_.lock()) open->close();
  const AppLocalizations& l10n = catalog_->l10n();
  std::vector<MenuEntry> entries = {
      {.action = actions_.detailed("openLink"),
       .label = l10n.noteLinkOpen(),
       .icon = "open_in_new"},
      {.action = actions_.detailed("copyLink"),
       .label = l10n.noteLinkCopy(),
       .icon = "content_copy"},
      {.action = actions_.detailed("editLink"), .label = l10n.noteLinkEdit(), .icon = "edit"},
      {.action = actions_.detailed("removeLink"),
       .label = l10n.noteLinkRemove(),
       .icon = "link_off"},
  };
  auto menu = AppMenu::popupAtPointer(*this, entries, trigger);
  linkMenu_ = menu;
  return menu;
}

// The link picked still covers its run with the same address (a change from elsewhere may have
// moved or removed it while the menu or the dialog was open).
bool RichTextEditor::pickedLinkStands() {
  if (!controller_ || picked_.end <= picked_.start || picked_.end > controller_->length())
    return false;
  auto run = controller_->attributeRunAt(picked_.start, "a");
  return run == std::pair{picked_.start, picked_.end} &&
         controller_->styleAt({picked_.start, picked_.end}).text("a") == picked_.url;
}

void RichTextEditor::openPickedLink() {
  // Checked again here: the command may be run from elsewhere than the menu.
  if (isOpenableLink(picked_.url) && onOpenLink) onOpenLink(picked_.url);
}

void RichTextEditor::copyPickedLink() {
  if (!picked_.url.empty()) Gtk::Clipboard::get()->set_text(picked_.url);
}

void RichTextEditor::editPickedLink() {
  if (!catalog_ || !pickedLinkStands() || !get_editable()) return;
  TextPromptParams params;
  params.title = catalog_->l10n().noteLinkEdit();
  params.hint = catalog_->l10n().noteLinkAddress();
  params.initialValue = picked_.url;
  params.capitalization = TextCapitalization::none;
  std::weak_ptr<bool> alive = alive_;
  PickedLink picked = picked_;
  showTextPromptDialog(*this, params, *catalog_,
                       [this, alive, picked](std::optional<std::string> address) {
                         if (alive.expired() || !address || address->empty()) return;
                         picked_ = picked;
                         std::string url = *address;
                         // An address typed without a scheme is a web address.
                         if (g_autofree char* scheme = g_uri_parse_scheme(url.c_str()); !scheme)
                           url = "https://" + url;
                         setPickedLink(url);
                       });
}

// Sets the link's address over its whole run (none removes it), as one undo step.
void RichTextEditor::setPickedLink(const std::optional<std::string>& url) {
  if (!pickedLinkStands() || !get_editable()) return;
  DeltaAttributes attributes;
  if (url)
    attributes.setText("a", *url);
  else
    attributes.setRaw("a", "null");
  controller_->sealHistory();
  controller_->formatText(picked_.start, picked_.end - picked_.start, attributes);
  controller_->sealHistory();
}

}  // namespace quorvel::ui
