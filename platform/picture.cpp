/*
 * Keeps decoded images under caller-chosen numbers in one map that the other functions look up
 * through Find. Decoding needs GDI+ started first: the PNG bytes pass through a memory stream into
 * a GDI+ image, whose pixels land in a DIB section owned by the map entry. Resizing builds a
 * second DIB section from the first and puts it in the same entry. The bitmap handles and pixel
 * pointers given out stay owned by the map, so they end when their number is stored again or
 * freed.
 */
#include "picture.h"

#include "pngscan.h"
#include "resample.h"
#include "scoped.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

namespace {
// Move-only through its bitmap owner. A move copies the pixels pointer, which stays right because
// the DIB section's memory does not move with the struct.
struct Picture {
    ScopedGdiObject bitmap;
    int width = 0;
    int height = 0;
    uint8_t* pixels = nullptr; // owned by the DIB section
};

// GDI+ for the process, from RegisterPictureDecoder to ShutdownPictureService.
struct GdiplusTokenTraits {
    using Handle = ULONG_PTR;
    static Handle Invalid() { return 0; }
    static bool IsValid(Handle h) { return h != 0; }
    static void Close(Handle h) { Gdiplus::GdiplusShutdown(h); }
};

// A decoded GDI+ image, disposed of once its pixels are copied out.
struct GdiplusBitmapTraits {
    using Handle = Gdiplus::GpBitmap*;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { Gdiplus::DllExports::GdipDisposeImage(h); }
};

std::map<int, Picture> g_pictures;
ScopedOwner<GdiplusTokenTraits> g_gdiplus;

// A top-down 32-bit DIB section, so rows in memory run as on screen.
bool CreatePixelBitmap(Picture& picture) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    // At four bytes a pixel each row already ends on the 4-byte boundary a DIB requires, so rows
    // have no padding. The decoder's stride and the single copy in ResizePicture both rely on
    // that.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture.bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    picture.pixels = static_cast<uint8_t*>(bits);
    return picture.bitmap.IsValid();
}

// Takes the place of what the number named before, which is freed.
void StorePicture(int number, Picture&& picture) { g_pictures[number] = std::move(picture); }

const Picture* Find(int number) {
    auto it = g_pictures.find(number);
    return it == g_pictures.end() ? nullptr : &it->second;
}
} // namespace

bool RegisterPictureDecoder() {
    if (g_gdiplus) return true;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // The token is stored only after success, so a failed start leaves the owner empty and a later
    // call tries again.
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    g_gdiplus.Reset(token);
    return true;
}

// Pictures already decoded stay usable, since their pixels live in DIB sections and not in GDI+
// objects; further decoding fails until GDI+ is started again.
void ShutdownPictureService() { g_gdiplus.Reset(); }

bool DecodePictureFromMemory(int number, const void* start, uint32_t bound) {
    if (!g_gdiplus || !start) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(start);
    UINT length = PngDecodeLength(bytes, bound);
    ScopedComPtr<IStream> stream;
    *stream.Receive() = SHCreateMemStream(bytes, length);
    if (!stream) return false;
    Gdiplus::GpBitmap* decoded = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream.Get(), &decoded) != Gdiplus::Ok)
        return false;
    // Declared after the stream and so destroyed before it: GDI+ may still read from the stream
    // for as long as the image exists.
    const ScopedOwner<GdiplusBitmapTraits> source(decoded);

    // Starting from zero means a failed size query ends in the zero check below.
    UINT width = 0, height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(source.Get(), &width);
    Gdiplus::DllExports::GdipGetImageHeight(source.Get(), &height);
    Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    if (width == 0 || height == 0 || !CreatePixelBitmap(picture)) return false;
    // Premultiplied pixels are what AlphaBlend with AC_SRC_ALPHA expects.
    Gdiplus::BitmapData data = {};
    data.Width = width;
    data.Height = height;
    data.Stride = int(width) * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    // With ImageLockModeUserInputBuf GDI+ converts straight into this buffer at the stride given,
    // so no second copy is needed.
    data.Scan0 = picture.pixels;
    Gdiplus::GpRect rect(0, 0, int(width), int(height));
    if (Gdiplus::DllExports::GdipBitmapLockBits(
            source.Get(), &rect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
            PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        return false;
    Gdiplus::DllExports::GdipBitmapUnlockBits(source.Get(), &data);
    StorePicture(number, std::move(picture));
    return true;
}

bool ResizePicture(int number, int width, int height) {
    // Points into the map, so it may be used only until StorePicture replaces the entry at the
    // end.
    const Picture* old = Find(number);
    if (!old || width <= 0 || height <= 0) return false;
    if (old->width == width && old->height == height) return true;
    std::vector<uint8_t> resized =
        ResamplePixels(old->pixels, old->width, old->height, width, height);
    Picture picture;
    picture.width = width;
    picture.height = height;
    if (!CreatePixelBitmap(picture)) return false;
    // The cubic's small overshoot must not leave a colour above its alpha,
    // which premultiplied pixels cannot hold.
    for (size_t i = 0; i < resized.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            resized[i + c] = std::min(resized[i + c], resized[i + 3]);
    std::memcpy(picture.pixels, resized.data(), resized.size());
    StorePicture(number, std::move(picture));
    return true;
}

HBITMAP PictureBitmap(int number) {
    const Picture* p = Find(number);
    return p ? static_cast<HBITMAP>(p->bitmap.Get()) : nullptr;
}
int PictureWidth(int number) {
    const Picture* p = Find(number);
    return p ? p->width : 0;
}
int PictureHeight(int number) {
    const Picture* p = Find(number);
    return p ? p->height : 0;
}
const uint8_t* PicturePixels(int number) {
    const Picture* p = Find(number);
    return p ? p->pixels : nullptr;
}

void FreePicture(int number) { g_pictures.erase(number); }

void FreeAllPictures() { g_pictures.clear(); }
