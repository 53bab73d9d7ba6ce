#!/usr/bin/python3
"""Types keys into a program's window as a user would, through XTEST.

    type_keys.py NAME_PREFIX KEY...

Gives the X input focus to the topmost viewable window whose name starts
with NAME_PREFIX (without a window manager nobody else does it; with one,
its list of client windows is searched) and presses each KEY: an X keysym
name, with "ctrl+" and "shift+" before it for Control and Shift
("ctrl+l", "Tab", "space", "shift+Right"). A keysym the server's keymap
lacks (XF86AudioPlay under Xvfb) is put on a spare key code first. Exits 77
when python3-xlib is missing, 1 when no such window is found.
"""

import sys
import time

try:
    from Xlib import X, XK, display
    from Xlib.ext import xtest
    import Xlib.keysymdef.xf86 as xf86
except ImportError:
    sys.exit(77)


def client_windows(d):
    # Bottom to top: the window manager's list, else the root's children.
    root = d.screen().root
    for name in ("_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"):
        clients = root.get_full_property(d.intern_atom(name), X.AnyPropertyType)
        if clients:
            return [d.create_resource_object("window", w) for w in clients.value]
    return root.query_tree().children


def window_named(d, prefix):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    found = None
    for window in client_windows(d):
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            prop = window.get_full_property(name_atom, utf8)
        except Exception:
            continue
        if prop and prop.value.decode(errors="replace").startswith(prefix):
            found = window
    return found


def press(d, keycode, down):
    xtest.fake_input(d, X.KeyPress if down else X.KeyRelease, keycode)


def keycode_of(d, name):
    keysym = XK.string_to_keysym(name) or getattr(xf86, "XK_" + name.replace("XF86", "XF86_", 1), 0)
    if not keysym:
        return 0
    keycode = d.keysym_to_keycode(keysym)
    if not keycode:
        keycode = d.display.info.max_keycode
        d.change_keyboard_mapping(keycode, [(keysym,) * 4])
        d.sync()
        # The clients hear of the new mapping by a MappingNotify of their
        # own, which nothing lets another client see them read: the key
        # pressed before they have would still be the old keysym. So this
        # is a wait by time, short and only for keysyms the keymap lacks.
        time.sleep(0.5)
    return keycode


def main():
    d = display.Display()
    window = window_named(d, sys.argv[1])
    if window is None:
        sys.exit(1)
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    modifiers = {"ctrl": keycode_of(d, "Control_L"), "shift": keycode_of(d, "Shift_L")}
    for key in sys.argv[2:]:
        held = []
        while "+" in key and key.split("+", 1)[0] in modifiers:
            modifier, key = key.split("+", 1)
            held.append(modifiers[modifier])
        keycode = keycode_of(d, key)
        if not keycode:
            sys.exit(f"no key {key}")
        for modifier in held:
            press(d, modifier, True)
        press(d, keycode, True)
        press(d, keycode, False)
        for modifier in reversed(held):
            press(d, modifier, False)
    d.sync()


main()
