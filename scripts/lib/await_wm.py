"""Waits until the window manager of $DISPLAY takes windows in: asks for a small window of its
own to be mapped until the manager has given it a WM_STATE, then destroys it.

Openbox announces itself on the root window before it has loaded its theme, and a request to map
a window that reaches it in between is never answered: on a busy machine that start-up takes
seconds, and a program started as soon as the announcement is there never shows its window. So
the request is made again every half second until one is handled. Exits 1 when none is handled
within the seconds given (default 60)."""
import sys
import time

from Xlib import X, display


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60
    d = display.Display()
    screen = d.screen()
    wm_state = d.intern_atom("WM_STATE")
    window = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth, X.InputOutput,
                                       X.CopyFromParent)
    deadline = time.monotonic() + seconds
    managed = False
    wait = 0.5
    while not managed and time.monotonic() < deadline:
        # A window that the server mapped before the manager redirected map requests is mapped
        # already, and mapping it again would ask the manager nothing: it is unmapped first.
        if window.get_attributes().map_state != X.IsUnmapped:
            window.unmap()
        window.map()
        d.sync()
        # A busy manager may take long over one request: each turn waits longer for it.
        retry = time.monotonic() + wait
        wait = min(wait * 2, 8)
        while time.monotonic() < retry:
            state = window.get_full_property(wm_state, X.AnyPropertyType)
            # 1 is NormalState: the manager has handled the request and shown the window.
            if state is not None and len(state.value) > 0 and state.value[0] == 1:
                managed = True
                break
            time.sleep(0.02)
    window.destroy()
    d.sync()
    return 0 if managed else 1


if __name__ == "__main__":
    sys.exit(main())
