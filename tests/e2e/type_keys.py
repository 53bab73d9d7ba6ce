#!/usr/bin/python3
"""Types keys into a program's window as a user would, through XTEST.

    type_keys.py NAME_PREFIX KEY...

Gives the X input focus to the viewable top-level window whose name starts
with NAME_PREFIX (there is no window manager under xvfb-run to do it) and
presses each KEY: an X keysym name, with "ctrl+" before it for Control and
"shift+" for Shift ("ctrl+l", "ctrl+shift+f", "Tab", "space"). Exits 77 when python3-xlib is missing, 1 when no
such window is found.
"""

import sys

try:
    from Xlib import X, XK, display
    from Xlib.ext import xtest
except ImportError:
    sys.exit(77)


def window_named(d, prefix):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    for window in d.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            prop = window.get_full_property(name_atom, utf8)
        except Exception:
            continue
        if prop and prop.value.decode(errors="replace").startswith(prefix):
            return window
    return None


def press(d, keycode, down):
    xtest.fake_input(d, X.KeyPress if down else X.KeyRelease, keycode)


def main():
    d = display.Display()
    window = window_named(d, sys.argv[1])
    if window is None:
        sys.exit(1)
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    modifiers = {"ctrl": d.keysym_to_keycode(XK.string_to_keysym("Control_L")),
                 "shift": d.keysym_to_keycode(XK.string_to_keysym("Shift_L"))}
    for key in sys.argv[2:]:
        *held, name = key.split("+")
        keycode = d.keysym_to_keycode(XK.string_to_keysym(name))
        if not keycode or any(modifier not in modifiers for modifier in held):
            sys.exit(f"no key {key}")
        for modifier in held:
            press(d, modifiers[modifier], True)
        press(d, keycode, True)
        press(d, keycode, False)
        for modifier in reversed(held):
            press(d, modifiers[modifier], False)
    d.sync()


main()
