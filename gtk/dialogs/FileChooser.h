#pragma once
// The save and open file dialogs. A chooser object remembers the folder of
// the last accepted file, and a subclass may refuse a name and keep the
// dialog open.
#include <gtk/gtk.h>

#include <string>

namespace gtk {

class FileChooser {
 public:
  virtual ~FileChooser() = default;

  // title empty: "Save File" / "Open File". True with path() when accepted.
  bool saveFile(GtkWindow* parent, const std::string& proposedName, const std::string& title = std::string(),
                bool confirmOverwrite = true);
  bool openFile(GtkWindow* parent, const std::string& title = std::string());
  const std::string& path() const { return path_; }

 protected:
  // Whether the chosen name may be taken; a refusal keeps the dialog open.
  virtual bool validate(GtkWindow* /*dialog*/, const std::string& /*path*/) { return true; }

 private:
  bool run(GtkWindow* parent, GtkFileChooserAction action, const std::string& title, const std::string& proposedName,
           bool confirmOverwrite);

  std::string path_;
  std::string folder_;
};

}  // namespace gtk
