/*
 * Runs two modal dialogs for virtual drivers. The Driver Editor fills its fields from an existing
 * description line or a fresh id, checks them on each OK, and returns the line with its reader's
 * size appended. Select Component picks one drive id from a drives panel for the editor's
 * component list. Every editor signal handler receives the EditorWidgets that lives on
 * runDriverEditor's stack, which stays valid because the dialog is destroyed before that function
 * returns.
 */
#include "gtk/DriverEditor.h"

#include <cmath>

#include "gtk/ByteSpin.h"
#include "gtk/DriverForm.h"
#include "gtk/DrivesMenu.h"
#include "gtk/DrivesPanel.h"
#include "gtk/FormMessage.h"
#include "gtk/Stock.h"
#include "main/Intl.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

namespace gtk {

namespace {

// The spin buttons count bytes up to where a double still holds every whole number.
constexpr uint64_t kMaxSpinBytes = uint64_t(1) << 53;
// Response id of the Information button; it is positive, so it cannot clash with GTK's predefined
// responses, which are negative.
constexpr int kResponseInformation = 1;
constexpr int kComponentWidth = 520;
constexpr int kComponentHeight = 360;

struct EditorWidgets {
  AppState* state = nullptr;
  GtkWidget* dialog = nullptr;
  GtkWidget* id = nullptr;
  GtkWidget* type = nullptr;
  GtkWidget* components = nullptr;
  GtkWidget* offset = nullptr;
  GtkWidget* size = nullptr;
  GtkWidget* blockSize = nullptr;
  GtkWidget* message = nullptr;
};

void onTypeChanged(GtkComboBox* combo, gpointer data) {
  auto& w = *static_cast<EditorWidgets*>(data);
  const int index = gtk_combo_box_get_active(combo);
  // With no row active the combo reports -1, which is read as the first type.
  const DriverType& type = driverTypes()[size_t(index < 0 ? 0 : index)];
  gtk_widget_set_sensitive(w.offset, type.rangeFields);
  gtk_widget_set_sensitive(w.size, type.rangeFields);
  gtk_widget_set_sensitive(w.blockSize, type.blockSize);
}

void onAddComponent(GtkButton*, gpointer data) {
  auto& w = *static_cast<EditorWidgets*>(data);
  const std::string id = runSelectComponent(*w.state, GTK_WINDOW(w.dialog));
  if (id.empty()) return;
  std::string components = gtk_entry_get_text(GTK_ENTRY(w.components));
  // Ids are joined with ", ", the same separator applyProposal writes.
  components += (components.empty() ? "" : ", ") + id;
  gtk_entry_set_text(GTK_ENTRY(w.components), components.c_str());
}

DriverForm formOf(const EditorWidgets& w) {
  DriverForm form;
  form.id = gtk_entry_get_text(GTK_ENTRY(w.id));
  form.typeIndex = size_t(std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(w.type))));
  form.components = gtk_entry_get_text(GTK_ENTRY(w.components));
  form.offset = spinText(w.offset);
  form.size = spinText(w.size);
  form.blockSize = spinText(w.blockSize);
  return form;
}

GtkWidget* fieldOf(const EditorWidgets& w, DriverField field) {
  switch (field) {
    case kFieldComponents:
      return w.components;
    case kFieldOffset:
      return w.offset;
    case kFieldSize:
      return w.size;
    case kFieldBlockSize:
      return w.blockSize;
    // Any field not listed, the id field included, sends focus to the id entry.
    default:
      return w.id;
  }
}

void buildEditor(EditorWidgets& w, const std::string& description) {
  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);

  w.id = gtk_entry_new();
  // A new driver gets a fresh id derived from the top-level drives; editing keeps the
  // description's own id.
  const std::string id =
      description.empty() ? newDriverId(drivesTopLevel(*w.state)) : descriptionValue(description, "id");
  gtk_entry_set_text(GTK_ENTRY(w.id), id.c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(w.id), TRUE);
  gtk_widget_set_hexpand(w.id, TRUE);
  gtk_grid_attach(GTK_GRID(grid), fieldLabel(_("_ID"), w.id), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.id, 1, 0, 2, 1);

  w.type = gtk_combo_box_text_new();
  for (const DriverType& type : driverTypes()) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.type), _(type.label));
  gtk_grid_attach(GTK_GRID(grid), fieldLabel(_("_Type"), w.type), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.type, 1, 1, 2, 1);

  w.components = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(w.components), descriptionValue(description, "components").c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(w.components), TRUE);
  GtkWidget* add = gtk_button_new_with_mnemonic(_("_Add Component"));
  g_signal_connect(add, "clicked", G_CALLBACK(onAddComponent), &w);
  gtk_grid_attach(GTK_GRID(grid), fieldLabel(_("Component IDs"), w.components), 0, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), w.components, 1, 2, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), add, 2, 2, 1, 1);

  w.offset = byteSpinButton(kMaxSpinBytes, descriptionNumber(description, "rangeOffset"), 512);
  w.size = byteSpinButton(kMaxSpinBytes, descriptionNumber(description, "rangeSize"), 512);
  w.blockSize = byteSpinButton(kMaxSpinBytes, descriptionNumber(description, "blockSize"), 512);
  const std::pair<const char*, GtkWidget*> numbers[] = {
      {N_("Offset"), w.offset}, {N_("Size"), w.size}, {N_("Block Size"), w.blockSize}};
  int row = 3;
  for (const auto& [caption, spin] : numbers) {
    gtk_grid_attach(GTK_GRID(grid), fieldLabel(_(caption), spin), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), spin, 1, row, 2, 1);
    ++row;
  }
  w.message = formMessageLabel();
  gtk_grid_attach(GTK_GRID(grid), w.message, 0, row, 3, 1);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(w.dialog))), grid, TRUE, TRUE, 0);

  g_signal_connect(w.type, "changed", G_CALLBACK(onTypeChanged), &w);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.type), int(driverTypeIndex(description)));
  // Called directly as well, because setting the active row emits "changed" only when the row
  // actually changes, and the field sensitivity must be right either way.
  onTypeChanged(GTK_COMBO_BOX(w.type), &w);
}

}  // namespace

std::string runDriverEditor(AppState& state, GtkWindow* parent, const std::string& description) {
  EditorWidgets w;
  w.state = &state;
  w.dialog = okCancelDialog(parent, _("Driver Editor"));
  // The build's own error messages belong to the editor while it runs.
  WindowScope scope(state.ui, GTK_WINDOW(w.dialog));
  buildEditor(w, description);
  gtk_widget_show_all(w.dialog);
  // Taken from the unedited description before any editing and handed to every form check.
  const std::string originalId = descriptionValue(description, "id");

  std::string result;
  // Each failed check reopens the same dialog; Cancel or closing the window leaves result empty.
  while (gtk_dialog_run(GTK_DIALOG(w.dialog)) == GTK_RESPONSE_OK) {
    clearFormMessage(w.message);
    const DriverForm form = formOf(w);
    const DriverFormError error = checkDriverForm(form, state.virtualDrivers, originalId);
    if (!error.message.empty()) {
      // The message appears beside the field fieldOf maps the error to, and the loop keeps the
      // dialog open.
      showFormMessage(w.message, error.message, fieldOf(w, error.field));
      continue;
    }
    const std::string line = driverDescription(form);
    // Opened as it will be listed; a failure has shown its reason already.
    dt::ReaderPtr reader = buildReader(driversWith(state.virtualDrivers, line), line, &state.ui);
    if (!reader) continue;
    // Example: a reader of 1048576 bytes gives the line followed by "|size=1048576|custom=".
    result = line + "|size=" + std::to_string(reader->size()) + "|custom=";
    break;
  }
  gtk_widget_destroy(w.dialog);
  return result;
}

std::string runSelectComponent(AppState& state, GtkWindow* parent) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), _("Select Component"));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(GTK_WINDOW(dialog), kComponentWidth, kComponentHeight);
  WindowScope scope(state.ui, GTK_WINDOW(dialog));
  GtkWidget* information = gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Information"), kResponseInformation);
  // Information is moved apart from Cancel and OK, but only when its parent really is a button
  // box.
  if (GtkWidget* box = gtk_widget_get_parent(information); GTK_IS_BUTTON_BOX(box))
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(box), information, TRUE);
  addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
  addStockButton(GTK_DIALOG(dialog), "gtk-ok", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  std::string chosen;
  {
    DrivesPanel panel(state.drives, drivesTopLevel(state), false);
    gtk_container_set_border_width(GTK_CONTAINER(panel.widget()), 8);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), panel.widget(), TRUE, TRUE, 0);
    // OK stays disabled unless the selected row may be chosen as a component.
    auto update = [&] {
      gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_OK, DrivesPanel::mayBeChosen(panel.selected()));
    };
    panel.onSelectionChanged(update);
    // Activating a row, for example by double-click, answers OK only for rows that may be chosen;
    // other rows do nothing.
    panel.onActivated([&] {
      if (DrivesPanel::mayBeChosen(panel.selected())) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    });
    update();
    gtk_widget_show_all(dialog);
    for (;;) {
      const int response = gtk_dialog_run(GTK_DIALOG(dialog));
      // Information shows the selected drive's details and then returns to the same dialog.
      if (response == kResponseInformation) {
        showDriveInformation(state.ui, panel.selected());
        continue;
      }
      // The selection is checked again, so any other response, or a row that may not be chosen,
      // returns an empty id.
      if (response == GTK_RESPONSE_OK && DrivesPanel::mayBeChosen(panel.selected()))
        chosen = descriptionValue(DrivesPanel::plainDescription(panel.selected()), "id");
      break;
    }
    // The panel's signals point at it: its widgets go before it does.
    gtk_widget_destroy(dialog);
  }
  return chosen;
}

}  // namespace gtk
