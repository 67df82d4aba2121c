"""Reads back the first sheet of an .xlsx for the export tests.

openpyxl loads the workbook (so it must be valid) and gives the cell types and
column widths; the cell texts come from the file's own XML, decoded the way
the spreadsheet application reads _xHHHH_ escapes, which openpyxl does not.
Prints one line per fact: "width LETTER VALUE" and "cell ROW COLUMN TYPE HEX",
HEX being the UTF-8 bytes of the text.
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def decode(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def shared_strings(archive):
    if "xl/sharedStrings.xml" not in archive.namelist():
        return []
    root = ET.fromstring(archive.read("xl/sharedStrings.xml"))
    return ["".join(t.text or "" for t in si.findall(".//m:t", NS) if t not in si.findall("m:rPh//m:t", NS))
            for si in root.findall("m:si", NS)]


def main(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    print("sheets", len(book.worksheets))
    for letter, dim in sorted(sheet.column_dimensions.items()):
        if dim.width:
            for index in range(dim.min or 0, (dim.max or 0) + 1):
                print("width", index, dim.width)
    with zipfile.ZipFile(path) as archive:
        strings = shared_strings(archive)
        root = ET.fromstring(archive.read("xl/worksheets/sheet1.xml"))
    for c in root.iter("{%s}c" % NS["m"]):
        ref = c.get("r")
        cell = sheet[ref]
        v = c.find("m:v", NS)
        text = decode(strings[int(v.text)]) if c.get("t") == "s" and v is not None else ""
        print("cell", cell.row, cell.column, cell.data_type, text.encode("utf-8").hex())


main(sys.argv[1])
