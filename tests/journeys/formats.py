"""Each file format through the program's own dialogs: the kinds of file a user meets opened
with File > Open (made at test time by ImageMagick, libtiff's tiffcp, OpenJPEG, PIL, and a
layered PSD written here from the format's description and read back by psd-tools), damaged
ones refused with the program's error and nothing lost, and the picture saved with File >
Save As in each format with the options a user changes, the files checked by those tools."""
import os
import re
import struct
import subprocess
import time

import numpy as np
from PIL import Image

from lvjourney import dismiss_splash, journey, load_rgb, run, shows, wait_for

W, H = 96, 64
BASE = ("-size", "%dx%d" % (W, H), "-seed", "3", "plasma:fractal", "-depth", "8")


def sh(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def write_psd(path, layers, composite):
    """A layered PSD (RGB, 8 bits, raw channels): layers [(name, H x W x 3|4 array)], bottom first."""
    h, w = composite.shape[:2]
    out = b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, h, w, 8, 3) + struct.pack(">II", 0, 0)
    recs, data = b"", b""
    for name, a in layers:
        chans = [(0, a[..., 0]), (1, a[..., 1]), (2, a[..., 2])] + ([(-1, a[..., 3])] if a.shape[2] == 4 else [])
        recs += struct.pack(">iiiiH", 0, 0, a.shape[0], a.shape[1], len(chans))
        for cid, plane in chans:
            recs += struct.pack(">hI", cid, 2 + plane.size)
            data += b"\0\0" + plane.tobytes()
        pname = bytes([len(name)]) + name.encode()
        pname += b"\0" * (-len(pname) % 4)
        extra = struct.pack(">II", 0, 0) + pname
        recs += b"8BIMnorm" + bytes([255, 0, 0, 0]) + struct.pack(">I", len(extra)) + extra
    info = struct.pack(">h", len(layers)) + recs + data
    info += b"\0" * (len(info) % 2)
    lmi = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    out += struct.pack(">I", len(lmi)) + lmi + b"\0\0" + composite.transpose(2, 0, 1).tobytes()
    with open(path, "wb") as f:
        f.write(out)


def over_white(path):
    """The picture with its transparency laid over white, as the window shows it (within 1)."""
    a = np.asarray(Image.open(path).convert("RGBA")).astype(np.float64)
    k = a[..., 3:] / 255
    return np.floor(a[..., :3] * k + 255 * (1 - k) + 0.5).astype(np.uint8)


def layered_composite(base):
    """The layered file's picture: its top layer, the negative, shows in the middle only."""
    c = base.copy()
    c[16:48, 24:72] = 255 - base[16:48, 24:72]
    return c


def fixtures(work):
    """The files a user meets, each with the picture the window must show and the tolerance."""
    os.chdir(work)
    sh("convert", *BASE, "base.png")
    base = load_rgb("base.png")
    sh("convert", "base.png", "-compress", "lzw", "rgb-lzw.tif")
    sh("convert", "base.png", "-colorspace", "gray", "-compress", "none", "grey.tif")
    sh("tiffcp", "-c", "packbits", "grey.tif", "grey-packbits.tif")
    sh("convert", "base.png", "-colorspace", "cmyk", "-compress", "none", "cmyk.tif")
    sh("convert", "base.png", "-depth", "16", "-compress", "lzw", "rgb16.tif")
    sh("convert", "base.png", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
       "-compress", "none", "alpha.tif")
    sh("convert", "base.png", "-colors", "16", "-compress", "none", "palette.tif")
    im = Image.open("base.png").convert("RGB")
    im.save("rle.tga", compression="tga_rle")
    im.save("bottom-up.tga", orientation=-1)
    im.save("top-down.tga", orientation=1)
    sh("convert", "base.png", "-monochrome", "BMP3:mono.bmp")
    sh("convert", "base.png", "-colors", "200", "BMP3:palette.bmp")
    sh("convert", "base.png", "-colors", "30", "PNG8:palette.png")
    sh("convert", "base.png", "-depth", "16", "PNG48:rgb16.png")
    sh("convert", "base.png", "-colorspace", "gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
       "+channel", "grey-alpha.png")
    sh("convert", "base.png", "-colors", "64", "picture.gif")
    sh("convert", "base.png", "-quality", "90", "picture.jpg")
    sh("convert", "base.png", "base.ppm")
    sh("opj_compress", "-i", "base.ppm", "-o", "picture.jp2")
    sh("opj_compress", "-i", "base.ppm", "-o", "codestream.j2k")
    top = np.zeros((H, W, 4), np.uint8)
    top[..., :3] = 255 - base
    top[16:48, 24:72, 3] = 255
    composite = layered_composite(base)
    write_psd("layered.psd", [("Bottom", base), ("Top", top)], composite)
    sh("cp", "base.png", "png-named.tif")  # an extension that lies about the kind
    sh("cp", "rgb-lzw.tif", "tiff-named.jpg")
    grey = np.repeat(load_rgb("grey.tif")[..., :1], 3, axis=2)
    return [
        ("rgb-lzw.tif", base, 0), ("grey-packbits.tif", grey, 0), ("cmyk.tif", base, 1),
        ("rgb16.tif", base, 0), ("alpha.tif", over_white("alpha.tif"), 1), ("palette.tif", load_rgb("palette.tif"), 0),
        ("rle.tga", base, 0), ("bottom-up.tga", base, 0), ("top-down.tga", base, 0),
        ("mono.bmp", load_rgb("mono.bmp"), 0), ("palette.bmp", load_rgb("palette.bmp"), 0),
        ("palette.png", load_rgb("palette.png"), 0), ("rgb16.png", base, 0),
        ("grey-alpha.png", over_white("grey-alpha.png"), 1), ("picture.gif", load_rgb("picture.gif"), 0),
        ("picture.jpg", load_rgb("picture.jpg"), 3), ("picture.jp2", base, 0), ("codestream.j2k", base, 0),
        ("layered.psd", composite, 0), ("png-named.tif", base, 0), ("tiff-named.jpg", base, 0),
    ]


def damaged(work):
    """Each kind cut short, and a bitmap whose header the reader does not take (version 4)."""
    os.chdir(work)
    names = []
    for src in ("rgb-lzw.tif", "rle.tga", "palette.bmp", "palette.png", "picture.gif", "picture.jp2", "layered.psd"):
        name = "cut-" + src
        with open(src, "rb") as f:
            data = f.read()
        with open(name, "wb") as f:
            f.write(data[:len(data) // 2])
        names.append(name)
    sh("convert", "base.png", "-monochrome", "BMP:v4.bmp")
    return names + ["v4.bmp"]


def title(d):
    return d.main_window().title()


def error_boxes(d, main):
    return [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.id != main.id and 0 < w.rect()[2] < 800]


def open_file(d, name, type_keys=()):
    """File > Open, the type chosen from its list when given, the name typed."""
    d.key("ctrl+o")
    d.find(r"^Open$", 10)
    time.sleep(0.4)
    if type_keys:
        d.key("alt+t", "F4", *type_keys)
        d.key("Return")
        time.sleep(0.3)
        d.key("alt+n")
    d.type(name)
    d.key("Return")
    d.check(d.gone(r"^Open$", 10), "the Open dialog stays after %s" % name)


def close_picture(d, name):
    d.key("ctrl+F4")
    d.check(wait_for(lambda: name not in title(d), 10), "%s did not close" % name)


@journey
def opens_each_kind(d):
    table = fixtures(d.work)
    cut = damaged(d.work)
    p = d.start()
    main = d.main_window(60)
    dismiss_splash(d)
    for name, picture, tol in table:
        # the TGA one through the list of types (Bitmap files, tgacodec Files: third below LVD)
        open_file(d, name, ("Down", "Down", "Down") if name == "rle.tga" else ())
        d.check(wait_for(lambda: "%s (%dx%d)" % (name, W, H) in title(d), 20),
                "%s: the title does not name it with its size: %r" % (name, title(d)))
        at = shows(d, picture, tol)
        if not at:
            d.shot(name)
        d.check(at, "%s: the window does not show its picture within %d" % (name, tol))
        close_picture(d, name)

    # damaged files: the program's error with the path, no window for them, and the picture
    # open beside them as it was
    open_file(d, "base.png")
    base = load_rgb(os.path.join(d.work, "base.png"))
    d.check(shows(d, base, timeout=20), "base.png is not shown")
    for name in cut:
        open_file(d, name)
        boxes = wait_for(lambda: error_boxes(d, main), 20)
        d.check(boxes, "%s: no error was shown" % name)
        # Return goes to the box once it has the activation (on a loaded machine it may show
        # a while before the window manager hands it over)
        wait_for(lambda: getattr(d.active_window(), "id", None) == boxes[0].id, 10)
        time.sleep(0.3)
        d.key("Return")
        d.check(wait_for(lambda: not error_boxes(d, main), 10), "%s: the error stays after Return" % name)
        d.check(name not in title(d) and "base.png" in title(d), "%s: the window is titled %r" % (name, title(d)))
        d.check(shows(d, base), "%s: the picture open beside it is no longer shown" % name)
    d.check(p.alive(), "the program ended")


def progress_windows(d, main):
    return [w for w in d.windows(r"^Lumivex 5\.0 PRO$") if w.id != main.id]


def identify(path, fmt):
    return subprocess.run(["identify", "-format", fmt, path], capture_output=True, text=True).stdout


def same_pixels(a, b):
    """ImageMagick's count of differing pixels between two files (0: the same picture)."""
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return r.stderr.strip()


def tiff_is(compression):
    def check(path, src):
        info = subprocess.run(["tiffinfo", path], capture_output=True, text=True)
        ok = info.returncode == 0 and "Compression Scheme: %s" % compression in info.stdout
        return ok and same_pixels(path, src) == "0", info.stdout + info.stderr
    return check


def tga_is(type_code, top_down):
    def check(path, src):
        with open(path, "rb") as f:
            head = f.read(18)
        got = np.asarray(Image.open(path).convert("RGB"))  # PIL follows the origin bit
        ok = head[2] == type_code and bool(head[17] & 0x20) == top_down and np.array_equal(got, load_rgb(src))
        return ok, "type %d, descriptor %#x" % (head[2], head[17])
    return check


def bmp_is(compression):
    def check(path, src):
        got = identify(path, "%[compression]")
        return got == compression and same_pixels(path, src) == "0", got
    return check


def png_checked(path, src):
    r = subprocess.run(["pngcheck", path], capture_output=True, text=True)
    return r.returncode == 0 and same_pixels(path, src) == "0", r.stdout + r.stderr


def jpeg_close(path, src):
    got = identify(path, "%m %wx%h")
    diff = np.abs(load_rgb(path).astype(int) - load_rgb(src).astype(int)).mean()
    return got == "JPEG %dx%d" % (W, H) and diff < 8, "%s, mean difference %.1f" % (got, diff)


def j2k_is(reversible):
    def check(path, src):
        dump = subprocess.run(["opj_dump", "-i", path], capture_output=True, text=True).stdout
        out = path + ".ppm"
        dec = subprocess.run(["opj_decompress", "-i", path, "-o", out], capture_output=True, text=True)
        if dec.returncode:
            return False, dec.stdout + dec.stderr
        kernel = "5-3 reversible" if reversible else "9-7 irreversible"
        ok = re.search(r"qmfbid=%d" % (1 if reversible else 0), dump) is not None
        if reversible:
            ok = ok and same_pixels(out, src) == "0"
        else:
            ok = ok and np.abs(load_rgb(out).astype(int) - load_rgb(src).astype(int)).mean() < 8
        return ok, "expected %s:\n%s" % (kernel, dump[-1500:])
    return check


# Save As: the name typed, the options dialog (its caption) with the keys a user presses, and
# what the independent tools must find in the file.
SAVES = [
    ("lzw.tif", r"^TIFF .*Options$", ["alt+l"], tiff_is("LZW")),
    ("packbits.tif", r"^TIFF .*Options$", ["alt+p"], tiff_is("PackBits")),
    ("plain.tif", r"^TIFF .*Options$", ["alt+u"], tiff_is("None")),
    ("rle.tga", r"^tgacodec converter options$", ["alt+r", "alt+l"], tga_is(10, False)),
    ("raw.tga", r"^tgacodec converter options$", ["alt+n", "alt+u"], tga_is(2, True)),
    ("win.bmp", r"^BMP Export Options$", ["alt+w"], bmp_is("None")),
    ("picture.png", None, [], png_checked),
    ("picture.jpg", None, [], jpeg_close),
    ("lossless.jp2", r"^JPEG 2000 Compressor Options$", ["alt+l"], j2k_is(True)),
    ("lossy.jp2", r"^JPEG 2000 Compressor Options$", ["alt+y"], j2k_is(False)),
    ("codestream.jpc", r"^JPEG 2000 Compressor Options$", ["alt+l"], j2k_is(True)),
]


def save_as(d, main, name, dialog, keys):
    path = os.path.join(d.work, "out", name)
    d.menu("f", "a")
    d.find(r"^Save As$", 10)
    time.sleep(0.4)
    d.type(path)
    d.key("Return")
    if dialog:
        w = d.find(dialog, 10)
        time.sleep(0.5)
        # the options are asked before the writing begins: no progress window covers them
        d.check(not progress_windows(d, main), "%s: a progress window shows over the options dialog" % name)
        w.activate()
        d.key(*keys)
        d.key("Return")
        d.check(d.gone(dialog, 10), "%s: the options dialog stays after Return" % name)
    d.check(wait_for(lambda: "%s (" % name in title(d), 20), "%s was not saved (title %r)" % (name, title(d)))
    d.check(d.at_rest(30, besides=(main.id,)), "%s: the writing did not end" % name)
    return path


@journey
def saves_each_format(d):
    fixtures(d.work)
    os.makedirs(os.path.join(d.work, "out"))
    src = os.path.join(d.work, "base.png")
    p = d.start(src)
    main = d.main_window(60)
    dismiss_splash(d)
    d.check(shows(d, load_rgb(src), timeout=20), "base.png is not shown")
    for name, dialog, keys, check in SAVES:
        path = save_as(d, main, name, dialog, keys)
        ok, detail = check(path, src)
        d.check(ok, "%s is not what was asked:\n%s" % (name, detail))

    # a palette picture as a run-length coded bitmap
    close_picture(d, "picture.jpg")
    open_file(d, os.path.join(d.work, "palette.bmp"))
    d.check(wait_for(lambda: "palette.bmp (" in title(d), 20), "palette.bmp did not open")
    path = save_as(d, main, "rle8.bmp", r"^BMP Export Options$", ["alt+r"])
    ok, detail = bmp_is("RLE")(path, os.path.join(d.work, "palette.bmp"))
    d.check(ok, "rle8.bmp: %s, not a run-length coded copy of the picture" % detail)
    close_picture(d, "rle8.bmp")

    # the layered file: its layers kept in PSD, and in the program's own file read back
    open_file(d, os.path.join(d.work, "layered.psd"))
    d.check(wait_for(lambda: "layered.psd (" in title(d), 20), "layered.psd did not open")
    path = save_as(d, main, "kept.psd", None, [])
    from psd_tools import PSDImage
    psd = PSDImage.open(path)
    names = [layer.name for layer in psd]
    d.check(names == ["Bottom", "Top"], "kept.psd holds the layers %s" % names)
    composite = layered_composite(load_rgb(src))
    got = np.asarray(psd.composite().convert("RGB"))
    d.check(np.array_equal(got, composite), "kept.psd's layers do not make the picture")
    save_as(d, main, "own.lvd", None, [])
    close_picture(d, "own.lvd")
    open_file(d, os.path.join(d.work, "out", "own.lvd"))
    d.check(wait_for(lambda: "own.lvd (" in title(d), 20), "own.lvd did not open again")
    d.check(shows(d, composite), "own.lvd read back does not show the picture")
    d.check(p.alive(), "the program ended")


if __name__ == "__main__":
    run(__file__)
