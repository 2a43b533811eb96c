/*
 * Runs the driver editor built from DriverEditor.ui, and the Select Component dialog.
 * runDriverEditor keeps an EditorWidgets on its stack and hands its address to every signal
 * handler, so the dialog is destroyed before the function returns. The fields go to and from a
 * DriverForm: fillEditor shows one and formOf reads one back. checkDriverForm and
 * driverDescription turn the form into a line, and OK succeeds only when that line can be opened.
 * Detect reads the listed members and puts the best proposal into the fields.
 */
#include "gtk/drives/DriverEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "gtk/dialogs/ByteSpin.h"
#include "gtk/dialogs/FormMessage.h"
#include "gtk/dialogs/InputChecks.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/Stock.h"
#include "gtk/dialogs/UiFile.h"
#include "gtk/drives/DriverDetect.h"
#include "gtk/drives/DriverForm.h"
#include "gtk/drives/DrivesMenu.h"
#include "gtk/drives/DrivesPanel.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "raid/RaidDetect.h"
#include "session/RaidMembers.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

namespace gtk {

namespace {

// The spin buttons count bytes up to where a double still holds every whole number.
constexpr uint64_t kMaxSpinBytes = uint64_t(1) << 53;
// Positive, so it cannot clash with GTK's own responses, which are negative.
constexpr int kResponseInformation = 1;
constexpr int kComponentWidth = 520;
constexpr int kComponentHeight = 360;

// The widgets the handlers share. buildEditor fills the widget fields; runDriverEditor sets the
// state and the dialog.
struct EditorWidgets {
  AppState* state = nullptr;
  GtkWidget* dialog = nullptr;
  GtkWidget* id = nullptr;
  GtkWidget* type = nullptr;
  GtkWidget* components = nullptr;
  GtkWidget* offset = nullptr;
  GtkWidget* size = nullptr;
  GtkWidget* blockSize = nullptr;
  GtkWidget* layout = nullptr;
  GtkWidget* memberOffset = nullptr;
  GtkWidget* memberSize = nullptr;
  GtkWidget* addMissing = nullptr;
  GtkWidget* message = nullptr;
};

// No active entry (-1) counts as the first type. Each field is sensitive only when the chosen type
// uses it, and Add Missing follows the layout combo.
void onTypeChanged(GtkComboBox* combo, gpointer data) {
  auto& w = *static_cast<EditorWidgets*>(data);
  const int index = gtk_combo_box_get_active(combo);
  const DriverType& type = driverTypes()[size_t(index < 0 ? 0 : index)];
  gtk_widget_set_sensitive(w.offset, type.rangeFields);
  gtk_widget_set_sensitive(w.size, type.rangeFields);
  gtk_widget_set_sensitive(w.blockSize, type.blockSize);
  gtk_widget_set_sensitive(w.memberOffset, type.memberWindow);
  gtk_widget_set_sensitive(w.memberSize, type.memberWindow);
  gtk_widget_set_sensitive(w.layout, type.layout);
  gtk_widget_set_sensitive(w.addMissing, type.layout);
}

// Appends with ", ", the separator detectMembers splits at, with none before the first component.
void appendComponent(EditorWidgets& w, const std::string& id) {
  std::string components = gtk_entry_get_text(GTK_ENTRY(w.components));
  components += (components.empty() ? "" : ", ") + id;
  gtk_entry_set_text(GTK_ENTRY(w.components), components.c_str());
}

void onAddComponent(GtkButton*, gpointer data) {
  auto& w = *static_cast<EditorWidgets*>(data);
  const std::string id = runSelectComponent(*w.state, GTK_WINDOW(w.dialog));
  if (!id.empty()) appendComponent(w, id);
}

void onAddMissing(GtkButton*, gpointer data) { appendComponent(*static_cast<EditorWidgets*>(data), kMissingMember); }

// A combo without an active entry reads as index 0, as in onTypeChanged.
DriverForm formOf(const EditorWidgets& w) {
  DriverForm form;
  form.id = gtk_entry_get_text(GTK_ENTRY(w.id));
  form.typeIndex = size_t(std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(w.type))));
  form.components = gtk_entry_get_text(GTK_ENTRY(w.components));
  form.offset = spinText(w.offset);
  form.size = spinText(w.size);
  form.blockSize = spinText(w.blockSize);
  form.memberOffset = spinText(w.memberOffset);
  form.memberSize = spinText(w.memberSize);
  form.layoutIndex = size_t(std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(w.layout))));
  return form;
}

// Text that is not a valid byte count, a negative one included, becomes 0.
uint64_t numberOf(const std::string& text) {
  uint64_t value = 0;
  return parseByteCount(text, value) == ByteCount::kValid ? value : 0;
}

// Everything but the id, which the caller sets once.
void fillEditor(EditorWidgets& w, const DriverForm& form) {
  gtk_entry_set_text(GTK_ENTRY(w.components), form.components.c_str());
  const std::pair<GtkWidget*, const std::string*> numbers[] = {
      {w.offset, &form.offset},       {w.size, &form.size},
      {w.blockSize, &form.blockSize}, {w.memberOffset, &form.memberOffset},
      {w.memberSize, &form.memberSize}};
  for (const auto& [spin, text] : numbers) setSpinValue(spin, numberOf(*text));
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.layout), int(form.layoutIndex));
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.type), int(form.typeIndex));
  // Called directly because setting the type the combo already has emits no "changed". The
  // sensitivities must match the filled form either way, first fill included.
  onTypeChanged(GTK_COMBO_BOX(w.type), &w);
}

// The members are read while the editor waits: the pointer and a line under
// the fields say so. Nothing is made insensitive: the loop does not run until
// the reading is done, and a button made insensitive under the pointer would
// ignore the next click on it.
class BusyEditor {
 public:
  // Runs the pending events so the line and the cursor are drawn before the reading blocks the
  // loop.
  BusyEditor(GtkWidget* dialog, GtkWidget* message) : dialog_(dialog), message_(message) {
    gtk_label_set_text(GTK_LABEL(message_), _("Reading the members to see how they go together…"));
    gtk_widget_show(message_);
    // A dialog that is not realized has no GdkWindow, so the cursor is skipped.
    if (GdkWindow* window = gtk_widget_get_window(dialog_)) {
      GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), "wait");
      gdk_window_set_cursor(window, cursor);
      if (cursor) g_object_unref(cursor);
    }
    while (gtk_events_pending()) gtk_main_iteration();
  }
  // Runs on every way out of the scope in onDetect, the early return included, restoring the
  // default cursor and clearing the line.
  ~BusyEditor() {
    if (GdkWindow* window = gtk_widget_get_window(dialog_)) gdk_window_set_cursor(window, nullptr);
    clearFormMessage(message_);
  }
  BusyEditor(const BusyEditor&) = delete;
  BusyEditor& operator=(const BusyEditor&) = delete;

 private:
  GtkWidget* dialog_;
  GtkWidget* message_;
};

// The names are checked before anything is opened, and a problem is shown at the components field.
// The reading runs inside the BusyEditor scope only, so the busy line and cursor are gone before
// an error or the report appears. The proposal goes into the form read back from the fields, so
// the id and range fields keep their values.
void onDetect(GtkButton*, gpointer data) {
  auto& w = *static_cast<EditorWidgets*>(data);
  AppState& state = *w.state;
  clearFormMessage(w.message);
  const std::vector<std::string> names = detectMembers(gtk_entry_get_text(GTK_ENTRY(w.components)));
  if (const std::string problem = detectMembersProblem(names, state.virtualDrivers); !problem.empty()) {
    showFormMessage(w.message, problem, w.components);
    return;
  }
  raid::RaidDetection detection;
  {
    BusyEditor busy(w.dialog, w.message);
    const session::MemberDetection result = session::detectMemberSet(names, state.virtualDrivers, &state.ui);
    if (result.check.problem != session::MemberProblem::None) {
      // A member that could not be opened has shown its reason already.
      if (const std::string text = memberCheckText(result.check); !text.empty()) state.ui.error(escapeMarkup(text));
      return;
    }
    detection = result.detection;
  }
  // An empty proposal list counts as a failure too, since detectionReport needs one.
  if (detection.problem != raid::RaidDetectProblem::None || detection.proposals.empty()) {
    state.ui.error(escapeMarkup(detectionProblemText(detection.problem)));
    return;
  }
  DriverForm form = formOf(w);
  applyProposal(form, detection.proposals.front(), names);
  fillEditor(w, form);
  state.ui.information(false, escapeMarkup(detectionReport(detection, names)));
}

// Any other field, the id's included, maps to the id entry.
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
    case kFieldMemberOffset:
      return w.memberOffset;
    case kFieldMemberSize:
      return w.memberSize;
    default:
      return w.id;
  }
}

// The layout's spin buttons in the order of the form's numbers.
constexpr const char* kNumberIds[] = {"offset", "size", "block-size", "member-offset", "member-size"};
// The message line goes below the layout's last row.
constexpr int kMessageRow = 10;

// A new driver gets the first free default id among the top-level drivers. The combos are filled
// in the order of driverTypes and kRaidLayouts, so their indexes are the form's indexes. The
// changed handler is connected before fillEditor, which also calls it directly.
void buildEditor(EditorWidgets& w, const UiFile& ui, const std::string& description) {
  const DriverForm form = driverFormOf(description);

  w.id = ui.widget("id");
  const std::string id = description.empty() ? newDriverId(drivesTopLevel(*w.state)) : form.id;
  gtk_entry_set_text(GTK_ENTRY(w.id), id.c_str());

  w.type = ui.widget("type");
  for (const DriverType& type : driverTypes()) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.type), _(type.label));
  w.layout = ui.widget("layout");
  for (RaidLayout layout : kRaidLayouts)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.layout), _(raidLayoutLabel(layout)));

  w.components = ui.widget("components");
  // Each handler gets &w, which is valid only while runDriverEditor runs.
  g_signal_connect(ui.widget("add-component"), "clicked", G_CALLBACK(onAddComponent), &w);
  w.addMissing = ui.widget("add-missing");
  g_signal_connect(w.addMissing, "clicked", G_CALLBACK(onAddMissing), &w);
  g_signal_connect(ui.widget("detect"), "clicked", G_CALLBACK(onDetect), &w);

  GtkWidget** numbers[] = {&w.offset, &w.size, &w.blockSize, &w.memberOffset, &w.memberSize};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    *numbers[i] = ui.widget(kNumberIds[i]);
    // A spin button that keeps what was typed is more than the layout can say.
    makeByteSpin(*numbers[i], kMaxSpinBytes, 0, 512);
  }

  GtkWidget* grid = ui.widget("content");
  w.message = formMessageLabel();
  gtk_grid_attach(GTK_GRID(grid), w.message, 0, kMessageRow, 3, 1);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(w.dialog))), grid, TRUE, TRUE, 0);

  g_signal_connect(w.type, "changed", G_CALLBACK(onTypeChanged), &w);
  fillEditor(w, form);
}

}  // namespace

// An invalid OK leaves the dialog open with the message at the field at fault, and so does a
// driver that cannot be opened. Cancel or closing ends the loop with an empty result.
std::string runDriverEditor(AppState& state, GtkWindow* parent, const std::string& description) {
  EditorWidgets w;
  w.state = &state;
  w.dialog = okCancelDialog(parent, _("Driver Editor"));
  // The build's own error messages belong to the editor while it runs.
  WindowScope scope(state.ui, GTK_WINDOW(w.dialog));
  const UiFile ui("DriverEditor.ui");
  buildEditor(w, ui, description);
  gtk_widget_show_all(w.dialog);
  // Lets an edited driver keep its own id without counting as a duplicate; this is empty for a new
  // driver.
  const std::string originalId = descriptionValue(description, "id");

  std::string result;
  while (gtk_dialog_run(GTK_DIALOG(w.dialog)) == GTK_RESPONSE_OK) {
    clearFormMessage(w.message);
    const DriverForm form = formOf(w);
    const DriverFormError error = checkDriverForm(form, state.virtualDrivers, originalId);
    if (!error.message.empty()) {
      showFormMessage(w.message, error.message, fieldOf(w, error.field));
      continue;
    }
    const std::string line = driverDescription(form);
    // Opened as it will be listed; a failure has shown its reason already.
    dt::ReaderPtr reader = buildReader(driversWith(state.virtualDrivers, line), line, &state.ui);
    if (!reader) continue;
    // The size comes from the reader just opened; custom is left empty.
    result = line + "|size=" + std::to_string(reader->size()) + "|custom=";
    break;
  }
  gtk_widget_destroy(w.dialog);
  return result;
}

// OK is sensitive only while the selected row may be chosen, and activating such a row answers OK.
// Information shows the row's details and runs the dialog again. Any other answer ends it, with an
// id only when OK met a choosable row.
std::string runSelectComponent(AppState& state, GtkWindow* parent) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), _("Select Component"));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(GTK_WINDOW(dialog), kComponentWidth, kComponentHeight);
  WindowScope scope(state.ui, GTK_WINDOW(dialog));
  GtkWidget* information = gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Information"), kResponseInformation);
  // The button is set apart from OK and Cancel only when its parent is a button box.
  if (GtkWidget* box = gtk_widget_get_parent(information); GTK_IS_BUTTON_BOX(box))
    gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(box), information, TRUE);
  addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
  addStockButton(GTK_DIALOG(dialog), "gtk-ok", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  std::string chosen;
  {
    // The panel lives in this block; the lambdas hold it and the dialog by reference.
    DrivesPanel panel(state.drives, drivesTopLevel(state), false);
    gtk_container_set_border_width(GTK_CONTAINER(panel.widget()), 8);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), panel.widget(), TRUE, TRUE, 0);
    auto update = [&] {
      gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_OK, DrivesPanel::mayBeChosen(panel.selected()));
    };
    panel.onSelectionChanged(update);
    panel.onActivated([&] {
      if (DrivesPanel::mayBeChosen(panel.selected())) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    });
    update();
    gtk_widget_show_all(dialog);
    for (;;) {
      const int response = gtk_dialog_run(GTK_DIALOG(dialog));
      if (response == kResponseInformation) {
        showDriveInformation(state.ui, panel.selected());
        continue;
      }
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
