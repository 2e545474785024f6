#!/bin/sh
# Run by dbus-run-session: a GNOME keyring on that private session bus, with a
# login keyring made and unlocked with the first line of standard input as its
# password. Prints the bus's address, then keeps both running until standard
# input closes (the test ends, or dies).
set -eu
IFS= read -r password
printf %s "$password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
echo "$DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
