#pragma once
// A dialog's or wizard page's fixed layout, described in <name>.ui beside its
// code and compiled into the program. The code looks its widgets up by id and
// adds what is built from data; the texts are translated through the program's
// catalogue as they load.
#include <gtk/gtk.h>

namespace gtk {

// Where the layouts lie among the program's resources.
constexpr const char* kUiResourcePath = "/tolvex/ui/";
// Makes the layouts readable under kUiResourcePath; once is enough, more is harmless.
void registerUiResources();

class UiFile {
 public:
  // name as "FindDialog.ui". A layout that is missing or does not load is a
  // fault of the build, so it ends the program with why.
  explicit UiFile(const char* name);
  ~UiFile();
  UiFile(const UiFile&) = delete;
  UiFile& operator=(const UiFile&) = delete;

  // The widget of that id; an id the layout does not hold ends the program.
  GtkWidget* widget(const char* id) const;
  GtkBuilder* builder() const { return builder_; }

 private:
  GtkBuilder* builder_;
};

}  // namespace gtk
