// The Select By Mask dialog.
#include "gtk/BrowserDialogs.h"
#include "gtk/FormMessage.h"
#include "main/Intl.h"

namespace gtk {

namespace {
// Used both as the gap between widgets and as the border around them.
constexpr int kSpacing = 4;
}

// mask is both the starting text and the result; it changes only when OK is pressed with text, and
// only then is true returned.
bool runMaskDialog(GtkWindow* parent, std::string& mask) {
  GtkWidget* dialog = okCancelDialog(parent, _("Select By Mask"));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
  gtk_container_set_border_width(GTK_CONTAINER(box), kSpacing);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), mask.c_str());
  // Enter in the field gives the dialog's default response, as the OK button would.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  GtkWidget* label = fieldLabel(_("_Mask"), entry);
  gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  GtkWidget* help = helpTextLabel(
      _("Example: *.txt: (* = all) (.txt = txt extension) - tags all files with txt extensions.\n\nExample: *bank*.* "
        "(* = all) (bank = file names with the word \"bank\") - tags all file names with the word \"bank\".\n\nNote: "
        "All files with the parameters entered are automatically tagged with a red check icon, indicating they have "
        "been tagged for recovery. Right click on the \"Root\" folder to un-tag all files. Right click on individual "
        "files to un-tag them."));
  // No default size: the text gets a width to wrap at.
  gtk_widget_set_size_request(help, 420, -1);
  gtk_box_pack_start(GTK_BOX(box), help, TRUE, TRUE, 0);
  GtkWidget* message = formMessageLabel();
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);

  bool confirmed = false;
  // Any response other than OK, such as Cancel or closing the window, ends the loop with confirmed
  // still false.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
    // Only truly empty text is refused, with a message next to the field while the dialog stays
    // open; text of spaces is accepted as typed.
    if (typed.empty()) {
      showFormMessage(message, _("Type the mask of the files to tick, such as *.txt."), entry);
      continue;
    }
    mask = typed;
    confirmed = true;
    break;
  }
  // Reached on every way out of the loop, so the dialog is always destroyed before returning.
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace gtk
