#include "gtk/wizard/WizardPageClone.h"

#include "clone/Clone.h"
#include "gtk/EngineOptions.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/ProgressBox.h"
#include "gtk/wizard/LbaFields.h"
#include "main/Intl.h"
#include "storage/Description.h"
#include "storage/Sector.h"
#include "storage/TestFaults.h"
#include "storage/VirtualDriver.h"

namespace gtk {

namespace {

// A frame with the description of one side and a grid for its fields.
GtkWidget* sideFrame(GtkWidget* area, const char* title, const std::string& description) {
  GtkWidget* frame = gtk_frame_new(_(title));
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  g_object_set(grid, "margin", 6, nullptr);
  GtkWidget* label = gtk_label_new(description.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_grid_attach(GTK_GRID(grid), label, 0, 0, 4, 1);
  gtk_container_add(GTK_CONTAINER(frame), grid);
  gtk_box_pack_start(GTK_BOX(area), frame, FALSE, FALSE, 0);
  return grid;
}

}  // namespace

void WizardPageClone::build(const Clone& clone) {
  GtkWidget* area = wizard_.pageArea();
  GtkWidget* source = sideFrame(area, N_("Source"), state_.analyzer.driver().facts().label);
  sourceStart_ = lbaSpinButton(clone.lastSourceStart(), clone.area.srcStart);
  sectors_ = lbaSpinButton(clone.sourceTotal(), clone.area.remaining);
  gtk_grid_attach(GTK_GRID(source), captionFor(N_("Starting LBA"), sourceStart_), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(source), sourceStart_, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(source), captionFor(N_("Sectors"), sectors_), 2, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(source), sectors_, 3, 1, 1, 1);

  const std::string target = descriptionLabel(state_.destination.description, kLabelWithId | kLabelTranslate);
  GtkWidget* destination = sideFrame(area, N_("Destination"), target);
  destinationStart_ = lbaSpinButton(clone.lastDestinationStart(), clone.area.dstStart);
  gtk_grid_attach(GTK_GRID(destination), captionFor(N_("Starting LBA"), destinationStart_), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(destination), destinationStart_, 1, 1, 1, 1);
}

void WizardPageClone::readFields(CloneArea& area) const {
  area.srcStart = lbaSpinValue(sourceStart_);
  area.remaining = lbaSpinValue(sectors_);
  area.dstStart = lbaSpinValue(destinationStart_);
}

void WizardPageClone::showFields(const CloneArea& area) {
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(sourceStart_), double(area.srcStart));
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(sectors_), double(area.remaining));
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(destinationStart_), double(area.dstStart));
}

bool WizardPageClone::copy(Clone& clone) {
  dt::WriterPtr writer = buildWriter(state_.destination.description, &state_.ui);
  if (!writer) return false;
  clone.onProgress = [](ProgressBoxIC& box, uint64_t sectors) {
    // The window counts the run's sectors and shows them as bytes.
    if (auto* window = dynamic_cast<ProgressBox*>(&box)) {
      window->setUnit(kSectorSize);
      window->setMode(ProgressBox::kProgress, sectors * kSectorSize);
    }
  };
  clone.onChunk = [this, &clone] { showFields(clone.area); };
  const CloneEnd end = clone.clone(*writer);
  clone.onChunk = nullptr;
  // A failed flush puts the area back to where the run began.
  showFields(clone.area);
  return end == CloneEnd::Complete;
}

int WizardPageClone::run() {
  wizard_.clearPage();
  const std::string description = std::string(_("Clone Source to Destination.")) + _(" Press F1 for more Help.");
  wizard_.setPage(_("Clone"), description, mayGoBack_, "clone");
  uint64_t destinationSize = 0;
  if (!state_.analyzer.hasDriver() ||
      !destinationBytes(state_.destination.description, &state_.ui, destinationSize, cloneRunOptions()))
    return kResponsePageCancel;
  std::string error;
  const DriverPtr source = withTestFaults(state_.analyzer.sharedDriver(), error);
  if (!source) {
    state_.ui.error(escapeMarkup(error));
    return kResponsePageCancel;
  }
  Clone clone(*source, destinationSize, state_.ui, cloneRunOptions());
  build(clone);
  PageContentScope content(wizard_);

  for (;;) {
    const int response = wizard_.runPage();
    if (response != kResponseNext) return response;
    readFields(clone.area);
    const bool agreed = clone.cloneAreas();
    // A cut area shows what is left of it, whatever the answer.
    showFields(clone.area);
    if (!agreed || !clone.confirmDestroy()) continue;
    if (copy(clone)) return response;
  }
}

}  // namespace gtk
