#pragma once
// Help topics opened in the desktop's web browser.
#include <gtk/gtk.h>

#include <string>

class Config;

namespace gtk {

// Reads the topics from the configuration's "Help IDs"; once, at start.
void loadHelpTopics(const Config& config);

// Opens the topic's page from the language directory in the browser
// ("xdg-open" with the page's file address and anchor). Failures are logged
// only: help that cannot open must not stop the window that asked.
void showHelp(GtkWindow* parent, const std::string& topic);

// Makes F1 in window open the topic that topic() names at the time.
void bindHelpKey(GtkWidget* window, std::string (*topic)(gpointer), gpointer data);

}  // namespace gtk
