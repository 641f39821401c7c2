"""A small clipboard manager of the kind desktops run (the freedesktop.org protocol): it owns
CLIPBOARD_MANAGER; asked to SAVE_TARGETS by the CLIPBOARD's owner, it fetches the targets that
owner names (incrementally where the owner sends them so), takes the CLIPBOARD over and answers
for them from then on. Journeys start it as its own process on their display:

    python3 lvclipmanager.py     (DISPLAY set; prints "ready" once it owns CLIPBOARD_MANAGER)
"""
import sys
import time

from Xlib import X, Xatom, display as xdisplay, protocol


def main():
    d = xdisplay.Display()
    w = d.screen().root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    atom = d.intern_atom
    clipboard, manager, save, targets = atom("CLIPBOARD"), atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("TARGETS")
    incr, prop = atom("INCR"), atom("CLIPMANAGER_DATA")
    w.set_selection_owner(manager, X.CurrentTime)
    d.flush()
    print("ready", flush=True)
    saved = {}

    def next_event(kind, timeout=5):
        end = time.time() + timeout
        while time.time() < end:
            while d.pending_events():
                e = d.next_event()
                if e.type == kind:
                    return e
                handle(e)
            time.sleep(0.01)
        return None

    def fetch(target):
        w.convert_selection(clipboard, target, prop, X.CurrentTime)
        d.flush()
        e = next_event(X.SelectionNotify)
        if not e or e.property == X.NONE:
            return None
        p = w.get_full_property(prop, X.AnyPropertyType)
        w.delete_property(prop)
        d.flush()
        if p is None:
            return None
        if p.property_type != incr:
            return p.property_type, bytes(p.value)
        data, kind = b"", None
        while True:  # each chunk as the owner puts it, deleted for the next
            e = next_event(X.PropertyNotify)
            if not e:
                return None
            if e.atom != prop or e.state != X.PropertyNewValue:
                continue
            p = w.get_full_property(prop, X.AnyPropertyType)
            w.delete_property(prop)
            d.flush()
            if p is None:
                continue
            kind = p.property_type
            if not p.value:
                return kind, data
            data += bytes(p.value)

    def answer(rq, prop_set):
        ev = protocol.event.SelectionNotify(time=rq.time, requestor=rq.requestor, selection=rq.selection,
                                            target=rq.target, property=prop_set)
        rq.requestor.send_event(ev)
        d.flush()

    def handle(e):
        if e.type != X.SelectionRequest:
            return
        if e.selection == manager and e.target == save:
            names = e.requestor.get_full_property(e.property, Xatom.ATOM) if e.property else None
            for t in (names.value if names else ()):
                got = fetch(t)
                if got:
                    saved[t] = got
            w.set_selection_owner(clipboard, X.CurrentTime)
            answer(e, e.property)
        elif e.selection == clipboard and e.target == targets:
            e.requestor.change_property(e.property, Xatom.ATOM, 32, [targets] + list(saved))
            answer(e, e.property)
        elif e.selection == clipboard and e.target in saved:
            kind, data = saved[e.target]
            e.requestor.change_property(e.property, kind, 8, data)
            answer(e, e.property)
        else:
            answer(e, X.NONE)

    while True:
        handle(d.next_event())


if __name__ == "__main__":
    sys.exit(main())
