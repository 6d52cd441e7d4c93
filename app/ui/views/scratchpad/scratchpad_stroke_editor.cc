/*
 * Runs the sheet in which strokes are drawn with a pen palette, a width slider, an eraser, undo
 * and clear. Canvas gestures and toolbar clicks go into editing_, which holds the state of the
 * drawing, and refresh() then copies that state back onto the dots, buttons and canvas. The
 * refreshing_ and settingChosen_ flags keep those programmatic changes from being taken for taps.
 * save() hands the strokes and the trimmed text to the store if there is one, and otherwise closes
 * the dialog with them.
 */
#include "app/ui/views/scratchpad/scratchpad_stroke_editor.h"

#include <algorithm>
#include <cmath>

#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/scratchpad/scratchpad_sheet.h"

namespace quorvel::ui {
namespace {

// The text field is 4 * 22 = 88 px high at least and grows with its content up to 8 * 22 = 176 px,
// after which it scrolls.
constexpr int kStrokeTextLineHeight = 22;
constexpr int kStrokeTextMinLines = 4;
constexpr int kStrokeTextMaxLines = 8;

// The names of the pen colours, in palette order.
const CatalogText kPenColorNames[ScratchpadStrokeEditing::kColorCount] = {
    &AppLocalizations::black,        &AppLocalizations::scratchpadColorAccent,
    &AppLocalizations::colorGreen,   &AppLocalizations::colorOrange,
    &AppLocalizations::colorIndigo,  &AppLocalizations::scratchpadColorWhite,
    &AppLocalizations::colorGrey,    &AppLocalizations::colorYellow,
    &AppLocalizations::colorTeal,    &AppLocalizations::colorPink,
};

// Turning off focus on click leaves the keyboard focus where it was, so a tool can be used without
// leaving the text field.
void strokeToolButton(Gtk::Button& button, const char* icon) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_focus_on_click(false);
  button.add(*Gtk::manage(new AppIcon(icon, 20)));
}

}  // namespace

// ---- Colour dot

ColorDot::ColorDot(int64_t color, std::function<void()> onTap) : color_(color) {
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  // The request is for the larger state, 28 + 4 = 32 px square, so a dot that grows from 22 to 28
  // px does not push its neighbours along the row.
  set_size_request(static_cast<int>(kChosen) + 4, static_cast<int>(kChosen) + 4);
  set_valign(Gtk::ALIGN_CENTER);
  signal_toggled().connect([this, onTap = std::move(onTap)] {
    // GTK emits toggled for set_active() as well as for a tap. The flag stops the changes made by
    // setChosen() and by the handler itself from calling onTap() or recursing.
    if (settingChosen_) return;
    // The dot shows what the editor chose; a tap only asks for it.
    settingChosen_ = true;
    // GTK has already flipped the button when this handler runs, so flipping it again restores the
    // old state. Tapping the chosen dot therefore leaves it chosen, and another dot lights up once
    // onTap() has led to setChosen().
    set_active(!get_active());
    settingChosen_ = false;
    onTap();
  });
}

// Sets the toggle state at once and lets the size follow by animation, so the ring colour changes
// before the dot has finished growing or shrinking.
void ColorDot::setChosen(bool chosen) {
  if (get_active() != chosen) {
    settingChosen_ = true;
    set_active(chosen);
    settingChosen_ = false;
  }
  // The editor's refresh() calls this for every dot, even on each move of a stroke, so a dot that
  // already rests at its target starts no new animation. One still running is sent on, as its
  // target may have changed midway.
  if (grow_.rawValue() == (chosen ? 1.0 : 0.0) && !grow_.running()) return;
  grow_.animateTo(*this, chosen ? 1.0 : 0.0, [this](double) { queue_draw(); });
}

// Paints the whole button without the base class, so none of the theme's button look appears. The
// diameter runs between the two sizes: a grow value of 0.5 gives 22 + 6 * 0.5 = 25 px.
bool ColorDot::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const AppTheme& theme = UiTheme::instance().theme();
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double size = kOther + (kChosen - kOther) * grow_.value();
  const double r = size / 2;
  cr->save();
  // The 2 px outline is centred on this path, so a radius of r - 1 puts its outer edge exactly at
  // r.
  cr->arc(w / 2, h / 2, r - 1, 0, 2 * M_PI);
  setSourceArgb(cr, static_cast<color::Argb>(color_));
  // The path is kept after filling because the outline below strokes the same circle.
  cr->fill_preserve();
  setSourceArgb(cr, get_active() ? theme.colorScheme.onSurface : theme.colorScheme.outline);
  cr->set_line_width(2);
  cr->stroke();
  if (has_visible_focus()) {
    // The ring is 1.5 px wide around r + 1.5, so it covers r + 0.75 to r + 2.25 and leaves a thin
    // gap outside the dot.
    cr->arc(w / 2, h / 2, r + 1.5, 0, 2 * M_PI);
    setSourceArgb(cr, UiTheme::instance().theme().colorScheme.primary);
    cr->set_line_width(1.5);
    cr->stroke();
  }
  cr->restore();
  return true;
}

// ---- Editor

std::shared_ptr<DialogHandle<ScratchpadStrokeEditorResult>> ScratchpadStrokeEditor::show(
    Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme,
    ScratchpadStrokeEditorInput input, DialogCallback<ScratchpadStrokeEditorResult> onResult,
    ScratchpadSheetStore<ScratchpadStrokeEditorResult> store) {
  // The builder gets catalog by reference, and the editor keeps that reference, so the catalogue
  // must outlive the sheet. Since the lambda is not mutable, input and store are copied out of it
  // into the editor, not moved.
  return showScratchpadSheet<ScratchpadStrokeEditorResult, ScratchpadStrokeEditor>(
      context, catalog, tabTheme, kWidth, kHeightFactor,
      [&catalog, tabTheme, input = std::move(input), store = std::move(store)](
          DialogHandle<ScratchpadStrokeEditorResult>& handle,
          const std::shared_ptr<DetailSheetFrame>& frame) {
        return Gtk::manage(
            new ScratchpadStrokeEditor(catalog, tabTheme, input, handle, frame, store));
      },
      std::move(onResult));
}

// Only the title and the strokes are moved out of input; its text is read again further down to
// fill the field. editing_ is declared before canvas_ because the canvas is built on it. The
// dialog handle is kept weak, so the editor does not hold its own dialog open.
ScratchpadStrokeEditor::ScratchpadStrokeEditor(
    const CatalogHolder& catalog, const TabTheme* tabTheme, ScratchpadStrokeEditorInput input,
    DialogHandle<ScratchpadStrokeEditorResult>& handle, std::shared_ptr<DetailSheetFrame> frame,
    ScratchpadSheetStore<ScratchpadStrokeEditorResult> store)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      catalog_(catalog),
      tabTheme_(tabTheme),
      handle_(handle.weak()),
      frame_(std::move(frame)),
      store_(std::move(store)),
      title_(std::move(input.title)),
      editing_(std::move(input.strokes), input.text, input.handwriting,
               UiTheme::instance().theme().isDark()),
      recognition_(createPlatformHandwritingRecognitionService()),
      canvas_(editing_, tabTheme,
              {
                  .start =
                      [this](layout::CanvasPosition p) {
                        // The canvas size is read anew with every point, so the model gets each
                        // position together with the size it was measured in, even after the
                        // window was resized. These callbacks name canvas_ itself and so must not
                        // run before its construction is done.
                        editing_.start(p.x, p.y, canvas_.get_allocated_width(),
                                       canvas_.get_allocated_height());
                        refresh();
                      },
                  .update =
                      [this](layout::CanvasPosition p) {
                        editing_.update(p.x, p.y, canvas_.get_allocated_width(),
                                        canvas_.get_allocated_height());
                        refresh();
                      },
                  .end =
                      [this] {
                        editing_.end();
                        refresh();
                      },
                  .cancel =
                      [this] {
                        editing_.cancel();
                        refresh();
                      },
                  .scroll = [this](double delta) { scrollBy(delta); },
              }) {
  get_style_context()->add_class("scratchpad-stroke-editor");
  titleLabel_.set_text(title_);
  titleLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
  setLabelFont(titleLabel_, 18, 700);
  packScratchpadSheetHeader(*this, header_, titleLabel_, frame_, catalog_);

  // The toolbar has to exist before relabel() and refresh() below, which go through dots_ and
  // expect one dot for each colour.
  buildToolbar();
  pack_start(toolbar_, Gtk::PACK_SHRINK);

  // The body scrolls with its bar or two fingers on the canvas; a one-finger drag there draws.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  // A bar that stays in view gives the body a way to scroll that does not compete with drawing.
  scroller_.set_overlay_scrolling(false);
  // With kinetic scrolling on, the scrolled window would turn a one-finger touch drag into
  // scrolling and take it away from the canvas.
  scroller_.set_kinetic_scrolling(false);
  scroller_.set_propagate_natural_height(true);
  column_.set_margin_start(20);
  column_.set_margin_end(20);
  column_.set_margin_top(4);
  column_.set_margin_bottom(20);
  column_.pack_start(canvas_, Gtk::PACK_SHRINK);
  // For a drawing the label, field and note are never packed. They remain members without a
  // parent, and textField() answers null.
  if (editing_.handwriting()) {
    fieldLabel_.set_xalign(0);
    fieldLabel_.set_opacity(0.75);
    column_.pack_start(fieldLabel_, Gtk::PACK_SHRINK);
    field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    // Tab moves the focus on instead of typing a tab character, so the keyboard can leave the
    // field.
    field_.set_accepts_tab(false);
    field_.get_buffer()->set_text(input.text);
    growWithContent(fieldScroller_, kStrokeTextMaxLines * kStrokeTextLineHeight);
    fieldScroller_.set_min_content_height(kStrokeTextMinLines * kStrokeTextLineHeight);
    fieldScroller_.add(field_);
    styleDetailField(field_, tabTheme_);
    column_.pack_start(fieldScroller_, Gtk::PACK_SHRINK);
    // The field takes typed text; say so where nothing here reads handwriting.
    if (!recognition_->available()) {
      wrapLeft(recognitionNote_);
      recognitionNote_.set_opacity(0.75);
      setLabelFont(recognitionNote_, 13, 400);
      // recognitionNote() tells from the label's parent whether the note is shown, so it must stay
      // unpacked when a recogniser is available.
      column_.pack_start(recognitionNote_, Gtk::PACK_SHRINK);
    }
  }
  scroller_.add(column_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    for (int i = 0; i < ScratchpadStrokeEditing::kColorCount; ++i) {
      // Name and dot are matched by index alone, so kPenColorNames and the palette must keep the
      // same order and length.
      const std::string& name = (l10n.*kPenColorNames[i])();
      setTooltipAndName(*dots_[i], ATK_ROLE_TOGGLE_BUTTON, name);
    }
    setTooltipAndName(width_, ATK_ROLE_SLIDER, l10n.scratchpadStrokeWidth());
    setTooltipAndName(eraser_, ATK_ROLE_TOGGLE_BUTTON, l10n.scratchpadEraser());
    setTooltipAndName(undo_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadUndoStroke());
    setTooltipAndName(clear_, ATK_ROLE_PUSH_BUTTON, l10n.scratchpadClearDrawing());
    setAccessible(canvas_, ATK_ROLE_CANVAS, l10n.scratchpadStrokeCanvas());
    fieldLabel_.set_text(l10n.scratchpadStrokeTextLabel());
    recognitionNote_.set_text(l10n.scratchpadHandwritingUnavailable());
    setAccessible(field_, ATK_ROLE_TEXT, l10n.scratchpadStrokeTextLabel());
  });
  refresh();
  setInitialFocus(editing_.handwriting() ? static_cast<Gtk::Widget&>(field_) : canvas_);
  show_all();
}

ScratchpadStrokeEditor::~ScratchpadStrokeEditor() {
  // The recogniser is released after the dialog, whatever it still holds.
  std::shared_ptr<HandwritingRecognitionService> service = std::move(recognition_);
  // The lambda captures nothing and takes the service as a parameter, which places it in the
  // coroutine's own frame. The service thus lives until close() has finished, although the editor
  // and this lambda are gone by then.
  auto release = [](std::shared_ptr<HandwritingRecognitionService> service) -> Task<void> {
    co_await service->close();
  };
  spawn(release(std::move(service)), "handwriting recognition close");
}

// Fills both toolbar rows and connects their signals. The handlers change editing_ and then call
// refresh(), except the slider's, which only sets the width.
void ScratchpadStrokeEditor::buildToolbar() {
  // The colours over the tools: each row fits the narrowest window.
  toolbar_.pack_start(colorRow_, Gtk::PACK_SHRINK);
  toolbar_.pack_start(toolRow_, Gtk::PACK_SHRINK);
  toolbar_.set_margin_start(20);
  toolbar_.set_margin_end(20);
  toolbar_.set_margin_top(12);
  toolbar_.set_margin_bottom(8);
  const TabTheme& tab = UiTheme::instance().effectiveTabTheme(tabTheme_);
  // Dots are added in palette order, which the tooltips rely on. The tab's accent is part of the
  // palette's input, so the theme has to be resolved first.
  for (int64_t color : ScratchpadStrokeEditing::palette(tab.accent)) {
    auto* dot = Gtk::manage(new ColorDot(color, [this, color] {
      editing_.selectColor(color);
      refresh();
    }));
    dots_.push_back(dot);
    colorRow_.pack_start(*dot, Gtk::PACK_SHRINK);
  }
  const auto& range = ScratchpadStrokeEditing::widthRange(editing_.handwriting());
  // The range comes before the value, since the slider clamps a value to the range it has at that
  // moment. It differs between handwriting and drawing.
  width_.set_range(range.min, range.max);
  width_.set_increments(0.1, 0.5);
  width_.set_digits(1);
  width_.set_draw_value(false);
  // Set before the handler is connected, so showing the initial width does not write it back into
  // the model.
  width_.set_value(editing_.width());
  width_.set_size_request(static_cast<int>(kSliderWidth), -1);
  // refresh() does not move the slider, so this handler needs no guard against it.
  width_.signal_value_changed().connect([this] { editing_.setWidth(width_.get_value()); });
  toolRow_.pack_start(width_, Gtk::PACK_SHRINK);
  eraser_.set_relief(Gtk::RELIEF_NONE);
  eraser_.set_focus_on_click(false);
  eraser_.add(*Gtk::manage(new AppIcon("format_color_reset", 20)));
  eraser_.signal_toggled().connect([this] {
    // refresh() sets this button from the model, which emits toggled again. Without the guard that
    // would write the state back and start a second refresh inside the first.
    if (refreshing_) return;
    editing_.setEraser(eraser_.get_active());
    refresh();
  });
  toolRow_.pack_start(eraser_, Gtk::PACK_SHRINK);
  strokeToolButton(undo_, "undo");
  undo_.signal_clicked().connect([this] {
    editing_.undo();
    refresh();
  });
  toolRow_.pack_start(undo_, Gtk::PACK_SHRINK);
  strokeToolButton(clear_, "delete_sweep");
  clear_.signal_clicked().connect([this] {
    editing_.clear();
    refresh();
  });
  toolRow_.pack_start(clear_, Gtk::PACK_SHRINK);
}

// Brings the widgets in line with editing_ and has to follow any change that can affect the
// colour, the eraser, the history or the strokes.
void ScratchpadStrokeEditor::refresh() {
  refreshing_ = true;
  // Dots are matched by colour value, so a pen colour that is not in the palette leaves them all
  // unchosen.
  for (ColorDot* dot : dots_) dot->setChosen(dot->color() == editing_.color());
  eraser_.set_active(editing_.eraser());
  if (auto* icon = dynamic_cast<AppIcon*>(eraser_.get_child()))
    icon->setIconColor(editing_.eraser() ? UiTheme::instance().effectiveTabTheme(tabTheme_).accent
                                         : 0);
  undo_.set_sensitive(editing_.canUndo());
  clear_.set_sensitive(editing_.canClear());
  canvas_.refresh();
  refreshing_ = false;
}

// A positive delta lowers the scroll value, so the content moves down with the fingers.
void ScratchpadStrokeEditor::scrollBy(double delta) {
  auto adjustment = scroller_.get_vadjustment();
  // The last scroll position is the content's end less one page: with 900 px of content and a page
  // of 600 it is 300, so a value of 290 and a delta of -50 stop at 300, not 340. The max() keeps
  // the upper bound from falling under the lower one, which std::clamp does not allow.
  const double upper = std::max(adjustment->get_lower(),
                                adjustment->get_upper() - adjustment->get_page_size());
  const double next = std::clamp(adjustment->get_value() - delta, adjustment->get_lower(), upper);
  if (next != adjustment->get_value()) adjustment->set_value(next);
}

std::string ScratchpadStrokeEditor::text() const {
  // A drawing has no field, so the text it came with is passed through and survives a save.
  if (!editing_.handwriting()) return editing_.inputText();
  return const_cast<Gtk::TextView&>(field_).get_buffer()->get_text(true);
}

bool ScratchpadStrokeEditor::hasChanges() const { return editing_.hasUnsavedChanges(text()); }

// Reports through done: nothing when there is nothing to store, saved after closing directly. With
// a store, done is passed on to storeThenClose() and not called here.
void ScratchpadStrokeEditor::save(const std::function<void(DetailSheetSaveResult)>& done) {
  if (!editing_.storable()) {
    done(DetailSheetSaveResult::nothing);
    return;
  }
  // strokes() is dereferenced without a check of its own, so the storable() test has to come
  // first. The text loses its outer white space: "  hi " is saved as "hi".
  ScratchpadStrokeEditorResult result{*editing_.strokes(), std::string(trimUnicode(text()))};
  if (store_) {
    // The watch goes along because the editor may be destroyed while the store is still at work.
    storeThenClose<ScratchpadStrokeEditorResult>(*this, alive_.watch(), catalog_, store_,
                                                 std::move(result), handle_, done);
    return;
  }
  // The dialog may already be gone or closed, in which case the result is not delivered a second
  // time.
  if (auto handle = handle_.lock(); handle && handle->isOpen()) handle->close(std::move(result));
  done(DetailSheetSaveResult::saved);
}

}  // namespace quorvel::ui
