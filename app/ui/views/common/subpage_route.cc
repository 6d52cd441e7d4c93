#include "app/ui/views/common/subpage_route.h"

#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {
namespace {

struct SubpageContent {
  std::unique_ptr<Gtk::Widget> content;
};

// The strip hands its page back when it goes; the page goes right after it.
class Subpage : private SubpageContent, public WindowTitleStrip {
 public:
  Subpage(std::unique_ptr<Gtk::Widget> page, const CatalogHolder& catalog, WindowChrome& chrome)
      : SubpageContent{std::move(page)},
        WindowTitleStrip(*content, false, UiTheme::instance().theme().scaffoldBackground, chrome,
                         catalog) {
    // A page pushed above another paints its own background.
    get_style_context()->add_class("app-root");
  }
};

}  // namespace

void pushSubpage(Gtk::Widget& context, const CatalogHolder& catalog, WindowChrome& chrome,
                 std::function<std::unique_ptr<Gtk::Widget>(std::function<void()> close)> build) {
  pushPage<bool>(
      context,
      [&catalog, &chrome, build = std::move(build)](PageHandle<bool>& page) -> Gtk::Widget* {
        auto content = build([weak = page.weak()] { closeIfOpen(weak); });
        return Gtk::manage(new Subpage(std::move(content), catalog, chrome));
      },
      nullptr);
}

}  // namespace quorvel::ui
