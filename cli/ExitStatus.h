#pragma once
// zarvent-scan's exit statuses, as its help and manual page list them.

namespace zarvent::cli {

enum ExitStatus {
  kOk = 0,
  kBadInput = 2,
  kNoPrivilege = 3,
  kExportFailed = 4,
  kLocalFailure = 5,  // a thread, descriptor, memory or kernel table failed here
  kOutputLost = 6,    // standard output took not all of the results; --output is written
  kNewDevices = 7,    // --fail-on-new: the scan found devices never seen before
  // The inventory could not be used where the answer depends on it:
  // --changes, --fail-on-new, --devices, --forget, --wake
  kInventoryFailed = 8,
};

}  // namespace zarvent::cli
