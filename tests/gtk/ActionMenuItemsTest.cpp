// A context-menu item bound to a window's action: enabled with the action and
// running it, once its menu is attached to a widget of that window.
#include <gtest/gtest.h>

#include "gtk/dialogs/MenuItems.h"

namespace {

// gtk_init_check runs once, because the result sits in a function-local static; it returns false
// when no display can be opened, and the test then skips instead of failing on widget creation.
bool haveDisplay() {
  static const bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

void countActivation(GSimpleAction*, GVariant*, gpointer count) { ++*static_cast<int*>(count); }

TEST(ActionMenuItems, FollowAndRunTheWindowsAction) {
  if (!haveDisplay()) GTEST_SKIP() << "no display to create widgets on";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = gtk_label_new("view");
  gtk_container_add(GTK_CONTAINER(window), view);
  GSimpleActionGroup* actions = g_simple_action_group_new();
  GSimpleAction* properties = g_simple_action_new("properties", nullptr);
  int runs = 0;
  g_signal_connect(properties, "activate", G_CALLBACK(countActivation), &runs);
  g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(properties));
  // The group is inserted under the prefix "win", so "win.properties" on the item names this
  // action; the item can reach it only after its menu is attached to view, which lies inside
  // window.
  gtk_widget_insert_action_group(window, "win", G_ACTION_GROUP(actions));

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* item = gtk::addActionMenuItem(menu, "_Properties", false, "win.properties");
  gtk_menu_attach_to_widget(GTK_MENU(menu), view, nullptr);

  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(gtk_widget_get_sensitive(item));
  g_simple_action_set_enabled(properties, FALSE);
  EXPECT_FALSE(gtk_widget_get_sensitive(item));
  // The action is disabled and the item is insensitive, so this activation must not reach
  // countActivation and runs stays 1.
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_EQ(runs, 1);
  g_simple_action_set_enabled(properties, TRUE);
  EXPECT_TRUE(gtk_widget_get_sensitive(item));

  gtk_widget_destroy(menu);
  gtk_widget_destroy(window);
  // Both g_simple_action_new and g_simple_action_group_new returned references held by the test;
  // they are dropped only after the widgets that used them are destroyed.
  g_object_unref(properties);
  g_object_unref(actions);
}

}  // namespace
