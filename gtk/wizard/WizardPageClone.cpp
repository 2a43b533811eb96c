/*
 * Runs the clone page: it wraps the Analyzer's driver with test faults, builds a Clone sized to
 * the Destination, and shows the source start, sector count and destination start fields. Each
 * Next reads the fields into clone.area and lets the engine check and possibly cut the area. Only
 * after the area is accepted and destruction is confirmed does it copy through a writer opened on
 * the Destination. During the copy, each chunk writes the engine's area back into the fields, so
 * after a stop the fields show where to go on.
 */
#include "gtk/wizard/WizardPageClone.h"

#include "clone/Clone.h"
#include "gtk/EngineOptions.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/ProgressBox.h"
#include "gtk/dialogs/UiFile.h"
#include "gtk/wizard/LbaFields.h"
#include "main/Intl.h"
#include "storage/Description.h"
#include "storage/Sector.h"
#include "storage/TestFaults.h"
#include "storage/VirtualDriver.h"

namespace gtk {

void WizardPageClone::build(const Clone& clone) {
  const UiFile ui("WizardPageClone.ui");
  gtk_label_set_text(GTK_LABEL(ui.widget("source")), state_.analyzer.driver().facts().label.c_str());
  const std::string target = descriptionLabel(state_.destination.description, kLabelWithId | kLabelTranslate);
  gtk_label_set_text(GTK_LABEL(ui.widget("destination")), target.c_str());
  sourceStart_ = ui.widget("source-start");
  sectors_ = ui.widget("sectors");
  destinationStart_ = ui.widget("destination-start");
  // Each field's upper bound comes from the engine, and its starting value from clone.area.
  setLbaLimit(sourceStart_, clone.lastSourceStart(), clone.area.srcStart);
  setLbaLimit(sectors_, clone.sourceTotal(), clone.area.remaining);
  setLbaLimit(destinationStart_, clone.lastDestinationStart(), clone.area.dstStart);
  gtk_box_pack_start(GTK_BOX(wizard_.pageArea()), ui.widget("content"), FALSE, FALSE, 0);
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
  // The engine reports the run's sector count. A ProgressBox is switched to a bytes scale of
  // sectors times kSectorSize, with a unit of kSectorSize; any other progress box is left as it
  // is.
  clone.onProgress = [](ProgressBoxIC& box, uint64_t sectors) {
    // The window counts the run's sectors and shows them as bytes.
    if (auto* window = dynamic_cast<ProgressBox*>(&box)) {
      window->setUnit(kSectorSize);
      window->setMode(ProgressBox::kProgress, sectors * kSectorSize);
    }
  };
  // Captures clone by reference, so it is cleared as soon as clone() returns.
  clone.onChunk = [this, &clone] { showFields(clone.area); };
  const CloneEnd end = clone.clone(*writer);
  clone.onChunk = nullptr;
  // A failed flush puts the area back to where the run began.
  showFields(clone.area);
  // Any end other than Complete keeps the person on the page.
  return end == CloneEnd::Complete;
}

int WizardPageClone::run() {
  wizard_.clearPage();
  const std::string description = std::string(_("Clone Source to Destination.")) + _(" Press F1 for more Help.");
  wizard_.setPage(_("Clone"), description, mayGoBack_, "clone");
  uint64_t destinationSize = 0;
  // Without a Source, or when the Destination's size cannot be read, the page cancels before
  // building anything.
  if (!state_.analyzer.hasDriver() ||
      !destinationBytes(state_.destination.description, &state_.ui, destinationSize, cloneRunOptions()))
    return kResponsePageCancel;
  std::string error;
  // Every clone reads through the wrapped driver, not the Analyzer's driver directly.
  const DriverPtr source = withTestFaults(state_.analyzer.sharedDriver(), error);
  if (!source) {
    state_.ui.error(escapeMarkup(error));
    return kResponsePageCancel;
  }
  Clone clone(*source, destinationSize, state_.ui, cloneRunOptions());
  build(clone);
  PageContentScope content(wizard_);

  // Only Next is handled here; any other response leaves the page with that response.
  for (;;) {
    const int response = wizard_.runPage();
    if (response != kResponseNext) return response;
    readFields(clone.area);
    // clone.area is read again after the checks, because the engine may have cut it.
    const bool agreed = clone.cloneAreas();
    // A cut area shows what is left of it, whatever the answer.
    showFields(clone.area);
    // A refusal at either step keeps the page open with the fields as shown.
    if (!agreed || !clone.confirmDestroy()) continue;
    // A copy that did not finish keeps the page open, so pressing Next again copies what remains.
    if (copy(clone)) return response;
  }
}

}  // namespace gtk
