/*
 * Keeps one process-wide observer and calls it at each step passed.
 */
#include "ExportSteps.h"

#include <atomic>

namespace zarvent::exporting {
namespace {

std::atomic<ExportStepObserver> observer{nullptr};

}  // namespace

void SetExportStepObserver(ExportStepObserver newObserver) { observer.store(newObserver); }

void PassExportStep(ExportStep step) {
  // Loaded once, so a concurrent reset to nullptr cannot fall between test and call.
  if (ExportStepObserver current = observer.load()) current(step);
}

}  // namespace zarvent::exporting
