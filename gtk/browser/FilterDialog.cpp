// The Filter dialog over the browser's status filter flags; its layout is
// FilterDialog.ui, its rows come from the tree's list.
#include <vector>

#include "gtk/Help.h"
#include "gtk/browser/BrowserDialogs.h"
#include "gtk/browser/FilterRows.h"
#include "gtk/dialogs/FormMessage.h"
#include "gtk/dialogs/UiFile.h"
#include "main/Intl.h"
#include "tree/StatusFilter.h"

namespace gtk {

namespace {

// Gap in pixels between a row's widgets and around each row.
constexpr int kSpacing = 4;

// State shared by all combo handlers. combos and choices run in parallel, one entry per filter
// row, and applying marks that onChoice itself is setting the combos.
struct FilterWidgets {
  std::vector<GtkWidget*> combos;
  std::vector<FilterChoice> choices;
  bool applying = false;
};

// Handles a change in any combo: it reads every combo into choices, lets afterChoice adjust the
// others, and writes the result back. Setting a combo emits changed again, so applying makes those
// nested calls return at once.
void onChoice(GtkComboBox* combo, gpointer data) {
  auto& w = *static_cast<FilterWidgets*>(data);
  if (w.applying) return;
  size_t chosen = 0;
  for (size_t i = 0; i < w.combos.size(); ++i) {
    w.choices[i] = FilterChoice(gtk_combo_box_get_active(GTK_COMBO_BOX(w.combos[i])));
    if (w.combos[i] == GTK_WIDGET(combo)) chosen = i;
  }
  afterChoice(w.choices, chosen);
  w.applying = true;
  for (size_t i = 0; i < w.combos.size(); ++i) gtk_combo_box_set_active(GTK_COMBO_BOX(w.combos[i]), w.choices[i]);
  w.applying = false;
}

std::string filterTopic(gpointer) { return "filter"; }

}  // namespace

bool runFilterDialog(int& flags, const std::vector<FilterRow>& rows) {
  GtkWidget* dialog = okCancelDialog(nullptr, _("Filter"));
  const UiFile ui("FilterDialog.ui");
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), ui.widget("content"), TRUE, TRUE, 0);
  GtkWidget* rowBox = ui.widget("rows");

  FilterWidgets w;
  for (const FilterRow& row : rows) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
    gtk_container_set_border_width(GTK_CONTAINER(line), kSpacing);
    GtkWidget* combo = gtk_combo_box_text_new();
    // Item positions 0, 1 and 2 equal the FilterChoice values None, Hide and Only, so set_active
    // and get_active convert directly.
    for (const char* item : {"", N_("Hide"), N_("Only")})
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), *item ? _(item) : "");
    const FilterChoice choice = initialChoice(row, flags);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), choice);
    GtkWidget* label = fieldLabel(_(row.label), combo);
    gtk_box_pack_start(GTK_BOX(line), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), gtk_label_new(nullptr), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(rowBox), line, FALSE, FALSE, 0);
    w.combos.push_back(combo);
    w.choices.push_back(choice);
  }
  // Handlers are connected only after every combo has its first choice, so filling the combos does
  // not run onChoice. They point at w on the stack, which lives until the modal run ends and the
  // dialog is destroyed.
  for (GtkWidget* combo : w.combos) g_signal_connect(combo, "changed", G_CALLBACK(onChoice), &w);
  GtkWidget* emptyFolders = ui.widget("empty-folders");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(emptyFolders), (flags & tree::FILTER_HIDE_EMPTY_FOLDERS) != 0);
  // Only while it runs: the dialog is destroyed with its handler afterwards.
  bindHelpKey(dialog, filterTopic, nullptr);
  gtk_widget_show_all(dialog);

  const bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  // On Cancel, flags stay untouched.
  if (confirmed)
    flags = flagsFromChoices(rows, w.choices,
                             gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(emptyFolders)) != FALSE, flags);
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace gtk
