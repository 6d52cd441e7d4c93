/*
 * Shows the app title above a horizontal row with one label for each entry of `kAppModules`. The
 * texts come from the catalog through callbacks registered with `relabel`, and `moduleLabels`
 * reads them back from the labels themselves.
 */
#include "app/ui/views/main_view.h"

#include "app/models/app_module.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

const std::string& moduleName(const AppLocalizations& l10n, AppModule module) {
  switch (module) {
    case AppModule::tasks:
      return l10n.tasks();
    case AppModule::notes:
      return l10n.notes();
    case AppModule::documents:
      return l10n.documents();
    case AppModule::events:
      return l10n.events();
    case AppModule::scratchpad:
      // Leaves the switch for the return below, so that a value outside the cases also gives a
      // valid reference.
      break;
  }
  return l10n.scratchpad();
}

}  // namespace

MainView::MainView(const CatalogHolder& catalog) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  set_name("main-view");
  get_style_context()->add_class("app-content");
  set_border_width(24);
  bindText(title_, catalog, &AppLocalizations::appTitle);
  title_.get_style_context()->add_class("app-panel-title");
  title_.set_xalign(0);
  pack_start(title_, false, false);
  for (AppModule module : kAppModules) {
    auto* label = Gtk::manage(new Gtk::Label());
    // The pointer and the module are captured by value because both loop variables end with the
    // iteration, while the callback is kept for later changes of language.
    relabel(*label, catalog, [label, module](const AppLocalizations& l10n) {
      label->set_text(moduleName(l10n, module));
    });
    moduleLabels_.push_back(label);
    modules_.pack_start(*label, false, false);
  }
  pack_start(modules_, false, false);
  show_all_children();
}

std::vector<std::string> MainView::moduleLabels() const {
  std::vector<std::string> labels;
  for (const Gtk::Label* label : moduleLabels_) labels.push_back(label->get_text());
  return labels;
}

}  // namespace quorvel::ui
