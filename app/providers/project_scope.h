#pragma once

#include <functional>
#include <optional>
#include <string>

#include <sigc++/sigc++.h>

namespace quorvel {

class ProjectsProvider;

// A module holder's tie to the projects holder, whose selected project narrows the module's view.
// The holder owns it; the tie ends when it goes.
class ProjectScope {
 public:
  ProjectScope() = default;
  ~ProjectScope() { connection_.disconnect(); }
  ProjectScope(const ProjectScope&) = delete;
  ProjectScope& operator=(const ProjectScope&) = delete;

  // Listens to `projects` (none: to nothing) with `onChange`; false, and nothing changed, when it
  // is the one already bound.
  bool bind(ProjectsProvider* projects, std::function<void()> onChange);
  void unbind();
  std::optional<std::string> selectedProjectId() const;
  // Leaves the project view. True when a project was selected: the projects holder's notification
  // then reaches the module, which must not reload a second time.
  bool leave();

 private:
  ProjectsProvider* projects_ = nullptr;
  sigc::connection connection_;
};

}  // namespace quorvel
