#pragma once
// The inventory's place on disk: its private folder, a file only its owner
// reads, and moving a bad file aside (never deleting it).
#include <cstdint>
#include <string>

namespace zarvent::inventory {

// Makes the file's folder and any missing parents, each 0700, and the file
// itself 0600 when it does not exist yet. Throws InventoryError.
void PrepareInventoryFile(const std::string& path);

// Renames the file (and its write-ahead log and shared memory files, which
// belong to it) to "<path>.bad-<UTC time>[-n]", a name not yet taken; returns
// that name. Throws InventoryError.
std::string MoveAside(const std::string& path, std::int64_t now);

}  // namespace zarvent::inventory
