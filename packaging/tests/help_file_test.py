#!/usr/bin/env python3
"""Reads the built help file the way a CHM viewer does: the language in
#SYSTEM names the code page in which the contents tree, the index and the
title are read. Every page must be in the contents under its Chinese title,
readable in that code page, and every index entry and link must lead to a page
(and anchor) that the file holds.

Usage: help_file_test.py HELP.chm CODEPAGE PAGE...   (exits 77 to skip)
"""
import codecs
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SKIP = 77

# The contents tree as a reader sees it, in order.
EXPECTED_CONTENTS = [
    ("Zarvent网络检测工具 帮助", "index.html"),
    ("如何扫描", "scan.html"),
    ("结果与标记", "results.html"),
    ("设备清单", "devices.html"),
    ("网络唤醒", "wake.html"),
    ("导出结果", "export.html"),
    ("命令行程序", "cli.html"),
    ("ICMP权限", "privilege.html"),
    ("托盘、通知与关于", "tray.html"),
]
# Each feature's section (page, anchor) and words a reader looks for in it.
FEATURE_SECTIONS = [
    ("inventory: what is recorded", "devices.html", "inventory", ["MAC地址", "第一次", "最后"]),
    ("inventory: where the file lives", "devices.html", "file", ["devices.db", "XDG_STATE_HOME"]),
    ("new, moved, gone", "devices.html", "changes", ["新设备", "换地址", "已离线", "IP冲突"]),
    ("the device list window", "devices.html", "window", ["排序", "筛选", "右键菜单", "导出"]),
    ("names and notes", "devices.html", "names", ["64", "1000", "命名设备…", "我的命名"]),
    ("CSV import and export", "devices.html", "csv", ["表头", "GB18030", "BOM", "行号"]),
    ("forgetting a device", "devices.html", "forget", ["从设备清单中删除", "撤销", "--forget"]),
    ("inventory bounds", "devices.html", "bounds", ["65536", "1024", "30天"]),
    ("inventory damage", "devices.html", "damage", ["devices.db.bad-", "退出码8"]),
    ("marks on rows", "results.html", "marks", ["新设备", "换地址", "IP冲突", "琥珀色"]),
    ("the summary", "results.html", "summary", ["新设备 2 · 换地址 1 · 已离线 3 · IP冲突 1"]),
    ("the row menu", "results.html", "menu", ["唤醒 (Wake-on-LAN)", "命名设备…"]),
    ("presence by ARP", "scan.html", "presence", ["ARP", "琥珀色", "--present"]),
    ("conflicts", "scan.html", "conflict", ["IP冲突", "多个网卡"]),
    ("Wake-on-LAN: where it goes", "wake.html", "where", ["定向广播", "每个直连"]),
    ("Wake-on-LAN from the window", "wake.html", "window", ["唤醒 (Wake-on-LAN)"]),
    ("Wake-on-LAN from the command line", "wake.html", "cli", ["--wake", "退出码2"]),
    ("notifications", "tray.html", "notify", ["等 K 台", "IP冲突"]),
    ("the save dialog", "export.html", "dialog", ["Excel2003格式文件", ".xlsx", "上次导出的文件夹"]),
    ("every option", "cli.html", "options", ["--timeout", "--wake", "--devices"]),
]
# One word per fact: the words the window and the command line no longer use.
RETIRED_WORDS = ["已移动"]
EXPECTED_TITLE = "Zarvent网络检测工具 帮助"
# Windows' ANSI code page of each help language this project may use.
CODEPAGE_OF_LCID = {0x0804: "cp936", 0x0404: "cp950", 0x0409: "cp1252"}

# #SYSTEM record codes.
SYS_CONTENTS, SYS_INDEX, SYS_DEFAULT_TOPIC, SYS_TITLE, SYS_LANGUAGE = 0, 1, 2, 3, 4


def read_system(data):
    """{code: bytes} of the #SYSTEM records (after the version word)."""
    records = {}
    at = 4
    while at + 4 <= len(data):
        code, length = struct.unpack_from("<HH", data, at)
        if at + 4 + length > len(data):
            raise ValueError(f"#SYSTEM record {code} runs past the end")
        records.setdefault(code, data[at + 4:at + 4 + length])
        at += 4 + length
    return records


def c_string(raw):
    return raw.split(b"\0", 1)[0]


class SitemapReader(html.parser.HTMLParser):
    """(Name, Local) of each text/sitemap object of a .hhc or .hhk."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.entries = []
        self._current = None

    def handle_starttag(self, tag, attrs):
        attrs = {k.lower(): v for k, v in attrs}
        if tag == "object" and attrs.get("type", "").lower() == "text/sitemap":
            self._current = {}
        elif tag == "param" and self._current is not None:
            self._current.setdefault(attrs.get("name", "").lower(), attrs.get("value", ""))

    def handle_endtag(self, tag):
        if tag == "object" and self._current is not None:
            self.entries.append((self._current.get("name"), self._current.get("local")))
            self._current = None


class PageReader(html.parser.HTMLParser):
    """Declared charset, <title>, element ids and local links of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.charsets, self.ids, self.links = [], set(), []
        self.title = ""
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta" and "content" in attrs and "charset=" in attrs["content"].lower():
            self.charsets.append(attrs["content"].lower().split("charset=", 1)[1].strip())
        if tag == "meta" and "charset" in attrs:
            self.charsets.append(attrs["charset"].lower())
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs and "://" not in attrs["href"]:
            self.links.append(attrs["href"])
        self._in_title = tag == "title"

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


class SectionReader(html.parser.HTMLParser):
    """{id: text} of each element with an id, up to the next heading."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.sections = {}
        self.open = []

    def handle_starttag(self, tag, attrs):
        if tag in ("h1", "h2"):
            self.open = []
        if "id" in dict(attrs):
            self.sections[dict(attrs)["id"]] = ""
            self.open.append(dict(attrs)["id"])

    def handle_data(self, data):
        for name in self.open:
            self.sections[name] += data


def same_codec(a, b):
    return codecs.lookup(a).name == codecs.lookup(b).name


class HelpFileTest(unittest.TestCase):
    chm = codepage = None
    pages = []

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zarvent-help-")
        out = subprocess.run(["extract_chmLib", cls.chm, cls.folder],
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(f"extract_chmLib failed: {out.stderr or out.stdout}")
        cls.system = read_system(cls.read("#SYSTEM"))
        cls.lcid = struct.unpack_from("<I", cls.system[SYS_LANGUAGE])[0]
        cls.encoding = CODEPAGE_OF_LCID.get(cls.lcid)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def read(cls, name):
        with open(os.path.join(cls.folder, name), "rb") as f:
            return f.read()

    def stored_pages(self):
        return sorted(n for n in os.listdir(self.folder) if n.endswith(".html"))

    def sitemap(self, name):
        """Entries of a stored .hhc/.hhk, decoded as a viewer decodes it."""
        try:
            text = self.read(name).decode(self.encoding)
        except UnicodeDecodeError as e:
            self.fail(f"{name} is not readable in {self.encoding}, the language's code page: {e}")
        reader = SitemapReader()
        reader.feed(text)
        return reader.entries

    def page(self, name):
        raw = self.read(name)
        # The declaration is ASCII in any of these code pages.
        probe = PageReader()
        probe.feed(raw.decode("ascii", errors="replace"))
        self.assertEqual(len(probe.charsets), 1, f"{name}: one charset declaration")
        reader = PageReader()
        try:
            reader.feed(raw.decode(probe.charsets[0]))
        except UnicodeDecodeError as e:
            self.fail(f"{name} is not in the {probe.charsets[0]} it declares: {e}")
        reader.charsets = probe.charsets
        return reader

    def test_language_names_the_texts_code_page(self):
        self.assertEqual(self.lcid, 0x0804, "Chinese (PRC)")
        self.assertIsNotNone(self.encoding)
        self.assertTrue(same_codec(self.encoding, self.codepage),
                        f"LCID {self.lcid:#x} reads {self.encoding}, "
                        f"the build wrote {self.codepage}")
        title = c_string(self.system[SYS_TITLE])
        self.assertEqual(title.decode(self.encoding, errors="replace"), EXPECTED_TITLE)
        self.assertEqual(c_string(self.system[SYS_DEFAULT_TOPIC]), b"index.html")

    def test_contents_list_every_page_under_its_title(self):
        self.assertTrue(SYS_CONTENTS in self.system, "the file names a contents tree (.hhc)")
        contents = c_string(self.system[SYS_CONTENTS]).decode("ascii")
        self.assertEqual(self.sitemap(contents), EXPECTED_CONTENTS)
        listed = sorted(local for _, local in EXPECTED_CONTENTS)
        self.assertEqual(self.stored_pages(), listed, "every stored page is in the contents")
        self.assertEqual(sorted(self.pages), listed, "the build's page list")

    def test_pages_declare_the_code_page_and_carry_their_titles(self):
        titles = dict((local, name) for name, local in EXPECTED_CONTENTS)
        for name in self.stored_pages():
            with self.subTest(page=name):
                page = self.page(name)
                declared = page.charsets[0]
                self.assertTrue(same_codec(declared, self.encoding),
                                f"declares {declared}, the language's code page is {self.encoding}")
                self.assertEqual(page.title, titles[name])

    def page_text(self, name):
        raw = self.read(name)
        return raw.decode(self.page(name).charsets[0])

    def test_every_feature_has_its_section(self):
        for what, name, anchor, words in FEATURE_SECTIONS:
            with self.subTest(feature=what):
                reader = SectionReader()
                reader.feed(self.page_text(name))
                self.assertIn(anchor, reader.sections, f"{name}#{anchor}")
                for word in words:
                    self.assertIn(word, reader.sections[anchor], f"{name}#{anchor}")

    def test_one_word_per_fact(self):
        for name in self.stored_pages():
            text = self.page_text(name)
            for word in RETIRED_WORDS:
                with self.subTest(page=name, word=word):
                    self.assertNotIn(word, text)

    def test_index_and_links_lead_to_stored_pages_and_anchors(self):
        self.assertTrue(SYS_INDEX in self.system, "the file names an index (.hhk)")
        index = c_string(self.system[SYS_INDEX]).decode("ascii")
        entries = self.sitemap(index)
        self.assertGreaterEqual(len(entries), len(EXPECTED_CONTENTS))
        for name, _ in entries:
            self.assertTrue(name and name.isprintable(), f"{index}: keyword {name!r}")
        targets = [(f"{index}: {name}", local) for name, local in entries]
        for name in self.stored_pages():
            targets += [(f"{name}: link", href) for href in self.page(name).links]
        ids = {name: self.page(name).ids for name in self.stored_pages()}
        for where, target in targets:
            with self.subTest(where=where, target=target):
                file, _, anchor = target.partition("#")
                self.assertIn(file, ids)
                if anchor:
                    self.assertIn(anchor, ids[file])


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    if shutil.which("extract_chmLib") is None:
        print("skipped: extract_chmLib is missing (Debian package libchm-bin)")
        return SKIP
    HelpFileTest.chm, HelpFileTest.codepage = sys.argv[1], sys.argv[2]
    HelpFileTest.pages = sys.argv[3:]
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
