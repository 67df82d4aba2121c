#!/usr/bin/env python3
"""Makes a device inventory large and damages it as a bad sector would.

Usage: spoil_inventory.py DB COUNT rows|rows-and-index

Adds COUNT devices below the lab's MACs (00-22-00-00-xx-xx at 10.1.x.x),
then overwrites the last leaf page of the devices table (the one holding the
largest MACs, the lab's), and with rows-and-index every page of the address
index too. The file's header and schema stay whole: opening finds nothing.
Prints the number of devices in the file, then what SQLite itself still
finds by exact lookups of every MAC: the number that still read, and the
lab's MACs (02-5A-...) that do not. Run it as the file's owner: SQLite makes its log files as that user.
"""
import sqlite3
import sys

db, count, what = sys.argv[1], int(sys.argv[2]), sys.argv[3]

con = sqlite3.connect(db)
con.executemany(
    "INSERT INTO devices (mac, address, name, name_source, vendor, first_seen, last_seen)"
    " VALUES (?, ?, ?, 1, 'Maker', 1000, 2000)",
    [(bytes([0, 0x22, 0, 0, i // 256, i % 256]), "10.1.%d.%d" % (i // 256, i % 256),
      "filler-%d.a-longer-name.lan" % i) for i in range(count)])
con.commit()
macs = [r[0] for r in con.execute("SELECT mac FROM devices")]
pages = [r[0] for r in con.execute(
    "SELECT pageno FROM dbstat WHERE name = 'devices' AND pagetype = 'leaf' ORDER BY path")][-1:]
if what == "rows-and-index":
    pages += [r[0] for r in con.execute("SELECT pageno FROM dbstat WHERE name = 'devices_by_address'")]
size = con.execute("PRAGMA page_size").fetchone()[0]
con.close()  # the last connection: the log goes into the file

with open(db, "r+b") as f:
    for page in pages:
        f.seek((page - 1) * size)
        f.write(bytes((((page - 1) * size + i) * 7) & 0xFF for i in range(size)))

con = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
reads, lost = 0, []
for mac in macs:
    try:
        con.execute("SELECT name FROM devices WHERE mac = ?", (mac,)).fetchall()
        reads += 1
    except sqlite3.DatabaseError:
        if mac[0] == 0x02:
            lost.append("-".join("%02X" % b for b in mac))
con.close()
print(len(macs), reads, " ".join(lost))
