#pragma once
// What zarvent-scan does with the device inventory instead of a scan:
// --devices, --forget, --wake and --import-devices.
#include "CliOptions.h"

namespace zarvent::cli {

// Runs the one inventory command the options hold; prints its results to
// standard output and its errors to standard error; returns the exit status.
int RunInventoryCommand(const CliOptions& options);

}  // namespace zarvent::cli
