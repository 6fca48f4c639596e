// Numbered pictures: PNG decoded from memory with GDI+ into 32-bit
// premultiplied-alpha DIB sections, and a smooth resize.
#pragma once

#include <cstdint>
#include <windows.h>

// Starts GDI+ so PNG decoding is available. Idempotent.
bool RegisterPictureDecoder();
// Shuts GDI+ down again; nothing when it was not started.
void ShutdownPictureService();

// Decodes the PNG at start into picture `number`. The PNG's length comes
// from its chunk structure (PngLengthScan); `bound` is the most bytes that may
// be read from start, so a damaged block is never read past its end.
bool DecodePictureFromMemory(int number, const void* start, uint32_t bound);
// Replaces the picture by a resampled copy (Mitchell-Netravali, B = C = 1/3);
// nothing when the size is unchanged or the picture does not exist.
bool ResizePicture(int number, int width, int height);
HBITMAP PictureBitmap(int number);
int PictureWidth(int number);
int PictureHeight(int number);
// Premultiplied BGRA pixels, top-down rows; null for an unknown number.
const uint8_t* PicturePixels(int number);
void FreePicture(int number);
void FreeAllPictures();
