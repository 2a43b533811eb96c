/*
 * Asks how the program should end and returns a QuitResult code. runQuitDialog asks a plain yes/no
 * question, or, when "Desktop" is non-zero, hands over to runDesktopQuit. That dialog offers shut
 * down and restart as large buttons, plus Cancel and "OS Desktop". Choosing the desktop asks for
 * confirmation, and a refusal builds the choice dialog again instead of quitting. The window
 * title, the extra text and the optional icons all come from Config.
 */
#include "gtk/app/QuitDialog.h"

#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace gtk {

namespace {

// Icons are scaled to this square size. An icon that fails to load, with its error discarded,
// leaves the button with text only.
constexpr int kQuitIconSize = 48;

GtkWidget* bigButton(const std::string& label, const std::string& iconPath) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  if (!iconPath.empty()) {
    if (GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_file_at_size(iconPath.c_str(), kQuitIconSize, kQuitIconSize, nullptr)) {
      gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
      // The image widget holds its own reference, so only the loading reference is dropped here.
      g_object_unref(pixbuf);
    }
  }
  GtkWidget* text = gtk_label_new(label.c_str());
  gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
  gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(button), row);
  return button;
}

int runDesktopQuit(GtkWindow* parent, const Config& config) {
  const std::string programName = config.getString("Program Name");
  // "Quit Icons" supplies icons by position, relative to "Program Path": index 0 for shut down, 1
  // for restart. A missing or empty entry gives no icon, so a one-entry list leaves the restart
  // button bare.
  const std::vector<std::string> icons = configList(config.getString("Quit Icons"));
  auto iconPath = [&](size_t i) {
    return i < icons.size() && !icons[i].empty() ? joinPath(config.getString("Program Path"), icons[i])
                                                 : std::string();
  };
  // Goes round again only when "OS Desktop" is picked and its confirmation is refused; every other
  // answer returns.
  for (;;) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), programName.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* cancel = addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
    GtkWidget* desktop = gtk_dialog_add_button(GTK_DIALOG(dialog), _("OS Desktop"), kQuitToDesktop);
    // Marks the desktop button secondary so a button box sets it apart from Cancel; this only
    // happens when its parent is a button box.
    if (GTK_IS_BUTTON_BOX(gtk_widget_get_parent(desktop)))
      gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(gtk_widget_get_parent(desktop)), desktop, TRUE);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    const std::pair<const char*, int> choices[] = {{N_("Shut down the system"), kQuitShutDown},
                                                   {N_("Restart the system"), kQuitRestart}};
    // The bound 2 matches the two entries of choices.
    for (size_t i = 0; i < 2; ++i) {
      GtkWidget* button = bigButton(_(choices[i].first), iconPath(i));
      atk_object_set_name(gtk_widget_get_accessible(button), _(choices[i].first));
      // The response code rides on the button as object data, so one capture-less callback serves
      // both buttons. The dialog is passed as user data, and the callback ends gtk_dialog_run with
      // that code.
      g_object_set_data(G_OBJECT(button), "response", GINT_TO_POINTER(choices[i].second));
      g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkWidget* clicked, gpointer owner) {
                         gtk_dialog_response(GTK_DIALOG(owner),
                                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "response")));
                       }),
                       dialog);
      gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    }
    const std::string quitText = config.getString("Quit Text");
    if (!quitText.empty()) {
      GtkWidget* label = gtk_label_new(nullptr);
      // The configured text goes through validMarkup before it is set as markup; the plain
      // question in runQuitDialog appends it without this step.
      gtk_label_set_markup(GTK_LABEL(label), validMarkup(quitText).c_str());
      gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 4);
    }
    gtk_box_pack_start(GTK_BOX(content), box, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    // Focus starts on Cancel, so a stray Enter cancels instead of ending the program.
    gtk_widget_grab_focus(cancel);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (response == kQuitShutDown || response == kQuitRestart) return response;
    // Cancel, closing the window or any other response gives kQuitCancelled.
    if (response != kQuitToDesktop) return kQuitCancelled;
    const std::string question =
        formatText(_("Are you sure you want to quit %1\nand exit to the Linux OS Desktop?"), escapeMarkup(programName));
    // A clear low bit in showMessage's result counts as confirmation and leaves for the desktop; a
    // set bit rebuilds the choice dialog.
    if ((showMessage(kMessageQuestion, question, parent, true) & 1) == 0) return kQuitToDesktop;
  }
}

}  // namespace

int runQuitDialog(GtkWindow* parent, const Config& config) {
  // Only a non-zero "Desktop" value can yield kQuitShutDown or kQuitRestart; the plain question
  // returns only kQuitToDesktop or kQuitCancelled.
  if (config.getInt("Desktop", 0) != 0) return runDesktopQuit(parent, config);
  std::string text = _("Do you want to quit the program?");
  const std::string quitText = config.getString("Quit Text");
  if (!quitText.empty()) text += "\n\n" + quitText;
  // Same low-bit test as the desktop confirmation: clear means quit.
  return (showMessage(kMessageQuestion, text, parent, true) & 1) == 0 ? kQuitToDesktop : kQuitCancelled;
}

}  // namespace gtk
