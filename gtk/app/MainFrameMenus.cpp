// The main window's tool bar and menu bar, each control bound to its action.
#include "gtk/app/MainFrame.h"
#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"

namespace gtk {

namespace {

// Edge length passed to imageWidget for every tool button's icon; since buildToolBar sets
// GTK_TOOLBAR_ICONS, the icon is all a button shows.
constexpr int kToolIconSize = 24;

// Appends a top-level item with a mnemonic to the menu bar and returns its empty submenu for the
// caller to fill. The label is translated here, so callers pass N_ strings, which are only marked
// for extraction.
GtkWidget* addMenu(GtkWidget* menuBar, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(_(label));
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), item);
  return menu;
}

// Separators carry no action; they only group the items of a submenu.
void addSeparator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

// The item shows the key its action is bound to, the way a key bound to the
// item itself would show.
void showKeys(GtkWidget* item, GtkApplication* application, const char* action) {
  // The accelerators are read once, when the item is built, from what the application has
  // registered for the action at that moment.
  gchar** keys = gtk_application_get_accels_for_action(application, action);
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  // Only the first accelerator is shown. An action with none, or a child that is not a
  // GtkAccelLabel, leaves the item without a key hint, and the array is freed in either case.
  if (keys && keys[0] && GTK_IS_ACCEL_LABEL(label)) {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(keys[0], &key, &modifiers);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
  }
  g_strfreev(keys);
}

// Unlike addMenu, this uses the label as given: callers translate it with _() or take it from
// stockLabel. The action name ties the item's activation and sensitivity to that action, "win." on
// the window and "app." on the application.
GtkWidget* addMenuItem(GtkWidget* menu, GtkApplication* application, const std::string& label, const char* action) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
  gtk_actionable_set_action_name(GTK_ACTIONABLE(item), action);
  showKeys(item, application, action);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// The tooltip text serves as both the button label, which the icons-only style hides, and the
// hover tooltip. Position -1 appends, so buttons appear in call order.
void addToolButton(GtkWidget* toolBar, const char* image, const char* tooltip, const char* action) {
  GtkToolItem* button = gtk_tool_button_new(imageWidget(image, kToolIconSize), _(tooltip));
  gtk_widget_set_tooltip_text(GTK_WIDGET(button), _(tooltip));
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
  gtk_toolbar_insert(GTK_TOOLBAR(toolBar), button, -1);
}

}  // namespace

GtkWidget* MainFrame::buildToolBar() {
  GtkWidget* toolBar = gtk_toolbar_new();
  gtk_toolbar_set_style(GTK_TOOLBAR(toolBar), GTK_TOOLBAR_ICONS);
  // With the overflow arrow off, the tool bar asks for room for every button instead of folding
  // the rest into a menu.
  gtk_toolbar_set_show_arrow(GTK_TOOLBAR(toolBar), FALSE);
  // Each of these actions also backs a menu item, so the button and the item run the same handler
  // and are enabled or disabled together.
  addToolButton(toolBar, "ToolWizard.png", N_("Wizard"), "win.wizard");
  addToolButton(toolBar, "ToolRecover.png", N_("Recover"), "win.recover");
  addToolButton(toolBar, "ToolFind.png", N_("Find File"), "win.find-file");
  addToolButton(toolBar, "ToolViewFile.png", N_("View File"), "win.view-file");
  addToolButton(toolBar, "ToolClone.png", N_("Clone"), "win.clone");
  addToolButton(toolBar, "ToolHelp.png", N_("Help"), "win.help");
  return toolBar;
}

GtkWidget* MainFrame::buildMenuBar() {
  GtkWidget* menuBar = gtk_menu_bar_new();
  // application_ supplies the accelerators that showKeys displays beside each item.
  GtkApplication* app = application_;

  GtkWidget* file = addMenu(menuBar, N_("_File"));
  addMenuItem(file, app, _("_Wizard"), "win.wizard");
  addSeparator(file);
  // Stock entries get their translated label from stockLabel, not from _().
  addMenuItem(file, app, stockLabel("gtk-preferences"), "app.preferences");
  addSeparator(file);
  addMenuItem(file, app, stockLabel("gtk-quit"), "app.quit");

  GtkWidget* options = addMenu(menuBar, N_("_Options"));
  addMenuItem(options, app, _("Select _Partition"), "win.select-partition");
  addMenuItem(options, app, _("_Recover"), "win.recover");
  addSeparator(options);
  addMenuItem(options, app, _("_Save Scan"), "win.save-scan");
  addMenuItem(options, app, _("Save Debug"), "win.save-debug");

  GtkWidget* tools = addMenu(menuBar, N_("_Tools"));
  addMenuItem(tools, app, _("Find _File"), "win.find-file");
  addMenuItem(tools, app, _("Find _Next File"), "win.find-next-file");
  addSeparator(tools);
  addMenuItem(tools, app, _("Select Files by _Mask"), "win.select-by-mask");
  addSeparator(tools);
  addMenuItem(tools, app, _("Filter Files by _Status"), "win.filter-by-status");
  addSeparator(tools);
  addMenuItem(tools, app, _("_View File"), "win.view-file");
  addSeparator(tools);
  addMenuItem(tools, app, _("_Clone"), "win.clone");

  GtkWidget* report = addMenu(menuBar, N_("_Report"));
  addMenuItem(report, app, _("View File/Folder _Information"), "win.information");
  addMenuItem(report, app, _("View File/Folder _List"), "win.list-report");
  addSeparator(report);
  addMenuItem(report, app, _("View File/Folder _Properties"), "win.properties");
  addMenuItem(report, app, _("View _Address/LBA Map"), "win.address-map");

  GtkWidget* help = addMenu(menuBar, N_("_Help"));
  addMenuItem(help, app, _("_F1 Help"), "win.help");
  addMenuItem(help, app, _("Software _Support"), "app.support");
  addMenuItem(help, app, _("_About"), "app.about");
  return menuBar;
}

}  // namespace gtk
