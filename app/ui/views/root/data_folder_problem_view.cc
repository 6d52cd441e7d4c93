/*
 * Fills the window with an explanation when the data folder cannot be opened. The view keeps the
 * folder and the error code instead of finished text, so relabel() can compose both labels anew
 * whenever the catalog changes. folderProblemReason() supplies the part of the message that says
 * why.
 */
#include "app/ui/views/root/data_folder_problem_view.h"

#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

// Comparing with std::errc matches by meaning, not by raw number. On Linux, EACCES (13) gives the
// permission text, while EIO (5) matches no test and ends in the general text with the number 5.
std::string folderProblemReason(const AppLocalizations& l10n, std::error_code error) {
  if (error == std::errc::too_many_symbolic_link_levels) return l10n.dataFolderReasonLoop();
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return l10n.dataFolderReasonPermission();
  // Creating a directory reports file_exists when something already has that name, so both codes
  // lead to the same reason.
  if (error == std::errc::not_a_directory || error == std::errc::file_exists)
    return l10n.dataFolderReasonNotAFolder();
  if (error == std::errc::read_only_file_system) return l10n.dataFolderReasonReadOnly();
  if (error == std::errc::no_space_on_device) return l10n.dataFolderReasonFull();
  return l10n.dataFolderReasonOther(error.value());
}

DataFolderProblemView::DataFolderProblemView(const CatalogHolder& catalog, std::string folder,
                                             std::error_code error)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      catalog_(catalog),
      folder_(std::move(folder)),
      error_(error) {
  get_style_context()->add_class("app-root");
  set_name("data-folder-problem-view");
  const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->pack_start(*Gtk::manage(new AppIcon("error_outline", 40, scheme.error)),
                     Gtk::PACK_SHRINK);
  // Both labels are members, so the column shows them without owning them. They stay empty until
  // relabel() runs below.
  for (Gtk::Label* label : {&title_, &message_}) {
    wrapCentred(*label);
    label->set_max_width_chars(60);
    column->pack_start(*label, Gtk::PACK_SHRINK);
  }
  setLabelFont(title_, 22, 400);
  styleLabel(message_, 14, scheme.onSurfaceVariant);
  // A path is one word to the wrapping: it may break anywhere.
  message_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  pack_start(*column, true, true);
  catalogListener_ = catalog_.signalCatalogChanged().connect([this] { relabel(); });
  relabel();
  show_all_children();
}

// The listener captures `this` and would otherwise outlive the labels it writes to.
DataFolderProblemView::~DataFolderProblemView() { catalogListener_.disconnect(); }

void DataFolderProblemView::relabel() {
  const AppLocalizations& l10n = catalog_.l10n();
  title_.set_text(l10n.dataFolderUnusableTitle());
  // The reason is looked up again each time, so it follows the language together with the sentence
  // around it.
  message_.set_text(l10n.dataFolderUnusableMessage(folder_, folderProblemReason(l10n, error_)));
}

}  // namespace quorvel::ui
