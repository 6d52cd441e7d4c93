/*
 * Builds the left menu's header and archived section, and the header, panels and scrolling column
 * of the subpages. The two menu widgets keep their state in members and redraw from it:
 * LeftMenuHeader recomputes its texts when the account or the language changes, while
 * ArchivedListsSection changes a field and then calls rebuild(), which makes its rows anew.
 * SubpageHeader and ScreenPanel create their labels once, in the constructor, and later calls only
 * replace the text of labels that exist.
 */
#include "app/ui/components/common/menu_panels.h"

#include <algorithm>

#include "app/providers/account_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

// Only red, green and blue are used; the alpha of `argb` has no effect here.
void setLeftMenuLabelColor(Gtk::Label& label, color::Argb argb, bool semibold) {
  Pango::AttrList attributes;
  // Pango takes 16-bit channels, and 257 spreads 0..255 over the whole range: 255 * 257 = 65535,
  // 128 * 257 = 32896.
  auto foreground =
      Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(argb) * 257),
                                               static_cast<guint16>(color::greenOf(argb) * 257),
                                               static_cast<guint16>(color::blueOf(argb) * 257));
  attributes.insert(foreground);
  if (semibold) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
    attributes.insert(weight);
  }
  // Replaces the label's whole attribute list, so a size or weight set through attributes before
  // is lost.
  label.set_attributes(attributes);
}

HeaderTexts leftMenuHeaderTexts(const std::string& name, const std::string& email,
                                const std::string& appTitle) {
  // Trimming comes before the tests, so a name of blanks alone counts as missing and the e-mail
  // moves up to the primary line.
  const std::string n = trimmedText(name), e = trimmedText(email);
  if (!n.empty()) return {n, e.empty() ? std::nullopt : std::optional<std::string>(e)};
  if (!e.empty()) return {e, std::nullopt};
  return {appTitle, std::nullopt};
}

LeftMenuHeader::LeftMenuHeader(AccountProvider& account, const CatalogHolder& catalog,
                               const TabTheme* tabTheme, bool headerBarMode)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), account_(account), catalog_(catalog) {
  // The height is requested on the box itself, not on `column_`, so it stays when setOpen(false)
  // hides the column.
  set_size_request(-1, headerBarMode ? 56 : 64);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_margin_start(16);
  column_.set_margin_end(headerBarMode ? 12 : 16);
  for (Gtk::Label* label : {&primary_, &secondary_}) {
    ellipsizeEnd(*label);
    label->set_single_line_mode(true);
    column_.pack_start(*label, false, false);
  }
  // Sizes are absolute, not points. The 13.0 keeps the arithmetic in double: 13.0 * 7 / 6 is about
  // 15.17, where integers would give 15. Scaled by PANGO_SCALE (1024) and truncated, it becomes
  // 15530.
  const double primarySize = headerBarMode ? 13.0 * 7 / 6 : 16;
  const double secondarySize = headerBarMode ? 11.0 * 7 / 6 : 12.5;
  auto font = [](Gtk::Label& label, double size, bool bold) {
    Pango::AttrList attrs;
    auto sizeAttr =
        Pango::Attribute::create_attr_size_absolute(static_cast<int>(size * PANGO_SCALE));
    attrs.insert(sizeAttr);
    if (bold) {
      auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
      attrs.insert(weight);
    }
    label.set_attributes(attrs);
  };
  font(primary_, primarySize, true);
  font(secondary_, secondarySize, false);
  if (tabTheme) {
    const auto rgba = [](color::Argb c) {
      Gdk::RGBA rgba;
      rgba.set_rgba(color::redOf(c) / 255.0, color::greenOf(c) / 255.0, color::blueOf(c) / 255.0,
                    color::alphaOf(c) / 255.0);
      return rgba;
    };
    // The colour is set apart from the attribute list, so the size and weight set above stay in
    // force.
    primary_.override_color(rgba(tabTheme->textColor));
    secondary_.override_color(rgba(tabTheme->mutedTextColor));
  }
  pack_start(column_, true, true);
  account_.addListener(sigc::mem_fun(*this, &LeftMenuHeader::refresh));
  catalog_.signalCatalogChanged().connect(sigc::mem_fun(*this, &LeftMenuHeader::refresh));
  show_all();
  // Must follow show_all(), which shows both labels: refresh() hides the secondary one again when
  // there is no second text.
  refresh();
}

void LeftMenuHeader::setOpen(bool open) {
  open_ = open;
  column_.set_visible(open);
}

void LeftMenuHeader::refresh() {
  texts_ = leftMenuHeaderTexts(account_.name(), account_.email(), catalog_.l10n().appTitle());
  primary_.set_text(texts_.primary);
  secondary_.set_text(texts_.secondary.value_or(""));
  // Hidden rather than left blank, so that an absent second line takes neither height nor the
  // column's spacing and the primary text is centred alone.
  secondary_.set_visible(texts_.secondary.has_value());
}

ArchivedListsSection::ArchivedListsSection(const CatalogHolder& catalog, const TabTheme* tabTheme,
                                           std::function<void(const std::string&)> onUnarchive)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), catalog_(catalog), onUnarchive_(std::move(onUnarchive)) {
  // Without a theme `ink_` stays empty and rebuild() leaves the count and the icons in their
  // default colours until setInk() is called.
  if (tabTheme) ink_ = tabTheme->textColor;
  header_.set_relief(Gtk::RELIEF_NONE);
  ellipsizeEnd(count_);
  headerRow_.pack_start(chevron_, false, false);
  headerRow_.pack_start(archive_, false, false);
  headerRow_.pack_start(count_, true, true);
  header_.add(headerRow_);
  header_.signal_clicked().connect([this] { toggle(); });
  pack_start(header_, false, false);
  pack_start(rows_, false, false);
  // Keeps a parent's show_all() from showing the section; its visibility is decided in rebuild()
  // alone.
  set_no_show_all(true);
  rebuild();
}

void ArchivedListsSection::setLists(std::vector<ArchivedListEntry> lists) {
  lists_ = std::move(lists);
  rebuild();
}

void ArchivedListsSection::setMenuOpen(bool open) {
  menuOpen_ = open;
  rebuild();
}

void ArchivedListsSection::setInk(color::Argb ink) {
  // An empty `ink_` equals no colour, so the first ink gets through; repeating the same one costs
  // no rebuild.
  if (ink_ == ink) return;
  ink_ = ink;
  rebuild();
}

void ArchivedListsSection::toggle() {
  expanded_ = !expanded_;
  rebuild();
}

std::vector<std::string> ArchivedListsSection::shownNames() const {
  std::vector<std::string> names;
  // get_visible() reads the section's own flag, as set by rebuild(), not whether its parents are
  // on screen.
  if (!get_visible() || !expanded_) return names;
  for (const auto& list : lists_) names.push_back(list.name);
  return names;
}

Gtk::Button* ArchivedListsSection::unarchiveButton(std::size_t row) const {
  // Rows count from 0 in the order of `lists_`. Collapsed or hidden, the section has no buttons
  // and the result is null. A returned pointer holds only until the next rebuild().
  return row < buttons_.size() ? buttons_[row] : nullptr;
}

// Brings the widgets in line with `lists_`, `expanded_`, `menuOpen_` and `ink_`; whatever changes
// one of these calls it afterwards.
void ArchivedListsSection::rebuild() {
  for (Gtk::Widget* child : rows_.get_children()) {
    // Rows are created with plain `new`, so they are deleted here; their managed children go with
    // them.
    rows_.remove(*child);
    delete child;
  }
  // These pointers refer to buttons destroyed with their rows, so they are dropped before the
  // early return below.
  buttons_.clear();
  const bool shown = menuOpen_ && !lists_.empty();
  set_visible(shown);
  // `expanded_` is left alone, so a section hidden while expanded comes back expanded.
  if (!shown) return;
  const AppLocalizations& l10n = catalog_.l10n();
  count_.set_text(l10n.archivedListsCount(static_cast<std::int64_t>(lists_.size())));
  // A button is named by its first label, here the chevron's glyph.
  setAccessibleName(header_, count_.get_text());
  chevron_.setIcon(expanded_ ? "expand_more" : "chevron_right");
  // Buttons draw in the primary colour, which vanishes on the menu's coloured panel.
  if (ink_) {
    setLeftMenuLabelColor(count_, *ink_);
    chevron_.setIconColor(*ink_);
    archive_.setIconColor(*ink_);
  }
  if (expanded_) {
    for (const auto& list : lists_) {
      auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL);
      row->set_margin_start(34);
      auto* name = ellipsizedLabel(list.name);
      if (ink_) setLeftMenuLabelColor(*name, *ink_);
      row->pack_start(*name, true, true);
      auto* bringBack = Gtk::manage(new Gtk::Button());
      bringBack->set_relief(Gtk::RELIEF_NONE);
      bringBack->add(*Gtk::manage(new AppIcon("unarchive", 18, ink_.value_or(0))));
      bringBack->set_tooltip_text(l10n.listUnarchive());
      nameFromTooltip(*bringBack);
      // The id is copied into the handler, because `lists_` may be replaced while the button
      // exists.
      bringBack->signal_clicked().connect([this, id = list.id] {
        if (onUnarchive_) onUnarchive_(id);
      });
      buttons_.push_back(bringBack);
      row->pack_start(*bringBack, false, false);
      rows_.pack_start(*row, false, false);
    }
  }
  header_.show_all();
  rows_.show_all();
  // show_all() has just made `rows_` visible too, so the collapsed state is applied after it.
  rows_.set_visible(expanded_);
}

const TabTheme& accountTabTheme() {
  const UiTheme& theme = UiTheme::instance();
  return TabThemes::resolve(theme.colorStyle(), 0, theme.brightness());
}

// `theme` is kept by reference and read at each drawing, so it must outlive the header.
SubpageHeader::SubpageHeader(const std::string& title, const std::optional<std::string>& subtitle,
                             double height, const TabTheme& theme, const std::string& backTooltip,
                             std::function<void()> onBack)
    : theme_(theme) {
  // With no visible window of its own the box draws on its parent's, and on_draw() paints the
  // background.
  set_visible_window(false);
  set_size_request(-1, static_cast<int>(height));
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(8);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  back_ = Gtk::manage(new Gtk::Button());
  back_->set_relief(Gtk::RELIEF_NONE);
  back_->add(*Gtk::manage(new AppIcon("arrow_back", 24, 0xFFEFEFEFu)));
  nameFromTooltip(*back_);
  back_->signal_clicked().connect([onBack = std::move(onBack)] {
    if (onBack) onBack();
  });
  row->pack_start(*back_, false, false);
  title_ = Gtk::manage(new Gtk::Label());
  ellipsizeEnd(*title_);
  row->pack_start(*title_, true, true);
  column->pack_start(*row, false, false);
  // The subtitle label exists only if a subtitle is given here; setTexts() cannot add one later.
  if (subtitle) {
    subtitle_ = Gtk::manage(new Gtk::Label());
    subtitle_->set_xalign(0);
    subtitle_->set_margin_start(48);
    column->pack_start(*subtitle_, false, false);
  }
  // Needs the button and labels created above, as it writes to `back_` and `title_` without a
  // check.
  setTexts(title, subtitle, backTooltip);
  add(*column);
  show_all();
}

void SubpageHeader::setTexts(const std::string& title, const std::optional<std::string>& subtitle,
                             const std::string& backTooltip) {
  back_->set_tooltip_text(backTooltip);
  title_->set_markup("<span size=\"20pt\" weight=\"600\" foreground=\"#EFEFEF\">" +
                     Glib::Markup::escape_text(title) + "</span>");
  // Passing no subtitle leaves the old one showing.
  if (subtitle_ && subtitle) {
    subtitle_->set_markup("<span size=\"14pt\" foreground=\"#EFEFEF\" alpha=\"80%\">" +
                          Glib::Markup::escape_text(*subtitle) + "</span>");
  }
}

bool SubpageHeader::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
  // The index doubles as the stop's offset: colour 0 sits at the top left corner, colour 1 at the
  // bottom right.
  for (int i = 0; i < 2; ++i) {
    const color::Argb c = theme_.gradient[static_cast<std::size_t>(i)];
    gradient->add_color_stop_rgba(i, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                  color::blueOf(c) / 255.0, color::alphaOf(c) / 255.0);
  }
  cr->set_source(gradient);
  cr->paint();
  // The children are drawn last, over the gradient.
  return Gtk::EventBox::on_draw(cr);
}

// `icon` and `trailing` sit in the title row, so without a title neither is used.
ScreenPanel::ScreenPanel(Gtk::Widget& child, const std::optional<std::string>& title,
                         const std::optional<std::string>& icon, Gtk::Widget* trailing, int margin)
    : hasTitle_(title.has_value()) {
  get_style_context()->add_class("app-screen-panel");
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  column->set_border_width(static_cast<guint>(margin));
  if (title) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    if (icon) row->pack_start(*Gtk::manage(new AppIcon(*icon, 20)), false, false);
    title_ = Gtk::manage(new Gtk::Label());
    setTitle(*title);
    title_->set_xalign(0);
    row->pack_start(*title_, true, true);
    if (trailing) row->pack_start(*trailing, false, false);
    column->pack_start(*row, false, false);
  }
  column->pack_start(child, false, false);
  add(*column);
  show_all();
}

void ScreenPanel::setTitle(const std::string& title) {
  if (title_) title_->set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
}

ScreenColumn::ScreenColumn(int maxWidth)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), maxWidth_(maxWidth) {
  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_top(16);
  column_.set_margin_bottom(32);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_hexpand(true);
  pack_start(column_, true, true);
}

// Caps the natural width, then lowers the minimum to match, as GTK expects minimum <= natural.
// With a maximum of 720, a minimum of 300 and natural of 900 become 300 and 720; 800 and 900
// become 720 and 720.
void ScreenColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::min(natural, maxWidth_);
  minimum = std::min(minimum, natural);
}

// The returned scroller is managed: the container it is added to owns it.
Gtk::ScrolledWindow* scrollingScreenColumn(Gtk::Widget& child, int maxWidth) {
  auto* column = Gtk::manage(new ScreenColumn(maxWidth));
  column->addChild(child);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  // With no sideways scrolling, the scroller asks for at least the column's minimum width.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  return scroller;
}

}  // namespace quorvel::ui
