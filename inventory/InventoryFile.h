#pragma once
// The inventory's place on disk: its private folder, a file only its owner
// reads, and moving a bad file aside (never deleting it).
#include <cstdint>
#include <string>

namespace zarvent::inventory {

// Makes the file's folder and any missing parents, each 0700, and the file
// itself 0600 when it does not exist yet. The way there may pass through
// symbolic links (a linked home or state folder); the file and its own
// folder may not be links. Returns the path with those links resolved, the
// one to open. Throws InventoryError.
std::string PrepareInventoryFile(const std::string& path);

// Renames the file (and its write-ahead log and shared memory files, which
// belong to it) to "<path>.bad-<UTC time>[-n]", a name not yet taken; returns
// that name. Throws InventoryError.
std::string MoveAside(const std::string& path, std::int64_t now);

}  // namespace zarvent::inventory
