#!/usr/bin/python3
"""Writes small Jet 3 database files (2 KB pages, Windows-1252 texts) for the converter's tests.

Usage: make_jet3.py [--jet4] DESCRIPTION.json OUTPUT.mdb

With --jet4 the file is a Jet 4 database instead (4 KB pages, texts in UCS-2), to show that the
converter reads those as well.

The description is {"tables": [{"name", "columns": [{"name", "type", "size"}],
"indexes": [{"name", "columns", "primary", "unique"}], "rows": [[value, ...], ...]}]}.
Column types are the engine's codes: 1 Boolean, 3 16-bit integer, 4 32-bit integer, 8 date
(rows hold the day number), 10 text (size in characters), 12 memo. A row value of null is a Null.

A memo value is a text kept in the row, or a reference to a long value kept on a page of its own:
{"long_value": NAME} (one row holds the whole value) or {"chain": NAME, "length": N} (the value is
a chain of rows, each starting with the page and row of the next; N is the length the field
claims). The long values are listed under "long_values": [{"name", "text", "next"}], where a
"next" key (a name or null) makes the row a link of a chain. Several fields may name one long
value and a chain may lead back to itself, as in a damaged file.

The layout follows the file format notes that come with mdbtools: page 0 is the database
definition page, page 2 the table definition of MSysObjects (the catalog), and each table has a
definition page, a page with its two usage maps, and as many data pages as its rows need.
Rows shorter than 256 bytes only, so no row needs a jump table.
"""
import json
import struct
import sys

BOOL, INT, LONG, DATE, TEXT, OLE, MEMO = 1, 3, 4, 8, 10, 11, 12
FIXED_SIZE = {BOOL: 0, INT: 2, LONG: 4, DATE: 8}
JET4 = False
PAGE = 2048
ROW_COUNT_OFFSET = 8


def use_jet4():
    global JET4, PAGE, ROW_COUNT_OFFSET
    JET4, PAGE, ROW_COUNT_OFFSET = True, 4096, 12


def text_bytes(text):
    return text.encode("utf-16-le") if JET4 else text.encode("cp1252")


def name_bytes(name):
    data = text_bytes(name)
    return (struct.pack("<H", len(data)) if JET4 else bytes([len(data)])) + data


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray(data)
    x = y = 0
    for n in range(len(out)):
        x = (x + 1) % 256
        y = (y + state[x]) % 256
        state[x], state[y] = state[y], state[x]
        out[n] ^= state[(state[x] + state[y]) % 256]
    return bytes(out)


def header_page():
    page = bytearray(PAGE)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = b"Standard Jet DB\x00"
    struct.pack_into("<I", page, 0x14, 1 if JET4 else 0)
    struct.pack_into("<H", page, 0x6E if JET4 else 0x3A, 0x0409)  # general sort order
    struct.pack_into("<H", page, 0x3C, 1252)  # code page
    struct.pack_into("<I", page, 0x3E, 0)  # no encryption
    length = 128 if JET4 else 126
    page[0x18:0x18 + length] = rc4(struct.pack("<I", 0x6B39DAC7), page[0x18:0x18 + length])
    return bytes(page)


def memo_bytes(value, long_values):
    """The field of a memo: a 12-byte header, then the text when the row holds it."""
    if isinstance(value, str):
        data = text_bytes(value)
        return struct.pack("<III", 0x80000000 | len(data), 0, 0) + data
    if "long_value" in value:
        pg_row, length = long_values[value["long_value"]]
        return struct.pack("<III", 0x40000000 | length, pg_row, 0)
    pg_row, _ = long_values[value["chain"]]
    return struct.pack("<III", value["length"], pg_row, 0)


class Table:
    def __init__(self, layout, system=False):
        self.name = layout["name"]
        self.columns = layout["columns"]
        self.indexes = layout.get("indexes", [])
        self.rows = layout.get("rows", [])
        self.system = system
        fixed_offset = 0
        var_index = 0
        for number, col in enumerate(self.columns):
            col["number"] = number
            col["fixed"] = col["type"] in FIXED_SIZE
            if col["fixed"]:
                col["offset"] = fixed_offset
                col["var"] = 0
                fixed_offset += FIXED_SIZE[col["type"]]
            else:
                col["offset"] = 0
                col["var"] = var_index
                var_index += 1
        self.fixed_size = fixed_offset
        self.var_columns = [c for c in self.columns if not c["fixed"]]

    def row_bytes(self, values, long_values=None):
        if len(values) != len(self.columns):
            raise SystemExit(f"{self.name}: a row needs {len(self.columns)} values")
        fixed = bytearray(self.fixed_size)
        mask = bytearray((len(self.columns) + 7) // 8)
        var_data = []
        for col, value in zip(self.columns, values):
            present = value is not None
            if col["type"] == BOOL:
                present = bool(value)
            elif present and col["fixed"]:
                fmt = {INT: "<h", LONG: "<i", DATE: "<d"}[col["type"]]
                struct.pack_into(fmt, fixed, col["offset"], value)
            elif not col["fixed"]:
                data = b""
                if present and col["type"] == MEMO:
                    data = memo_bytes(value, long_values)
                elif present:
                    data = text_bytes(value)
                    if len(data) > col.get("size", 255) * (2 if JET4 else 1):
                        raise SystemExit(f"{self.name}.{col['name']}: text longer than its size")
                var_data.append(data)
            if present:
                mask[col["number"] // 8] |= 1 << (col["number"] % 8)
        if JET4:
            return self.row_bytes4(fixed, var_data, mask)
        row = bytearray([len(self.columns)]) + fixed
        if self.var_columns:
            offsets = []
            for data in var_data:
                offsets.append(len(row))
                row += data
            eod = len(row)
            row.append(eod)
            row += bytes(reversed(offsets))
            row.append(len(self.var_columns))
        row += mask
        if len(row) >= 256:
            raise SystemExit(f"{self.name}: row of {len(row)} bytes needs a jump table")
        return bytes(row)


    def row_bytes4(self, fixed, var_data, mask):
        row = bytearray(struct.pack("<H", len(self.columns))) + fixed
        if self.var_columns:
            offsets = []
            for data in var_data:
                offsets.append(len(row))
                row += data
            row += struct.pack("<H", len(row))
            for offset in reversed(offsets):
                row += struct.pack("<H", offset)
            row += struct.pack("<H", len(self.var_columns))
        return bytes(row + mask)


def data_page(owner_page, rows):
    page = bytearray(PAGE)
    page[0:2] = b"\x01\x01"
    struct.pack_into("<I", page, 4, owner_page)
    struct.pack_into("<H", page, ROW_COUNT_OFFSET, len(rows))
    end = PAGE
    for n, row in enumerate(rows):
        end -= len(row)
        page[end:end + len(row)] = row
        struct.pack_into("<H", page, ROW_COUNT_OFFSET + 2 + 2 * n, end)
    free = end - (ROW_COUNT_OFFSET + 2 + 2 * len(rows))
    if free < 0:
        raise SystemExit("rows do not fit on a page")
    struct.pack_into("<H", page, 2, free)
    return page


def pack_rows(rows):
    """Groups rows into pages of at most one page's room."""
    pages, current, used = [], [], ROW_COUNT_OFFSET + 2
    for row in rows:
        if used + len(row) + 2 > PAGE:
            pages.append(current)
            current, used = [], ROW_COUNT_OFFSET + 2
        current.append(row)
        used += len(row) + 2
    if current:
        pages.append(current)
    return pages


def usage_map(first_page, pages):
    size = max(128, 5 + (len(pages) + 7) // 8)
    row = bytearray(size)
    row[0] = 0
    struct.pack_into("<I", row, 1, first_page)
    for page in pages:
        bit = page - first_page
        row[5 + bit // 8] |= 1 << (bit % 8)
    return bytes(row)


def table_definition(table, map_page, row_count):
    cols = table.columns
    real = table.indexes
    body = bytearray()
    if JET4:
        body += struct.pack("<III", 0, row_count, 0) + bytes([1, 0, 0, 0]) + struct.pack("<I", 0) + bytes(8)
    else:
        body += struct.pack("<II", row_count, 0)
    body += bytes([0x53 if table.system else 0x4E])
    body += struct.pack("<HHH", len(cols), len(table.var_columns), len(cols))
    body += struct.pack("<II", len(real), len(real))
    body += struct.pack("<I", (map_page << 8) | 0)  # usage map: row 0 of the map page
    body += struct.pack("<I", (map_page << 8) | 1)  # free-space map: row 1
    for _ in real:
        body += struct.pack("<II", 0, row_count) + (bytes(4) if JET4 else b"")
    for col in cols:
        text = col["type"] == TEXT
        flags = 0x02 | (0x01 if col["fixed"] else 0)
        size = col.get("size", 255) if not col["fixed"] else max(1, FIXED_SIZE[col["type"]])
        size = 0 if col["type"] == MEMO else size
        if JET4:
            size = size * 2 if text else size
            body += struct.pack("<BIHHHHHBBIHH", col["type"], 0, col["number"], col["var"], col["number"],
                                0x0409 if text else 0, 0, flags, 0, 0, col["offset"], size)
        else:
            body += struct.pack("<BHHHHHHBHH", col["type"], col["number"], col["var"], col["number"],
                                0x0409 if text else 0, 1252 if text else 0, 0, flags, col["offset"], size)
    for col in cols:
        body += name_bytes(col["name"])
    numbers = {c["name"].lower(): c["number"] for c in cols}
    for index in real:
        keys = bytearray()
        for n in range(10):
            if n < len(index["columns"]):
                keys += struct.pack("<HB", numbers[index["columns"][n].lower()], 1)
            else:
                keys += struct.pack("<HB", 0xFFFF, 0)
        flags = 0x01 if index.get("unique") else 0
        if JET4:
            body += bytes(4) + keys + struct.pack("<IIIB", 0, 0, 0, flags) + bytes(5)
        else:
            body += keys + struct.pack("<IIB", 0, 0, flags)
    for n, index in enumerate(real):
        entry = struct.pack("<II", n, n) + bytes([0]) + struct.pack("<iI", -1, 0)
        entry += bytes([0, 0, 1 if index.get("primary") else 0])
        body += (bytes(4) + entry + bytes(4)) if JET4 else entry
    for index in real:
        body += name_bytes(index["name"])
    body += struct.pack("<H", 0xFFFF)
    page = bytearray(PAGE)
    page[0:4] = b"\x02\x01" + (b"\x00\x00" if JET4 else b"VC")
    if 8 + 4 + len(body) > PAGE:
        raise SystemExit(f"{table.name}: table definition longer than a page")
    struct.pack_into("<I", page, 8, 4 + len(body))
    page[12:12 + len(body)] = body
    return bytes(page)


def catalog_layout(user_tables):
    columns = [{"name": "Id", "type": LONG}, {"name": "ParentId", "type": LONG},
               {"name": "Name", "type": TEXT, "size": 64}, {"name": "Type", "type": INT},
               {"name": "Flags", "type": LONG}, {"name": "LvProp", "type": OLE, "size": 0}]
    rows = [[2, 0x0F000001, "MSysObjects", 1, -0x7FFFFFFE, None]]
    for page, table in user_tables:
        rows.append([page, 0x0F000001, table.name, 1, 0, None])
    return {"name": "MSysObjects", "columns": columns, "rows": rows}


def place_long_values(values, first_page, pages):
    """Puts each long value on a page of its own from first_page on, as row 0; gives each name its
    page and row (as a field points at it) and its length, and the first page after them."""
    located = {}
    for n, value in enumerate(values):
        located[value["name"]] = ((first_page + n) << 8, len(text_bytes(value["text"])))
    for n, value in enumerate(values):
        row = text_bytes(value["text"])
        if "next" in value:
            following = located[value["next"]][0] if value["next"] is not None else 0
            row = struct.pack("<I", following) + row
        page = data_page(0, [row])
        page[4:8] = b"LVAL"
        pages[first_page + n] = bytes(page)
    return located, first_page + len(values)


def build(description):
    tables = [Table(layout) for layout in description["tables"]]
    # Pages: 0 header, 1 unused, 2 catalog definition, then per table: definition, maps, data.
    pages = {0: header_page(), 1: bytes(PAGE)}
    next_page = 3
    placed = []
    for table in tables:
        tdef = next_page
        next_page += 1
        placed.append((tdef, table))
    long_values, next_page = place_long_values(description.get("long_values", []), next_page, pages)
    catalog = Table(catalog_layout(placed), system=True)
    layout = [(2, catalog)] + placed
    for tdef, table in layout:
        map_page = next_page
        next_page += 1
        row_pages = pack_rows([table.row_bytes(r, long_values) for r in table.rows])
        first = next_page
        data = list(range(first, first + len(row_pages)))
        next_page += len(row_pages)
        for page, rows in zip(data, row_pages):
            pages[page] = bytes(data_page(tdef, rows))
        maps = [usage_map(first, data), usage_map(first, data)]
        pages[map_page] = bytes(data_page(0, maps))
        pages[tdef] = table_definition(table, map_page, len(table.rows))
    return b"".join(pages.get(n, bytes(PAGE)) for n in range(next_page))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--jet4"]:
        use_jet4()
        args = args[1:]
    if len(args) != 2:
        raise SystemExit(__doc__)
    with open(args[0], encoding="utf-8") as f:
        description = json.load(f)
    with open(args[1], "wb") as f:
        f.write(build(description))


if __name__ == "__main__":
    main()
