"""No work lost on close: a modified image and every way of closing it or the program, the save
question answered Yes, No and Cancel; an unmodified image closes without a question. A dialog of
the Macros window holds the close and the system's request to end until it is answered. The brush
archive the program writes as it ends leaves a read-only file as it was and says so."""
import os
import signal
import subprocess
import time

import numpy as np

from lvjourney import journey, run, wait_for

QUESTION = r"^Lumivex$"  # the save question's box
MACROS = r"^Macros$"
MACRO_SAVE_AS = r"^Save As$"  # the Macros window's file dialog


def comment(path):
    return subprocess.run(["identify", "-format", "%c", path], capture_output=True, text=True).stdout


def red_shown(d):
    return int(np.all(d.grab() == (0xC0, 0x20, 0x20), axis=2).sum()) > 500


def turned_shown(d):
    """The picture shows turned round: blue above red, along the picture's width at least."""
    a = d.grab()
    red, blue = np.all(a == (0xC0, 0x20, 0x20), axis=2), np.all(a == (0x20, 0x20, 0xC0), axis=2)
    return int((blue[:-1] & red[1:]).sum()) >= 64


def fixture(d, n):
    # red above, blue below: turning it round changes it, and the red stays to be seen
    path = os.path.join(d.work, "picture-%d.png" % n)
    subprocess.run(["convert", "-size", "64x48", "xc:#c02020", "(", "-size", "64x24", "xc:#2020c0", ")",
                    "-gravity", "south", "-composite", "-set", "comment", "original", path], check=True)
    return path


def start_modified(d, label, macros=False):
    path = fixture(d, len(d.programs))
    p = d.start(path)
    main = d.main_window(60)
    d.check(wait_for(lambda: red_shown(d), 20), "%s: the image did not open" % label)
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    # the Macros window closed first (unless asked for): while it shows it records what is done,
    # and the program's close asks about its text too
    time.sleep(0.5)
    if macros:
        d.find(MACROS, 10)
    else:
        for w in d.windows(r"^Macros"):
            w.close_box()
            d.check(d.gone(r"^Macros", 5), "%s: the Macros window stays after its close box" % label)
    d.menu("i", "r", "1")  # Image > Rotate > Rotate 180
    # the picture turned and the progress indicator gone, as a user sees the command done: keys
    # pressed while it shows are lost
    d.check(wait_for(lambda: turned_shown(d), 20), "%s: the picture does not show turned round" % label)
    d.check(d.at_rest(), "%s: the progress indicator stays after the turn" % label)
    return p, main, path


def menu_exit(d, main):
    d.menu("f", "Up", "Return")  # File > Exit, the menu's last item


WAYS = {
    "exit": (menu_exit, True),
    "close_box": (lambda d, main: main.close_box(), True),
    "alt_f4": (lambda d, main: d.key("alt+F4"), True),
    "file_close": (lambda d, main: d.menu("f", "c"), False),
    "close_all_images": (lambda d, main: d.menu("w", "l"), False),
}


def answer_question(d, label, key):
    d.find(QUESTION, 10)
    d.key(key)
    d.check(d.gone(QUESTION, 5), "%s: the question stays after its answer" % label)


def closed_as_answered(d, name, act, ends_program, p, main, path, answer, key):
    """Closed the way `act` closes, the question answered Yes or No: the image (and for some ways
    the program) closes, asked once, its file saved for Yes and left alone for No."""
    label = "%s, %s" % (name, answer)
    main.activate()
    act(d, main)
    answer_question(d, label, key)
    if ends_program:
        d.check(p.wait_exit(20) == 0, "%s: the program did not end with status 0" % label)
    else:
        d.check(wait_for(lambda: not red_shown(d), 10), "%s: the image stays open" % label)
        d.check(p.alive(), "%s: the program ended" % label)
        d.check(not d.windows(QUESTION), "%s: asked more than once" % label)
    saved = comment(path) == ""
    d.check(saved == (answer == "Yes"), "%s: the image's file was %ssaved" % (label, "" if saved else "not "))
    p.stop()


def closing_way(d, name):
    act, ends_program = WAYS[name]
    # Cancel keeps everything; asked again, Yes saves to the image's file
    p, main, path = start_modified(d, name)
    main.activate()
    act(d, main)
    answer_question(d, name + ", Cancel", "Escape")
    time.sleep(0.5)
    d.check(p.alive(), "%s, Cancel: the program ended" % name)
    d.check(red_shown(d), "%s, Cancel: the image closed" % name)
    d.check(comment(path) == "original", "%s, Cancel: the file was written" % name)
    closed_as_answered(d, name, act, ends_program, p, main, path, "Yes", "y")
    # No closes without saving
    p, main, path = start_modified(d, name)
    closed_as_answered(d, name, act, ends_program, p, main, path, "No", "n")


for _name in WAYS:
    def _make(name):
        def closing(d):
            closing_way(d, name)
        closing.__name__ = name
        return closing
    journey(_make(_name))


@journey
def unmodified_closes_without_question(d):
    path = fixture(d, 0)
    p = d.start(path)
    main = d.main_window(60)
    d.check(wait_for(lambda: red_shown(d), 20), "the image did not open")
    main.activate()
    main.close_box()
    d.check(p.wait_exit(20) == 0, "the program with an unmodified image did not end at once with status 0")
    d.check(comment(path) == "original", "the unmodified image's file was written")


@journey
def the_question_holds_the_main_window(d):
    """While the save question is up the main window takes no clicks: its menu bar opens no menu
    and its caption's close box closes nothing; the question stays in front and takes the
    keys."""
    p, main, path = start_modified(d, "held")
    d.menu("f", "c")  # File > Close
    ask = d.find(QUESTION, 10)
    title = main.title()
    for rx, ry in ((20, 26), (60, 26), (main.rect()[2] - 12, 8)):  # File, Edit, the close box
        main.click(rx, ry)
        time.sleep(0.3)
        d.check(not d.menus(), "a click on the main window under the question opened a menu")
        d.check(ask.mapped(), "a click on the main window under the question took the question away")
    act = d.active_window()
    d.check(act and act.id == ask.id, "the question is not in front after the clicks (%r)" % act)
    d.key("Escape")  # Cancel
    d.check(d.gone(QUESTION, 5), "the question stays after Escape")
    d.check(wait_for(lambda: main.title() == title and red_shown(d), 5),
            "Cancel did not leave the image open (%r)" % main.title())
    d.check(comment(path) == "original", "the image's file was written")
    d.check(p.alive(), "the program ended")


@journey
def a_close_while_a_menu_is_open_takes_the_menu_down(d):
    """The window manager's close (a dock, a pager, its own key) while one of the program's menus
    is open: the menu goes, the save question comes alone, and Cancel leaves no menu behind."""
    p, main, path = start_modified(d, "menu open")
    d.key("alt+i")  # the Image menu
    d.check(wait_for(lambda: d.menus(), 5), "the Image menu did not open")
    main.close_box()
    d.find(QUESTION, 10)
    time.sleep(0.3)
    d.check(not d.menus(), "the Image menu stays open over the save question")
    d.key("Escape")  # Cancel
    d.check(d.gone(QUESTION, 5), "the question stays after Escape")
    time.sleep(0.3)
    d.check(not d.menus(), "the Image menu is open again after the question")
    d.check(p.alive() and comment(path) == "original", "Cancel did not keep the program and the file")



def macro_save_as_from_exit(d, main, p, term_at_question=False):
    """File > Exit asks about the recorded macro; Yes opens its Save As."""
    main.activate()
    menu_exit(d, main)
    d.find(QUESTION, 10)
    if term_at_question:  # the request to end waits for the question, then for what Yes opens
        os.kill(p.pid, signal.SIGTERM)
        time.sleep(1)
        d.check(d.windows(QUESTION) and p.alive(), "SIGTERM took the macro's question away")
    d.key("y")


def macro_save_as_from_its_menu(d, main, p):
    """The Macros window's File > Save As."""
    d.find(MACROS, 10).activate()
    time.sleep(0.3)
    d.menu("f", "a")


MACRO_DIALOG_ROADS = [
    # how the macro's Save As came up, what then asks the program to end, whether Cancel ends it
    ("exit, SIGTERM", macro_save_as_from_exit, "term", True),
    ("exit, SIGTERM at the question", lambda d, main, p: macro_save_as_from_exit(d, main, p, True), None, True),
    ("its menu, SIGTERM", macro_save_as_from_its_menu, "term", True),
    ("its menu, the main window's close box", macro_save_as_from_its_menu, "close_box", False),
]


@journey
def a_dialog_of_the_macros_window_holds_the_close(d):
    """With the Macros window showing a recorded step, its Save As dialog (which the Macros
    window owns, not the main window) holds the system's request to end and the main window's
    close box: the dialog stays, nothing else is asked, nothing closes. Cancelled, the request
    to end is carried out (status 0, the image's file as it was); after the close box the
    program stays, and the next close asks about the macro and the image as the program
    always does."""
    for label, open_dialog, ask_end, ends in MACRO_DIALOG_ROADS:
        p, main, path = start_modified(d, label, macros=True)
        open_dialog(d, main, p)
        dialog = d.find(MACRO_SAVE_AS, 10)
        if ask_end == "term":
            os.kill(p.pid, signal.SIGTERM)
        elif ask_end == "close_box":
            main.close_box()
        time.sleep(2)  # the stop request is asked again four times a second
        d.check(dialog.mapped() and p.alive(), "%s: the macro's Save As went with the program" % label)
        d.check(not d.windows(QUESTION) and not d.windows(r"^(lib)?dlgkit$"),
                "%s: a question came over the macro's Save As" % label)
        d.check(red_shown(d), "%s: the image closed under the macro's Save As" % label)
        dialog.activate()
        time.sleep(0.3)
        d.key("Escape")  # Cancel
        d.check(d.gone(MACRO_SAVE_AS, 5), "%s: the macro's Save As stays after Escape" % label)
        if ends:
            d.check(p.wait_exit(30) == 0, "%s: the program did not end with status 0 after Cancel" % label)
            d.check(comment(path) == "original", "%s: the image's file was written" % label)
            p.stop()
            continue
        time.sleep(1)
        d.check(p.alive() and red_shown(d) and not d.windows(QUESTION),
                "%s: the close went on after the dialog was cancelled" % label)
        # closed again: the macro is asked about (No), then the image (Yes)
        main.activate()
        main.close_box()
        first = d.find(QUESTION, 10)
        first.activate()
        time.sleep(0.3)
        d.key("n")
        second = wait_for(lambda: [w for w in d.windows(QUESTION) if w.id != first.id], 15)
        d.check(p.alive() and second, "%s: the image was not asked about" % label)
        second[-1].activate()
        time.sleep(0.3)
        d.key("y")
        d.check(p.wait_exit(30) == 0, "%s: the program did not end with status 0" % label)
        d.check(comment(path) == "", "%s: the image's file was not saved for Yes" % label)
        p.stop()


@journey
def a_read_only_brush_archive_is_kept_at_the_close(d):
    """The brushes' archive made read-only by the user: Alt+F4 leaves it the same file with its
    bytes and mode, says the brushes could not be saved, and the program ends once that is
    answered."""
    folder = d.program_folder()
    archive = os.path.join(folder, "lvex50.BRS")

    def started():
        p = d.start(folder=folder)
        main = d.main_window(60)
        if d.popups(100):
            d.key("shift")  # the splash
            wait_for(lambda: not d.popups(100), 5)
        main.activate()
        return p, main

    if not os.path.exists(archive):  # a program folder no start has ended in yet: one writes it
        p, main = started()
        d.key("alt+F4")
        d.check(p.wait_exit(30) == 0 and os.path.exists(archive), "a first start did not end and write its brushes")
    with open(archive, "rb") as f:
        old = f.read()
    os.chmod(archive, 0o444)
    inode = os.stat(archive).st_ino
    p, main = started()
    d.key("alt+F4")
    box = d.find(r"^Lumivex 5.0 PRO Error$", 20)
    d.check(box is not None, "no message about the read-only brush archive")
    st = os.stat(archive)
    with open(archive, "rb") as f:
        d.check(f.read() == old and st.st_ino == inode and st.st_mode & 0o7777 == 0o444,
                "the read-only brush archive was replaced (mode %o)" % (st.st_mode & 0o7777))
    d.check(not [n for n in os.listdir(folder) if n.startswith(".~lvex50.BRS")], "a temporary file stays beside it")
    box.activate()
    d.key("Return")
    # one message: the program ends once it is answered
    d.check(p.wait_exit(20) == 0, "the program did not end with status 0 after the message")


if __name__ == "__main__":
    run(__file__)
