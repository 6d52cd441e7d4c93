/*
 * Lays out a tools dialog's body with two stack pages, the list of tools and a working view, and
 * also builds the prompt dialog that asks for text. A click on a tool row runs that tool's
 * function; setBusy, called from outside, switches the pages and locks the close button. The
 * prompt dialog keeps its hint and submit button in step with the text buffer and completes
 * through its handle with the trimmed text, or with none on cancel.
 */
#include "app/ui/components/ai/ai_tools_frame.h"

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
AiToolsFrame::AiToolsFrame(Texts texts, double sparkleSize, std::vector<Tool> tools,
                           std::function<void()> onClose, color::Argb accent)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto* sparkle = Gtk::manage(new AppIcon("auto_awesome", sparkleSize, accent));
  title_.set_text(texts.title);
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title");
  close_.add(*Gtk::manage(new AppIcon("close", 20)));
  close_.set_relief(Gtk::RELIEF_NONE);
  setTooltipAndName(close_, texts.close);
  close_.signal_clicked().connect(std::move(onClose));
  header_.set_border_width(16);
  header_.pack_start(*sparkle, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  header_.pack_start(close_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  // Buttons are recorded in the order of the tools and dividers are not recorded, so toolButton(i)
  // matches tools[i]; an index past the end throws from at().
  for (size_t i = 0; i < tools.size(); ++i) {
    Tool& tool = tools[i];
    if (i > 0) {
      auto* divider = Gtk::manage(new Gtk::Separator());
      // The row's border of 12, the icon of 24 and the gap of 16 put the text at 52 before the
      // button's own padding, so the line starts about where the text does.
      divider->set_margin_start(56);
      tools_.pack_start(*divider, Gtk::PACK_SHRINK);
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
    row->set_border_width(12);
    row->pack_start(*Gtk::manage(new AppIcon(tool.icon, 24, accent)), Gtk::PACK_SHRINK);
    auto* labels = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* title = Gtk::manage(new Gtk::Label());
    title->set_markup("<span weight=\"500\">" + Glib::Markup::escape_text(tool.title) + "</span>");
    title->set_xalign(0);
    auto* description = wrappedLabel(tool.description, 48);
    description->get_style_context()->add_class("dim-label");
    labels->pack_start(*title, Gtk::PACK_SHRINK);
    labels->pack_start(*description, Gtk::PACK_SHRINK);
    row->pack_start(*labels, Gtk::PACK_EXPAND_WIDGET);
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(*row);
    button->get_accessible()->set_name(tool.title);
    // Moves the function out of the tool, which is fine because tools was taken by value and run
    // is not read again.
    button->signal_clicked().connect(std::move(tool.run));
    toolButtons_.push_back(button);
    tools_.pack_start(*button, Gtk::PACK_SHRINK);
  }

  workingLabel_.set_text(texts.working);
  working_.set_border_width(32);
  working_.set_valign(Gtk::ALIGN_CENTER);
  working_.pack_start(spinner_, Gtk::PACK_SHRINK);
  working_.pack_start(workingLabel_, Gtk::PACK_SHRINK);
  body_.add(tools_, "tools");
  body_.add(working_, "working");
  // Lets the stack follow the size of the page on show; otherwise the short working view would
  // take up as much room as the whole list.
  body_.set_homogeneous(false);
  body_.set_vhomogeneous(false);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // A stack switches only to a page that is itself visible, so this has to follow show_all.
  body_.set_visible_child("tools");
}

// Each setBusy(true) needs a later setBusy(false), on failure too, or the close button stays
// disabled and the tools stay hidden. Being on the hidden page, the tool rows cannot be clicked
// meanwhile.
void AiToolsFrame::setBusy(bool busy) {
  busy_ = busy;
  close_.set_sensitive(!busy);
  if (busy) {
    spinner_.start();
    body_.set_visible_child("working");
  } else {
    spinner_.stop();
    body_.set_visible_child("tools");
  }
}

MaxWidthBox::MaxWidthBox(Gtk::Widget& child, int maxWidth) : maxWidth_(maxWidth) {
  pack_start(child);
}

// The minimum wins over the cap, since a natural width below the minimum is not valid in GTK. With
// a cap of 400, a minimum of 200 and a natural width of 900 give 400, but a minimum of 450 gives
// 450.
void MaxWidthBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, std::min(natural, maxWidth_));
}

std::shared_ptr<DialogHandle<std::string>> showAiPromptDialog(Gtk::Widget& context,
                                                              const CatalogHolder& catalog,
                                                              AiPromptParams prompt,
                                                              DialogCallback<std::string> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<std::string>(
      context,
      [prompt = std::move(prompt), &l10n](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* field = Gtk::manage(new Gtk::TextView());
        field->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        // Tab moves the focus on to the buttons instead of typing a tab character.
        field->set_accepts_tab(false);
        field->set_border_width(8);
        field->get_accessible()->set_name(prompt.hint);
        auto* hint = wrappedLabel(prompt.hint);
        hint->set_yalign(0);
        hint->set_margin_start(10);
        hint->set_margin_top(8);
        hint->get_style_context()->add_class("dim-label");
        // The text view has no placeholder of its own, so the hint is a label laid over it;
        // pass-through lets clicks on the hint reach the field.
        auto* layered = Gtk::manage(new Gtk::Overlay());
        layered->add(*field);
        layered->add_overlay(*hint);
        layered->set_overlay_pass_through(*hint, true);
        auto* frame = Gtk::manage(new Gtk::Frame());
        frame->add(*layered);
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_min_content_height(prompt.minHeight);
        scroller->set_max_content_height(prompt.maxHeight);
        if (prompt.minWidth >= 0) scroller->set_min_content_width(prompt.minWidth);
        // Makes the scroller grow with the text from minHeight up to maxHeight, 48 to 110 by
        // default, and scroll only beyond that.
        scroller->set_propagate_natural_height(true);
        scroller->add(*frame);

        auto* cancel = AppButton::moduleText(
            l10n.accountCancel(),
            [weak = handle.weak()] {
              if (auto h = weak.lock()) h->close(std::nullopt);
            },
            prompt.theme);
        auto text = [field] { return trimmedText(field->get_buffer()->get_text()); };
        const bool needsText = prompt.needsText;
        auto* submit = AppButton::moduleText(
            prompt.title,
            [weak = handle.weak(), text, needsText] {
              std::string value = text();
              // Repeats the rule behind the button's sensitivity. When text is not required, a
              // blank field closes with an empty string, which stays distinct from the nullopt of
              // Cancel.
              if (needsText && value.empty()) return;
              if (auto h = weak.lock()) h->close(std::move(value));
            },
            prompt.theme);
        if (!prompt.submitName.empty()) submit->set_name(prompt.submitName);
        // The buffer sends no change signal for its empty start, so the first state is set here.
        submit->set_sensitive(!needsText);
        // The two tests differ on purpose: with a single space in the field the trimmed text is
        // empty and submit stays off, but the buffer's size is 1, so the hint hides and does not
        // overlap what was typed.
        field->get_buffer()->signal_changed().connect([field, hint, submit, text, needsText] {
          if (needsText) submit->set_sensitive(!text().empty());
          hint->set_visible(field->get_buffer()->size() == 0);
        });
        if (prompt.enterSubmits) {
          field->signal_key_press_event().connect(
              [submit](GdkEventKey* event) {
                const bool enter =
                    event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
                // Returning false leaves the key to the text view, which is how Shift+Enter makes
                // a new line. Plain Enter is consumed even while submit is off, so it never adds a
                // line.
                if (!enter || (event->state & GDK_SHIFT_MASK)) return false;
                if (submit->get_sensitive()) submit->clicked();
                return true;
              },
              false);
        }
        setInitialFocus(*field);

        AppDialogParams params;
        params.title = prompt.title;
        params.content = scroller;
        params.actions = {cancel, submit};
        params.tabTheme = prompt.theme;
        params.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
