#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/l10n/catalog_holder.h"
#include "app/services/local_file.h"

namespace quorvel {
class UrlOpenerFacade;
}

namespace quorvel::ui {

// Hands the file to the desktop's default application for its type; a program, library,
// launcher or script is refused rather than run. A failure is told in a snack bar over
// `context`, unless that screen has gone by then. Without an opener nothing can be opened.
void openLocalFile(Gtk::Widget& context, const LocalFile& file, const CatalogHolder& catalog,
                   std::shared_ptr<UrlOpenerFacade> opener);

}  // namespace quorvel::ui
