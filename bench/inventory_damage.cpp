// Reading a damaged inventory back: an inventory of N devices with K leaf
// pages of its rows overwritten (and, with --index, its address index too),
// then the first list of devices, which finds the damage, moves the file
// aside and carries what reads into a new one. Prints the time that takes,
// the devices carried and the file sizes; no assertion.
//
//   zarvent-inventory-damage-bench [N [--index]]     default 100 000
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DeviceInventory.h"

namespace {

using namespace zarvent;
using Clock = std::chrono::steady_clock;

// Lets DeviceInventory create the file with its tables and close it again, then inserts the rows
// straight through SQLite, bypassing Record.
void Fill(const std::string& path, int devices) {
  { inventory::DeviceInventory made(path); }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // One transaction holds all the inserts; otherwise each row would be committed on its own, which
  // is far slower.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO devices (mac, address, name, name_source, vendor, first_seen,"
                     " last_seen) VALUES (?, ?, ?, 1, 'Intel Corporate', 1000, 2000)",
                     -1, &insert, nullptr);
  for (int i = 0; i < devices; ++i) {
    // The low three bytes of i keep the addresses distinct up to 2^24 devices: i = 100000 gives 00
    // 1b 21 01 86 a0 and 10.1.134.160.
    const unsigned char mac[6] = {0x00,
                                  0x1b,
                                  0x21,
                                  static_cast<unsigned char>(i >> 16),
                                  static_cast<unsigned char>(i >> 8),
                                  static_cast<unsigned char>(i)};
    const std::string address = "10." + std::to_string((i >> 16) & 255) + "." +
                                std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
    const std::string name = "host-" + address + ".lan";
    sqlite3_bind_blob(insert, 1, mac, 6, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, address.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it for the next row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Collects the first column of each row as a page number. A query that cannot be prepared, as when
// SQLite was built without dbstat, gives an empty list, which main checks for.
std::vector<int> Pages(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* query = nullptr;
  std::vector<int> pages;
  if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK)
    while (sqlite3_step(query) == SQLITE_ROW) pages.push_back(sqlite3_column_int(query, 0));
  sqlite3_finalize(query);
  sqlite3_close(db);
  return pages;
}

// Opening for both reading and writing keeps the rest of the file; writing alone would truncate
// it. SQLite numbers pages from 1, so page 3 starts at byte 8192. The arithmetic holds only for
// pages of 4096 bytes.
void Spoil(const std::string& path, const std::vector<int>& pages) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::string garbage(4096, '\x5a');
  for (int page : pages) {
    file.seekp(static_cast<std::streamoff>(page - 1) * 4096);
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int devices = argc > 1 ? std::atoi(argv[1]) : 100000;
  const bool index = argc > 2 && std::strcmp(argv[2], "--index") == 0;
  const auto folder = std::filesystem::temp_directory_path() / "zarvent-damage-bench";
  std::printf("%d devices%s\n", devices, index ? ", the address index damaged too" : "");
  for (const int damaged : {1, 10, 100}) {
    // Each round builds a fresh inventory, so damage from the previous round doesn't add to this
    // one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "devices.db").string();
    Fill(path, devices);
    const std::vector<int> leaves = Pages(
        path,
        "SELECT pageno FROM dbstat WHERE name = 'devices' AND pagetype = 'leaf' ORDER BY path");
    if (leaves.empty()) {
      std::printf("this SQLite lists no pages (dbstat)\n");
      return 1;
    }
    // Takes the middle leaf of each of K equal slices, spreading the damage over the table: 10 out
    // of 1000 leaves gives 50, 150, up to 950. With fewer leaves than K, some repeat.
    std::vector<int> spoiled;
    for (int k = 0; k < damaged; ++k)
      spoiled.push_back(leaves[(static_cast<std::size_t>(k) * 2 + 1) * leaves.size() /
                               (static_cast<std::size_t>(damaged) * 2)]);
    // No page type is asked for here, so the index loses its interior pages as well as its leaves.
    if (index)
      for (int page : Pages(path, "SELECT pageno FROM dbstat WHERE name = 'devices_by_address'"))
        spoiled.push_back(page);
    Spoil(path, spoiled);
    // Measured before the inventory is opened, so this is the damaged file's size, not that of its
    // replacement.
    const auto size = std::filesystem::file_size(path);
    // The clock covers both opening the inventory and listing its devices.
    const auto start = Clock::now();
    inventory::DeviceInventory inventory(path);
    const std::size_t listed = inventory.Devices().size();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf(
        "%3d of %zu leaves damaged: %8.1f ms to find, carry and list; %zu carried, %zu listed;"
        " %.1f MB file\n",
        damaged, leaves.size(), ms, inventory.Damage() ? inventory.Damage()->carried : 0, listed,
        static_cast<double>(size) / 1e6);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
