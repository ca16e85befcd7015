"""The whole road through AT-SPI only, as a screen reader's user walks it: choose
files by typing their names into the Open dialog, repair, read each row's
outcome, preview a row by selecting it, type the destination, save, answer every
box and quit. Prints one line per step; exits non-zero at the first step that
fails.   atspi_road.py PID INPUT_FOLDER OUTPUT_FOLDER FILE...
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

STEP_TIMEOUT = 60.0


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


def say(message):
    print(message, flush=True)


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    """Polls probe until it gives something true; AT-SPI calls may fail while
    objects come and go, which counts as not yet."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def children(acc):
    try:
        count = acc.childCount
    except Exception:
        return []
    out = []
    for i in range(min(count, 400)):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            out.append(child)
    return out


def find(acc, test, depth=0):
    if depth > 30:
        return None
    try:
        if test(acc):
            return acc
    except Exception:
        pass
    for child in children(acc):
        hit = find(child, test, depth + 1)
        if hit is not None:
            return hit
    return None


def role(acc):
    return acc.getRoleName()


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def named(name, *roles):
    return lambda a: a.name == name and (not roles or role(a) in roles)


def press(acc):
    """The press action, timed: a press must answer at once, whatever it opens."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "click"):
        if wanted in names:
            started = time.monotonic()
            action.doAction(names.index(wanted))
            took = time.monotonic() - started
            if took > 5.0:
                fail("pressing %r took %.1f s" % (acc.name, took))
            return
    fail("%r has no press action (%s)" % (acc.name, names))


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def windows(app):
    return [w for w in children(app) if showing(w)]


def is_frame(acc):
    return role(acc) == "frame" and acc.name == "Tavrel Deckmend"


def frame_of(app):
    return next((w for w in windows(app) if is_frame(w)), None)


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def box_text(box):
    """Everything a box says: its labels' names and texts."""
    parts = []

    def collect(acc, depth=0):
        if depth > 12:
            return
        if role(acc) in ("label", "static", "text", "paragraph"):
            parts.append(acc.name or text_of(acc))
        for child in children(acc):
            collect(child, depth + 1)

    collect(box)
    return " ".join(p for p in parts if p)


def answer_boxes(app, answers, seen):
    """Answers every box of the program that is up (not the frame, not the Open
    dialog): presses the first of answers it offers. Returns how many it answered."""
    answered = 0
    for window in windows(app):
        if is_frame(window) or window.name == "Open":
            continue
        for answer in answers:
            button = find(window, lambda a: role(a) == "push button" and a.name.replace("&", "") == answer)
            if button is not None and enabled(button):
                seen.append("%s: %s -> %s" % (window.name, box_text(window), answer))
                say("box %r says %r; answered %s" % (window.name, box_text(window), answer))
                press(button)
                answered += 1
                break
    return answered


def x_geometry(title):
    """The X window's place and size, in the device pixels X counts."""
    info = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True).stdout
    field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def main():
    pid = int(sys.argv[1])
    folder, out, files = sys.argv[2], sys.argv[3], sys.argv[4:]
    app = wait_for("the program on the accessibility bus", lambda: app_of(pid))
    # Every read goes to the program: nothing stale from a cache.
    app.set_cache_mask(0)
    frame = wait_for("the main frame", lambda: frame_of(app))
    say("frame %r" % frame.name)
    boxes = []

    # The Open dialog the program starts with: the names typed into its file name edit.
    dialog = wait_for("the Open dialog", lambda: find(app, lambda a: role(a) == "dialog" and a.name == "Open"))
    edit = wait_for("the file name edit",
                    lambda: find(dialog, lambda a: role(a) == "text" and "File name" in a.name))
    edit.queryEditableText().setTextContents(" ".join('"%s"' % f for f in files))
    press(wait_for("the Open button", lambda: find(dialog, lambda a: role(a) == "push button" and a.name == "Open"
                                                 and enabled(a))))
    table = wait_for("the file list", lambda: find(frame, named("File list", "table")))
    wait_for("the listed rows", lambda: table.queryTable().nRows == len(files))
    say("listed %d files through the Open dialog's edit" % len(files))

    # Where a reader is told the window is, X has it, at any scale factor.
    extents = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    told = (extents.x, extents.y, extents.width, extents.height)
    if told != x_geometry("Tavrel Deckmend - v1.0"):
        fail("the frame's extents %r are not the X window's %r" % (told, x_geometry("Tavrel Deckmend - v1.0")))
    say("the frame's extents are the X window's: %dx%d at %d,%d" % (told[2], told[3], told[0], told[1]))

    # Under the Open dialog, opened again, Repair can still be pressed through
    # the bridge: it must do nothing, since the window waits for the dialog.
    repair = find(frame, named("Repair files", "push button"))
    stop = find(frame, named("Stop", "push button"))
    save = find(frame, named("Save...", "push button"))  # usable only once a repair ran
    press(find(frame, named("Select files", "push button")))
    dialog = wait_for("the Open dialog again",
                      lambda: find(app, lambda a: role(a) == "dialog" and a.name == "Open" and showing(a)))
    press(repair)
    time.sleep(0.5)  # a pressed button clicks after its 100 ms animation
    if showing(stop) or enabled(save) or table.queryTable().nRows != len(files):
        fail("Repair ran under the Open dialog")
    press(find(dialog, named("Cancel", "push button")))
    wait_for("the Open dialog to close", lambda: not any(w.name == "Open" for w in windows(app)))
    say("repair under the Open dialog did nothing")

    # About, pressed on the toolbar: the press answers before the box is up.
    about = wait_for("the About button", lambda: find(frame, named("About", "push button")))
    press(about)
    box = wait_for("the About box", lambda: find(app, lambda a: role(a) == "dialog" and "About" in a.name))
    ok = wait_for("About's OK", lambda: find(box, named("OK", "push button")))
    press(ok)
    wait_for("the About box to close", lambda: not any("About" in w.name for w in windows(app)))
    say("about answered at once, closed by OK")

    # Repair; boxes during the repair are answered.
    press(repair)
    wait_for("the repair to end",
             lambda: answer_boxes(app, ("OK",), boxes) >= 0 and enabled(save) and not showing(stop))
    for row in range(table.queryTable().nRows):
        cell = table.queryTable().getAccessibleAt(row, 0)
        say("row %d: %s -> %s" % (row, os.path.basename(cell.name), cell.description))
        if cell.name != os.path.join(folder, files[row]):
            fail("row %d is %r, not the file typed" % (row, cell.name))
        if not cell.description:
            fail("row %d has no outcome" % row)

    # Selecting a row through the table previews it, as a click does: the pane
    # shows its notice as a label until then, and the picture as an image after.
    view = find(frame, named("Main view", "filler"))
    notice = find(view, lambda a: role(a) == "label" and "preview" in a.name)
    if notice is None:
        fail("the preview's notice is not a label naming what to do")
    say("the preview says %r" % notice.name)
    table.queryTable().addRowSelection(0)
    picture = wait_for("the preview of row 0",
                       lambda: next((c.name for c in children(view) if role(c) == "image"), None))
    say("row 0 selected through the table: the preview is the image %r" % picture)

    # The destination, typed through the editable text.
    destination = find(frame, named("Destination folder", "text"))
    destination.queryEditableText().setTextContents(out)
    say("destination typed: %r" % text_of(destination))
    press(save)
    wait_for("the save's notice", lambda: answer_boxes(app, ("OK",), boxes) >= 0 and any(
        "saving process has been completed" in b or "Please select a valid folder path" in b for b in boxes))
    if any("Please select a valid folder path" in b for b in boxes):
        fail("the typed destination was refused")
    for name in files:
        if not os.path.isfile(os.path.join(out, "NOVRAK_" + name)):
            fail("%s was not saved" % name)
    say("saved: %s" % ", ".join(sorted(os.listdir(out))))

    # Exit, answered Yes.
    press(find(frame, named("Exit", "push button")))
    wait_for("the exit question", lambda: answer_boxes(app, ("Yes",), boxes) > 0)
    say("road complete")


if __name__ == "__main__":
    main()
