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
book = os.path.join(work, "book")
os.makedirs(book)
with open(source, encoding="utf-8", newline="") as f:
    cards = re.findall(r"BEGIN:VCARD\r\n.*?END:VCARD\r\n", f.read(), re.S)
uids = []
for i, card in enumerate(cards):
    uid = re.search(r"^UID:(.*)\r$", card, re.M)
    if uid is None:
        # khard needs a UID; a card without one is given one here, so that its
        # text is read all the same.
        # (none a part of another: khard looks a UID up as a part of one)
        uids.append("card%dx" % i)
        card = card.replace("VERSION:4.0\r\n", "VERSION:4.0\r\nUID:card%dx\r\n" % i, 1)
    else:
        uids.append(uid.group(1))
    with open(os.path.join(book, "%d.vcf" % i), "w", encoding="utf-8", newline="") as out:
        out.write(card)
config = os.path.join(work, "khard.conf")
with open(config, "w") as out:
    out.write("[addressbooks]\n[[book]]\npath = %s\n[general]\n[vcard]\n" % book)


def khard(*args):
    ran = subprocess.run(["khard", "-c", config] + list(args), capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, timeout=60)
    if ran.returncode != 0 or ran.stderr:
        sys.exit("khard %s: %s%s" % (" ".join(args), ran.stderr, ran.stdout))
    return ran.stdout


listed = {line.split("\t")[0] for line in khard("list", "--parsable").splitlines()}
shown = []
for uid in uids:
    if uid not in listed:
        sys.exit("khard does not list the card %s" % uid)
    fields = yaml.safe_load(khard("show", "--format", "yaml", "uid:" + uid))
    phones = []
    for numbers in (fields.get("Phone") or {}).values():
        # the template's empty kinds come as None
        phones += [n for n in (numbers if isinstance(numbers, list) else [numbers]) if n]
    shown.append({"fn": fields.get("Formatted name"), "tel": phones, "note": fields.get("Note")})
json.dump(shown, sys.stdout, ensure_ascii=False)
