#!/usr/bin/python3
"""A screen reader's ears on the AT-SPI bus, without its voice.

Registers for the events that Orca's default script listens to (Orca 43),
through pyatspi as Orca does, prints "ready" once all are registered, counts
what arrives, prints the count ("heard N" and N by event) for each line on
its standard input and once more when that input closes, and then exits.
Runs under the system's Python (/usr/bin/python3), where pyatspi is. With
EINSATZBUCH_LISTENER_LOG set to a file, it also writes each event there with
the name and role of its source (which it then asks the program for).
"""
import os
import sys

import pyatspi
from gi.repository import GLib

EVENTS = (
    "focus:",
    "document:reload",
    "document:load-complete",
    "document:load-stopped",
    "mouse:button",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:text-caret-moved",
    "object:text-changed:delete",
    "object:text-changed:insert",
    "object:text-attributes-changed",
    "object:text-selection-changed",
    "object:active-descendant-changed",
    "object:children-changed:add",
    "object:children-changed:remove",
    "object:state-changed:active",
    "object:state-changed:busy",
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:state-changed:checked",
    "object:state-changed:pressed",
    "object:state-changed:indeterminate",
    "object:state-changed:expanded",
    "object:state-changed:selected",
    "object:state-changed:sensitive",
    "object:selection-changed",
    "object:value-changed",
    "object:column-reordered",
    "object:row-reordered",
    "window:activate",
    "window:deactivate",
    "window:create",
    "window:destroy",
)

heard = {}


LOG = os.environ.get("EINSATZBUCH_LISTENER_LOG")


def on_event(event):
    heard[event.type] = heard.get(event.type, 0) + 1
    if LOG:
        with open(LOG, "a") as f:
            try:
                what = f"{event.source.getRoleName()} '{event.source.name}'"
            except Exception as e:
                what = f"? {e}"
            f.write(f"{event.type} {event.detail1} {event.detail2} {what} {event.any_data!r}\n")


def on_stdin(*_):
    """A line asks what was heard so far; the input's end stops the listener."""
    line = sys.stdin.readline()
    summary = " ".join(f"{kind}={count}" for kind, count in sorted(heard.items()))
    print(f"heard {sum(heard.values())} {summary}", flush=True)
    if line:
        return True
    pyatspi.Registry.stop()
    return False


def main():
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_stdin)
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
