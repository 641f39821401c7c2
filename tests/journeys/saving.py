"""Saving over an existing file: the file stays as it was until the new one is whole, whatever
happens on the way (the options dialog cancelled, a full disk, a folder the user may not write);
after Save As the old file opens as itself, and Save As of a picture opens in its own folder; Save
As over a file whose name is no UTF-8 replaces that file; another user's picture saved by the
superuser stays that user's; the options chosen in a format's dialog are the next save's, in this
start of the program and the next."""
import os
import resource
import stat
import subprocess
import time

import numpy as np

from lvjourney import digest, journey, load_rgb, open_typed, run, shows, wait_for

NOBODY = 65534


def start_with_picture(d, folder, **kw):
    pic = d.fixture("photo.png", "-size", "320x240", "-seed", "5", "plasma:fractal", "-depth", "8")
    p = d.start(pic, **kw)
    d.main_window(60)
    d.check(shows(d, load_rgb(pic), timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    return p


def old_tiff(d, folder, mode=0o640):
    os.makedirs(folder, exist_ok=True)
    old = os.path.join(folder, "old.tif")
    subprocess.run(["convert", "-size", "100x80", "xc:#336699", old], check=True)
    os.chmod(old, mode)
    return old, digest(old)


def save_as(d, path):
    """File > Save As, the path typed, the question about replacing answered Yes."""
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    d.type(path)
    d.key("Return")
    # "... already exists. Do you want to replace it?", a box of the same title
    d.check(wait_for(lambda: len(d.windows(r"^Save As$")) == 2, 10), "no question about replacing the file")
    d.key("y")


def unchanged(d, folder, old, sha, label):
    d.check(os.path.exists(old) and digest(old) == sha, "%s: the existing file changed" % label)
    d.check(sorted(os.listdir(folder)) == ["old.tif"], "%s: the folder holds %s" % (label, sorted(os.listdir(folder))))


@journey
def cancelled_then_saved(d):
    folder = os.path.join(d.work, "out")
    old, sha = old_tiff(d, folder)
    p = start_with_picture(d, folder)
    # the file types offered for the flat picture, its own (PNG, eighth of nine) chosen: the list
    # dropped shows rows down to its last one, not the chosen type at its top and empty space
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    d.key("alt+t", "F4")
    lists = wait_for(lambda: d.popups(60), 5)
    d.check(lists, "Alt+T, F4 in Save As dropped no list of file types")
    a = lists[0].grab()
    low = a[a.shape[0] * 3 // 4:-3, 4:-24]  # its last rows, the scroll bar left out
    d.check(np.all(low < 100, axis=2).any(), "the list of file types shows nothing in its last rows")
    d.key("Escape", "Escape")
    d.check(d.gone(r"^Save As$", 10), "Save As stays after Escape")
    save_as(d, old)
    d.find(r"^TIFF .*Options$", 10)
    # while the options are asked, the file on disk is the old one
    d.check(digest(old) == sha, "the existing file changed while the TIFF options dialog is open")
    d.key("Escape")
    d.check(d.gone(r"^TIFF .*Options$", 5), "the TIFF options dialog stays after Escape")
    time.sleep(0.5)
    unchanged(d, folder, old, sha, "cancelled")
    # saved: replaced whole, its mode kept, nothing left beside it
    save_as(d, old)
    d.find(r"^TIFF .*Options$", 10)
    d.key("Return")
    d.check(wait_for(lambda: digest(old) != sha, 10), "the file was not saved")
    time.sleep(0.5)
    d.check(sorted(os.listdir(folder)) == ["old.tif"], "saving left %s" % sorted(os.listdir(folder)))
    d.check(stat.S_IMODE(os.stat(old).st_mode) == 0o640, "the saved file's mode is %o" % os.stat(old).st_mode)
    info = subprocess.run(["tiffinfo", old], capture_output=True, text=True)
    d.check(info.returncode == 0 and "Image Width: 320 Image Length: 240" in info.stdout,
            "tiffinfo does not read the saved file as 320 x 240:\n" + info.stdout + info.stderr)
    d.check(p.alive(), "the program ended")


def error_boxes(d):
    return [w for w in d.windows(r"^Lumivex") if 0 < w.rect()[2] < 800]


def failed_save(d, label, folder, old, sha):
    save_as(d, old)
    # the options are asked unless the folder takes no new file at all
    wait_for(lambda: d.windows(r"^TIFF .*Options$") or error_boxes(d), 10)
    if d.windows(r"^TIFF .*Options$"):
        d.key("Return")
    # the system's error is shown, the program goes on, and the old file is as it was
    # the keys go to the box, whatever the window manager focused while it came up (a small
    # window that went again before it could be activated, under load, was not the box)
    def activated():
        for w in error_boxes(d):
            try:
                w.activate()
                return True
            except subprocess.CalledProcessError:
                pass
        return False
    d.check(wait_for(activated, 15, 0.25), "%s: no error was shown" % label)
    time.sleep(0.3)
    # Return closes it; under load the box may take the focus to its button only after a first
    # Return came (seen on two cores beside a dozen tests): the box activated and Return again
    for attempt in range(3):
        d.key("Return")
        if wait_for(lambda: not error_boxes(d), 5 if attempt == 2 else 2):
            break
        wait_for(activated, 5, 0.25)
        time.sleep(0.5)
    d.check(not error_boxes(d), "%s: the error box stays after Return three times" % label)
    time.sleep(0.5)
    unchanged(d, folder, old, sha, label)


@journey
def disk_full(d):
    folder = os.path.join(d.work, "out")
    old, sha = old_tiff(d, folder)
    # a file size limit stands in for a full disk: the picture's 230 KB cannot be written
    p = start_with_picture(d, folder, limits=[(resource.RLIMIT_FSIZE, 64 * 1024)])
    failed_save(d, "full disk", folder, old, sha)
    d.check(p.alive(), "full disk: the program ended")


@journey
def read_only_folder(d):
    folder = os.path.join(d.work, "out")
    old, sha = old_tiff(d, folder, 0o666)  # the file itself writable, its folder not
    p = start_with_picture(d, folder, user=NOBODY)
    os.chown(folder, 0, 0)
    os.chmod(folder, 0o555)
    failed_save(d, "read-only folder", folder, old, sha)
    d.check(p.alive(), "read-only folder: the program ended")


@journey
def the_old_file_after_save_as(d):
    """A picture saved under another name is that name's image: opening the old file shows the
    old file in a window of its own, and opening the new name brings its window forward."""
    folder = os.path.join(d.work, "out")
    os.makedirs(folder)
    old = os.path.join(folder, "first.png")
    subprocess.run(["convert", "-size", "90x70", "xc:#c02020", old], check=True)
    p = d.start(old)
    main = d.main_window(60)
    d.check(shows(d, load_rgb(old), timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    new = os.path.join(folder, "second.png")
    d.type(new)
    d.key("Return")
    d.check(wait_for(lambda: os.path.exists(new) and "second.png" in main.title(), 20),
            "Save As did not write second.png and retitle the image: %r" % main.title())
    subprocess.run(["convert", "-size", "90x70", "xc:#2040c0", old], check=True)  # changed on disk
    open_typed(d, old)
    d.check(wait_for(lambda: "first.png" in main.title(), 20),
            "opening first.png did not show it: %r" % main.title())
    d.check(shows(d, load_rgb(old), timeout=20), "the window of first.png does not show the file")
    open_typed(d, new)
    d.check(wait_for(lambda: "second.png" in main.title(), 20),
            "opening second.png did not bring its window forward: %r" % main.title())
    d.key("ctrl+F4")  # second.png closes; open twice, a second.png would come next
    d.check(wait_for(lambda: "first.png" in main.title(), 20),
            "after closing second.png the image shown is not first.png: %r" % main.title())
    # a picture of another folder: Save As opens beside it, not where the last save went, so
    # Return on the name proposed asks about replacing the picture itself
    other = os.path.join(d.work, "other")
    os.makedirs(other)
    third = os.path.join(other, "third.png")
    subprocess.run(["convert", "-size", "90x70", "xc:#20a040", third], check=True)
    open_typed(d, third)
    d.check(wait_for(lambda: "third.png" in main.title(), 20), "third.png did not open: %r" % main.title())
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    d.key("Return")
    d.check(wait_for(lambda: len(d.windows(r"^Save As$")) == 2, 10),
            "Return in Save As over other/third.png asked nothing (folder out holds %s)" % sorted(os.listdir(folder)))
    d.key("n")
    time.sleep(0.5)
    d.key("Escape")
    d.check(d.gone(r"^Save As$", 10), "Escape did not close Save As")
    d.check(not os.path.exists(os.path.join(folder, "third.png")), "Save As wrote third.png beside the last save")
    d.check(p.alive(), "the program ended")


@journey
def a_users_picture_saved_by_the_superuser_stays_theirs(d):
    """A picture of another user's (nobody's, mode 640) opened by the program run as root, turned
    and saved with Ctrl+S: the file is replaced whole and stays nobody's, with its group and mode,
    so its owner can go on writing it."""
    pic = d.fixture("theirs.png", "-size", "120x90", "-seed", "5", "plasma:fractal", "-depth", "8")
    os.chown(pic, NOBODY, NOBODY)
    os.chmod(pic, 0o640)
    before = os.stat(pic).st_ino
    p = d.start(pic)
    main = d.main_window(60)
    d.check(shows(d, load_rgb(pic), timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    main.activate()
    d.menu("i", "r", "1")  # Image > Rotate > Rotate 180
    d.check(wait_for(lambda: "*" in main.title(), 10), "the picture did not change: %r" % main.title())
    d.key("ctrl+s")
    d.check(wait_for(lambda: os.stat(pic).st_ino != before and "*" not in main.title(), 20),
            "Ctrl+S did not save the picture: %r" % main.title())
    st = os.stat(pic)
    d.check((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (NOBODY, NOBODY, 0o640),
            "the saved file is %d:%d mode %o, not nobody's 640" % (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)))
    d.check(p.alive(), "the program ended")


@journey
def save_as_over_a_name_that_is_no_utf8(d):
    """Save As of a picture whose file name is Latin-1 bytes, no UTF-8 ("M\xfcller.png" of an old
    archive): Return on the name proposed, and then the name typed as it shows ("Müller.png"),
    each ask about replacing that file and replace it; no file of the name in UTF-8 comes."""
    folder = os.path.join(d.work, "latin1")
    os.makedirs(folder)
    raw = os.path.join(os.fsencode(folder), b"M\xfcller.png")
    subprocess.run(["convert", "-size", "90x70", "xc:#c02020", "png:-"], check=True, stdout=open(raw, "wb"))
    p = d.start(os.fsdecode(raw))
    main = d.main_window(60)
    d.check(shows(d, load_rgb(open(raw, "rb")), timeout=20), "the picture did not open")
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    for how, typed in (("the name proposed", None), ("the name typed as shown", "M\u00fcller.png")):
        before = os.stat(raw).st_ino
        d.menu("f", "a")
        d.find(r"^Save As$", 10)
        time.sleep(0.3)
        if typed:
            d.type(typed)
        d.key("Return")
        d.check(wait_for(lambda: len(d.windows(r"^Save As$")) == 2, 10),
                "Return on %s asked nothing about replacing M\xfcller.png" % how)
        d.key("y")
        d.check(wait_for(lambda: os.stat(raw).st_ino != before, 20), "%s did not replace M\xfcller.png" % how)
        d.check(d.gone(r"^Save As$", 10), "Save As stays after %s" % how)
        d.check(sorted(os.listdir(os.fsencode(folder))) == [b"M\xfcller.png"],
                "after %s the folder holds %r" % (how, sorted(os.listdir(os.fsencode(folder)))))
    d.check(p.alive(), "the program ended")

def save_new(d, path, dialog, keys):
    """File > Save As to a new file, the keys pressed in the options dialog, then Return."""
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.3)
    d.type(path)
    d.key("Return")
    w = d.find(dialog, 10)
    time.sleep(0.5)
    w.activate()
    d.key(*keys)
    d.key("Return")
    d.check(d.gone(dialog, 10), "%s: the options dialog stays after Return" % os.path.basename(path))
    d.check(wait_for(lambda: os.path.exists(path), 20), "%s was not saved" % os.path.basename(path))


def tiff_lzw_mm(path):
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True)
    with open(path, "rb") as f:
        order = f.read(2)
    return "Compression Scheme: LZW" in info.stdout and order == b"MM", "%r\n%s%s" % (order, info.stdout, info.stderr)


def tga_rle_lower_left(path):
    with open(path, "rb") as f:
        head = f.read(18)
    # image type 10: run-length true colour; descriptor bit 5 clear: rows from the bottom
    return len(head) == 18 and head[2] == 10 and not head[17] & 0x20, "header %s" % head.hex(" ")


@journey
def chosen_options_are_the_next_saves(d):
    """LZW and Macintosh chosen in the TIFF options, Run-Length and Lower-Left in the TGA ones:
    the next Save As in each format offers them again, Return alone writes them, and so it does
    after the program is started anew."""
    folder = os.path.join(d.work, "out")
    os.makedirs(folder)
    p = start_with_picture(d, folder)
    tif, tga = r"^TIFF .*Options$", r"^tgacodec converter options$"
    for name, dialog, keys, check in [("a1.tif", tif, ["alt+l", "alt+m"], tiff_lzw_mm),
                                      ("a2.tif", tif, [], tiff_lzw_mm),
                                      ("b1.tga", tga, ["alt+r", "alt+l"], tga_rle_lower_left),
                                      ("b2.tga", tga, [], tga_rle_lower_left)]:
        path = os.path.join(folder, name)
        save_new(d, path, dialog, keys)
        ok, detail = check(path)
        d.check(ok, "%s is not what was chosen: %s" % (name, detail))
    # started anew from the same program folder
    p.stop()
    q = d.start(d.fixture("photo.png"), folder=p.folder)
    d.main_window(60)
    if d.popups(100):
        d.key("shift")  # the splash
        wait_for(lambda: not d.popups(100), 5)
    for name, dialog, check in [("c.tif", tif, tiff_lzw_mm), ("c.tga", tga, tga_rle_lower_left)]:
        path = os.path.join(folder, name)
        save_new(d, path, dialog, [])
        ok, detail = check(path)
        d.check(ok, "%s, after the restart, is not what was chosen before: %s" % (name, detail))
    d.check(q.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
