"""Owns the CLIPBOARD with the text given and answers requests for it until one asked for the
text itself (a paste), then ends: once it has ended, the pasting program has been sent the text,
ahead of any input that comes after. Prints "owner" once it owns the clipboard.

    paste_once.py TEXT SECONDS
"""
import sys
import time

from Xlib import X, Xatom, display, protocol

text = sys.argv[1].encode("utf-8")
deadline = time.monotonic() + float(sys.argv[2])
d = display.Display()
window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
clipboard = d.intern_atom("CLIPBOARD")
utf8 = d.intern_atom("UTF8_STRING")
targets = d.intern_atom("TARGETS")
text_targets = {utf8, Xatom.STRING, d.intern_atom("TEXT"), d.intern_atom("text/plain;charset=utf-8")}
window.set_selection_owner(clipboard, X.CurrentTime)
d.sync()
if d.get_selection_owner(clipboard) != window:
    sys.exit("could not own the clipboard")
print("owner", flush=True)

while time.monotonic() < deadline:
    if not d.pending_events():
        time.sleep(0.01)
        continue
    e = d.next_event()
    if e.type == X.SelectionClear:
        sys.exit("lost the clipboard before the paste")
    if e.type != X.SelectionRequest:
        continue
    prop = e.property or e.target
    pasted = False
    if e.target == targets:
        e.requestor.change_property(prop, Xatom.ATOM, 32, [targets] + sorted(text_targets))
    elif e.target in text_targets:
        e.requestor.change_property(prop, e.target if e.target != d.intern_atom("TEXT") else utf8, 8, text)
        pasted = True
    else:
        prop = X.NONE
    e.requestor.send_event(
        protocol.event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                       target=e.target, property=prop),
        event_mask=X.NoEventMask)
    d.sync()
    if pasted:
        sys.exit(0)
sys.exit("nobody pasted in time")
