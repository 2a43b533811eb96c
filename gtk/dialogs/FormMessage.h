#pragma once
// The line in a dialog that says why its input was not taken: red, wrapped,
// hidden while there is nothing to say.
#include <gtk/gtk.h>

#include <string>

namespace gtk {

GtkWidget* formMessageLabel();
// Shows text (plain, not markup) and gives the focus to field when there is one.
void showFormMessage(GtkWidget* label, const std::string& text, GtkWidget* field = nullptr);
void clearFormMessage(GtkWidget* label);

// A label with a mnemonic for target, left-aligned. Its words also become
// target's accessible name, so a screen reader (and the GUI tests) find the
// field by its caption.
GtkWidget* fieldLabel(const char* mnemonicText, GtkWidget* target);

// A wrapping help text at the top left of a dialog that takes the spare
// height and re-wraps when the dialog is resized.
GtkWidget* helpTextLabel(const char* text);

// A modal dialog with Cancel and OK, OK the default and rightmost as GTK 3
// places it: the frame every small dialog of the program shares.
GtkWidget* okCancelDialog(GtkWindow* parent, const std::string& title);

}  // namespace gtk
