/*
 * Builds context-menu items. Each item is created with its mnemonic label, bolded on request and
 * appended to the menu. It is then bound either to a function kept as the activate handler's data
 * or to a named action. Separators are appended the same way.
 */
#include "gtk/dialogs/MenuItems.h"

namespace gtk {

namespace {

using Action = std::function<void()>;

void runAction(GtkMenuItem*, gpointer action) { (*static_cast<Action*>(action))(); }
// GLib calls this once when the activate handler is dropped, and it frees the Action that
// addMenuItem allocated.
void dropAction(gpointer action, GClosure*) { delete static_cast<Action*>(action); }

GtkWidget* newMenuItem(GtkWidget* menu, const std::string& label, bool bold) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
  if (bold) {
    // Escaped markup keeps an ampersand or angle bracket in the label literal, while the
    // underscore still marks the mnemonic.
    gchar* markup = g_markup_printf_escaped("<b>%s</b>", label.c_str());
    gtk_label_set_markup_with_mnemonic(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))), markup);
    g_free(markup);
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

GtkWidget* addMenuItem(GtkWidget* menu, const std::string& label, bool bold, std::function<void()> action) {
  GtkWidget* item = newMenuItem(menu, label, bold);
  g_signal_connect_data(item, "activate", G_CALLBACK(runAction), new Action(std::move(action)), dropAction,
                        GConnectFlags(0));
  return item;
}

GtkWidget* addActionMenuItem(GtkWidget* menu, const std::string& label, bool bold, const char* actionName) {
  GtkWidget* item = newMenuItem(menu, label, bold);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(item), actionName);
  return item;
}

void addMenuSeparator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

}  // namespace gtk
