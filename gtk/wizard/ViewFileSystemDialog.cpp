/*
 * Shows a modal dialog for one file system of the layout. Its top frame lists each component's
 * status from fileSystemComponents in green or red, and its bottom frame holds a button for each
 * kind of component. Each button is enabled only when its component was found, and it opens a text
 * window with viewComponent's output. The FATs button first asks which copy to view. The buttons
 * reach the entry and the Analyzer through a DialogContext on the stack, which is valid because
 * the dialog runs modally and is destroyed before the function returns.
 */
#include "gtk/wizard/ViewFileSystemDialog.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/FileSystemInfo.h"
#include "gtk/dialogs/Stock.h"
#include "gtk/dialogs/TextWindow.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/Analyzer.h"
#include "storage/Sector.h"

namespace gtk {

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 420;
// Both are positive, so they cannot be confused with GTK's predefined response codes, which are
// negative.
constexpr int kChooseFat = 1;
constexpr int kChooseMirror = 2;

// One button of the View Components frame: its mnemonic label, the component it shows, and the
// title of the text window it opens. Both strings stay untranslated until they are used.
struct ComponentButton {
  const char* label;
  FsComponent component;
  const char* title;
};

// The order fixes the grid positions: three per row, so six entries fill two rows.
const ComponentButton kButtons[] = {
    {N_("_Partition Table"), FsComponent::PartitionTable, N_("Partition Table")},
    {N_("_Boot Sector"), FsComponent::BootSector, N_("Boot Sector")},
    {N_("_FATs"), FsComponent::Fats, N_("FATs")},
    {N_("_Root Directory"), FsComponent::RootDirectory, N_("Root Directory")},
    {N_("_NTFS Volume"), FsComponent::NtfsVolume, N_("NTFS Volume")},
    {N_("Boot _Sector Backup"), FsComponent::BootSectorBackup, N_("Boot Sector Backup")},
};

struct DialogContext {
  GtkWidget* dialog;
  const LayoutEntry* entry;
  const Analyzer* analyzer;
};

// Linear search that returns the first state for the component, or null when none is listed.
const ComponentState* findState(const std::vector<ComponentState>& states, FsComponent component) {
  for (const ComponentState& state : states)
    if (state.component == component) return &state;
  return nullptr;
}

// A component missing from the list counts as not found.
bool componentFound(const std::vector<ComponentState>& states, FsComponent component) {
  const ComponentState* state = findState(states, component);
  return state && state->available();
}

// "FAT" or "FAT Mirror" from the small chooser; false when it was cancelled.
bool chooseFatCopy(GtkWindow* parent, FsComponent& chosen) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), _("Select FAT"));
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  const std::pair<const char*, int> choices[] = {{N_("_FAT"), kChooseFat}, {N_("FAT _Mirror"), kChooseMirror}};
  for (const auto& [label, response] : choices) {
    GtkWidget* button = gtk_button_new_with_mnemonic(_(label));
    // Each button stores its response code, so one shared handler can answer for both buttons.
    g_object_set_data(G_OBJECT(button), "response", GINT_TO_POINTER(response));
    // The unary plus turns the captureless lambda into a plain function pointer that G_CALLBACK
    // can cast.
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkWidget* clicked, gpointer owner) {
                       gtk_dialog_response(GTK_DIALOG(owner),
                                           GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "response")));
                     }),
                     dialog);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  }
  GtkWidget* cancel = stockButton("gtk-cancel");
  g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer owner) {
                     gtk_dialog_response(GTK_DIALOG(owner), GTK_RESPONSE_CANCEL);
                   }),
                   dialog);
  gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), box, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Cancel, and closing the window, give other codes, so both leave chosen unchanged.
  if (response != kChooseFat && response != kChooseMirror) return false;
  chosen = response == kChooseFat ? FsComponent::Fats : FsComponent::FatMirror;
  return true;
}

void showComponent(GtkWidget* button, gpointer data) {
  auto* context = static_cast<DialogContext*>(data);
  // The data is the kButtons entry attached when the button was built.
  const auto* which = static_cast<const ComponentButton*>(g_object_get_data(G_OBJECT(button), "component"));
  FsComponent component = which->component;
  std::string title = _(which->title);
  // The FATs button alone asks which copy to show; cancelling that question shows nothing.
  if (component == FsComponent::Fats) {
    if (!chooseFatCopy(GTK_WINDOW(context->dialog), component)) return;
    title = component == FsComponent::Fats ? _("FAT") : _("FAT Mirror");
  }
  std::ostringstream text;
  const Analyzer& analyzer = *context->analyzer;
  // When viewComponent gives false, the window shows "Not Found" after whatever it has already
  // written.
  if (!viewComponent(text, *context->entry, component, analyzer.changes(), analyzer.driver())) text << _("Not Found");
  showTextWindow(GTK_WINDOW(context->dialog), title, text.str());
}

// status is compared untranslated and translated only for display, so callers must pass the
// English literal. For example, "Not Found" is drawn in red and anything else in green.
void appendLine(GtkTextBuffer* buffer, const std::string& name, const char* status) {
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert(buffer, &end, (name + " - ").c_str(), -1);
  const bool found = std::strcmp(status, "Not Found") != 0;
  gtk_text_buffer_insert_with_tags_by_name(buffer, &end, _(status), -1, found ? "found" : "missing", nullptr);
  gtk_text_buffer_insert(buffer, &end, "\n", -1);
}

void appendMissing(GtkTextBuffer* buffer, const char* text) {
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_insert_with_tags_by_name(buffer, &end, _(text), -1, "missing", nullptr);
}

void fillInformation(GtkTextBuffer* buffer, const LayoutEntry& entry, const std::vector<ComponentState>& states) {
  gtk_text_buffer_create_tag(buffer, "found", "foreground", "#008000", nullptr);
  gtk_text_buffer_create_tag(buffer, "missing", "foreground", "#FF0000", nullptr);
  for (const ComponentState& state : states) {
    // The mirror has no line of its own and is folded into the FATs line.
    if (state.component == FsComponent::FatMirror) continue;
    // With the FAT found and the mirror missing, the line reads "FATs - Found" followed by a red
    // "FAT mirror was not found". Only when both are missing does it read "Not Found".
    if (state.component == FsComponent::Fats) {
      const bool first = state.available();
      const bool mirror = componentFound(states, FsComponent::FatMirror);
      appendLine(buffer, _("FATs"), first || mirror ? "Found" : "Not Found");
      if (first && !mirror) appendMissing(buffer, N_("FAT mirror was not found\n"));
      if (!first && mirror) appendMissing(buffer, N_("FAT was not found\n"));
      continue;
    }
    appendLine(buffer, _(state.name), state.status);
  }
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  if (entry.hasSubDir) {
    const std::string line = std::string(_("Subdirectories - Found")) + ": " + formatCount(entry.subDirVotes) + "\n";
    gtk_text_buffer_insert(buffer, &end, line.c_str(), -1);
  }
  // Widening to 64 bits before multiplying keeps large sector counts from overflowing.
  const std::string size = std::string(_("Size")) + ": " + formatSize(uint64_t{entry.layoutSectors} * kSectorSize) + "\n";
  gtk_text_buffer_insert(buffer, &end, size.c_str(), -1);
}

}  // namespace

void runViewFileSystemDialog(GtkWindow* parent, const LayoutEntry& entry, const Analyzer& analyzer) {
  const bool usesTables = analyzer.driver().facts().usesPartitionTables;
  // All states are computed once here, and both frames use them.
  const std::vector<ComponentState> states = fileSystemComponents(entry, analyzer.changes(), usesTables);

  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), _("View File System"));
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), kWidth, kHeight);
  addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));

  GtkWidget* infoFrame = gtk_frame_new(_("Information"));
  gtk_container_set_border_width(GTK_CONTAINER(infoFrame), 6);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 6);
  atk_object_set_name(gtk_widget_get_accessible(view), _("Information"));
  fillInformation(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), entry, states);
  gtk_container_add(GTK_CONTAINER(infoFrame), view);
  gtk_box_pack_start(GTK_BOX(content), infoFrame, TRUE, TRUE, 0);

  // Lives on this stack frame; the button handlers use it only while gtk_dialog_run is running.
  DialogContext context{dialog, &entry, &analyzer};
  GtkWidget* componentsFrame = gtk_frame_new(_("View Components"));
  gtk_container_set_border_width(GTK_CONTAINER(componentsFrame), 6);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_homogeneous(GTK_GRID(grid), TRUE);
  g_object_set(grid, "margin", 6, nullptr);
  int at = 0;
  for (const ComponentButton& which : kButtons) {
    GtkWidget* button = gtk_button_new_with_mnemonic(_(which.label));
    // The FATs button is enabled when either copy exists, because the chooser offers both.
    const bool found = which.component == FsComponent::Fats
                           ? componentFound(states, FsComponent::Fats) || componentFound(states, FsComponent::FatMirror)
                           : componentFound(states, which.component);
    gtk_widget_set_sensitive(button, found);
    // g_object_set_data takes a non-const pointer; showComponent only reads through it.
    g_object_set_data(G_OBJECT(button), "component", const_cast<ComponentButton*>(&which));
    g_signal_connect(button, "clicked", G_CALLBACK(showComponent), &context);
    // Counting from 0, the fifth button (at = 4) goes to column 1 of row 1.
    gtk_grid_attach(GTK_GRID(grid), button, at % 3, at / 3, 1, 1);
    ++at;
  }
  gtk_container_add(GTK_CONTAINER(componentsFrame), grid);
  gtk_box_pack_start(GTK_BOX(content), componentsFrame, FALSE, FALSE, 0);
  gtk_widget_show_all(dialog);
  // The response is ignored: the dialog only closes.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace gtk
