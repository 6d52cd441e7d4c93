#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/models/app_module.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/sheets/project_picker_dialog.h"

namespace quorvel::ui {

// The project view entry every left menu carries: the selected project's name (or "Project
// view"), highlighted while a project is selected; a tap opens the project picker, whose answer
// becomes the selected project (the "all projects" choice clears it).
class ProjectViewEntry : public Gtk::Button {
 public:
  ProjectViewEntry(AppModule module, ProjectPickerServices services);
  ~ProjectViewEntry() override;

  void open();
  // The rail of a closed menu shows the icon only.
  void setLabelShown(bool shown) {
    label_.set_no_show_all(true);
    label_.set_visible(shown);
  }

 private:
  void refresh();

  AppModule module_;
  ProjectPickerServices services_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  AppIcon icon_;
  Gtk::Label label_;
  sigc::connection projectsChanged_;
  sigc::connection relabelled_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
