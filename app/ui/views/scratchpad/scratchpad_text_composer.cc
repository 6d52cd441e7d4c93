/*
 * Builds a sheet with a text view and an emoji button and answers what was typed. The text lives
 * in the view's buffer alone: text() reads it, hasChanges() looks at its trimmed form, and save()
 * passes the untrimmed form to the store or to the dialog handle. show() measures the window once,
 * and that fixes the layout for the life of the sheet.
 */
#include "app/ui/views/scratchpad/scratchpad_text_composer.h"

#include "app/common/text/unicode_text.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/field_hints.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/sheets/emoji_sheet.h"
#include "app/ui/views/scratchpad/scratchpad_block_cards.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"

namespace quorvel::ui {
namespace {

// Outside the compact layout the field is between 8 * 22 = 176 and 24 * 22 = 528 px high.
constexpr int kComposerLineHeight = 22;
constexpr int kMinLines = 8;
constexpr int kMaxLines = 24;

}  // namespace

std::shared_ptr<DialogHandle<std::string>> ScratchpadTextComposer::show(
    Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme,
    DialogCallback<std::string> onResult, ScratchpadSheetStore<std::string> store) {
  // A window 499 px wide is compact and one of 500 px is not. A later resize does not change the
  // choice.
  const bool compact =
      context.get_toplevel() && context.get_toplevel()->get_width() < kCompactWidth;
  return showScratchpadSheet<std::string, ScratchpadTextComposer>(
      context, catalog, tabTheme, kMaxWidth, kHeightFactor,
      [&catalog, tabTheme, compact, store = std::move(store)](
          DialogHandle<std::string>& handle, const std::shared_ptr<DetailSheetFrame>& frame) {
        return Gtk::manage(
            new ScratchpadTextComposer(catalog, tabTheme, handle, frame, compact, store));
      },
      std::move(onResult));
}

ScratchpadTextComposer::ScratchpadTextComposer(
    const CatalogHolder& catalog, const TabTheme* tabTheme, DialogHandle<std::string>& handle,
    std::shared_ptr<DetailSheetFrame> frame, bool compact, ScratchpadSheetStore<std::string> store)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      catalog_(catalog),
      tabTheme_(tabTheme),
      handle_(handle.weak()),
      frame_(std::move(frame)),
      store_(std::move(store)) {
  // Dictation has no recogniser on this desktop: no button.
  packScratchpadSheetHeader(*this, header_, title_, frame_, catalog_);

  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field_.set_accepts_tab(false);
  field_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  field_.set_top_margin(4);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(field_);
  // The compact field takes whatever height the sheet has left, which also needs the expanding row
  // further down. Otherwise it follows its text between the two limits.
  if (compact) {
    scroller_.set_vexpand(true);
  } else {
    scroller_.set_min_content_height(kMinLines * kComposerLineHeight);
    scroller_.set_max_content_height(kMaxLines * kComposerLineHeight);
    scroller_.set_propagate_natural_height(true);
  }
  styleDetailField(field_, tabTheme_);
  fieldArea_.add(scroller_);

  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  row->pack_start(fieldArea_, Gtk::PACK_EXPAND_WIDGET);
  emoji_.set_relief(Gtk::RELIEF_NONE);
  emoji_.set_valign(Gtk::ALIGN_START);
  emoji_.add(*Gtk::manage(new AppIcon("sentiment_satisfied", 20)));
  emoji_.signal_clicked().connect([this] {
    showEmojiPicker(*this, tabTheme_, catalog_,
                    [this, watch = alive_.watch()](std::optional<std::string> emoji) {
                      if (watch.alive() && emoji && !emoji->empty()) insertEmoji(*emoji);
                    });
  });
  row->pack_end(emoji_, Gtk::PACK_SHRINK);
  row->set_margin_start(20);
  row->set_margin_end(12);
  row->set_margin_top(12);
  row->set_margin_bottom(20);
  pack_start(*row, compact ? Gtk::PACK_EXPAND_WIDGET : Gtk::PACK_SHRINK);

  relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    title_.set_text(l10n.scratchpadEnterText());
    setTextViewHint(field_, l10n.scratchpadTextHint());
    setAccessible(field_, ATK_ROLE_TEXT, l10n.scratchpadEnterText());
    setTooltipAndName(emoji_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadEmoji());
  });
  setInitialFocus(field_);
  show_all();
}

std::string ScratchpadTextComposer::text() const {
  return const_cast<Gtk::TextView&>(field_).get_buffer()->get_text(true);
}

// A text of white space alone, such as two spaces and a line break, counts as no change.
bool ScratchpadTextComposer::hasChanges() const { return !trimUnicode(text()).empty(); }

void ScratchpadTextComposer::save(const std::function<void(DetailSheetSaveResult)>& done) {
  if (!hasChanges()) {
    done(DetailSheetSaveResult::nothing);
    return;
  }
  if (store_) {
    // The text goes out as typed, with its outer spaces. storeThenClose() takes over done, and the
    // watch covers a composer destroyed before the store answers.
    storeThenClose<std::string>(*this, alive_.watch(), catalog_, store_, text(), handle_, done);
    return;
  }
  // The handle is weak and may belong to a dialog that has already closed, so both are checked
  // before closing it with the text.
  if (auto handle = handle_.lock(); handle && handle->isOpen()) handle->close(text());
  done(DetailSheetSaveResult::saved);
}

void ScratchpadTextComposer::insertEmoji(const std::string& emoji) {
  insertOverSelectionOrAtEnd(field_, emoji);
  // The click on the emoji button took the focus; giving it back lets typing go on at once.
  field_.grab_focus();
}

}  // namespace quorvel::ui
