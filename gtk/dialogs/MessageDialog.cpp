/*
 * Builds and runs the modal message dialog. lookOf maps the message type to a title and icon, and
 * messageContent lays out that icon beside the text. showMessage adds the buttons, runs the dialog
 * until it is answered and folds the answer and the check button into result bits. A text that is
 * not valid markup is escaped first, so a label never ends up blank.
 */
#include "gtk/dialogs/MessageDialog.h"

#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"

namespace gtk {

namespace {

constexpr int kMaxLabelWidth = 500;

struct TypeLook {
  const char* title;
  const char* icon;
};

// Error and any number outside the enum share the error look; the two information types differ
// only in their button.
TypeLook lookOf(int type) {
  switch (type) {
    case kMessageQuestion:
      return {N_("Question"), "dialog-question"};
    case kMessageWarning:
      return {N_("Warning"), "dialog-warning"};
    case kMessageInfoClose:
    case kMessageInfoOk:
      return {N_("Information"), "dialog-information"};
    default:
      return {N_("Error"), "dialog-error"};
  }
}

}  // namespace

std::string escapeMarkup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(escaped);
  g_free(escaped);
  return result;
}

// Engine texts are markup by contract, but a name or path inside one may hold
// "&" or "<"; such a text is shown as it stands rather than as an empty label.
std::string validMarkup(const std::string& text) {
  // A zero accelerator marker leaves underscores as plain text. A parse failure sends the whole
  // text through escaping, so no part of it is taken as markup.
  if (pango_parse_markup(text.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) return text;
  return escapeMarkup(text);
}

GtkWidget* messageContent(const char* iconName, const std::string& markup) {
  const std::string text = validMarkup(markup);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 8);
  GtkWidget* icon = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);

  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  // A text wider than the limit wraps at the limit; a narrower one keeps its width.
  PangoLayout* layout = gtk_widget_create_pango_layout(label, nullptr);
  pango_layout_set_markup(layout, text.c_str(), -1);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  if (width > kMaxLabelWidth) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    // One character of natural width plus a fixed 500-pixel request makes the label exactly that
    // wide. For example, a text that measures 800 pixels wraps into two lines of at most 500.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_widget_set_size_request(label, kMaxLabelWidth, -1);
  }
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  return row;
}

int showMessage(int type, const std::string& text, GtkWindow* parent, bool defaultNo, const char* checkText) {
  const TypeLook look = lookOf(type);
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), _(look.title));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), messageContent(look.icon, text), TRUE, TRUE, 0);
  GtkWidget* check = nullptr;
  if (checkText) {
    check = gtk_check_button_new_with_mnemonic(checkText);
    gtk_widget_set_margin_start(check, 8);
    gtk_box_pack_start(GTK_BOX(content), check, FALSE, FALSE, 4);
  }

  // Warnings are asked as Yes/No too; only the two information types get a single button.
  const bool yesNo = type == kMessageQuestion || type == kMessageWarning;
  GtkWidget* focus = nullptr;
  if (yesNo) {
    GtkWidget* no = addStockButton(GTK_DIALOG(dialog), "gtk-no", GTK_RESPONSE_NO);
    GtkWidget* yes = addStockButton(GTK_DIALOG(dialog), "gtk-yes", GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultNo ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
    focus = defaultNo ? no : yes;
  } else {
    const bool ok = type == kMessageInfoOk;
    focus = addStockButton(GTK_DIALOG(dialog), ok ? "gtk-ok" : "gtk-close", ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CLOSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CLOSE);
  }
  gtk_widget_show_all(dialog);
  // Focus goes to the same button as the default response, so Enter and Space do the same thing.
  gtk_widget_grab_focus(focus);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  int result = 0;
  // Any response but Yes sets bit 1, including Escape and closing the window. A single-button
  // dialog never sets it, whatever closed it. A No with the box ticked returns 17.
  if (yesNo && response != GTK_RESPONSE_YES) result |= 1;
  if (check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check))) result |= 16;
  // The check button is read before the dialog is destroyed, because destroying the dialog takes
  // the button with it.
  gtk_widget_destroy(dialog);
  return result;
}

}  // namespace gtk
