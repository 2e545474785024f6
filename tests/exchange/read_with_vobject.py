#!/usr/bin/python3
"""Prints, as JSON, what python3-vobject reads of every card of a vCard file:
[{"fn": ..., "tel": ..., "note": ...}, ...], null where a card has none."""
import json
import sys

import vobject


def value(card, name):
    items = card.contents.get(name)
    return items[0].value if items else None


with open(sys.argv[1], encoding="utf-8", newline="") as f:
    cards = [
        {"fn": value(c, "fn"), "tel": value(c, "tel"), "note": value(c, "note")}
        for c in vobject.readComponents(f.read())
    ]
json.dump(cards, sys.stdout, ensure_ascii=False)
