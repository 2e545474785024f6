#!/usr/bin/python3
"""Puts every card of a vCard file into an address book folder of its own (one
file a card, as khard keeps them) and prints, as JSON, what khard shows of each:
[{"fn": ..., "tel": [...], "note": ...}, ...], in the order of the file.
Usage: read_with_khard.py FILE.vcf WORK-FOLDER"""
import json
import os
import re
import subprocess
import sys

import yaml

source, work = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8", newline="") as f:
    cards = re.findall(r"BEGIN:VCARD\r\n.*?END:VCARD\r\n", f.read(), re.S)
config = os.path.join(work, "khard.conf")
with open(config, "w") as out:
    out.write("[addressbooks]\n")
    for i, card in enumerate(cards):
        # One address book a card, so that each is shown without a query that
        # could match another.
        book = os.path.join(work, "book%d" % i)
        os.makedirs(book)
        if not re.search(r"^UID:", card, re.M):
            # khard needs a UID; a card without one gets one here, so that its
            # text is read all the same.
            card = card.replace("VERSION:4.0\r\n", "VERSION:4.0\r\nUID:card%d\r\n" % i, 1)
        with open(os.path.join(book, "card.vcf"), "w", encoding="utf-8", newline="") as c:
            c.write(card)
        out.write("[[book%d]]\npath = %s\n" % (i, book))
    out.write("[general]\n[vcard]\n")


def khard(*args):
    ran = subprocess.run(["khard", "-c", config] + list(args), capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=60)
    if ran.returncode != 0 or ran.stderr:
        sys.exit("khard %s: %s%s" % (" ".join(args), ran.stderr, ran.stdout))
    return ran.stdout


listed = khard("list", "--parsable").splitlines()
if len(listed) != len(cards):
    sys.exit("khard lists %d of %d cards:\n%s" % (len(listed), len(cards), "\n".join(listed)))
shown = []
for i in range(len(cards)):
    fields = yaml.safe_load(khard("show", "--format", "yaml", "-a", "book%d" % i))
    phones = []
    for numbers in (fields.get("Phone") or {}).values():
        # the template's empty kinds come as None
        phones += [n for n in (numbers if isinstance(numbers, list) else [numbers]) if n]
    shown.append({"fn": fields.get("Formatted name"), "tel": phones, "note": fields.get("Note")})
json.dump(shown, sys.stdout, ensure_ascii=False)
