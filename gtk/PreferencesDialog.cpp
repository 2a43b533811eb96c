/*
 * Builds the Preferences dialog from the PreferencesForm read out of Settings, lets the person
 * edit it, and on OK checks the form and stores it. A Widgets value on showPreferences' stack
 * holds every field and is the data of the signal handlers, which is sound because the dialog is
 * destroyed before that function returns. The Drive Language combo and the five charset entries
 * keep each other in step: choosing a language fills the entries, and editing an entry selects the
 * matching language or Custom. The filling flag stops each handler from reacting to changes the
 * other makes.
 */
#include "gtk/PreferencesDialog.h"

#include <array>

#include "gtk/ByteSpin.h"
#include "gtk/FormMessage.h"
#include "gtk/PreferencesForm.h"
#include "main/Intl.h"
#include "main/Settings.h"

namespace gtk {

namespace {

constexpr int kDefaultWidth = 460;
constexpr int kDefaultHeight = 560;

struct Widgets {
  GtkWidget* stackTrace = nullptr;
  GtkWidget* filterInvalid = nullptr;
  GtkWidget* readMode = nullptr;
  GtkWidget* language = nullptr;
  GtkWidget* temporary = nullptr;
  // In buildContent's order: 0 OEM Charset, 1 Codepage, 2 ARJ Name, 3 MP3 ID3v1, 4 MP3 ID3v2.
  std::array<GtkWidget*, 5> charsets{};
  GtkWidget* sizeLimit = nullptr;
  GtkWidget* message = nullptr;
  bool filling = false;  // while the language fills the entries
};

// A row "caption  [field]" in a grid.
void addRow(GtkWidget* grid, int row, const char* caption, GtkWidget* field) {
  // The field takes the spare width, so the caption column stays as narrow as its text.
  gtk_widget_set_hexpand(field, TRUE);
  gtk_grid_attach(GTK_GRID(grid), fieldLabel(caption, field), 0, row, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
}

GtkWidget* framed(const char* title, GtkWidget* child) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_container_set_border_width(GTK_CONTAINER(child), 6);
  gtk_container_add(GTK_CONTAINER(frame), child);
  return frame;
}

GtkWidget* grid() {
  GtkWidget* g = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(g), 6);
  gtk_grid_set_column_spacing(GTK_GRID(g), 8);
  return g;
}

GtkWidget* section(const char* title) {
  GtkWidget* label = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped("<b>%s</b>", title);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return label;
}

// The fields follow the charsets index order, the order driveLanguages' fields are compared and
// filled in.
CharsetFields charsetsOf(const Widgets& w) {
  CharsetFields fields;
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = gtk_entry_get_text(GTK_ENTRY(w.charsets[i]));
  return fields;
}

// Custom is appended after the languages, so its row is their count: with three languages, rows 0
// to 2 are languages and 3 is Custom.
int customRow() { return int(driveLanguages().size()); }

void showLanguage(Widgets& w) {
  // A negative row means no language matches the entries, and Custom is shown.
  const int row = matchingDriveLanguage(charsetsOf(w));
  // Set around the selection so the combo's "changed" handler does not refill the entries with the
  // language just selected.
  w.filling = true;
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.language), row < 0 ? customRow() : row);
  w.filling = false;
}

void onLanguage(GtkComboBox* combo, gpointer data) {
  auto& w = *static_cast<Widgets*>(data);
  const int row = gtk_combo_box_get_active(combo);
  // A row of -1 means nothing is selected, and the Custom row has no fields of its own, so both
  // leave the entries as typed.
  if (w.filling || row < 0 || row >= customRow()) return;
  const CharsetFields fields = driveLanguageFields(size_t(row));
  // Each set_text emits "changed" on its entry; without the flag, onCharsetEdited would run after
  // the first entry alone changed, find no matching language and switch the combo to Custom.
  w.filling = true;
  for (size_t i = 0; i < fields.size(); ++i) gtk_entry_set_text(GTK_ENTRY(w.charsets[i]), fields[i].c_str());
  w.filling = false;
}

void onCharsetEdited(GtkEditable*, gpointer data) {
  auto& w = *static_cast<Widgets*>(data);
  if (!w.filling) showLanguage(w);
}

GtkWidget* entry(const std::string& text) {
  GtkWidget* e = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(e), text.c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
  return e;
}

GtkWidget* buildContent(Widgets& w, const PreferencesForm& form) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);

  w.stackTrace = gtk_check_button_new_with_mnemonic(_("_Stack trace at exception (terminate)"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.stackTrace), form.stackTrace);
  gtk_box_pack_start(GTK_BOX(box), w.stackTrace, FALSE, FALSE, 0);
  w.filterInvalid = gtk_check_button_new_with_mnemonic(_("_Filter Invalid File Systems"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.filterInvalid), form.filterInvalid);
  gtk_box_pack_start(GTK_BOX(box), w.filterInvalid, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);

  GtkWidget* top = grid();
  w.readMode = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.readMode), _("Sector (Slow)"));
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.readMode), _("Block (Fast)"));
  // Any stored mode other than 1 shows as Sector (Slow).
  gtk_combo_box_set_active(GTK_COMBO_BOX(w.readMode), form.readErrorMode == 1 ? 1 : 0);
  addRow(top, 0, _("_Read Error Processing Mode"), w.readMode);
  gtk_grid_attach(GTK_GRID(top), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), 0, 1, 2, 1);
  w.language = gtk_combo_box_text_new();
  for (const DriveLanguage& language : driveLanguages())
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.language), _(language.name));
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.language), _("Custom"));
  addRow(top, 2, _("_Drive Language"), w.language);
  w.temporary = entry(form.temporaryDirectory);
  addRow(top, 3, _("_Temporary Directory"), w.temporary);
  gtk_box_pack_start(GTK_BOX(box), top, FALSE, FALSE, 0);

  for (size_t i = 0; i < w.charsets.size(); ++i) w.charsets[i] = entry(form.charsets[i]);
  gtk_box_pack_start(GTK_BOX(box), section(_("Drive Settings")), FALSE, FALSE, 4);
  GtkWidget* source = grid();
  addRow(source, 0, _("OEM Charset"), w.charsets[0]);
  gtk_box_pack_start(GTK_BOX(box), framed(_("Source Drive"), source), FALSE, FALSE, 0);
  GtkWidget* destination = grid();
  addRow(destination, 0, _("Codepage"), w.charsets[1]);
  gtk_box_pack_start(GTK_BOX(box), framed(_("Destination Drive"), destination), FALSE, FALSE, 0);
  GtkWidget* limit = grid();
  uint64_t limitValue = 0;
  // stoull throws on empty, non-numeric or too-large text; the limit then starts at 0.
  try {
    limitValue = std::stoull(form.fileSizeLimit);
  } catch (const std::exception&) {
  }
  w.sizeLimit = byteSpinButton(uint64_t(kMaxFileSizeLimit), limitValue);
  addRow(limit, 0, _("File Size Limit"), w.sizeLimit);
  gtk_box_pack_start(GTK_BOX(box), limit, FALSE, FALSE, 0);

  gtk_box_pack_start(GTK_BOX(box), section(_("CBR Settings")), FALSE, FALSE, 4);
  GtkWidget* cbr = grid();
  addRow(cbr, 0, _("ARJ Name"), w.charsets[2]);
  addRow(cbr, 1, _("MP3 ID3v1"), w.charsets[3]);
  addRow(cbr, 2, _("MP3 ID3v2"), w.charsets[4]);
  gtk_box_pack_start(GTK_BOX(box), framed(_("Charsets"), cbr), FALSE, FALSE, 0);

  // Runs before the handlers are connected, so the first selection triggers neither of them.
  showLanguage(w);
  // The handlers keep &w, so Widgets must outlive every signal of the dialog.
  g_signal_connect(w.language, "changed", G_CALLBACK(onLanguage), &w);
  for (GtkWidget* field : w.charsets) g_signal_connect(field, "changed", G_CALLBACK(onCharsetEdited), &w);
  return box;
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

// Turns the field number of a PreferencesError into its widget; any number other than the
// temporary directory or size limit is taken as kPrefCharset plus a charset index.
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
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  // Never scrolls sideways, so the content is fitted to the width; vertical scrolling appears only
  // when it is taller than the dialog.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scrolled), buildContent(w, preferencesOf(settings)));
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);
  // Below the scrolled part, so a refusal is seen wherever the field is.
  w.message = formMessageLabel();
  gtk_widget_set_margin_start(w.message, 8);
  gtk_widget_set_margin_end(w.message, 8);
  gtk_box_pack_start(GTK_BOX(content), w.message, FALSE, FALSE, 4);
  gtk_widget_show_all(dialog);

  bool stored = false;
  // A refused form keeps the dialog open, shows the message and points at the field; only an empty
  // message lets storePreferences run.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const PreferencesForm form = formOf(w);
    const PreferencesError error = checkPreferences(form);
    if (!error.message.empty()) {
      showFormMessage(w.message, error.message, fieldOf(w, error.field));
      continue;
    }
    storePreferences(form, settings);
    stored = true;
    break;
  }
  // Destroyed on Cancel as well, after which the handlers' &w is no longer used.
  gtk_widget_destroy(dialog);
  return stored;
}

}  // namespace gtk
