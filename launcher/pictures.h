// The launcher's carried pictures (pictures.S.in). A picture's reader is
// bounded by the start of the next block, so it never reads past its own.
#pragma once

#include <cstdint>

extern "C" const uint8_t TitlePng[];
extern "C" const uint8_t PreviewPng[];
extern "C" const uint8_t PicturesEnd[];

inline uint32_t TitlePngBound() { return static_cast<uint32_t>(PreviewPng - TitlePng); }
inline uint32_t PreviewPngBound() { return static_cast<uint32_t>(PicturesEnd - PreviewPng); }
