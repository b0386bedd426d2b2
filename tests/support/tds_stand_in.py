#!/usr/bin/env python3
"""A small SQL Server stand-in speaking TDS 7.1 to 7.4, in clear or over TLS.

Test code only. It answers the backup tool's statements the way SQL Server
does: the login with its name and password checked, the sysdatabases query,
BACKUP DATABASE writing a backup file of its own format, RESTORE FILELISTONLY
listing the files recorded in such a file, RESTORE DATABASE writing the
named files, RESTORE VERIFYONLY reading a backup back, and
SERVERPROPERTY('ProductVersion'). Anything else gets an empty result.

Usage: tds_stand_in.py [--config CONFIG.json] [--port N] [--user U]
                       [--password P] [--drive D=/local/folder ...]
                       [--statement-log FILE]
Options given on the command line hold over the configuration file. It listens on 127.0.0.1 (port 0 picks a free one), prints "LISTENING <port>"
on a line of its own once it accepts connections, and runs until its standard
input closes or it is terminated.

The configuration file is read again before every statement, so a test can
change failures, delays or the database's presence while connections are open.
Keys (all optional):
  user, password            the one login accepted
  database                  name of the one user database ("QV_Lodvik")
  databasePresent           false: sysdatabases has no row, logins to it fail
  databaseFiles             [{"logical", "physical", "type"}] recorded by a backup
  drives                    {"D": "/local/folder"}: server paths "D:\\x" map there
  uncRoot                   local folder where a "\\\\srv\\share\\f" path is a file
                            named by the whole path text
  collation                 "Latin1_General_CI_AS" (the default) or "Chinese_PRC_CI_AS":
                            reported at login and on text columns; a '...' literal
                            goes through its code page (1252 or 936) as on a real
                            server, a character the code page lacks becoming "?";
                            an N'...' literal keeps every character
  progressStepMs            pause between the backup's progress messages
  countProgressResults      give each progress result a row count of 0, so a
                            driver that skips results without one (FreeTDS)
                            hands every one of them to the client separately
  backupFailure             {"percent", "number", "message"}: a backup fails
                            after that much progress, as on a full disk
  dropBackupAfterPercent    the backup's connection is closed without a word
                            once this much progress went out, as when the
                            network or the server goes away
  delays                    [{"pattern", "ms"}]: hold a matching statement back
  silences                  [pattern]: a matching statement is never answered,
                            and nothing else on that connection either, not even
                            a cancel: a server that hangs
  failures                  [{"pattern", "number", "message", "class"}]
  statementLog              file receiving every statement as one JSON line
  productVersion            what SERVERPROPERTY('ProductVersion') answers,
                            "8.00.2039" (2000) unless set; from major version 9
                            on, BACKUP and RESTORE VERIFYONLY accept WITH
                            CHECKSUM and VERIFYONLY accepts STATS, as a server does
  damageWrittenBackups      "media": every backup file is spoilt right after it
                            is written, so reading it back fails (3241);
                            "pages": its structure stays whole but its pages are
                            damaged, which only a WITH CHECKSUM verify finds (3189)
  posixRoot                 local folder under which a POSIX server path such as
                            "/var/opt/mssql/backup" lies; unset, such a path is
                            used as it is
  silenceBackupAfterPercent a backup sends this much progress and then nothing
                            more, not even an answer to a cancel: a server that
                            hangs in the middle of its work
  refuse                    names among "xp_fixeddrives", "xp_dirtree",
                            "xp_instance_regread", "backupset", "xp_delete_file":
                            the procedure (or msdb's history) is refused with
                            229, as for a login without the right
  defaultBackupPath         the instance's default backup folder: what
                            SERVERPROPERTY('InstanceDefaultBackupPath') answers
                            from version 15 on (NULL before), and the
                            BackupDirectory value xp_instance_regread reads
  encryption                "notSupported" (the default: PRELOGIN says so and no
                            TLS is spoken), "off" (TLS for the login alone,
                            dropped after LOGIN7 unless the client asks for it
                            all), "on" or "required" (TLS for the whole session;
                            a client that cannot encrypt is turned away)
  certificate, key          PEM files the TLS handshake presents and signs with

A backup file holds backup sets: BACKUP without INIT appends one to an
existing file, WITH INIT starts the file again. RESTORE HEADERONLY lists the
sets; VERIFYONLY, FILELISTONLY and RESTORE DATABASE read set 1 unless WITH
FILE = n names another. Every backup written is also a row of the history
that msdb..backupset joined with msdb..backupmediafamily answers.
"""

import argparse
import json
import os
import re
import select
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time

# Packet types
PT_SQL_BATCH = 0x01
PT_RPC = 0x03
PT_REPLY = 0x04
PT_ATTENTION = 0x06
PT_TRANSACTION = 0x0E
PT_LOGIN7 = 0x10
PT_PRELOGIN = 0x12

# Tokens
TOKEN_COLMETADATA = 0x81
TOKEN_ERROR = 0xAA
TOKEN_INFO = 0xAB
TOKEN_LOGINACK = 0xAD
TOKEN_ROW = 0xD1
TOKEN_ENVCHANGE = 0xE3
TOKEN_DONE = 0xFD
TOKEN_DONEPROC = 0xFE

DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_COUNT = 0x10
DONE_ATTN = 0x20

# PRELOGIN's ENCRYPTION byte
ENCRYPT_OFF = 0x00
ENCRYPT_ON = 0x01
ENCRYPT_NOT_SUP = 0x02
ENCRYPT_REQ = 0x03
ENCRYPTION_SETTINGS = {"off": ENCRYPT_OFF, "on": ENCRYPT_ON, "required": ENCRYPT_REQ,
                       "notSupported": ENCRYPT_NOT_SUP}

TYPE_INTN = 0x26
TYPE_NVARCHAR = 0xE7

# The collations the stand-in can report: the five bytes of TDS (locale id
# and flags, sort id) and the code page a non-Unicode literal goes through.
# Latin1_General_CI_AS is what a default install reports.
COLLATIONS = {
    "latin1_general_ci_as": (bytes([0x09, 0x04, 0xD0, 0x00, 0x00]), "cp1252"),
    "chinese_prc_ci_as": (bytes([0x04, 0x08, 0xD0, 0x00, 0x00]), "gbk"),
}


def collation(cfg):
    """(TDS bytes, code page) of the collation the configuration names."""
    return COLLATIONS[cfg["collation"].lower()]

BACKUP_MAGIC = b"TDS-STAND-IN BACKUP 1\n"
SERVER_NAME = "STANDIN"

STRING = r"N?'(?:[^']|'')*'"
IDENT = r'"(?:[^"]|"")*"|\[(?:[^\]]|\]\])*\]|[A-Za-z_#@][\w@$#]*'

config_lock = threading.Lock()
log_lock = threading.Lock()
backup_lock = threading.Lock()
config_path = None


command_line = {}


def load_config():
    cfg = {}
    if config_path:
        with config_lock:
            with open(config_path, encoding="utf-8") as f:
                cfg = json.load(f)
    for key, value in command_line.items():
        if key == "drives":
            cfg["drives"] = dict(cfg.get("drives", {}), **value)
        else:
            cfg[key] = value
    cfg.setdefault("user", "sa")
    cfg.setdefault("password", "")
    cfg.setdefault("database", "QV_Lodvik")
    cfg.setdefault("databasePresent", True)
    cfg.setdefault("databaseFiles", [
        {"logical": "QV_Lodvik_Data", "physical": "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF", "type": "D"},
        {"logical": "QV_Lodvik_Log", "physical": "C:\\MSSQL\\Data\\QV_Lodvik_Log.LDF", "type": "L"},
    ])
    cfg.setdefault("drives", {})
    cfg.setdefault("uncRoot", "")
    cfg.setdefault("collation", "Latin1_General_CI_AS")
    cfg.setdefault("progressStepMs", 20)
    cfg.setdefault("countProgressResults", False)
    cfg.setdefault("backupFailure", None)
    cfg.setdefault("dropBackupAfterPercent", None)
    cfg.setdefault("delays", [])
    cfg.setdefault("silences", [])
    cfg.setdefault("failures", [])
    cfg.setdefault("statementLog", "")
    cfg.setdefault("productVersion", "8.00.2039")
    cfg.setdefault("damageWrittenBackups", None)
    cfg.setdefault("posixRoot", "")
    cfg.setdefault("silenceBackupAfterPercent", None)
    cfg.setdefault("refuse", [])
    cfg.setdefault("encryption", "notSupported")
    cfg.setdefault("certificate", "")
    cfg.setdefault("key", "")
    cfg.setdefault("defaultBackupPath", "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Backup")
    return cfg


def unquote_string(literal, cfg):
    """The text of a string literal as the server holds it: an N'...' literal
    as sent, a '...' literal through the code page of the collation."""
    unicode = literal[0] in "Nn"
    if unicode:
        literal = literal[1:]
    text = literal[1:-1].replace("''", "'")
    if unicode:
        return text
    code_page = collation(cfg)[1]
    return text.encode(code_page, errors="replace").decode(code_page)


def unquote_ident(ident):
    if ident.startswith('"'):
        return ident[1:-1].replace('""', '"')
    if ident.startswith("["):
        return ident[1:-1].replace("]]", "]")
    return ident


class ServerError(Exception):
    """One or more server errors answering a statement: [(number, class, text)]."""

    def __init__(self, *errors):
        super().__init__(errors[0][2])
        self.errors = list(errors)


def local_path(cfg, server_path):
    """Where a path as the server sees it lies on this machine."""
    m = re.match(r"^([A-Za-z]):[\\/]?(.*)$", server_path, re.S)
    if m:
        root = cfg["drives"].get(m.group(1).upper()) or cfg["drives"].get(m.group(1).lower())
        if root is None:
            return None
        rest = m.group(2).replace("\\", "/")
        return os.path.join(root, rest) if rest else root
    if server_path.startswith("\\\\"):
        if not cfg["uncRoot"]:
            return None
        return os.path.join(cfg["uncRoot"], server_path)
    if cfg["posixRoot"] and server_path.startswith("/"):
        return os.path.join(cfg["posixRoot"], server_path.lstrip("/"))
    return server_path


def os_error_text(code):
    if code == 2:
        return "2(The system cannot find the file specified.)"
    if code == 3:
        return "3(The system cannot find the path specified.)"
    return "5(Access is denied.)"


def folder_of(path):
    return os.path.dirname(path) or "."


def terminating(what):
    return (3013, 16, "%s is terminating abnormally." % what)


def media_error(device, what):
    return ServerError((3241, 16, "The media family on device '%s' is incorrectly formed. "
                        "SQL Server cannot process this media family." % device), terminating(what))


def parse_backup(data):
    """The backup sets a file of ours holds, oldest first; ValueError when it
    is no such file. A file of one set may be written without the list."""
    if not data.startswith(BACKUP_MAGIC):
        raise ValueError
    backup = json.loads(data[len(BACKUP_MAGIC):].decode("utf-8"))
    sets = backup["sets"] if "sets" in backup else [dict(backup, position=1)]
    for position, one in enumerate(sets, 1):
        one["position"] = position
        for entry in one["files"]:
            entry["logical"], entry["physical"], entry["type"]
        one.setdefault("database", "")
    return sets


def read_sets(cfg, device, what):
    """All backup sets of the file at server path device, or the server's errors."""
    path = local_path(cfg, device)
    if path is None or not os.path.isdir(folder_of(path)):
        raise ServerError((3201, 16, "Cannot open backup device '%s'. Operating system error %s." %
                           (device, os_error_text(3))), terminating(what))
    if not os.path.isfile(path):
        raise ServerError((3201, 16, "Cannot open backup device '%s'. Operating system error %s." %
                           (device, os_error_text(2))), terminating(what))
    with open(path, "rb") as f:
        data = f.read()
    try:
        return parse_backup(data)
    except (ValueError, KeyError, TypeError):
        raise media_error(device, what)


def read_backup(cfg, device, what, position=1):
    """The backup set at that position of the file, or the server's errors."""
    sets = read_sets(cfg, device, what)
    if not 1 <= position <= len(sets):
        raise ServerError((4038, 16, "Cannot find file ID %d on device '%s'." % (position, device)),
                          terminating(what))
    return sets[position - 1]


def file_option(text):
    """n of a "FILE = n" among the WITH options, 1 when there is none."""
    m = re.search(r"\bfile\s*=\s*(\d+)", text or "", re.I)
    return int(m.group(1)) if m else 1


history_lock = threading.Lock()
# msdb..backupset joined with backupmediafamily: one dict per backup written.
history = []


def refused(cfg, name):
    if name in cfg["refuse"]:
        kind = "SELECT" if name == "backupset" else "EXECUTE"
        where = "database 'msdb', schema 'dbo'" if name == "backupset" else \
            "database 'mssqlsystemresource', schema 'sys'"
        raise ServerError((229, 14, "The %s permission was denied on the object '%s', %s." %
                           (kind, name, where)))


# ---------------------------------------------------------------- wire format

def ucs2(text):
    return text.encode("utf-16-le")


def b_varchar(text):
    return struct.pack("<B", len(text.encode("utf-16-le")) // 2) + ucs2(text)


def us_varchar(text):
    return struct.pack("<H", len(text.encode("utf-16-le")) // 2) + ucs2(text)


class ClientConnection:
    """One client connection."""

    def __init__(self, sock):
        self.sock = sock
        self.tds = 0x71000001
        self.packet_size = 4096
        self.packet_id = 1
        self.database = "master"
        self.user = ""
        self.pending = b""
        self.in_rpc = False
        self.collation = COLLATIONS["latin1_general_ci_as"][0]
        # The TLS session once the handshake is done; None while in clear.
        self.tls = None
        self.tls_in = None
        self.tls_out = None

    # --- the transport: the socket, or TLS over it

    def _recv_raw(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        return chunk

    def _recv_more(self):
        if self.tls is None:
            self.pending += self._recv_raw()
            return
        while True:
            try:
                self.pending += self.tls.read(65536)
                return
            except ssl.SSLWantReadError:
                self.tls_in.write(self._recv_raw())
            except ssl.SSLZeroReturnError:
                raise ConnectionError("closed")

    def _send_raw(self, data):
        if self.tls is None:
            self.sock.sendall(data)
            return
        self.tls.write(data)
        self.sock.sendall(self.tls_out.read())

    # --- reading

    def _recv_exact(self, n):
        while len(self.pending) < n:
            self._recv_more()
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def read_message(self):
        """(type, payload) of the next whole message."""
        payload = b""
        while True:
            header = self._recv_exact(8)
            ptype, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            payload += self._recv_exact(length - 8)
            if status & 0x01:
                return ptype, payload

    def attention_arrived(self, timeout):
        """Waits up to timeout seconds; True when the client cancelled or went away."""
        # Records already taken off the socket count as arrived, decrypted
        # or not.
        held = self.tls is not None and (self.tls.pending() or self.tls_in.pending)
        if not self.pending and not held:
            readable, _, _ = select.select([self.sock], [], [], timeout)
            if not readable:
                return False
        try:
            ptype, _ = self.read_message()
        except (ConnectionError, OSError):
            return True
        return ptype == PT_ATTENTION

    def hang(self):
        """Reads and drops whatever comes until the client goes away, answering
        nothing, not even a cancel."""
        while self.sock.recv(65536):
            pass
        raise ConnectionError("closed")

    def drop(self):
        """Goes away in the middle of the exchange, as a lost network does."""
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()
        raise ConnectionError("dropped")

    # --- writing

    def packets(self, ptype, data, last=True):
        room = self.packet_size - 8
        chunks = [data[i:i + room] for i in range(0, len(data), room)] or [b""]
        out = b""
        for i, chunk in enumerate(chunks):
            eom = last and i == len(chunks) - 1
            out += struct.pack(">BBHHBB", ptype, 0x01 if eom else 0x00, len(chunk) + 8, 0,
                               self.packet_id, 0) + chunk
            self.packet_id = (self.packet_id + 1) % 256
        return out

    def send(self, data, last=True):
        """Sends data as one message, or as a part of one when last is False."""
        self._send_raw(self.packets(PT_REPLY, data, last))

    @property
    def tds72(self):
        return (self.tds >> 24) >= 0x72

    def done(self, status=DONE_FINAL, count=None, token=TOKEN_DONE):
        if self.in_rpc and token == TOKEN_DONE and not status & (DONE_MORE | DONE_ATTN):
            # A statement run through a prepare-and-execute call ends with DONEPROC.
            return (self.done(status | DONE_MORE, count) +
                    self.done(status & DONE_ERROR, token=TOKEN_DONEPROC))
        if count is not None:
            status |= DONE_COUNT
        rows = count or 0
        cnt = struct.pack("<Q", rows) if self.tds72 else struct.pack("<I", rows)
        return struct.pack("<BHH", token, status, 0xC1) + cnt

    def message(self, token, number, klass, text, state=1):
        line = struct.pack("<I", 1) if self.tds72 else struct.pack("<H", 1)
        body = (struct.pack("<IBB", number, state, klass) + us_varchar(text) + b_varchar(SERVER_NAME) +
                b_varchar("") + line)
        return struct.pack("<BH", token, len(body)) + body

    def info(self, number, text, klass=0):
        return self.message(TOKEN_INFO, number, klass, text)

    def error(self, number, klass, text):
        return self.message(TOKEN_ERROR, number, klass, text)

    def envchange(self, kind, new, old):
        if kind == 7:
            body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
        else:
            body = bytes([kind]) + b_varchar(new) + b_varchar(old)
        return struct.pack("<BH", TOKEN_ENVCHANGE, len(body)) + body

    def result_set(self, columns, rows):
        """columns: [(name, "text"|"int")]; rows: lists of str/int/None."""
        out = struct.pack("<BH", TOKEN_COLMETADATA, len(columns))
        user_type = (lambda: struct.pack("<I", 0)) if self.tds72 else (lambda: struct.pack("<H", 0))
        for name, kind in columns:
            out += user_type() + struct.pack("<H", 0x0001)
            if kind == "int":
                out += bytes([TYPE_INTN, 8])
            else:
                out += bytes([TYPE_NVARCHAR]) + struct.pack("<H", 520) + self.collation
            out += b_varchar(name)
        for row in rows:
            out += bytes([TOKEN_ROW])
            for (name, kind), value in zip(columns, row):
                if value is None:
                    out += b"\x00" if kind == "int" else b"\xff\xff"
                elif kind == "int":
                    out += bytes([8]) + struct.pack("<q", value)
                else:
                    data = ucs2(value)
                    out += struct.pack("<H", len(data)) + data
        return out + self.done(count=len(rows))

    def errors_reply(self, errors):
        return b"".join(self.error(n, k, t) for n, k, t in errors) + self.done(DONE_ERROR)

    # --- the exchange

    def run(self):
        ptype, payload = self.read_message()
        encryption = ENCRYPT_NOT_SUP
        if ptype == PT_PRELOGIN:
            encryption = self.answer_prelogin(payload)
            if encryption is None:
                return
            if encryption != ENCRYPT_NOT_SUP:
                self.handshake()
            ptype, payload = self.read_message()
        inside_tls = self.tls is not None
        if encryption == ENCRYPT_OFF:
            # Encryption for the login alone: the client drops TLS right after
            # LOGIN7, and so does the server.
            self.tls = None
        if ptype != PT_LOGIN7 or not self.answer_login(payload, inside_tls):
            return
        while True:
            ptype, payload = self.read_message()
            if ptype == PT_SQL_BATCH:
                self.answer_batch(payload)
            elif ptype == PT_ATTENTION:
                self.send(self.done(DONE_ATTN))
            elif ptype == PT_RPC:
                self.answer_rpc(payload)
            else:
                self.send(self.done())

    def client_encryption(self, payload):
        """The client's ENCRYPTION byte from its PRELOGIN options."""
        at = 0
        while at < len(payload) and payload[at] != 0xFF:
            token, offset, length = struct.unpack(">BHH", payload[at:at + 5])
            if token == 1 and length >= 1:
                return payload[offset]
            at += 5
        return ENCRYPT_NOT_SUP

    def agreed_encryption(self, cfg, client):
        """The server's answer to the client's ENCRYPTION byte, as SQL Server
        gives it; None when the two cannot agree and the server hangs up."""
        server = ENCRYPTION_SETTINGS[cfg["encryption"]]
        if server == ENCRYPT_NOT_SUP:
            return ENCRYPT_NOT_SUP
        if client == ENCRYPT_NOT_SUP:
            return ENCRYPT_NOT_SUP if server == ENCRYPT_OFF else None
        if server == ENCRYPT_OFF and client == ENCRYPT_OFF:
            return ENCRYPT_OFF
        return ENCRYPT_ON

    def answer_prelogin(self, payload):
        """Answers the client's PRELOGIN; the encryption agreed, or None when
        the client cannot encrypt and the server requires it (then the answer
        says "required" and the server hangs up, as SQL Server does)."""
        cfg = load_config()
        agreed = self.agreed_encryption(cfg, self.client_encryption(payload))
        # VERSION, ENCRYPTION, INSTOPT, THREADID, MARS off.
        options = [
            (0, bytes([8, 0, 0x07, 0xF7, 0, 0])),
            (1, bytes([ENCRYPT_REQ if agreed is None else agreed])),
            (2, b"\x00"),
            (3, struct.pack(">I", threading.get_ident() & 0xFFFFFFFF)),
            (4, b"\x00"),
        ]
        offset = len(options) * 5 + 1
        head, body = b"", b""
        for token, data in options:
            head += struct.pack(">BHH", token, offset + len(body), len(data))
            body += data
        self.send(head + b"\xff" + body)
        return agreed

    def handshake(self):
        """The TLS handshake, its records carried in PRELOGIN packets both ways;
        after it, TLS records travel bare on the socket."""
        cfg = load_config()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cfg["certificate"], cfg["key"])
        # TLS 1.3 comes with TDS 8 alone, which starts TLS before any TDS
        # packet; inside PRELOGIN packets a server speaks 1.2 at most.
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        # No session tickets: nothing may follow the handshake that a client
        # dropping TLS after its login would read as clear text.
        context.num_tickets = 0
        tls_in, tls_out = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context.wrap_bio(tls_in, tls_out, server_side=True)
        while True:
            ptype, payload = self.read_message()
            if ptype != PT_PRELOGIN:
                raise ConnectionError("no TLS handshake")
            tls_in.write(payload)
            try:
                tls.do_handshake()
                done = True
            except ssl.SSLWantReadError:
                done = False
            except ssl.SSLError:
                # The client gave up on the certificate: its alert is all
                # there is to read.
                raise ConnectionError("handshake refused")
            flight = tls_out.read()
            if flight:
                self.sock.sendall(self.packets(PT_PRELOGIN, flight))
            if done:
                break
        self.tls, self.tls_in, self.tls_out = tls, tls_in, tls_out
        record_tls(tls.version())

    def answer_login(self, payload, inside_tls=False):
        # LOGIN7 carries the version little-endian (01 00 00 71 for 7.1); the
        # LOGINACK writes it the other way round.
        version = payload[4:8]
        self.tds = struct.unpack("<I" if 0x70 <= version[3] <= 0x7F else ">I", version)[0]
        requested = struct.unpack("<I", payload[8:12])[0]
        if 512 <= requested <= 32767:
            self.packet_size = requested

        def field(offset_at):
            off, length = struct.unpack("<HH", payload[offset_at:offset_at + 4])
            return payload[off:off + 2 * length]

        user = field(40).decode("utf-16-le")
        # The password is obfuscated: each byte had its nibbles swapped, then XOR 0xA5.
        raw = bytes(((b ^ 0xA5) >> 4) | (((b ^ 0xA5) & 0x0F) << 4) for b in field(44))
        password = raw.decode("utf-16-le")
        database = field(68).decode("utf-16-le") or "master"
        cfg = load_config()
        record_login(user, database, inside_tls, password)
        if user != cfg["user"] or password != cfg["password"]:
            self.send(self.errors_reply([(18456, 14, "Login failed for user '%s'." % user)]))
            return False
        known = ["master"] + ([cfg["database"]] if cfg["databasePresent"] else [])
        if database.lower() not in [d.lower() for d in known]:
            self.send(self.errors_reply([
                (4060, 11, 'Cannot open database "%s" requested by the login. The login failed.' % database),
                (18456, 14, "Login failed for user '%s'." % user)]))
            return False
        self.user, self.database = user, database
        self.collation = collation(cfg)[0]
        major = {0x71: 8, 0x72: 9, 0x73: 10}.get(self.tds >> 24, 11)
        ack_body = (bytes([1]) + struct.pack(">I", self.tds) + b_varchar("TDS stand-in") +
                    bytes([major, 0, 0x07, 0xF7]))
        reply = (self.envchange(1, database, "master") +
                 self.info(5701, "Changed database context to '%s'." % database) +
                 self.envchange(7, self.collation, b"") +
                 self.envchange(2, "us_english", "") +
                 self.info(5703, "Changed language setting to us_english.") +
                 struct.pack("<BH", TOKEN_LOGINACK, len(ack_body)) + ack_body +
                 self.envchange(4, str(self.packet_size), str(self.packet_size)) +
                 self.done())
        self.send(reply)
        return True

    def answer_rpc(self, payload):
        """Prepared statements arrive as calls of sp_executesql, sp_prepexec or
        sp_prepare: the statement is their first non-null text parameter after
        the parameter definitions."""
        if self.tds72 and len(payload) >= 4:
            payload = payload[struct.unpack("<I", payload[:4])[0]:]
        texts = []
        try:
            pos = 0
            name_len = struct.unpack("<H", payload[pos:pos + 2])[0]
            pos += 2 + (2 if name_len == 0xFFFF else 2 * name_len)
            pos += 2  # option flags
            while pos < len(payload):
                pos += 1 + 2 * payload[pos]  # parameter name
                pos += 1  # status flags
                kind = payload[pos]
                pos += 1
                if kind in (TYPE_INTN, 0x6C, 0x6A, 0x68, 0x6D):
                    pos += 1 if kind in (TYPE_INTN, 0x68, 0x6D) else 3
                    length = payload[pos]
                    pos += 1 + length
                    texts.append(None)
                elif kind in (TYPE_NVARCHAR, 0xEF, 0xA7, 0xAF):
                    pos += 2 + 5
                    length = struct.unpack("<H", payload[pos:pos + 2])[0]
                    pos += 2
                    value = None if length == 0xFFFF else payload[pos:pos + length]
                    pos += 0 if length == 0xFFFF else length
                    texts.append(value.decode("utf-16-le" if kind in (TYPE_NVARCHAR, 0xEF) else "latin-1")
                                 if value is not None else None)
                elif kind in (0x63, 0x23):
                    pos += 4 + 5
                    length = struct.unpack("<I", payload[pos:pos + 4])[0]
                    pos += 4
                    value = None if length == 0xFFFFFFFF else payload[pos:pos + length]
                    pos += 0 if length == 0xFFFFFFFF else length
                    texts.append(value.decode("utf-16-le" if kind == 0x63 else "latin-1")
                                 if value is not None else None)
                else:
                    break
        except (IndexError, struct.error):
            pass
        candidates = [t for t in texts if t]
        statement = candidates[-1] if candidates else ""
        if len(candidates) > 1 and texts and texts[0]:
            statement = texts[0]  # sp_executesql: statement first, then definitions
        self.in_rpc = True
        try:
            self.answer_statement(statement, "call")
        finally:
            self.in_rpc = False

    def answer_batch(self, payload):
        if self.tds72 and len(payload) >= 4:
            payload = payload[struct.unpack("<I", payload[:4])[0]:]
        self.answer_statement(payload.decode("utf-16-le", errors="replace"), "batch")

    def answer_statement(self, text, kind):
        record(text, kind)
        cfg = load_config()
        for pattern in cfg["silences"]:
            if re.search(pattern, text, re.I | re.S):
                self.hang()
        for delay in cfg["delays"]:
            if re.search(delay["pattern"], text, re.I | re.S):
                if self.attention_arrived(delay["ms"] / 1000.0):
                    self.send(self.done(DONE_ATTN))
                    return
        for failure in cfg["failures"]:
            if re.search(failure["pattern"], text, re.I | re.S):
                self.send(self.errors_reply([(failure["number"], failure.get("class", 16),
                                              failure["message"])]))
                return
        try:
            self.dispatch(cfg, text)
        except ServerError as e:
            self.send(self.errors_reply(e.errors))

    def dispatch(self, cfg, text):
        flags = re.I | re.S
        if self.dispatch_proof(cfg, text) or self.dispatch_connection_check(cfg, text):
            return
        m = re.match(r"\s*select\s+\*\s+from\s+(?:master\.dbo\.|master\.\.)?sysdatabases\s+"
                     r"where\s+name\s*=\s*(%s)\s*;?\s*$" % STRING, text, flags)
        if m:
            return self.answer_sysdatabases(cfg, unquote_string(m.group(1), cfg))
        m = re.match(r"\s*backup\s+database\s+(%s)\s+to\s+disk\s*=\s*(%s)\s*;?\s*$" % (IDENT, STRING),
                     text, flags)
        if m:
            return self.answer_backup(cfg, unquote_ident(m.group(1)), unquote_string(m.group(2), cfg))
        m = re.match(r"\s*restore\s+filelistonly\s+from\s+disk\s*=\s*(%s)(?:\s+with\s+(file\s*=\s*\d+))?\s*;?\s*$"
                     % STRING, text, flags)
        if m:
            return self.answer_filelist(cfg, unquote_string(m.group(1), cfg), m.group(2))
        m = re.match(r"\s*restore\s+headeronly\s+from\s+disk\s*=\s*(%s)\s*;?\s*$" % STRING, text, flags)
        if m:
            return self.answer_headeronly(cfg, unquote_string(m.group(1), cfg))
        if self.dispatch_server_files(cfg, text):
            return
        m = re.match(r"\s*restore\s+database\s+(%s)\s+from\s+disk\s*=\s*(%s)(.*)$" % (IDENT, STRING),
                     text, flags)
        if m:
            return self.answer_restore(cfg, unquote_ident(m.group(1)), unquote_string(m.group(2), cfg),
                                       m.group(3))
        m = re.match(r"\s*select\s+(%s)\s*;?\s*$" % STRING, text, flags)
        if m:
            return self.send(self.result_set([("", "text")], [[unquote_string(m.group(1), cfg)]]))
        if re.match(r"\s*(backup|restore)\b", text, flags):
            raise ServerError((102, 15, "Incorrect syntax near '%s'." % text.strip()[-20:]))
        self.send(self.done())

    def answer_sysdatabases(self, cfg, name):
        rows = []
        if cfg["databasePresent"] and name.lower() == cfg["database"].lower():
            data = [f for f in cfg["databaseFiles"] if f.get("type", "D") == "D"]
            rows.append([cfg["database"], 7, 80, data[0]["physical"] if data else None])
        self.send(self.result_set([("name", "text"), ("dbid", "int"), ("cmptlevel", "int"),
                                   ("filename", "text")], rows))

    def answer_backup(self, cfg, database, device, stats=10, checksum=False, init=False):
        if not cfg["databasePresent"] or database.lower() != cfg["database"].lower():
            raise ServerError((911, 16, "Could not locate entry in sysdatabases for database '%s'. "
                                        "No entry found with that name. Make sure that the name is "
                                        "entered correctly." % database),
                              terminating("BACKUP DATABASE"))
        path = local_path(cfg, device)
        if path is None or not os.path.isdir(folder_of(path)):
            raise ServerError((3201, 16, "Cannot open backup device '%s'. Operating system error %s." %
                               (device, os_error_text(3))), terminating("BACKUP DATABASE"))
        if os.path.isdir(path):
            raise ServerError((3201, 16, "Cannot open backup device '%s'. Operating system error %s." %
                               (device, os_error_text(5))), terminating("BACKUP DATABASE"))
        # Without INIT a new set goes after those the file holds; a file that
        # holds none the server can read is refused.
        if not init and os.path.isfile(path):
            with open(path, "rb") as f:
                try:
                    parse_backup(f.read())
                except (ValueError, KeyError, TypeError):
                    raise media_error(device, "BACKUP DATABASE")
        started = time.strftime("%Y-%m-%d %H:%M:%S")
        # Progress comes as messages of their own, each ending a result with
        # DONE_MORE, paced like a server at work. The file is written only after
        # the last of them went out, so a client that cancels or goes away before
        # reading them all leaves no finished backup.
        step = cfg["progressStepMs"] / 1000.0
        count = 0 if cfg["countProgressResults"] else None
        failure = cfg["backupFailure"]
        for percent in progress_percents(stats):
            if failure and percent > failure["percent"]:
                raise ServerError((failure["number"], 16, failure["message"]),
                                  terminating("BACKUP DATABASE"))
            self.send(self.info(3211, "%d percent processed." % percent) +
                      self.done(DONE_MORE, count), last=False)
            if cfg["dropBackupAfterPercent"] is not None and percent >= cfg["dropBackupAfterPercent"]:
                self.drop()
            if cfg["silenceBackupAfterPercent"] is not None and percent >= cfg["silenceBackupAfterPercent"]:
                self.hang()
            if self.attention_arrived(step):
                self.send(self.done(DONE_ATTN))
                return
        # Every progress message went out and the client still listens: the
        # backup is complete, so it is written before the closing messages, as
        # a server does; a client reading to the end finds the file there.
        with backup_lock:
            sets = []
            if not init and os.path.isfile(path):
                with open(path, "rb") as f:
                    sets = parse_backup(f.read())
            one = {"position": len(sets) + 1, "database": cfg["database"],
                   "files": cfg["databaseFiles"], "checksum": checksum,
                   "startDate": started, "finishDate": time.strftime("%Y-%m-%d %H:%M:%S"),
                   "size": 1245184 + 1048576 * (len(sets) + 1)}
            sets.append(one)
            with open(path, "wb") as f:
                f.write(BACKUP_MAGIC + json.dumps({"sets": sets}, ensure_ascii=False, indent=1).encode("utf-8"))
            damage_written_backup(cfg, path)
            with history_lock:
                history.append(dict(one, device=device))
        pages = 152
        final = b""
        for entry in cfg["databaseFiles"]:
            final += self.info(4035, "Processed %d pages for database '%s', file '%s' on file %d." %
                               (pages, cfg["database"], entry["logical"], one["position"])) + self.done(DONE_MORE)
        final += self.info(3014, "BACKUP DATABASE successfully processed %d pages in 0.051 seconds "
                                 "(24.415 MB/sec)." % (pages * len(cfg["databaseFiles"])))
        final += self.done()
        self.send(final)

    # --- statements that prove a backup

    def dispatch_proof(self, cfg, text):
        """The server's version, a backup WITH options and RESTORE VERIFYONLY;
        True when the statement was one of them."""
        flags = re.I | re.S
        m = re.match(r"\s*select\s+(?:cast\s*\(\s*)?serverproperty\s*\(\s*N?'productversion'\s*\)"
                    r"(?:\s+as\s+n?varchar\s*\(\s*\d+\s*\)\s*\))?(?:\s+(?:as\s+)?(%s))?\s*;?\s*$" % IDENT,
                    text, flags)
        if m:
            self.send(self.result_set([(unquote_ident(m.group(1) or ""), "text")], [[cfg["productVersion"]]]))
            return True
        m = re.match(r"\s*backup\s+database\s+(%s)\s+to\s+disk\s*=\s*(%s)\s+with\s+(.*?)\s*;?\s*$" %
                     (IDENT, STRING), text, flags)
        if m:
            options = with_options(cfg, m.group(3), verify=False)
            self.answer_backup(cfg, unquote_ident(m.group(1)), unquote_string(m.group(2), cfg),
                               stats=options.get("stats", 10), checksum="checksum" in options,
                               init="init" in options)
            return True
        m = re.match(r"\s*restore\s+verifyonly\s+from\s+disk\s*=\s*(%s)(?:\s+with\s+(.*?))?\s*;?\s*$" %
                     STRING, text, flags)
        if m:
            self.answer_verifyonly(cfg, unquote_string(m.group(1), cfg),
                                   with_options(cfg, m.group(2) or "", verify=True))
            return True
        return False

    def dispatch_connection_check(self, cfg, text):
        """What a connection test asks after its login: the server's collation
        and whether the login may use a database (HAS_DBACCESS: 1, or NULL when
        there is no such database). True when the statement was one of them."""
        flags = re.I | re.S
        m = re.match(r"\s*select\s+(?:cast\s*\(\s*)?serverproperty\s*\(\s*N?'collation'\s*\)"
                     r"(?:\s+as\s+n?varchar\s*\(\s*\d+\s*\)\s*\))?(?:\s+(?:as\s+)?(%s))?\s*;?\s*$" % IDENT,
                     text, flags)
        if m:
            name = next(n for n in ("Latin1_General_CI_AS", "Chinese_PRC_CI_AS")
                        if n.lower() == cfg["collation"].lower())
            self.send(self.result_set([(unquote_ident(m.group(1) or ""), "text")], [[name]]))
            return True
        m = re.match(r"\s*select\s+has_dbaccess\s*\(\s*(%s)\s*\)(?:\s+(?:as\s+)?(%s))?\s*;?\s*$" %
                     (STRING, IDENT), text, flags)
        if m:
            name = unquote_string(m.group(1), cfg)
            present = cfg["databasePresent"] and name.lower() == cfg["database"].lower()
            known = present or name.lower() == "master"
            self.send(self.result_set([(unquote_ident(m.group(2) or ""), "int")],
                                      [[1 if known else None]]))
            return True
        return False

    def answer_verifyonly(self, cfg, device, options):
        what = "VERIFY DATABASE"
        position = options.get("file", 1)
        backup = read_backup(cfg, device, what, position)
        if "checksum" in options:
            if not backup.get("checksum"):
                raise ServerError((3187, 16, "RESTORE WITH CHECKSUM cannot be specified because the "
                                             "backup set does not contain checksum information."),
                                  terminating(what))
            if backup.get("damagedPages"):
                raise ServerError((3189, 16, "Damage to the backup set was detected."), terminating(what))
        out = b""
        if "stats" in options:
            for percent in progress_percents(options["stats"]):
                out += self.info(3211, "%d percent processed." % percent) + self.done(DONE_MORE)
        valid = ("The backup set on file %d is valid." % position if major_version(cfg) >= 9
                 else "The backup set is valid.")
        self.send(out + self.info(3262, valid) + self.done())

    def answer_filelist(self, cfg, device, options):
        backup = read_backup(cfg, device, "RESTORE FILELIST", file_option(options))
        columns = [("LogicalName", "text"), ("PhysicalName", "text"), ("Type", "text"),
                   ("FileGroupName", "text"), ("Size", "int"), ("MaxSize", "int")]
        rows = []
        for entry in backup["files"]:
            data = entry["type"] == "D"
            rows.append([entry["logical"], entry["physical"], entry["type"],
                         "PRIMARY" if data else None, 1245184 if data else 1048576,
                         35184372080640 if data else 2199023255552])
        self.send(self.result_set(columns, rows))

    def answer_headeronly(self, cfg, device):
        sets = read_sets(cfg, device, "RESTORE HEADERONLY")
        columns = [("BackupName", "text"), ("BackupType", "int"), ("Position", "int"),
                   ("DatabaseName", "text"), ("BackupStartDate", "text"),
                   ("BackupFinishDate", "text"), ("BackupSize", "int")]
        rows = [[None, 1, one["position"], one["database"], one.get("startDate"),
                 one.get("finishDate"), one.get("size", 1245184)] for one in sets]
        self.send(self.result_set(columns, rows))

    # --- the server's own folders and history

    def dispatch_server_files(self, cfg, text):
        """The procedures and catalogs that show the server's drives, folders,
        default backup folder and backup history; True when text was one."""
        flags = re.I | re.S
        if re.match(r"\s*exec(?:ute)?\s+(?:master\.(?:dbo)?\.)?xp_fixeddrives\s*;?\s*$", text, flags):
            refused(cfg, "xp_fixeddrives")
            rows = []
            for letter in sorted(cfg["drives"]):
                stat = os.statvfs(cfg["drives"][letter])
                rows.append([letter.upper(), stat.f_bavail * stat.f_frsize // (1024 * 1024)])
            self.send(self.result_set([("drive", "text"), ("MB free", "int")], rows))
            return True
        m = re.match(r"\s*exec(?:ute)?\s+(?:master\.(?:dbo)?\.)?xp_dirtree\s+(%s)\s*,\s*(\d+)\s*,\s*(\d+)\s*;?\s*$"
                     % STRING, text, flags)
        if m:
            refused(cfg, "xp_dirtree")
            folder = unquote_string(m.group(1), cfg)
            path = local_path(cfg, folder)
            rows = []
            if folder.startswith("\\\\") and cfg["uncRoot"] and os.path.isdir(cfg["uncRoot"]):
                # A share's files lie in the UNC root under their whole path text.
                prefix = folder if folder.endswith("\\") else folder + "\\"
                for name in sorted(os.listdir(cfg["uncRoot"])):
                    rest = name[len(prefix):]
                    if name.startswith(prefix) and rest and "\\" not in rest:
                        rows.append([rest, 1, 1])
            # A folder the server cannot reach lists nothing, as on a server.
            elif path is not None and os.path.isdir(path):
                for name in sorted(os.listdir(path)):
                    is_file = os.path.isfile(os.path.join(path, name))
                    if is_file and m.group(3) == "0":
                        continue
                    rows.append([name, 1, 1 if is_file else 0])
            self.send(self.result_set([("subdirectory", "text"), ("depth", "int"), ("file", "int")], rows))
            return True
        m = re.match(r"\s*exec(?:ute)?\s+(?:master\.(?:dbo)?\.)?xp_instance_regread\s+(%s)\s*,\s*(%s)\s*,\s*(%s)\s*;?\s*$"
                     % (STRING, STRING, STRING), text, flags)
        if m:
            refused(cfg, "xp_instance_regread")
            key = unquote_string(m.group(2), cfg).lower()
            value = unquote_string(m.group(3), cfg)
            rows = []
            if key == "software\\microsoft\\mssqlserver\\mssqlserver" and value.lower() == "backupdirectory":
                rows.append([value, cfg["defaultBackupPath"]])
            self.send(self.result_set([("Value", "text"), ("Data", "text")], rows))
            return True
        m = re.match(r"\s*exec(?:ute)?\s+(?:master\.(?:dbo|sys)?\.)?xp_delete_file\s+0\s*,\s*(%s)\s*;?\s*$" % STRING,
                     text, flags)
        if m:
            refused(cfg, "xp_delete_file")
            if major_version(cfg) < 9:
                raise ServerError((2812, 16, "Could not find stored procedure 'master..xp_delete_file'."))
            device = unquote_string(m.group(1), cfg)
            path = local_path(cfg, device)
            # It deletes a backup file of the server's only; anything else stays.
            if path is not None and os.path.isfile(path):
                with open(path, "rb") as f:
                    try:
                        parse_backup(f.read())
                        os.remove(path)
                    except (ValueError, KeyError, TypeError):
                        pass
            self.send(self.done())
            return True
        m = re.match(r"\s*select\s+(?:cast\s*\(\s*)?serverproperty\s*\(\s*N?'instancedefaultbackuppath'\s*\)"
                     r"(?:\s+as\s+n?varchar\s*\(\s*\d+\s*\)\s*\))?(?:\s+(?:as\s+)?(%s))?\s*;?\s*$" % IDENT,
                     text, flags)
        if m:
            value = cfg["defaultBackupPath"] if major_version(cfg) >= 15 else None
            self.send(self.result_set([(unquote_ident(m.group(1) or ""), "text")], [[value]]))
            return True
        if re.search(r"\bmsdb\s*\.\s*(?:dbo)?\s*\.\s*backupset\b", text, flags):
            refused(cfg, "backupset")
            m = re.search(r"database_name\s*=\s*(%s)" % STRING, text, flags)
            database = unquote_string(m.group(1), cfg) if m else None
            m = re.search(r"physical_device_name\s*=\s*(%s)" % STRING, text, flags)
            device = unquote_string(m.group(1), cfg) if m else None
            with history_lock:
                rows = [[h["database"], h["position"], h["startDate"], h["finishDate"], h["size"],
                         h["device"]] for h in history
                        if (database is None or h["database"].lower() == database.lower()) and
                        (device is None or h["device"] == device)]
            if re.search(r"\bdesc\b", text, flags):
                rows.reverse()
            self.send(self.result_set([("database_name", "text"), ("position", "int"),
                                       ("backup_start_date", "text"), ("backup_finish_date", "text"),
                                       ("backup_size", "int"), ("physical_device_name", "text")], rows))
            return True
        return False

    def answer_restore(self, cfg, database, device, options):
        what = "RESTORE DATABASE"
        moves = {}
        rest = options.strip()
        if rest:
            m = re.match(r"with\s+(.*)$", rest, re.I | re.S)
            if not m:
                raise ServerError((102, 15, "Incorrect syntax near '%s'." % rest[:20]))
            rest = m.group(1)
            option = re.compile(r"\s*(?:(replace|recovery|norecovery|stats(?:\s*=\s*\d+)?|file\s*=\s*\d+)|"
                                r"move\s+(%s)\s+to\s+(%s))\s*(,|;?\s*$)" % (STRING, STRING), re.I | re.S)
            while rest.strip():
                m = option.match(rest)
                if not m:
                    raise ServerError((102, 15, "Incorrect syntax near '%s'." % rest.strip()[:20]))
                if m.group(2):
                    moves[unquote_string(m.group(2), cfg)] = unquote_string(m.group(3), cfg)
                rest = rest[m.end():]
        backup = read_backup(cfg, device, what, file_option(options))
        logical_names = [f["logical"] for f in backup["files"]]
        for name in moves:
            if name not in logical_names:
                raise ServerError((3234, 16, "Logical file '%s' is not part of database '%s'. "
                                             "Use RESTORE FILELISTONLY to list the logical file names."
                                   % (name, database)), terminating(what))
        targets = []
        for entry in backup["files"]:
            server_path = moves.get(entry["logical"], entry["physical"])
            path = local_path(cfg, server_path)
            if path is None or not os.path.isdir(folder_of(path)):
                raise ServerError(
                    (5133, 16, 'Directory lookup for the file "%s" failed with the operating system '
                               'error %s.' % (server_path, os_error_text(3))),
                    (3156, 16, "File '%s' cannot be restored to '%s'. Use WITH MOVE to identify a "
                               "valid location for the file." % (entry["logical"], server_path)),
                    (3119, 16, "Problems were identified while planning for the RESTORE statement. "
                               "Previous messages provide details."),
                    terminating(what))
            targets.append((entry, path))
        for entry, path in targets:
            with open(path, "wb") as f:
                f.write(("%s %s\n" % (database, entry["logical"])).encode("utf-8"))
        steps = re.search(r"\bstats\s*=\s*(\d+)", options, re.I)
        progress = b"".join(self.info(3211, "%d percent processed." % percent) + self.done(DONE_MORE)
                            for percent in progress_percents(int(steps.group(1)) if steps else 100))
        self.send(progress +
                  self.info(3014, "RESTORE DATABASE successfully processed %d pages in 0.100 "
                                  "seconds (12.000 MB/sec)." % (152 * len(targets))) + self.done())


def major_version(cfg):
    """The number before the first dot of the product version: 8 for 2000."""
    return int(cfg["productVersion"].split(".")[0])


def progress_percents(step):
    """The percentages a statement WITH STATS = step reports, ending at 100."""
    step = max(1, min(100, step))
    return list(range(step, 100, step)) + [100]


def with_options(cfg, text, verify):
    """{"stats": n, "checksum": True, ...} of a WITH clause, refused as the
    server's version refuses it: CHECKSUM before 9, and STATS on a verify
    before 9, are syntax errors there."""
    options = {}
    for part in [p.strip() for p in text.split(",")] if text.strip() else []:
        m = re.match(r"(stats|file)(?:\s*=\s*(\d+))?$|(checksum|init|noinit|format|skip|noskip)$", part, re.I)
        known = m and (m.group(1) or m.group(3)).lower()
        if (not m or (known == "checksum" and major_version(cfg) < 9) or
                (verify and known == "stats" and major_version(cfg) < 9) or
                (known == "file" and (not verify or not m.group(2))) or
                (verify and known not in ("stats", "checksum", "file"))):
            raise ServerError((102, 15, "Incorrect syntax near '%s'." % part.split("=")[0].strip()))
        if known == "stats":
            options[known] = int(m.group(2) or 10)
        elif known == "file":
            options[known] = int(m.group(2))
        else:
            options[known] = True
    return options


def damage_written_backup(cfg, path):
    """Spoils a backup just written, as a failing disk or network does."""
    mode = cfg["damageWrittenBackups"]
    if mode == "media":
        with open(path, "r+b") as f:
            f.seek(len(BACKUP_MAGIC) + 8)
            f.write(b"\x00" * 64)
    elif mode == "pages":
        with open(path, "rb") as f:
            sets = parse_backup(f.read())
        sets[-1]["damagedPages"] = True
        with open(path, "wb") as f:
            f.write(BACKUP_MAGIC + json.dumps({"sets": sets}, ensure_ascii=False, indent=1).encode("utf-8"))


def append_log(entry):
    cfg_log = load_config()["statementLog"]
    if not cfg_log:
        return
    with log_lock:
        with open(cfg_log, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")
            f.flush()


def record(text, kind):
    """kind: "batch" for a plain SQL batch, "call" for one inside a procedure
    call (a prepared statement or a server cursor)."""
    append_log({"statement": text, "kind": kind})


def record_login(user, database, inside_tls, password):
    # The password is recorded so a test can tell what a server (or an
    # impostor) received; the stand-in is test code and its log lies in the
    # test's temporary folder.
    append_log({"login": user, "database": database, "insideTls": inside_tls,
                "password": password})


def record_tls(version):
    append_log({"tls": version})


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            ClientConnection(self.request).run()
        except (ConnectionError, OSError):
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global config_path
    parser = argparse.ArgumentParser()
    parser.add_argument("--config")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--drive", action="append", default=[], metavar="LETTER=FOLDER")
    parser.add_argument("--statement-log")
    args = parser.parse_args()
    config_path = args.config
    if args.user is not None:
        command_line["user"] = args.user
    if args.password is not None:
        command_line["password"] = args.password
    if args.statement_log:
        command_line["statementLog"] = args.statement_log
    if args.drive:
        drives = {}
        for mapping in args.drive:
            letter, _, folder = mapping.partition("=")
            if len(letter) != 1 or not letter.isalpha() or not folder:
                parser.error("--drive wants LETTER=FOLDER, e.g. D=/tmp/x")
            drives[letter.upper()] = folder
        command_line["drives"] = drives
    load_config()
    server = Server(("127.0.0.1", args.port), Handler)
    # A short poll lets the stand-in stop at once when the test ends.
    threading.Thread(target=server.serve_forever, args=(0.02,), daemon=True).start()
    print("LISTENING %d" % server.server_address[1], flush=True)
    # Ends with its parent: the test closes standard input or terminates us.
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
