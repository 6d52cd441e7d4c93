#pragma once

#include <gtkmm.h>

#include <string>
#include <system_error>

#include "app/l10n/catalog_holder.h"

namespace quorvel::ui {

// Why a folder cannot be opened, as a person reads it: the common causes by name, the others by
// the system's error number.
std::string folderProblemReason(const AppLocalizations& l10n, std::error_code error);

// In place of the main view when the data folder cannot be opened: says so, where it is and why.
// Relabels itself when the language changes.
class DataFolderProblemView : public Gtk::Box {
 public:
  DataFolderProblemView(const CatalogHolder& catalog, std::string folder, std::error_code error);
  ~DataFolderProblemView() override;

 private:
  void relabel();

  const CatalogHolder& catalog_;
  const std::string folder_;
  const std::error_code error_;
  Gtk::Label title_;
  Gtk::Label message_;
  sigc::connection catalogListener_;
};

}  // namespace quorvel::ui
