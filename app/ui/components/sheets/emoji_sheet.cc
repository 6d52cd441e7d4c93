/*
 * Holds a fixed table of emoji groups and shows them in a bottom sheet as headed grids of
 * clickable cells. The table stores, for each group, a pointer to the localisation method that
 * words its heading, so the data itself is tied to no language. showEmojiPicker() hands
 * showAppBottomSheet() a builder that walks the table and makes one heading and one FlowBox per
 * group. A click on a cell closes the sheet's handle with that cell's UTF-8 string, which is how
 * the answer sets out for the caller's callback.
 */
#include "app/ui/components/sheets/emoji_sheet.h"

#include "app/ui/components/common/cairo_paint.h"

namespace quorvel::ui {

// The headings are pointers to AppLocalizations methods and are called only while a sheet is being
// built. The same emoji may stand in several groups: U+1F600 is in the first and in the second. An
// emoji string therefore does not identify a single cell.
const std::vector<EmojiGroup>& emojiGroups() {
  // A function-local static is built on the first call, and the language guards that step against
  // two threads entering at once. It lives until the program ends, so the returned reference stays
  // valid.
  static const std::vector<EmojiGroup> groups = {
      {&AppLocalizations::emojiGroupPopular,
       {"\U0001F600", "\U0001F605", "\U0001F642", "\U0001F914",           "\U0001F525",
        "\U00002705", "\U00002B50", "\U0001F4CC", "\U0001F4DD",           "\U0001F3AF",
        "\U0001F4CE", "\U0001F4DE", "\U0001F4A1", "\U00002764\U0000FE0F", "\U0001F680",
        "\U0001F4C5", "\U0001F389", "\U0001F9E0", "\U0001F440",           "\U00002615"}},
      {&AppLocalizations::emojiGroupFaces,
       {"\U0001F600", "\U0001F603", "\U0001F604", "\U0001F601", "\U0001F606", "\U0001F605",
        "\U0001F602", "\U0001F923", "\U0001F60A", "\U0001F607", "\U0001F642", "\U0001F609",
        "\U0001F60C", "\U0001F60D", "\U0001F970", "\U0001F618", "\U0001F60B", "\U0001F61B",
        "\U0001F61C", "\U0001F92A", "\U0001F60E", "\U0001F913", "\U0001F9D0", "\U0001F914",
        "\U0001F928", "\U0001F610", "\U0001F611", "\U0001F636", "\U0001F644", "\U0001F60F",
        "\U0001F62C", "\U0001F62E", "\U0001F62F", "\U0001F632", "\U0001F633", "\U0001F97A",
        "\U0001F622", "\U0001F62D", "\U0001F624", "\U0001F620", "\U0001F621", "\U0001F92F",
        "\U0001F631", "\U0001F634", "\U0001F912", "\U0001F927", "\U0001F637", "\U0001F973",
        "\U0001F929", "\U0001F917"}},
      {&AppLocalizations::emojiGroupGestures,
       {"\U0001F44D",           "\U0001F44E", "\U0001F44C",           "\U0000270C\U0000FE0F",
        "\U0001F91E",           "\U0001F91D", "\U0001F44F",           "\U0001F64C",
        "\U0001F64F",           "\U0001F4AA", "\U0001F44B",           "\U0000270B",
        "\U0001F446",           "\U0001F447", "\U0001F449",           "\U0001F448",
        "\U0000261D\U0000FE0F", "\U0001F919", "\U0000270D\U0000FE0F", "\U0001F440",
        "\U0001F9E0",           "\U0001F937", "\U0001F64B",           "\U0001F645"}},
      {&AppLocalizations::emojiGroupSymbols, {"\U00002764\U0000FE0F", "\U0001F9E1",
                                              "\U0001F49B",           "\U0001F49A",
                                              "\U0001F499",           "\U0001F49C",
                                              "\U0001F5A4",           "\U0001F90D",
                                              "\U0001F494",           "\U0001F4AF",
                                              "\U00002705",           "\U00002611\U0000FE0F",
                                              "\U00002714\U0000FE0F", "\U0000274C",
                                              "\U00002757",           "\U00002753",
                                              "\U000026A0\U0000FE0F", "\U00002B50",
                                              "\U0001F31F",           "\U00002728",
                                              "\U0001F525",           "\U0001F4A5",
                                              "\U0001F4A4",           "\U0001F514",
                                              "\U0001F515",           "\U00002795",
                                              "\U00002796",           "\U000027A1\U0000FE0F",
                                              "\U00002B05\U0000FE0F", "\U00002B06\U0000FE0F",
                                              "\U00002B07\U0000FE0F", "\U0001F501",
                                              "\U0001F195",           "\U0001F197",
                                              "\U0001F534",           "\U0001F7E0",
                                              "\U0001F7E1",           "\U0001F7E2",
                                              "\U0001F535",           "\U0001F7E3"}},
      {&AppLocalizations::emojiGroupObjects,
       {"\U0001F4DD",           "\U0001F4CC",           "\U0001F4CD",
        "\U0001F4CE",           "\U0001F587\U0000FE0F", "\U0001F4C5",
        "\U0001F4C6",           "\U0001F5D3\U0000FE0F", "\U000023F0",
        "\U000023F3",           "\U0000231B",           "\U0001F4DE",
        "\U0001F4F1",           "\U0001F4BB",           "\U0001F5A5\U0000FE0F",
        "\U00002328\U0000FE0F", "\U0001F5A8\U0000FE0F", "\U0001F4E7",
        "\U00002709\U0000FE0F", "\U0001F4E6",           "\U0001F4C1",
        "\U0001F4C2",           "\U0001F5C2\U0000FE0F", "\U0001F4CA",
        "\U0001F4C8",           "\U0001F4C9",           "\U0001F4CB",
        "\U0001F4DA",           "\U0001F4D6",           "\U0001F516",
        "\U0001F3F7\U0000FE0F", "\U0001F4A1",           "\U0001F511",
        "\U0001F512",           "\U0001F513",           "\U0001F6E0\U0000FE0F",
        "\U0001F527",           "\U0001F528",           "\U0001F9FE",
        "\U0001F4B0",           "\U0001F4B3",           "\U0001F6D2",
        "\U0001F3AF",           "\U0001F3C6",           "\U0001F680"}},
      {&AppLocalizations::emojiGroupNature,
       {"\U00002600\U0000FE0F", "\U0001F324\U0000FE0F", "\U000026C5", "\U0001F327\U0000FE0F",
        "\U000026C8\U0000FE0F", "\U00002744\U0000FE0F", "\U0001F308", "\U0001F319",
        "\U0001F331",           "\U0001F33F",           "\U0001F340", "\U0001F338",
        "\U0001F33B",           "\U0001F333",           "\U0001F436", "\U0001F431",
        "\U0001F426",           "\U0001F41D",           "\U0001F34E", "\U0001F34B",
        "\U0001F353",           "\U0001F951",           "\U0001F955", "\U0001F35E",
        "\U0001F9C0",           "\U0001F355",           "\U0001F354", "\U0001F35D",
        "\U0001F957",           "\U0001F370",           "\U0001F36B", "\U00002615",
        "\U0001F375",           "\U0001F37A",           "\U0001F377", "\U0001F942"}},
      {&AppLocalizations::emojiGroupActivities,
       {"\U0001F3E0",           "\U0001F3E2", "\U0001F3EB", "\U0001F3E5", "\U0001F3D6\U0000FE0F",
        "\U000026F0\U0000FE0F", "\U0001F697", "\U0001F695", "\U0001F68C", "\U0001F686",
        "\U00002708\U0000FE0F", "\U0001F6B2", "\U0001F6F5", "\U000026FD", "\U0001F5FA\U0000FE0F",
        "\U0001F9F3",           "\U0001F389", "\U0001F382", "\U0001F381", "\U0001F388",
        "\U0001F3B5",           "\U0001F3A7", "\U0001F3AC", "\U0001F4F7", "\U0001F3AE",
        "\U000026BD",           "\U0001F3C0", "\U0001F3BE", "\U0001F3C3", "\U0001F9D8",
        "\U0001F3CB\U0000FE0F", "\U0001F3CA", "\U0001F3A8", "\U0001F4FA"}},
  };
  return groups;
}

namespace {

// One 44 by 44 cell: the emoji at 24 on the accent at 8 %, corners 8.
class EmojiCell : public Gtk::Button {
 public:
  EmojiCell(const std::string& emoji, color::Argb accent) : accent_(accent) {
    set_relief(Gtk::RELIEF_NONE);
    // A minimum, not a fixed size: the grid may give a cell more room, and on_draw() covers it
    // because it asks for the allocated size.
    set_size_request(44, 44);
    // A pointer click leaves the focus where it was; the cell can still be reached and pressed
    // from the keyboard.
    set_focus_on_click(false);
    auto* label = Gtk::manage(new Gtk::Label());
    // Pango markup counts size in 1024ths of a point, so 24 becomes 24 * 1024 = 24576. The emoji
    // is escaped because the whole string is parsed as markup.
    label->set_markup("<span size=\"" + std::to_string(24 * PANGO_SCALE) +
                      "\" font_family=\"Noto Color Emoji\">" +
                      Glib::Markup::escape_text(emoji).raw() + "</span>");
    add(*label);
    get_accessible()->set_name(emoji);
  }

 protected:
  // The tint is painted first and the base class afterwards, so the emoji lands on top; the other
  // way round the tint would veil it. The context's origin is the cell's own corner, so the path
  // needs only a width and a height. fill() also clears the path, which leaves none behind for the
  // base class.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    roundedRectPath(cr, get_allocated_width(), get_allocated_height(), 8, 8);
    setSourceArgb(cr, color::withAlpha(accent_, 0.08));
    cr->fill();
    return Gtk::Button::on_draw(cr);
  }

 private:
  // Stored as given; on_draw() applies the 8 % at each paint.
  color::Argb accent_;
};

}  // namespace

// tabTheme may be null and is read only here, before the builder is made. The catalog is captured
// by reference, so it has to live until the builder has run.
std::shared_ptr<DialogHandle<std::string>> showEmojiPicker(Gtk::Widget& context,
                                                           const TabTheme* tabTheme,
                                                           const CatalogHolder& catalog,
                                                           DialogCallback<std::string> onResult) {
  // The height is that of the toplevel holding the context widget, read once, so a later resize
  // does not change the sheet. 800 gives 480; 1000 would give 600 and is held at 520. Without a
  // toplevel it is 0, and so is the height requested below.
  const double screenHeight = context.get_toplevel() ? context.get_toplevel()->get_height() : 0;
  // Without a module theme the cells take an opaque blue: alpha FF, red 21, green 96, blue F3.
  const color::Argb accent = tabTheme ? tabTheme->accent : 0xFF2196F3u;
  return showAppBottomSheet<std::string>(
      context,
      [&catalog, accent, screenHeight](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
        // With no horizontal scrolling the column keeps to the width of the sheet and the flow
        // boxes wrap to it; only the height scrolls.
        scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll->set_size_request(-1, static_cast<int>(emojiSheetHeight(screenHeight)));
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        column->set_margin_start(16);
        column->set_margin_end(16);
        column->set_margin_bottom(16);
        for (const EmojiGroup& group : emojiGroups()) {
          auto* label = Gtk::manage(new Gtk::Label((catalog.l10n().*group.label)()));
          label->set_xalign(0);
          label->set_margin_top(8);
          label->set_margin_bottom(6);
          label->get_style_context()->add_class("dim-label");
          column->pack_start(*label, false, false);
          auto* cells = Gtk::manage(new Gtk::FlowBox());
          // The cells are buttons that answer clicks themselves, so the FlowBox needs no selection
          // of its own.
          cells->set_selection_mode(Gtk::SELECTION_NONE);
          cells->set_row_spacing(4);
          cells->set_column_spacing(4);
          cells->set_homogeneous(true);
          // GTK's default limit is 7 per line. 64 lifts it so that the width decides: n cells with
          // gaps of 4 need at least 44n + 4(n - 1) pixels, so 10 cells need 476.
          cells->set_max_children_per_line(64);
          for (const std::string& emoji : group.emoji) {
            auto* cell = Gtk::manage(new EmojiCell(emoji, accent));
            // The emoji is copied into the slot but the handle is only referred to, so the handle
            // must outlive the cells.
            cell->signal_clicked().connect([&handle, emoji] { handle.close(emoji); });
            cells->add(*cell);
          }
          column->pack_start(*cells, false, false);
        }
        scroll->add(*column);
        // GTK 3 widgets start hidden. The tree is complete by now, so one call shows all of it; a
        // widget added after this would stay unseen.
        scroll->show_all();
        return scroll;
      },
      std::move(onResult), true);
}

}  // namespace quorvel::ui
