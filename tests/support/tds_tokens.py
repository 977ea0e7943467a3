"""The TDS tokens and values the scripted SQL Server (tds_server.py) answers
with: packet and token types, the encodings of texts, columns and rows.
"""

import datetime
import re
import struct

# [MS-TDS] 2.2.3.1.1: packet types
BATCH, LOGIN7, RPC, ATTENTION, PRELOGIN, REPLY = 0x01, 0x10, 0x03, 0x06, 0x12, 0x04
TRANSACTION = 0x0E
# [MS-TDS] 2.2.7: token types
COLMETADATA, ROW, DONE, DONEPROC, DONEINPROC = 0x81, 0xD1, 0xFD, 0xFE, 0xFF
ERROR, INFO, LOGINACK, ENVCHANGE, RETURNSTATUS, RETURNVALUE = 0xAA, 0xAB, 0xAD, 0xE3, 0x79, 0xAC
# [MS-TDS] 2.2.7.6: DONE status bits
DONE_FINAL, DONE_MORE, DONE_ERROR, DONE_COUNT, DONE_ATTN = 0x00, 0x01, 0x02, 0x10, 0x20
# [MS-TDS] 2.2.5.4: data types used here
INTN, BIGVARBIN, BIGVARCHR, NVARCHAR, DATETIME2N = 0x26, 0xA5, 0xA7, 0xE7, 0x2A
INT4, INT8 = 0x38, 0x7F
# [MS-TDS] 2.2.6.5: PRELOGIN's ENCRYPTION values
ENCRYPT_OFF, ENCRYPT_ON, ENCRYPT_NOT_SUP, ENCRYPT_REQ = 0x00, 0x01, 0x02, 0x03
ENCRYPTION_MODES = {"not_supported": ENCRYPT_NOT_SUP, "off": ENCRYPT_OFF, "on": ENCRYPT_ON,
                    "required": ENCRYPT_REQ}
# [MS-TDS] 2.2.6.6: the RPC procedure numbers FreeTDS uses
PROC_NAMES = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
              5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch",
              8: "sp_cursoroption", 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare",
              12: "sp_execute", 13: "sp_prepexec", 15: "sp_unprepare"}
# Latin1_General_CI_AS, [MS-TDS] 2.2.5.1.2
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])
PACKET_SIZE = 4096


def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(text)]) + data


def us_varchar(text):
    return struct.pack("<H", len(text)) + text.encode("utf-16-le")


def done(token=DONE, status=DONE_FINAL, count=0, command=0xC1):
    # [MS-TDS] 2.2.7.6: Status, CurCmd, DoneRowCount (8 bytes since 7.2)
    return struct.pack("<BHHQ", token, status, command, count)


def env_change(kind, new, old=""):
    # [MS-TDS] 2.2.7.9: a text change as two B_VARCHARs
    body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", ENVCHANGE, len(body)) + body


def error_token(number, message, klass=16, state=1):
    # [MS-TDS] 2.2.7.10 ERROR, or 2.2.7.13 INFO for a severity of 10 or less
    # (3621 "The statement has been terminated" comes so)
    body = (struct.pack("<IBB", number, state, klass) + us_varchar(message) +
            b_varchar("scripted") + b_varchar("") + struct.pack("<I", 1))
    return struct.pack("<BH", ERROR if klass > 10 else INFO, len(body)) + body


def fixed(column):
    """A NOT NULL int or bigint, which SQL Server sends as INT4 or INT8."""
    return column["type"] in ("int", "bigint") and not column.get("nullable", True)


def type_info(column):
    # [MS-TDS] 2.2.5.4 and 2.2.5.5: TYPE_INFO of one column
    kind = column["type"]
    if kind in ("int", "bigint"):
        size = 4 if kind == "int" else 8
        if fixed(column):
            return bytes([INT4 if size == 4 else INT8])
        return bytes([INTN, size])
    if kind == "nvarchar":
        return bytes([NVARCHAR]) + struct.pack("<H", 2 * column.get("size", 1000)) + COLLATION
    if kind == "varchar":
        return bytes([BIGVARCHR]) + struct.pack("<H", column.get("size", 1000)) + COLLATION
    if kind == "varbinary":
        return bytes([BIGVARBIN]) + struct.pack("<H", column.get("size", 2000))
    if kind == "datetime2":
        return bytes([DATETIME2N, 0])
    raise ValueError("unknown column type " + kind)


def moment_of(value):
    return datetime.datetime.strptime(value, "%Y-%m-%d %H:%M:%S")


def value_bytes(column, value):
    # [MS-TDS] 2.2.7.19 ROW: each value in its type's form, NULL included
    kind = column["type"]
    if kind in ("int", "bigint"):
        size = 4 if kind == "int" else 8
        number = b"" if value is None else int(value).to_bytes(size, "little", signed=True)
        if fixed(column):
            if value is None:
                raise ValueError("NULL in the NOT NULL column " + column["name"])
            return number
        return bytes([len(number)]) + number
    if kind in ("nvarchar", "varchar", "varbinary"):
        if value is None:
            return b"\xff\xff"
        if isinstance(value, dict):
            data = bytes.fromhex(value["hex"])
        elif kind == "varchar":
            data = str(value).encode("cp1252")
        else:
            data = str(value).encode("utf-16-le")
        return struct.pack("<H", len(data)) + data
    if kind == "datetime2":
        if value is None:
            return b"\x00"
        # [MS-TDS] 2.2.5.5.1.8: scale 0, seconds of the day in 3 bytes, then
        # days since 0001-01-01 in 3 bytes
        moment = moment_of(value)
        seconds = moment.hour * 3600 + moment.minute * 60 + moment.second
        days = moment.toordinal() - 1
        return bytes([6]) + seconds.to_bytes(3, "little") + days.to_bytes(3, "little")
    raise ValueError("unknown column type " + kind)


def resolve_columns(columns, statement):
    """A column as the statement asks for it: a "text" as its bytes or the
    text, a "datetime2" as the date or its style-121 text."""
    out = []
    for column in columns:
        column = dict(column)
        name = re.escape(column["name"])
        if column["type"] == "text":
            cast = re.search(r"AS varbinary\((\d+)\)\) AS \[%s\]" % name, statement,
                             re.IGNORECASE)
            column["type"] = "varbinary" if cast else "nvarchar"
            if cast:
                column["size"] = int(cast.group(1))
        elif column["type"] == "datetime2":
            convert = re.search(r"CONVERT\(varchar\((\d+)\),[^()]*,\s*121\)\s+AS\s+\[%s\]" % name,
                                statement, re.IGNORECASE)
            if convert:
                column["type"] = "varchar"
                column["size"] = int(convert.group(1))
                column["style121"] = True
        out.append(column)
    return out


def style_121(column, value):
    # datetime2(0) in style 121 has no fraction: "YYYY-MM-DD HH:MM:SS"
    if value is None or not column.get("style121"):
        return value
    return moment_of(value).strftime("%Y-%m-%d %H:%M:%S")


def result_rows(reply, statement):
    """COLMETADATA and the ROWs of a scripted result, without its DONE."""
    columns = resolve_columns(reply["columns"], statement)
    # [MS-TDS] 2.2.7.4 COLMETADATA: UserType, Flags (bit 0: nullable),
    # TYPE_INFO, name
    out = bytearray(struct.pack("<BH", COLMETADATA, len(columns)))
    for column in columns:
        flags = 0x0000 if fixed(column) else 0x0001
        out += struct.pack("<IH", 0, flags) + type_info(column) + b_varchar(column["name"])
    for row in reply.get("rows", []):
        out.append(ROW)
        for column, value in zip(columns, row):
            out += value_bytes(column, style_121(column, value))
    return bytes(out)


def error_tokens(reply):
    return b"".join(error_token(e["number"], e.get("message", "scripted error"), e.get("class", 16))
                    for e in reply.get("errors", []))
