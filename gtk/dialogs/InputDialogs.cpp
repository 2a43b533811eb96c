/*
 * Runs the two general input dialogs, one for an offset-and-size pair and one for a line of text,
 * both inside the frame okCancelDialog builds. Each keeps the dialog open across OK presses until
 * its check passes, showing the reason in the red line and focusing the field it concerns. Only
 * then are the caller's variables written and true returned; Cancel or closing the window leaves
 * them untouched.
 */
#include "gtk/dialogs/InputDialogs.h"

#include "gtk/dialogs/ByteSpin.h"
#include "gtk/dialogs/FormMessage.h"
#include "gtk/dialogs/InputChecks.h"
#include "main/Intl.h"

namespace gtk {

bool askRange(GtkWindow* parent, const std::string& title, uint64_t limit, uint64_t& offset, uint64_t& size,
              uint64_t alignment) {
  GtkWidget* dialog = okCancelDialog(parent, title);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  // The starting values are clamped so each lies within the spin button's 0 to limit range.
  // alignment is also the step, so the arrows move by whole sectors.
  GtkWidget* offsetSpin = byteSpinButton(limit, std::min(offset, limit), alignment);
  GtkWidget* sizeSpin = byteSpinButton(limit, std::min(size, limit), alignment);
  gtk_widget_set_hexpand(offsetSpin, TRUE);
  gtk_grid_attach(GTK_GRID(grid), fieldLabel(_("O_ffset"), offsetSpin), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), offsetSpin, 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), fieldLabel(_("_Size"), sizeSpin), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), sizeSpin, 1, 1, 1, 1);
  GtkWidget* message = formMessageLabel();
  gtk_grid_attach(GTK_GRID(grid), message, 0, 2, 2, 1);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);

  bool accepted = false;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    // The spin buttons' text is checked rather than their values, because ByteSpin leaves a
    // refused text on screen while the value stays at the last good number.
    const RangeCheck check = checkRange(spinText(offsetSpin), spinText(sizeSpin), limit, alignment);
    // field is chosen before the result is known, because refused and corrected results both point
    // at a field.
    GtkWidget* field = check.field == 0 ? offsetSpin : sizeSpin;
    if (check.result == RangeCheck::kRefused) {
      showFormMessage(message, check.message, field);
      continue;
    }
    // A cut range is written back into both spin buttons and explained, but not accepted. The
    // person sees the new size and must press OK again to take it.
    if (check.result == RangeCheck::kCorrected) {
      setSpinValue(offsetSpin, check.offset);
      setSpinValue(sizeSpin, check.size);
      showFormMessage(message, check.message, field);
      continue;
    }
    offset = check.offset;
    size = check.size;
    accepted = true;
    break;
  }
  gtk_widget_destroy(dialog);
  return accepted;
}

// check is optional, and without one any text, including an empty one, is accepted. A non-empty
// label carries a mnemonic for the entry and becomes the entry's accessible name.
bool askText(GtkWindow* parent, const std::string& title, std::string& text, const std::string& label,
             const std::string& note, std::string (*check)(const std::string&)) {
  GtkWidget* dialog = okCancelDialog(parent, title);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
  // Enter in the entry triggers OK, the dialog's default response, so typing and pressing Enter
  // runs the same check.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 32);
  if (!label.empty()) gtk_box_pack_start(GTK_BOX(row), fieldLabel(label.c_str(), entry), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  if (!note.empty()) {
    GtkWidget* noteLabel = gtk_label_new(note.c_str());
    gtk_label_set_xalign(GTK_LABEL(noteLabel), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(noteLabel), TRUE);
    gtk_box_pack_start(GTK_BOX(box), noteLabel, FALSE, FALSE, 0);
  }
  GtkWidget* message = formMessageLabel();
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);

  bool accepted = false;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
    // problem is empty when the text passes, which is the convention directoryNameError follows,
    // so it can be passed as check directly.
    const std::string problem = check ? check(typed) : std::string();
    if (!problem.empty()) {
      showFormMessage(message, problem, entry);
      continue;
    }
    text = typed;
    accepted = true;
    break;
  }
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace gtk
