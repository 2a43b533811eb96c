// The Select By Mask dialog; its layout is MaskDialog.ui.
#include "gtk/browser/BrowserDialogs.h"
#include "gtk/dialogs/FormMessage.h"
#include "gtk/dialogs/UiFile.h"
#include "main/Intl.h"

namespace gtk {

// Returns true and writes the typed text into mask only on OK with a non-empty entry. Cancel,
// closing the window or any other response leaves mask as it was and returns false.
bool runMaskDialog(GtkWindow* parent, std::string& mask) {
  GtkWidget* dialog = okCancelDialog(parent, _("Select By Mask"));
  const UiFile ui("MaskDialog.ui");
  GtkWidget* entry = ui.widget("mask");
  gtk_entry_set_text(GTK_ENTRY(entry), mask.c_str());
  GtkWidget* box = ui.widget("content");
  GtkWidget* message = formMessageLabel();
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);

  bool confirmed = false;
  // The loop keeps the dialog open after a refused OK. An empty entry shows the red message and
  // puts the focus back in the entry, and gtk_dialog_run then waits again.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
    if (typed.empty()) {
      showFormMessage(message, _("Type the mask of the files to tick, such as *.txt."), entry);
      continue;
    }
    mask = typed;
    confirmed = true;
    break;
  }
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace gtk
