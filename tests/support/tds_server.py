#!/usr/bin/env python3
"""A scripted SQL Server for the tests: just enough TDS 7.4 for the real
client stack (Qt's ODBC driver, unixODBC and FreeTDS) and other drivers to log
in, run statements and read their results, on loopback.

    tds_server.py SCRIPT RECORD

SCRIPT is a JSON file: {"replies": [REPLY, ...]}. Each request is answered by
the first reply whose "match" text occurs in the statement (ignoring case);
a reply with "once" is used one time only. A REPLY is one of:
    {"columns": [{"name": N, "type": T, "size": S, "nullable": B}, ...],
     "rows": [[...], ...]}
        T: "int", "bigint" (sent as INTN, or as the fixed INT4/INT8 when
        "nullable" is false, as SQL Server sends a NOT NULL column),
        "nvarchar", "varchar", "varbinary" (a string value is sent as its
        UTF-16LE bytes, {"hex": H} as those bytes), "datetime2" ("YYYY-MM-DD
        HH:MM:SS"); "text" is an nvarchar column, sent as varbinary when the
        statement reads it "CAST(... AS varbinary(n)) AS [N]"; a "datetime2"
        read "CONVERT(varchar(n), ..., 121) AS [N]" is sent as that varchar
        text, as SQL Server would; null is NULL. With "errors" as well, the
        rows come first and the errors end the result.
    {"errors": [{"number": N, "class": C, "message": M}, ...]}
    {"action": "hang"}    no answer (an attention is still answered)
    {"action": "close"}   the socket is closed without an answer
    {"action": "cut"}     half of a result, then the socket is closed
    {"action": "garbage"} a reply packet whose tokens make no sense
A request no reply matches succeeds with no result. "password" in the script
makes LOGIN7 fail (error 18456) unless the client sends that password.

Encryption, as PRELOGIN's ENCRYPTION answer: "encryption" is "not_supported"
(the default), "off" (the login packet alone is encrypted when the client can,
as SQL Server does with a certificate), "on" (the whole session, unless the
client cannot: then the connection is closed) or "required" (ENCRYPT_REQ, as
Azure answers; the whole session). "certificate" and "key" are PEM files for
the TLS handshake, which travels inside PRELOGIN packets; TLS 1.2 at most, as
TDS 7.4 servers speak. "handshake": "stall" answers the client's first
handshake message with nothing. "port" listens on that port instead of one
the system picks.

RECORD receives one JSON object per line: the LOGIN7 fields with the
client's PRELOGIN ENCRYPTION byte ("clientEncryption") and the answer
("encryption"), each batch or RPC with its statement and its parameters
(type, and value as hex for binary types); each with "encrypted": whether it
arrived through TLS. The port listened
on is printed as the first line.
"""

import json
import socketserver
import ssl
import struct
import sys
import threading
import traceback

from tds_tokens import (
    BATCH,
    LOGIN7,
    RPC,
    ATTENTION,
    PRELOGIN,
    REPLY,
    TRANSACTION,
    DONE,
    DONEPROC,
    DONEINPROC,
    LOGINACK,
    ENVCHANGE,
    RETURNSTATUS,
    RETURNVALUE,
    DONE_MORE,
    DONE_ERROR,
    DONE_COUNT,
    DONE_ATTN,
    INTN,
    BIGVARBIN,
    BIGVARCHR,
    NVARCHAR,
    DATETIME2N,
    ENCRYPT_OFF,
    ENCRYPT_ON,
    ENCRYPT_NOT_SUP,
    ENCRYPT_REQ,
    ENCRYPTION_MODES,
    PROC_NAMES,
    COLLATION,
    PACKET_SIZE,
    b_varchar,
    done,
    env_change,
    error_token,
    fixed,
    result_rows,
    error_tokens,
)

class Reader:
    """Reads the fields of one request message."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("request ends early")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def skip_all_headers(self):
        # [MS-TDS] 2.2.5.3: ALL_HEADERS, its total length first
        total = struct.unpack("<I", self.data[:4])[0]
        self.at = total

    def plp(self):
        # [MS-TDS] 2.2.5.2.3: a partially length-prefixed value
        total = struct.unpack("<Q", self.take(8))[0]
        if total == 0xFFFFFFFFFFFFFFFF:
            return None
        out = bytearray()
        while True:
            size = self.u32()
            if size == 0:
                return bytes(out)
            out += self.take(size)

    def parameter(self):
        # [MS-TDS] 2.2.6.6: ParamMetaData (name, status, TYPE_INFO), then the value
        name = self.take(2 * self.u8()).decode("utf-16-le")
        self.u8()
        kind = self.u8()
        param = {
    "name" : name, "type" : kind}
        if kind in (INTN, 0x6D, 0x68, 0x6F, 0x6E):  # INTN, FLTN, BITN, DATETIMN, MONEYN
            self.u8()
            size = self.u8()
            param["value"] = self.take(size).hex() if size else None
        elif kind in (BIGVARBIN, BIGVARCHR, NVARCHAR, 0xAD, 0xAF, 0xEF):
            max_size = self.u16()
            if kind in (BIGVARCHR, NVARCHAR, 0xAF, 0xEF):
                self.take(5)
            param["max"] = max_size
            if max_size == 0xFFFF:
                value = self.plp()
            else:
                size = self.u16()
                value = None if size == 0xFFFF else self.take(size)
            param["value"] = None if value is None else value.hex()
        elif kind in (0x22, 0x23, 0x63):  # IMAGE, TEXT, NTEXT
            self.u32()
            if kind != 0x22:
                self.take(5)
            size = self.u32()
            param["value"] = None if size == 0xFFFFFFFF else self.take(size).hex()
        elif kind in (0x30, 0x34, 0x38, 0x7F, 0x3E, 0x32):  # fixed-length numbers
            size = {0x30: 1, 0x34: 2, 0x38: 4, 0x7F: 8, 0x3E: 8, 0x32: 1}[kind]
            param["value"] = self.take(size).hex()
        elif kind == DATETIME2N:
            self.u8()
            size = self.u8()
            param["value"] = self.take(size).hex() if size else None
        else:
            raise ValueError("parameter type 0x%02X is not scripted" % kind)
        return param


def decode_password(data):
    # [MS-TDS] 2.2.6.4: each byte XORed with 0xA5 after its nibbles were swapped
    plain = bytes((((b ^ 0xA5) & 0x0F) << 4) | ((b ^ 0xA5) >> 4) for b in data)
    return plain.decode("utf-16-le")


def tls_context(script):
    if "certificate" not in script:
        return None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(script["certificate"], script.get("key"))
    return context


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, script, record):
        super().__init__(("127.0.0.1", int(script.get("port", 0))), Handler)
        self.replies = script.get("replies", [])
        self.password = script.get("password")
        self.encryption = ENCRYPTION_MODES[script.get("encryption", "not_supported")]
        self.tls = tls_context(script)
        if self.encryption != ENCRYPT_NOT_SUP and self.tls is None:
            raise ValueError("encryption needs a certificate")
        self.stall_handshake = script.get("handshake") == "stall"
        self.record_file = open(record, "a", encoding="utf-8")
        self.lock = threading.Lock()

    def record(self, entry):
        with self.lock:
            self.record_file.write(json.dumps(entry) + "\n")
            self.record_file.flush()

    def reply_for(self, statement):
        with self.lock:
            for reply in self.replies:
                if reply.get("match", "").lower() in statement.lower():
                    if reply.get("once"):
                        self.replies.remove(reply)
                    return reply
        return None

    def answer_encryption(self, client):
        """PRELOGIN's ENCRYPTION answer to the client's; None closes the
        connection, as SQL Server does when the client cannot encrypt."""
        mine = self.encryption
        if mine == ENCRYPT_NOT_SUP:
            return ENCRYPT_NOT_SUP
        if client == ENCRYPT_NOT_SUP:
            return ENCRYPT_NOT_SUP if mine == ENCRYPT_OFF else None
        if mine == ENCRYPT_OFF:
            return ENCRYPT_ON if client in (ENCRYPT_ON, ENCRYPT_REQ) else ENCRYPT_OFF
        return mine


class Channel:
    """One connection's bytes: plain, or through TLS once it is set up."""

    def __init__(self, sock):
        self.sock = sock
        self.tls = None

    def encrypted(self):
        return self.tls is not None

    def recv(self, n):
        if self.tls is None:
            return self.sock.recv(n)
        while True:
            try:
                return self.tls.read(n)
            except ssl.SSLWantReadError:
                data = self.sock.recv(65536)
                if not data:
                    return b""
                self.incoming.write(data)
            except ssl.SSLZeroReturnError:
                return b""

    def sendall(self, data):
        if self.tls is None:
            self.sock.sendall(data)
            return
        self.tls.write(data)
        self.sock.sendall(self.outgoing.read())

    def start_tls(self, tls, incoming, outgoing):
        self.tls, self.incoming, self.outgoing = tls, incoming, outgoing

    def stop_tls(self):
        # After a login-only encryption both sides drop TLS without a word.
        self.tls = None


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.handles = {}
        self.channel = Channel(self.request)
        self.encryption = ENCRYPT_NOT_SUP
        self.prelogin_seen = {}

    def record(self, entry):
        entry["encrypted"] = self.channel.encrypted()
        self.server.record(entry)

    def read_message(self):
        """One whole message: the packets up to end-of-message, [MS-TDS] 2.2.3."""
        kind, body = None, bytearray()
        while True:
            header = self.read_exactly(8)
            if header is None:
                return None, None
            kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            part = self.read_exactly(length - 8)
            if part is None:
                return None, None
            body += part
            if status & 0x01:
                return kind, bytes(body)

    def read_exactly(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.channel.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return bytes(data)

    def send(self, payload, kind=REPLY):
        # Split into packets of the negotiated size, the last marked EOM.
        room = PACKET_SIZE - 8
        parts = [payload[i:i + room] for i in range(0, len(payload), room)] or [b""]
        for number, part in enumerate(parts, 1):
            status = 0x01 if number == len(parts) else 0x00
            header = struct.pack(">BBHHBB", kind, status, len(part) + 8, 0, number & 0xFF, 0)
            self.channel.sendall(header + part)

    def handle(self):
        try:
            while True:
                kind, body = self.read_message()
                if kind is None:
                    return
                if not self.serve(kind, body):
                    return
        except (ConnectionError, ssl.SSLError) as e:
            self.record({"kind": "broken", "why": str(e)})
        except (ValueError, KeyError, IndexError, TypeError) as e:
            # A request or a script this server cannot handle: said aloud, as
            # the client sees only a closed connection.
            traceback.print_exc()
            self.record({"kind": "broken", "why": str(e)})

    def serve(self, kind, body):
        """Answers one message; False ends the connection."""
        if kind == PRELOGIN:
            return self.prelogin(body)
        if kind == LOGIN7:
            return self.login(body)
        if kind == ATTENTION:
            self.record({"kind": "attention"})
            self.send(done(status=DONE_ATTN))
        elif kind == BATCH:
            reader = Reader(body)
            reader.skip_all_headers()
            text = body[reader.at:].decode("utf-16-le")
            self.record({"kind": "batch", "sql": text})
            return self.answer(text, [], DONE, b"")
        elif kind == RPC:
            return self.rpc(body)
        elif kind == TRANSACTION:
            self.send(self.transaction(body))
        else:
            return False
        return True

    def prelogin(self, body):
        client = client_encryption(body)
        answer = self.server.answer_encryption(client)
        self.prelogin_seen = {"clientEncryption": client, "encryption": answer}
        if answer is None:
            self.record({"kind": "broken", "why": "the client cannot encrypt",
                         "clientEncryption": client})
            return False
        self.send(prelogin_answer(answer))
        self.encryption = answer
        if answer == ENCRYPT_NOT_SUP:
            return True
        return self.handshake()

    def handshake(self):
        """TLS set up through PRELOGIN packets, [MS-TDS] 2.2.6.5: the
        records go inside them, both ways, until the handshake ends."""
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = self.server.tls.wrap_bio(incoming, outgoing, server_side=True)
        while True:
            try:
                tls.do_handshake()
                finished = True
            except ssl.SSLWantReadError:
                finished = False
            flight = outgoing.read()
            if flight:
                self.send(flight, PRELOGIN)
            if finished:
                break
            kind, body = self.read_message()
            if kind is None:
                self.record({"kind": "broken", "why": "the client left the TLS handshake"})
                return False
            if self.server.stall_handshake:
                self.read_message()  # until the client gives up
                return False
            incoming.write(body)
        self.channel.start_tls(tls, incoming, outgoing)
        return True

    def login(self, body):
        # [MS-TDS] 2.2.6.4: the offset and length (in characters) of each text
        def text(at, secret=False):
            offset, length = struct.unpack("<HH", body[at:at + 4])
            raw = body[offset:offset + 2 * length]
            return decode_password(raw) if secret else raw.decode("utf-16-le")

        entry = {"kind": "login", "host": text(36), "user": text(40),
                 "password": text(44, True), "app": text(48), "server": text(52),
                 "language": text(64), "database": text(68),
                 # TypeFlags, byte 26: fReadOnlyIntent is bit 5
                 "readOnlyIntent": bool(body[26] & 0x20)}
        entry.update(self.prelogin_seen)
        self.record(entry)
        if self.encryption == ENCRYPT_OFF:
            self.channel.stop_tls()
        if self.server.password is not None and entry["password"] != self.server.password:
            self.send(error_token(18456, "Login failed for user '%s'." % entry["user"], 14) +
                      done(status=DONE_ERROR))
            return False
        self.send(login_answer(entry["database"] or "master"))
        return True

    def transaction(self, body):
        # [MS-TDS] 2.2.6.9: begin (5), commit (7) or roll back (8); the answer
        # is an ENVCHANGE (2.2.7.9, types 8 to 10) with the descriptor
        reader = Reader(body)
        reader.skip_all_headers()
        request = reader.u16()
        self.record({"kind": "transaction", "request": request})
        descriptor = b"\x08" + struct.pack("<Q", 1)
        if request == 5:
            change = bytes([8]) + descriptor + b"\x00"
        else:
            change = bytes([9 if request == 7 else 10]) + b"\x00" + descriptor
        return struct.pack("<BH", ENVCHANGE, len(change)) + change + done()

    def rpc(self, body):
        reader = Reader(body)
        reader.skip_all_headers()
        length = reader.u16()
        proc = PROC_NAMES.get(reader.u16(), "?") if length == 0xFFFF else \
            reader.take(2 * length).decode("utf-16-le")
        reader.u16()  # option flags
        params = []
        while reader.at < len(body):
            params.append(reader.parameter())
        statement = ""
        handle = None
        values = params
        if proc in ("sp_prepexec", "sp_prepare"):
            # @handle OUTPUT, @params, @stmt, then the values
            statement = bytes.fromhex(params[2]["value"] or "").decode("utf-16-le")
            handle = len(self.handles) + 1
            self.handles[handle] = statement
            values = params[3:]
        elif proc == "sp_executesql":
            statement = bytes.fromhex(params[0]["value"] or "").decode("utf-16-le")
            values = params[2:]
        elif proc == "sp_execute":
            statement = self.handles.get(int.from_bytes(bytes.fromhex(params[0]["value"]),
                                                        "little"), "")
            values = params[1:]
        elif proc == "sp_unprepare":
            self.record({"kind": "rpc", "proc": proc})
            self.send(struct.pack("<Bi", RETURNSTATUS, 0) + done(DONEPROC))
            return True
        self.record({"kind": "rpc", "proc": proc, "sql": statement, "params": values})
        tail = b""
        if handle is not None:
            # [MS-TDS] 2.2.7.18 RETURNVALUE: the new handle, an int output
            tail = (struct.pack("<BH", RETURNVALUE, 1) + b_varchar("@handle") +
                    struct.pack("<BIH", 0x01, 0, 0) + bytes([INTN, 4, 4]) +
                    struct.pack("<i", handle))
        tail = struct.pack("<Bi", RETURNSTATUS, 0) + tail
        if proc == "sp_prepare":
            self.send(tail + done(DONEPROC))
            return True
        return self.answer(statement, values, DONEPROC, tail)

    def answer(self, statement, values, final_token, tail):
        """Sends the scripted reply to one statement; False ends the connection."""
        reply = self.server.reply_for(statement) or {}
        action = reply.get("action")
        if action == "hang":
            return True
        if action == "close":
            return False
        if action == "garbage":
            self.send(bytes([0x81, 0x02, 0x00, 0x00]) + b"\x13\x37" * 40)
            return True
        body = result_rows(reply, statement) if "columns" in reply else b""
        if action == "cut":
            self.send(body[:len(body) // 2])
            return False
        # [MS-TDS] 2.2.7.6: a result counts its rows; an error marks the DONE
        status, count = 0, reply.get("count", 0)
        if "columns" in reply:
            status, count = DONE_COUNT, len(reply.get("rows", []))
        if "errors" in reply:
            body += error_tokens(reply)
            status |= DONE_ERROR
        if final_token == DONE:
            self.send(body + done(DONE, status, count))
        else:
            inner = status | DONE_MORE | (DONE_COUNT if "errors" not in reply else 0)
            self.send(body + done(DONEINPROC, inner, count) + tail +
                      done(DONEPROC, status & DONE_ERROR))
        return True


def client_encryption(body):
    """The ENCRYPTION byte of the client's PRELOGIN, [MS-TDS] 2.2.6.5."""
    at = 0
    while at < len(body) and body[at] != 0xFF:
        token, offset, length = struct.unpack(">BHH", body[at:at + 5])
        if token == 0x01 and length >= 1:
            return body[offset]
        at += 5
    return ENCRYPT_NOT_SUP


def prelogin_answer(encryption):
    # [MS-TDS] 2.2.6.5: VERSION, ENCRYPTION, INSTOPT, THREADID, MARS,
    # terminator; then the option data
    options = [(0x00, bytes([16, 0, 0x07, 0xD0, 0, 0])), (0x01, bytes([encryption])),
               (0x02, b"\x00"), (0x03, b"\x00\x00\x00\x00"), (0x04, b"\x00")]
    offset = 5 * len(options) + 1
    head, data = bytearray(), bytearray()
    for token, value in options:
        head += struct.pack(">BHH", token, offset + len(data), len(value))
        data += value
    return bytes(head) + b"\xff" + bytes(data)


def login_answer(database):
    """What SQL Server answers a good LOGIN7 with, in its order: the database
    and its message, the collation, the language and its message, LOGINACK,
    the packet size ([MS-TDS] 2.2.7.9, 2.2.7.13, 2.2.7.14)."""
    # LOGINACK: interface, TDS 7.4, program name and version
    ack = bytes([1]) + bytes([0x74, 0x00, 0x00, 0x04]) + b_varchar("Microsoft SQL Server") + \
        bytes([16, 0, 0x07, 0xD0])
    collation = bytes([7, 5]) + COLLATION + b"\x00"
    return (env_change(1, database, "master") +
            error_token(5701, "Changed database context to '%s'." % database, 0, 2) +
            struct.pack("<BH", ENVCHANGE, len(collation)) + collation +
            env_change(2, "us_english") +
            error_token(5703, "Changed language setting to us_english.", 0, 1) +
            struct.pack("<BH", LOGINACK, len(ack)) + ack +
            env_change(4, str(PACKET_SIZE), str(PACKET_SIZE)) + done())


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        script = json.load(f)
    try:
        server = Server(script, sys.argv[2])
    except OSError as e:
        print("cannot listen: %s" % e.strerror, flush=True)
        sys.exit(1)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
