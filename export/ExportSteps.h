#pragma once
// The moments of an export at which a signal could end the program with
// something half done on the disk (or, for the workbook's parts, where it
// must not have anything on the disk); tests stop the program there.
namespace zarvent::exporting {

enum class ExportStep {
  TemporaryOpened,     // the file beside the target exists, still empty
  ContentWritten,      // it holds the whole content, the target is not replaced yet
  TemporaryNamed,      // an unnamed file got a name beside the target, to be renamed
  WorkbookPartOpened,  // the workbook library got a file for one part of the workbook
  ScratchFolderMade,   // without /proc: the workbook's scratch folder exists, the workbook not yet
  WorkbookBuilt,       // the workbook is complete in memory or in its scratch folder
};

using ExportStepObserver = void (*)(ExportStep);

// For tests; called on the exporting thread. nullptr: no observer.
void SetExportStepObserver(ExportStepObserver observer);
void PassExportStep(ExportStep step);

}  // namespace zarvent::exporting
