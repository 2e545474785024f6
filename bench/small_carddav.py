#!/usr/bin/env python3
"""A small in-memory CardDAV server for the sync benchmark, so that the
client's share of a sync can be seen apart from a full server's.

It answers what a sync asks, and answers it correctly: PROPFIND of a book
(Depth 0 and 1), REPORT sync-collection with real tokens (one revision per
change, a 403 valid-sync-token for a token it never gave), addressbook-multiget,
GET, PUT and DELETE with ETags, If-Match and If-None-Match (412), a UID kept
once per book (409 no-uid-conflict), MKCOL of a new book, Basic auth.
Everything lives in memory and goes with the process.

    small_carddav.py PORT USER PASSWORD [--seed BOOK N]

--seed fills BOOK with N cards as bench/sync_bench.sh writes them for Radicale.
Listens on 127.0.0.1 only.
"""
import base64
import hashlib
import http.server
import re
import sys
import threading
import uuid
import xml.etree.ElementTree as ET
from urllib.parse import quote, unquote

D = "DAV:"
C = "urn:ietf:params:xml:ns:carddav"
CS = "http://calendarserver.org/ns/"
TOKEN = "http://kojin.invalid/sync/"
UID_LINE = re.compile(rb"^UID:(.*?)\r?$", re.M)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Book:
    def __init__(self, path):
        self.path = path  # "/user/book/"
        self.cards = {}  # name -> (etag, bytes)
        self.uids = {}  # uid -> name
        self.rev = 0
        self.changed = {}  # name -> revision of its last change (deletes included), in that order

    def token(self):
        return TOKEN + str(self.rev)

    def touch(self, name):
        # Kept in the order of revisions, so that a listing since a token reads
        # only what came after it.
        self.rev += 1
        self.changed.pop(name, None)
        self.changed[name] = self.rev

    def changed_since(self, rev):
        out = []
        for name in reversed(self.changed):
            if self.changed[name] <= rev:
                break
            out.append(name)
        return out

    def href(self, name):
        return self.path + quote(name)


class Store:
    def __init__(self, user):
        self.user = user
        self.books = {}  # path -> Book
        self.lock = threading.Lock()

    def seed(self, book, n):
        b = self.books.setdefault("/%s/%s/" % (self.user, book), Book("/%s/%s/" % (self.user, book)))
        for i in range(n):
            u = str(uuid.uuid5(uuid.NAMESPACE_URL, "bench-%d" % i))
            data = ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:電話 %05d さん\r\nN:電話;%05d;;;\r\n"
                    "TEL;TYPE=CELL:080-%d\r\nEMAIL:p%d@example.jp\r\nNOTE:一行目\\n二行目 %d\r\n"
                    "END:VCARD\r\n" % (u, i, i, i, i, i)).encode()
            self.put_card(b, u + ".vcf", data, u)

    @staticmethod
    def put_card(book, name, data, uid):
        etag = '"%s"' % hashlib.md5(data).hexdigest()
        book.cards[name] = (etag, data)
        book.uids[uid] = name
        book.touch(name)
        return etag


def card_uid(data):
    m = UID_LINE.search(data)
    return m.group(1).strip().decode("utf-8", "replace") if m else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go in two writes: without this, delayed ACKs add 40 ms.
    disable_nagle_algorithm = True
    store = None
    auth = None

    def log_message(self, *args):
        pass

    # --- plumbing

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if body and not any(k == "Content-Type" for k, _ in headers):
            self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def multistatus(self, parts, extra=""):
        out = ['<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:" '
               'xmlns:c="urn:ietf:params:xml:ns:carddav" xmlns:cs="http://calendarserver.org/ns/">']
        out.extend(parts)
        out.append(extra + "</d:multistatus>")
        self.answer(207, "".join(out).encode())

    def error(self, status, condition=None):
        body = b""
        if condition:
            body = ('<?xml version="1.0" encoding="utf-8"?>\n<d:error xmlns:d="DAV:" '
                    'xmlns:c="urn:ietf:params:xml:ns:carddav"><%s/></d:error>' % condition).encode()
        self.answer(status, body)

    def authorised(self):
        if self.headers.get("Authorization") == self.auth:
            return True
        self.answer(401, b"", [("WWW-Authenticate", 'Basic realm="bench"')])
        return False

    def locate(self):
        """(book, card name or None) of the request path; book None if unknown."""
        path = unquote(self.path.split("?", 1)[0])
        if path.endswith("/"):
            return self.store.books.get(path), None
        folder, _, name = path.rpartition("/")
        book = self.store.books.get(folder + "/")
        if book is None and (path + "/") in self.store.books:
            return self.store.books[path + "/"], None
        return book, name

    @staticmethod
    def wanted(root):
        prop = root.find("{%s}prop" % D) if root is not None else None
        return [] if prop is None else [child.tag for child in prop]

    @staticmethod
    def propstat(found, missing):
        out = ""
        if found:
            out += "<d:propstat><d:prop>%s</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>" % "".join(found)
        if missing:
            out += "<d:propstat><d:prop>%s</d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>" % "".join(missing)
        return out

    def card_response(self, book, name, tags):
        etag, data = book.cards[name]
        found, missing = [], []
        for t in tags:
            if t == "{%s}getetag" % D:
                found.append("<d:getetag>%s</d:getetag>" % esc(etag))
            elif t == "{%s}address-data" % C:
                found.append("<c:address-data>%s</c:address-data>" % esc(data.decode("utf-8", "replace")))
            elif t == "{%s}getcontenttype" % D:
                found.append("<d:getcontenttype>text/vcard; charset=utf-8</d:getcontenttype>")
            elif t == "{%s}resourcetype" % D:
                found.append("<d:resourcetype/>")
            else:
                missing.append(self.empty(t))
        return "<d:response><d:href>%s</d:href>%s</d:response>" % (book.href(name), self.propstat(found, missing))

    @staticmethod
    def empty(tag):
        ns, _, local = tag[1:].partition("}")
        prefix = {D: "d", C: "c", CS: "cs"}.get(ns)
        return "<%s:%s/>" % (prefix, local) if prefix else '<x:%s xmlns:x="%s"/>' % (local, ns)

    def book_response(self, book, tags):
        found, missing = [], []
        for t in tags:
            if t == "{%s}resourcetype" % D:
                found.append("<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>")
            elif t == "{%s}getctag" % CS:
                found.append("<cs:getctag>%s</cs:getctag>" % book.token())
            elif t == "{%s}sync-token" % D:
                found.append("<d:sync-token>%s</d:sync-token>" % book.token())
            elif t == "{%s}displayname" % D:
                found.append("<d:displayname>%s</d:displayname>" % esc(book.path.rstrip("/").rpartition("/")[2]))
            elif t == "{%s}supported-report-set" % D:
                found.append("<d:supported-report-set><d:supported-report><d:report><d:sync-collection/>"
                             "</d:report></d:supported-report><d:supported-report><d:report>"
                             "<c:addressbook-multiget/></d:report></d:supported-report></d:supported-report-set>")
            else:
                missing.append(self.empty(t))
        return "<d:response><d:href>%s</d:href>%s</d:response>" % (quote(book.path), self.propstat(found, missing))

    def parse(self):
        raw = self.body()
        if not raw:
            return None
        try:
            return ET.fromstring(raw)
        except ET.ParseError:
            self.error(400)
            raise

    # --- methods

    def do_OPTIONS(self):
        self.answer(200, b"", [("DAV", "1, 3, addressbook"),
                               ("Allow", "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, REPORT, MKCOL")])

    def do_PROPFIND(self):
        if not self.authorised():
            return
        try:
            root = self.parse()
        except ET.ParseError:
            return
        tags = self.wanted(root) or ["{%s}resourcetype" % D, "{%s}getetag" % D]
        depth = self.headers.get("Depth", "1")
        with self.store.lock:
            book, name = self.locate()
            if book is None:
                return self.error(404)
            if name is not None:
                if name not in book.cards:
                    return self.error(404)
                return self.multistatus([self.card_response(book, name, tags)])
            parts = [self.book_response(book, tags)]
            if depth != "0":
                parts.extend(self.card_response(book, n, tags) for n in book.cards)
            self.multistatus(parts)

    def do_REPORT(self):
        if not self.authorised():
            return
        try:
            root = self.parse()
        except ET.ParseError:
            return
        if root is None:
            return self.error(400)
        tags = self.wanted(root)
        with self.store.lock:
            book, name = self.locate()
            if book is None or name is not None:
                return self.error(404)
            if root.tag == "{%s}sync-collection" % D:
                given = (root.findtext("{%s}sync-token" % D) or "").strip()
                since = 0
                if given:
                    if not given.startswith(TOKEN) or not given[len(TOKEN):].isdigit() \
                            or int(given[len(TOKEN):]) > book.rev:
                        return self.error(403, "d:valid-sync-token")
                    since = int(given[len(TOKEN):])
                parts = []
                for n in book.changed_since(since):
                    if n in book.cards:
                        parts.append(self.card_response(book, n, tags))
                    elif since:
                        parts.append("<d:response><d:href>%s</d:href><d:status>HTTP/1.1 404 Not Found"
                                     "</d:status></d:response>" % book.href(n))
                self.multistatus(parts, "<d:sync-token>%s</d:sync-token>" % book.token())
            elif root.tag == "{%s}addressbook-multiget" % C:
                parts = []
                for h in root.findall("{%s}href" % D):
                    path = unquote((h.text or "").strip())
                    n = path.rpartition("/")[2]
                    if path.rpartition("/")[0] + "/" == book.path and n in book.cards:
                        parts.append(self.card_response(book, n, tags))
                    else:
                        parts.append("<d:response><d:href>%s</d:href><d:status>HTTP/1.1 404 Not Found"
                                     "</d:status></d:response>" % esc(h.text or ""))
                self.multistatus(parts)
            else:
                self.error(403, "d:supported-report")

    def do_GET(self):
        if not self.authorised():
            return
        with self.store.lock:
            book, name = self.locate()
            if book is None or name is None or name not in book.cards:
                return self.error(404)
            etag, data = book.cards[name]
        self.answer(200, data, [("Content-Type", "text/vcard; charset=utf-8"), ("ETag", etag)])

    do_HEAD = do_GET

    def preconditions(self, current):
        """412 unless If-Match / If-None-Match hold for the card's current ETag."""
        match = self.headers.get("If-Match")
        none = self.headers.get("If-None-Match")
        if match is not None and (current is None or (match.strip() != "*" and
                                                      current not in [m.strip() for m in match.split(",")])):
            return False
        if none is not None and current is not None and (none.strip() == "*" or
                                                         current in [m.strip() for m in none.split(",")]):
            return False
        return True

    def do_PUT(self):
        if not self.authorised():
            return
        data = self.body()
        uid = card_uid(data)
        if not data.startswith(b"BEGIN:VCARD") or uid is None:
            return self.error(415 if not data.startswith(b"BEGIN:VCARD") else 400,
                              "c:valid-address-data")
        with self.store.lock:
            book, name = self.locate()
            if book is None or not name:
                return self.error(409)
            old = book.cards.get(name)
            if not self.preconditions(old[0] if old else None):
                return self.error(412)
            other = book.uids.get(uid)
            if other is not None and other != name:
                return self.error(409, "c:no-uid-conflict")
            if old is not None:
                old_uid = card_uid(old[1])
                if book.uids.get(old_uid) == name:
                    del book.uids[old_uid]
            etag = Store.put_card(book, name, data, uid)
        self.answer(204 if old else 201, b"", [("ETag", etag)])

    def do_DELETE(self):
        if not self.authorised():
            return
        with self.store.lock:
            book, name = self.locate()
            if book is None:
                return self.error(404)
            if name is None:
                del self.store.books[book.path]
                return self.answer(204)
            old = book.cards.get(name)
            if old is None:
                return self.error(404)
            if not self.preconditions(old[0]):
                return self.error(412)
            del book.cards[name]
            uid = card_uid(old[1])
            if book.uids.get(uid) == name:
                del book.uids[uid]
            book.touch(name)
        self.answer(204)

    def do_MKCOL(self):
        if not self.authorised():
            return
        self.body()
        path = unquote(self.path.split("?", 1)[0])
        if not path.endswith("/"):
            path += "/"
        with self.store.lock:
            if path in self.store.books:
                return self.error(405)
            if not path.startswith("/%s/" % self.store.user) or path.count("/") != 3:
                return self.error(409)
            self.store.books[path] = Book(path)
        self.answer(201)


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        sys.exit(__doc__)
    port, user, password = int(args[0]), args[1], args[2]
    store = Store(user)
    if len(args) >= 6 and args[3] == "--seed":
        store.seed(args[4], int(args[5]))
    Handler.store = store
    Handler.auth = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
