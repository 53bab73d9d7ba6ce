#!/usr/bin/python3
"""Lists the viewable client windows of the X server, one a line:

    X Y WIDTH HEIGHT STATES NAME

where STATES are the window's _NET_WM_STATE atoms joined by commas (or -),
the place is on the root window, and NAME is its _NET_WM_NAME. Exits 77 when
python3-xlib is missing.
"""

import sys

try:
    from Xlib import X, display
except ImportError:
    sys.exit(77)


def main():
    d = display.Display()
    root = d.screen().root
    clients = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
    windows = ([d.create_resource_object("window", w) for w in clients.value] if clients
               else root.query_tree().children)
    for window in windows:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            name = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
            states = window.get_full_property(d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
            geometry = window.get_geometry()
            origin = window.translate_coords(root, 0, 0)
        except Exception:
            continue
        atoms = ",".join(d.get_atom_name(a) for a in states.value) if states and len(states.value) else "-"
        print(-origin.x, -origin.y, geometry.width, geometry.height, atoms,
              name.value.decode(errors="replace") if name else "")


main()
