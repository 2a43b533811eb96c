// The dialogs' layouts as the program reads them: every one compiled in loads,
// holds each widget the code looks up by id with the class the code treats it
// as, and translates its texts through the program's catalogue.
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "gtk/dialogs/UiFile.h"
#include "main/Intl.h"
#include "support/ScopedEnv.h"

// gettext keeps what it looked up until this changes; a new LANGUAGE must bump it.
extern "C" int _nl_msg_cat_cntr;

namespace {

// gtk_init_check runs only on the first call; its result is kept in a function static. Each test
// skips itself when there is no display.
bool haveDisplay() {
  static const bool ok = gtk_init_check(nullptr, nullptr);
  return ok;
}

// A widget id and the get_type function of the class the code treats it as; the function is called
// when checking, which registers the type if needed.
struct Id {
  const char* id;
  GType (*type)();
};

struct Layout {
  const char* name;
  std::vector<Id> ids;
};

// Must list exactly the layouts compiled into the resource bundle, since the first test compares
// the two sets.
const std::vector<Layout>& layouts() {
  static const std::vector<Layout> table = {
      {"DriverEditor.ui",
       {{"content", gtk_grid_get_type},
        {"id", gtk_entry_get_type},
        {"type", gtk_combo_box_text_get_type},
        {"layout", gtk_combo_box_text_get_type},
        {"components", gtk_entry_get_type},
        {"add-component", gtk_button_get_type},
        {"add-missing", gtk_button_get_type},
        {"detect", gtk_button_get_type},
        {"offset", gtk_spin_button_get_type},
        {"size", gtk_spin_button_get_type},
        {"block-size", gtk_spin_button_get_type},
        {"member-offset", gtk_spin_button_get_type},
        {"member-size", gtk_spin_button_get_type}}},
      {"FindDialog.ui",
       {{"content", gtk_box_get_type},
        {"text", gtk_entry_get_type},
        {"range", gtk_check_button_get_type},
        {"from", gtk_entry_get_type},
        {"to", gtk_entry_get_type}}},
      {"MaskDialog.ui", {{"content", gtk_box_get_type}, {"mask", gtk_entry_get_type}}},
      {"FilterDialog.ui",
       {{"content", gtk_box_get_type}, {"rows", gtk_box_get_type}, {"empty-folders", gtk_check_button_get_type}}},
      {"PreferencesDialog.ui",
       {{"content", gtk_scrolled_window_get_type},
        {"stack-trace", gtk_check_button_get_type},
        {"filter-invalid", gtk_check_button_get_type},
        {"read-mode", gtk_combo_box_text_get_type},
        {"language", gtk_combo_box_text_get_type},
        {"temporary", gtk_entry_get_type},
        {"oem-charset", gtk_entry_get_type},
        {"codepage", gtk_entry_get_type},
        {"arj-name", gtk_entry_get_type},
        {"id3v1", gtk_entry_get_type},
        {"id3v2", gtk_entry_get_type},
        {"size-limit-row", gtk_grid_get_type}}},
      {"WizardPageClone.ui",
       {{"content", gtk_box_get_type},
        {"source", gtk_label_get_type},
        {"destination", gtk_label_get_type},
        {"source-start", gtk_spin_button_get_type},
        {"sectors", gtk_spin_button_get_type},
        {"destination-start", gtk_spin_button_get_type}}},
      {"WizardPageScanner.ui",
       {{"content", gtk_box_get_type},
        {"source", gtk_label_get_type},
        {"start-lba", gtk_spin_button_get_type},
        {"sectors", gtk_spin_button_get_type},
        {"counter-tables", gtk_entry_get_type},
        {"counter-boots", gtk_entry_get_type},
        {"counter-fats", gtk_entry_get_type},
        {"counter-directories", gtk_entry_get_type},
        {"counter-ntfs", gtk_entry_get_type},
        {"counter-cbr", gtk_entry_get_type},
        {"clear", gtk_button_get_type}}},
  };
  return table;
}

TEST(UiFiles, EveryLayoutLoadsWithTheIdsTheCodeLooksUp) {
  if (!haveDisplay()) GTEST_SKIP() << "no display to create widgets on";
  // The resources must be registered before they can be enumerated or loaded.
  gtk::registerUiResources();

  // A layout compiled in but missing here would be looked up unchecked.
  std::set<std::string> compiled;
  gchar** names = g_resources_enumerate_children(gtk::kUiResourcePath, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  for (gchar** n = names; n && *n; ++n) compiled.insert(*n);
  g_strfreev(names);
  std::set<std::string> listed;
  for (const Layout& layout : layouts()) listed.insert(layout.name);
  EXPECT_EQ(compiled, listed);

  for (const Layout& layout : layouts()) {
    const std::string path = std::string(gtk::kUiResourcePath) + layout.name;
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    // A failed load is recorded, but the id checks still run, so each missing id shows as a
    // failure of its own.
    const bool loaded = gtk_builder_add_from_resource(builder, path.c_str(), &error);
    EXPECT_TRUE(loaded) << path << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
    for (const Id& id : layout.ids) {
      GObject* object = gtk_builder_get_object(builder, id.id);
      // The type check below would dereference a null object, so a missing id is reported and
      // skipped.
      if (!object) {
        ADD_FAILURE() << path << " holds no \"" << id.id << "\"";
        continue;
      }
      // G_TYPE_CHECK_INSTANCE_TYPE also accepts subclasses of the listed class.
      EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(object, id.type()))
          << path << " \"" << id.id << "\" is a " << G_OBJECT_TYPE_NAME(object) << ", not a " << g_type_name(id.type());
    }
    // The code packs it into a dialog of its own.
    GObject* content = gtk_builder_get_object(builder, "content");
    // content must be a widget with no parent that is not a window of its own.
    EXPECT_TRUE(content && GTK_IS_WIDGET(content) && !gtk_widget_get_parent(GTK_WIDGET(content)) &&
                !GTK_IS_WINDOW(content))
        << path;
    g_object_unref(builder);
  }
}

// Reads the ATK accessible name, giving an empty string when there is none, so it compares cleanly
// with std::string.
std::string accessibleName(GtkWidget* widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name ? name : "";
}

// For each case, sets LANGUAGE, builds the layout through UiFile and compares one field's
// accessible name in that language.
TEST(UiFiles, TextsAreTranslatedAndFieldsNamedAfterTheirLabels) {
  if (!haveDisplay()) GTEST_SKIP() << "no display to create widgets on";
  // Only the C.UTF-8 locale may exist on the machine; LANGUAGE then picks the catalogue.
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  // Points the text domain at the catalogues under the build's lib/locale, so translations are
  // found without installing them.
  bindtextdomain(TVX_TEXT_DOMAIN, TOLVEX_BIN_DIR "/lib/locale");
  bind_textdomain_codeset(TVX_TEXT_DOMAIN, "UTF-8");
  struct Case {
    const char* language;
    const char* layout;
    const char* id;
    const char* name;
  };
  const Case cases[] = {
      {"de", "FindDialog.ui", "text", "Suchen nach"},  // from the label "_Look For", translated
      {"de", "FindDialog.ui", "from", "Von"},          // an accessible name of its own
      {"de", "PreferencesDialog.ui", "oem-charset", "OEM-Zeichensatz"},
      {"de", "DriverEditor.ui", "components", "Bestandteil-IDs"},
      {"en", "DriverEditor.ui", "id", "ID"},
      {"en", "DriverEditor.ui", "member-size", "Member Size"},
      {"de", "WizardPageScanner.ui", "counter-boots", "Bootsektoren"},
      {"en", "WizardPageScanner.ui", "start-lba", "Starting LBA"},
      {"de", "WizardPageClone.ui", "destination-start", "Start-LBA"},
      {"en", "FindDialog.ui", "text", "Look For"},
      {"en", "MaskDialog.ui", "mask", "Mask"},
      {"en", "PreferencesDialog.ui", "read-mode", "Read Error Processing Mode"},
      {"en", "PreferencesDialog.ui", "id3v2", "MP3 ID3v2"},
  };
  for (const Case& c : cases) {
    // ScopedEnv sets LANGUAGE for one row.
    ScopedEnv language("LANGUAGE", c.language);
    ++_nl_msg_cat_cntr;
    const gtk::UiFile ui(c.layout);
    EXPECT_EQ(accessibleName(ui.widget(c.id)), c.name) << c.language << " " << c.layout << " " << c.id;
  }
  {
    ScopedEnv language("LANGUAGE", "de");
    ++_nl_msg_cat_cntr;
    const gtk::UiFile ui("PreferencesDialog.ui");
    // Item 1 of the read-mode list; its text comes through the catalogue as well as the labels.
    gtk_combo_box_set_active(GTK_COMBO_BOX(ui.widget("read-mode")), 1);
    gchar* item = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(ui.widget("read-mode")));
    EXPECT_STREQ(item, "Blockweise (schnell)");
    g_free(item);
  }
  // Restores the C locale and bumps the counter again, so later tests do not get German texts
  // cached here.
  std::setlocale(LC_ALL, "C");
  ++_nl_msg_cat_cntr;
}

}  // namespace
