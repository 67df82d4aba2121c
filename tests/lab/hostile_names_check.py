"""Checks what zarvent-scan printed and exported for hosts with hostile names.

  hostile_names_check.py console OUT EXPECT
      OUT: the scanner's stdout. EXPECT: one line per address of the range,
      "IP STATE MAC NAMES", NAMES a comma list of the hex-encoded bytes each
      acceptable computer name may have (the name as given, or 无 when the
      system resolver refuses it).
  hostile_names_check.py csv|json OUT EXPECT
      OUT: the scanner's stdout with --format csv or json, for the same range
      and EXPECT as above: the same names (empty for 无), a CSV field that a
      spreadsheet would take for a formula behind an apostrophe, and no
      control character anywhere but the CSV line ends.
  hostile_names_check.py export FORMAT FILE OUT
      FILE: what --output wrote (FORMAT txt, xls or xlsx) in the same run that
      printed OUT (already checked): header row, then every row as printed,
      each cell as the exporters clean it (bytes that are not UTF-8 become
      U+FFFD).
Prints one line per problem; exits 1 when there is any.
"""
import re
import sys

HEADER = ["序号", "IP地址", "状态", "计算机名称", "Mac地址"]
problems = []


def problem(text):
    problems.append(text)


def rows_of(out_bytes):
    lines = out_bytes.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines[:-2], lines[-2:]


def check_console(out_path, expect_path):
    out = open(out_path, "rb").read()
    rows, counts = rows_of(out)
    expect = [l.split() for l in open(expect_path, encoding="utf-8") if l.strip()]
    if len(rows) != len(expect):
        problem("%d rows, wanted %d" % (len(rows), len(expect)))
    ok = 0
    for i, (row, (ip, state, mac, names)) in enumerate(zip(rows, expect), 1):
        fields = row.split(b"\t")
        if len(fields) != 5:
            problem("row %d has %d fields: %r" % (i, len(fields), row[:120]))
            continue
        allowed = [bytes.fromhex(h) for h in names.split(",")]
        want = [str(i).encode(), ip.encode(), state.encode(), None, mac.encode()]
        for col, (got, w) in enumerate(zip(fields, want)):
            if w is not None and got != w:
                problem("row %d column %d is %r, wanted %r" % (i, col + 1, got[:80], w))
        if fields[3] not in allowed:
            problem("row %d name is %r, wanted one of %r" % (i, fields[3][:80], [a[:40] for a in allowed]))
        ok += fields[2] == "连接成功".encode()
    wanted = ("  检测结果：%d个IP不能Ping通" % (len(rows) - ok), " 共%d行,其中%d个IP能Ping通" % (len(rows), ok))
    if [c.decode("utf-8", "replace") for c in counts] != list(wanted):
        problem("count lines %r, wanted %r" % (counts, wanted))


def expected_rows(expect_path):
    """(ip, state, mac, [acceptable names as text]) per line of EXPECT; 无
    is the empty text that CSV and JSON write for a name not found."""
    rows = []
    for line in open(expect_path, encoding="utf-8"):
        if not line.strip():
            continue
        ip, state, mac, names = line.split()
        texts = [bytes.fromhex(h).decode("utf-8", "replace") for h in names.split(",")]
        rows.append((ip, state, "" if mac == "无" else mac, ["" if t == "无" else t for t in texts]))
    return rows


def check_bytes(out):
    """Control characters in the output itself: only CSV's CR LF may be there."""
    text = out.decode("utf-8", "replace")
    for i, ch in enumerate(text):
        code = ord(ch)
        if (code < 0x20 and ch not in "\r\n") or 0x7F <= code <= 0x9F:
            problem("control character U+%04X at %d: %r" % (code, i, text[max(0, i - 20):i + 20]))
            return


FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def check_hosts(hosts, expect_path, shown_name):
    """hosts: (address, answered, state, name, mac) as parsed."""
    expect = expected_rows(expect_path)
    if len(hosts) != len(expect):
        problem("%d hosts, wanted %d" % (len(hosts), len(expect)))
    for i, (host, (ip, state, mac, names)) in enumerate(zip(hosts, expect), 1):
        got = host[:3] + host[4:]
        want = (ip, state == "连接成功", state, mac)
        if got != want:
            problem("host %d is %r, wanted %r" % (i, got, want))
        name = host[3]
        allowed = [shown_name(n) for n in names]
        if name not in allowed:
            problem("host %d name is %r, wanted one of %r" % (i, name[:80], [a[:40] for a in allowed]))


def check_csv(out_path, expect_path):
    import csv
    import io
    out = open(out_path, "rb").read()
    check_bytes(out)
    records = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
    header = ["address", "answered", "state", "name", "mac", "vendor", "rtt_ms",
              "present", "name_source", "mac_local", "macs", "conflict", "kind", "services",
              "first_seen", "last_seen", "new", "previous_address"]
    if not records or records[0] != header:
        problem("header %r, wanted %r" % (records[:1], header))
        return
    hosts = []
    for r in records[1:]:
        if len(r) != len(header):
            problem("record with %d fields: %r" % (len(r), r[:8]))
            continue
        hosts.append((r[0], r[1] == "true", r[2], r[3], r[4]))
        for field in r:
            if field.startswith(FORMULA_STARTS):
                problem("a field a spreadsheet would evaluate: %r" % field[:80])
    shown = lambda n: "'" + n if n.startswith(FORMULA_STARTS) else n
    check_hosts(hosts, expect_path, shown)


def check_json(out_path, expect_path):
    import json
    out = open(out_path, "rb").read()
    check_bytes(out)
    doc = json.loads(out.decode("utf-8"))
    hosts = [(h["address"], h["answered"], h["state"], h["name"], h["mac"]) for h in doc["hosts"]]
    check_hosts(hosts, expect_path, lambda n: n)


def expected_grid(out_path):
    rows, _ = rows_of(open(out_path, "rb").read())
    return [HEADER] + [[c.decode("utf-8", "replace") for c in r.split(b"\t")] for r in rows]


def compare(grid, want):
    if len(grid) != len(want):
        problem("%d rows, wanted %d" % (len(grid), len(want)))
    for i, (got, w) in enumerate(zip(grid, want)):
        if got != w:
            problem("row %d is %r, wanted %r" % (i + 1, [c[:60] for c in got], [c[:60] for c in w]))


def read_txt(path):
    data = open(path, "rb").read()
    try:
        text = data.decode("gb18030")
    except UnicodeDecodeError as e:
        problem("not GB18030: %s" % e)
        return []
    if not text.endswith("\r\n"):
        problem("last line does not end with CR LF")
    grid = []
    for n, line in enumerate(text.split("\r\n")[:-1], 1):
        if line.count("|") != 5 or not line.endswith("|"):
            problem("line %d has %d '|': %r" % (n, line.count("|"), line[:120]))
        grid.append(line.split("|")[:-1])
    return grid


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    grid = []
    for r in range(sheet.nrows):
        cells = sheet.row(r)
        for c in cells:
            if c.ctype != xlrd.XL_CELL_TEXT:
                problem("xls row %d: a cell of type %d, not text: %r" % (r + 1, c.ctype, c.value))
        grid.append([str(c.value) for c in cells])
    return grid


def read_xlsx(path):
    import zipfile
    import xml.etree.ElementTree as ET
    import openpyxl
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    sheet = openpyxl.load_workbook(path).worksheets[0]  # must load at all
    for row in sheet.iter_rows():
        for c in row:
            if c.value is not None and c.data_type != "s":
                problem("xlsx %s: a cell of type %r, not text: %r" % (c.coordinate, c.data_type, c.value))
    # The texts from the XML itself: openpyxl undoes only the escape of "_",
    # a spreadsheet application every _xHHHH_, in one pass.
    with zipfile.ZipFile(path) as archive:
        strings = [
            "".join(t.text or "" for t in si.iter(ns + "t"))
            for si in ET.fromstring(archive.read("xl/sharedStrings.xml")).iter(ns + "si")
        ]
        root = ET.fromstring(archive.read("xl/worksheets/sheet1.xml"))
    grid = []
    for row in root.iter(ns + "row"):
        cells = []
        for c in row.iter(ns + "c"):
            v = c.find(ns + "v")
            text = strings[int(v.text)] if c.get("t") == "s" and v is not None else ""
            cells.append(re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text))
        grid.append(cells)
    return grid


def main():
    if sys.argv[1] == "console":
        check_console(sys.argv[2], sys.argv[3])
    elif sys.argv[1] in ("csv", "json"):
        try:
            {"csv": check_csv, "json": check_json}[sys.argv[1]](sys.argv[2], sys.argv[3])
        except Exception as e:  # output that does not parse is the finding itself
            problem("cannot read the %s output: %s: %s" % (sys.argv[1], type(e).__name__, e))
    else:
        fmt, path, out = sys.argv[2:5]
        try:
            grid = {"txt": read_txt, "xls": read_xls, "xlsx": read_xlsx}[fmt](path)
        except Exception as e:  # an unreadable workbook is the finding itself
            problem("cannot read %s: %s: %s" % (fmt, type(e).__name__, e))
            grid = None
        if grid is not None:
            want = expected_grid(out)
            if fmt == "txt":
                # The text file has no quoting: a "|" or line break inside a
                # cell is written as the full-width bar or U+FFFD instead.
                want = [[c.replace("|", "\uff5c").replace("\r", "\ufffd").replace("\n", "\ufffd")
                         for c in row] for row in want]
            compare(grid, want)
    for p in problems[:20]:
        print(p)
    if len(problems) > 20:
        print("... and %d more" % (len(problems) - 20))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
