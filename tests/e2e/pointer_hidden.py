"""Exits 0 when the X pointer on $DISPLAY shows no pixel at all (a program
has hidden it where it stands), 1 when it shows, 2 when it cannot tell.
Run from a test under Wine through its Unix side (the X fixes extension
tells the pointer's picture; Windows' own calls under Wine do not)."""
import ctypes
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def main():
    try:
        x11 = ctypes.CDLL("libX11.so.6")
        fixes = ctypes.CDLL("libXfixes.so.3")
    except OSError:
        return 2
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return 2
    image = fixes.XFixesGetCursorImage(display)
    if not image:
        return 2
    picture = image.contents
    # Each pixel is ARGB in an unsigned long; an unseen one has no alpha.
    shown = any(picture.pixels[i] >> 24 & 255
                for i in range(picture.width * picture.height))
    return 1 if shown else 0


if __name__ == "__main__":
    sys.exit(main())
