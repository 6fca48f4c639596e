#include "picture.h"

#include "pngscan.h"
#include "resample.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

namespace {
struct Picture {
    HBITMAP bitmap;
    int width;
    int height;
    uint8_t* pixels; // owned by the DIB section
};

std::map<int, Picture> g_pictures;
ULONG_PTR g_gdiplusToken = 0;

// A top-down 32-bit DIB section, so rows in memory run as on screen.
HBITMAP CreatePixelBitmap(int width, int height, uint8_t** pixels) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<uint8_t*>(bits);
    return bitmap;
}

void StorePicture(int number, const Picture& picture) {
    FreePicture(number);
    g_pictures[number] = picture;
}

const Picture* Find(int number) {
    auto it = g_pictures.find(number);
    return it == g_pictures.end() ? nullptr : &it->second;
}
} // namespace

bool RegisterPictureDecoder() {
    if (g_gdiplusToken) return true;
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

void ShutdownPictureService() {
    if (!g_gdiplusToken) return;
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
}

bool DecodePictureFromMemory(int number, const void* start, uint32_t bound) {
    if (!g_gdiplusToken || !start) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(start);
    UINT length = PngDecodeLength(bytes, bound);
    IStream* stream = SHCreateMemStream(bytes, length);
    if (!stream) return false;
    Gdiplus::GpBitmap* source = nullptr;
    bool ok = Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &source) == Gdiplus::Ok;
    stream->Release();
    if (!ok) return false;

    UINT width = 0, height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(source, &width);
    Gdiplus::DllExports::GdipGetImageHeight(source, &height);
    Picture picture = {nullptr, int(width), int(height), nullptr};
    if (width > 0 && height > 0)
        picture.bitmap = CreatePixelBitmap(picture.width, picture.height, &picture.pixels);
    if (picture.bitmap) {
        // Premultiplied pixels are what AlphaBlend with AC_SRC_ALPHA expects.
        Gdiplus::BitmapData data = {};
        data.Width = width;
        data.Height = height;
        data.Stride = int(width) * 4;
        data.PixelFormat = PixelFormat32bppPARGB;
        data.Scan0 = picture.pixels;
        Gdiplus::GpRect rect(0, 0, int(width), int(height));
        ok = Gdiplus::DllExports::GdipBitmapLockBits(
                 source, &rect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                 PixelFormat32bppPARGB, &data) == Gdiplus::Ok;
        if (ok) Gdiplus::DllExports::GdipBitmapUnlockBits(source, &data);
    } else {
        ok = false;
    }
    Gdiplus::DllExports::GdipDisposeImage(source);
    if (!ok) {
        if (picture.bitmap) DeleteObject(picture.bitmap);
        return false;
    }
    StorePicture(number, picture);
    return true;
}

bool ResizePicture(int number, int width, int height) {
    const Picture* old = Find(number);
    if (!old || width <= 0 || height <= 0) return false;
    if (old->width == width && old->height == height) return true;
    std::vector<uint8_t> resized =
        ResamplePixels(old->pixels, old->width, old->height, width, height);
    Picture picture = {nullptr, width, height, nullptr};
    picture.bitmap = CreatePixelBitmap(width, height, &picture.pixels);
    if (!picture.bitmap) return false;
    // The cubic's small overshoot must not leave a colour above its alpha,
    // which premultiplied pixels cannot hold.
    for (size_t i = 0; i < resized.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            resized[i + c] = std::min(resized[i + c], resized[i + 3]);
    std::memcpy(picture.pixels, resized.data(), resized.size());
    StorePicture(number, picture);
    return true;
}

HBITMAP PictureBitmap(int number) {
    const Picture* p = Find(number);
    return p ? p->bitmap : nullptr;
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

void FreePicture(int number) {
    auto it = g_pictures.find(number);
    if (it == g_pictures.end()) return;
    if (it->second.bitmap) DeleteObject(it->second.bitmap);
    g_pictures.erase(it);
}

void FreeAllPictures() {
    for (auto& entry : g_pictures)
        if (entry.second.bitmap) DeleteObject(entry.second.bitmap);
    g_pictures.clear();
}
