/*
 * Provides UpdateUi's windows in GTK, each parented to the window given at construction. The two
 * progress methods build a ProgressBox of the needed kind and return it as a shared ProgressBoxIC
 * for the update code to drive and release. askUpdate runs a modal Yes/No dialog whose
 * release-notes button opens the notes without closing the dialog.
 */
#include "gtk/app/UpdateWindows.h"

#include "gtk/dialogs/ProgressBox.h"
#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"

namespace gtk {

namespace {

// The looking window is small; the download window leaves room for the address.
constexpr int kLookingWidth = 320;
// Width of the copy progress box, wider than kLookingWidth so the download address fits.
constexpr int kDownloadWidth = 600;
constexpr guint kQuestionBorder = 8;

// url is the question's release-notes string handed over at connect time without a copy, so it
// must outlive the button.
void onReleaseNotes(GtkButton*, gpointer url) { openReleaseNotes(static_cast<const char*>(url)); }

GtkWidget* markupLabel(const std::string& markup) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  return label;
}

}  // namespace

std::shared_ptr<ProgressBoxIC> UpdateWindows::openProgress(const std::string& text) {
  // A plain box with no byte total; the same text serves as its title and its main line.
  auto box = std::make_shared<ProgressBox>(parent_, ProgressBox::kPlain, 0, 0, kLookingWidth);
  box->setText(kProgressTitle, text);
  box->setText(kProgressMain, text);
  return box;
}

std::shared_ptr<ProgressBoxIC> UpdateWindows::openCopyProgress(uint64_t total, const std::string& file,
                                                               const std::string& writeTo) {
  // total is the byte count shown by the copy box; file is the main line and writeTo the second.
  auto box = std::make_shared<ProgressBox>(parent_, ProgressBox::kCopy, total, 0, kDownloadWidth);
  box->setText(kProgressTitle, _("Update"));
  box->setText(kProgressMain, file);
  box->setText(kProgressSecond, writeTo);
  return box;
}

bool UpdateWindows::askUpdate(const UpdateQuestion& question) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent_);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), kQuestionBorder);
  GtkWidget* yes = addStockButton(GTK_DIALOG(dialog), "gtk-yes", GTK_RESPONSE_YES);
  addStockButton(GTK_DIALOG(dialog), "gtk-no", GTK_RESPONSE_NO);
  // Deprecation warnings are silenced for this call only. When the alternative button order
  // setting is on, it places Yes before No.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_YES, GTK_RESPONSE_NO, -1);
  G_GNUC_END_IGNORE_DEPRECATIONS

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_set_spacing(GTK_BOX(content), 8);
  gtk_box_pack_start(GTK_BOX(content), markupLabel(question.availableMarkup), FALSE, FALSE, 0);
  GtkWidget* notes = gtk_button_new_with_mnemonic(question.releaseNotesLabel.c_str());
  gtk_widget_set_halign(notes, GTK_ALIGN_START);
  // The URL text lives as long as the question, which outlives the dialog.
  g_signal_connect(notes, "clicked", G_CALLBACK(onReleaseNotes),
                   const_cast<char*>(question.releaseNotesUrl.c_str()));
  gtk_box_pack_start(GTK_BOX(content), notes, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), markupLabel(question.currentMarkup), FALSE, FALSE, 0);
  gtk_widget_show_all(dialog);
  // Focus starts on Yes, so Enter accepts the update.
  gtk_widget_grab_focus(yes);

  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the dialog or pressing No both give false.
  return response == GTK_RESPONSE_YES;
}

}  // namespace gtk
