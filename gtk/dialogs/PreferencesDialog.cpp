// The Preferences dialog; its layout is PreferencesDialog.ui.
#include "gtk/dialogs/PreferencesDialog.h"

#include <array>

#include "gtk/dialogs/ByteSpin.h"
#include "gtk/dialogs/FormMessage.h"
#include "gtk/dialogs/PreferencesForm.h"
#include "gtk/dialogs/UiFile.h"
#include "main/Intl.h"
#include "main/Settings.h"

namespace gtk {

namespace {

constexpr int kDefaultWidth = 460;
constexpr int kDefaultHeight = 560;

// Holds the dialog's widgets, which fill looks up from the layout once. The signal handlers
// receive a pointer to this struct, so it must outlive the dialog's signals.
struct Widgets {
  GtkWidget* stackTrace = nullptr;
  GtkWidget* filterInvalid = nullptr;
  GtkWidget* readMode = nullptr;
  GtkWidget* language = nullptr;
  GtkWidget* temporary = nullptr;
  std::array<GtkWidget*, 5> charsets{};
  GtkWidget* sizeLimit = nullptr;
  GtkWidget* message = nullptr;
  bool filling = false;  // while the language fills the entries
};

CharsetFields charsetsOf(const Widgets& w) {
  CharsetFields fields;
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = gtk_entry_get_text(GTK_ENTRY(w.charsets[i]));
  return fields;
}

// The Custom row is appended after every drive language, so its index is the table size; with
// three languages it is row 3.
int customRow() { return int(driveLanguages().size()); }

// Selects the language row whose five charsets equal the entries, or Custom when none does. The
// filling flag keeps onLanguage from rewriting the entries in response.
void showLanguage(Widgets& w) {
  const int row = matchingDriveLanguage(charsetsOf(w));
  w.filling = true;
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.language), row < 0 ? customRow() : row);
  w.filling = false;
}

void onLanguage(GtkComboBox* combo, gpointer data) {
  auto& w = *static_cast<Widgets*>(data);
  const int row = gtk_combo_box_get_active(combo);
  // Custom and no selection (-1) leave the entries as they are; only a real language row fills
  // them.
  if (w.filling || row < 0 || row >= customRow()) return;
  const CharsetFields fields = driveLanguageFields(size_t(row));
  // The flag stays set while all five entries change. This keeps each entry's changed signal from
  // re-matching the combo against half-filled fields.
  w.filling = true;
  for (size_t i = 0; i < fields.size(); ++i) gtk_entry_set_text(GTK_ENTRY(w.charsets[i]), fields[i].c_str());
  w.filling = false;
}

void onCharsetEdited(GtkEditable*, gpointer data) {
  auto& w = *static_cast<Widgets*>(data);
  // Typing in any charset entry re-matches the combo, so an edit that matches no language's values
  // shows Custom.
  if (!w.filling) showLanguage(w);
}

// The layout's ids of the five charset fields, in the order of CharsetFields.
constexpr std::array<const char*, 5> kCharsetIds = {"oem-charset", "codepage", "arj-name", "id3v1", "id3v2"};

void fill(Widgets& w, const UiFile& ui, const PreferencesForm& form) {
  w.stackTrace = ui.widget("stack-trace");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.stackTrace), form.stackTrace);
  w.filterInvalid = ui.widget("filter-invalid");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.filterInvalid), form.filterInvalid);
  w.readMode = ui.widget("read-mode");
  // The combo has two rows: a stored mode of 1 picks the second, and any other value picks the
  // first.
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.readMode), form.readErrorMode == 1 ? 1 : 0);
  w.language = ui.widget("language");
  for (const DriveLanguage& language : driveLanguages())
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.language), _(language.name));
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.language), _("Custom"));
  w.temporary = ui.widget("temporary");
  gtk_entry_set_text(GTK_ENTRY(w.temporary), form.temporaryDirectory.c_str());
  for (size_t i = 0; i < w.charsets.size(); ++i) {
    w.charsets[i] = ui.widget(kCharsetIds[i]);
    gtk_entry_set_text(GTK_ENTRY(w.charsets[i]), form.charsets[i].c_str());
  }

  // A text that is not a number, or is out of the unsigned range, makes stoull throw; the spin
  // button then starts at 0.
  uint64_t limitValue = 0;
  try {
    limitValue = std::stoull(form.fileSizeLimit);
  } catch (const std::exception&) {
  }
  // The spin button keeps what was typed, which the layout cannot describe.
  w.sizeLimit = byteSpinButton(uint64_t(kMaxFileSizeLimit), limitValue);
  gtk_widget_set_hexpand(w.sizeLimit, TRUE);
  GtkWidget* limitRow = ui.widget("size-limit-row");
  gtk_grid_attach(GTK_GRID(limitRow), fieldLabel(_("File Size Limit"), w.sizeLimit), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(limitRow), w.sizeLimit, 1, 0, 1, 1);

  // The combo is matched before the handlers are connected, so setting up the widgets fires none
  // of them.
  showLanguage(w);
  g_signal_connect(w.language, "changed", G_CALLBACK(onLanguage), &w);
  for (GtkWidget* field : w.charsets) g_signal_connect(field, "changed", G_CALLBACK(onCharsetEdited), &w);
}

PreferencesForm formOf(const Widgets& w) {
  PreferencesForm form;
  form.stackTrace = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.stackTrace));
  form.filterInvalid = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.filterInvalid));
  form.readErrorMode = gtk_combo_box_get_active(GTK_COMBO_BOX(w.readMode)) == 1 ? 1 : 0;
  form.temporaryDirectory = gtk_entry_get_text(GTK_ENTRY(w.temporary));
  form.charsets = charsetsOf(w);
  form.fileSizeLimit = spinText(w.sizeLimit);
  return form;
}

// Maps a PreferencesError field to the widget to point at. kPrefCharset + i is the i-th charset
// entry, so field 3 is the ARJ Name entry.
GtkWidget* fieldOf(const Widgets& w, int field) {
  if (field == kPrefTemporary) return w.temporary;
  if (field == kPrefSizeLimit) return w.sizeLimit;
  return w.charsets[size_t(field - kPrefCharset)];
}

}  // namespace

bool showPreferences(GtkWindow* parent, Settings& settings) {
  GtkWidget* dialog = okCancelDialog(parent, _("Preferences"));
  gtk_window_set_default_size(GTK_WINDOW(dialog), kDefaultWidth, kDefaultHeight);
  Widgets w;
  // fill and the packing below both take their widgets from this one layout.
  const UiFile ui("PreferencesDialog.ui");
  fill(w, ui, preferencesOf(settings));
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), ui.widget("content"), TRUE, TRUE, 0);
  // Below the scrolled part, so a refusal is seen wherever the field is.
  w.message = formMessageLabel();
  gtk_widget_set_margin_start(w.message, 8);
  gtk_widget_set_margin_end(w.message, 8);
  gtk_box_pack_start(GTK_BOX(content), w.message, FALSE, FALSE, 4);
  gtk_widget_show_all(dialog);

  bool stored = false;
  // A refused OK shows the reason and runs the dialog again with the values kept. Cancel, Escape
  // or closing the window ends the loop with nothing stored.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const PreferencesForm form = formOf(w);
    const PreferencesError error = checkPreferences(form);
    if (!error.message.empty()) {
      // Only the first refusal is shown, passed together with the widget of the field it concerns.
      showFormMessage(w.message, error.message, fieldOf(w, error.field));
      continue;
    }
    storePreferences(form, settings);
    stored = true;
    break;
  }
  // The dialog is destroyed here, before w leaves scope, so no handler holding &w can run
  // afterward.
  gtk_widget_destroy(dialog);
  return stored;
}

}  // namespace gtk
