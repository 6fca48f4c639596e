/*
 * Locates header fields and sections in a 32-bit PE image held as a byte string, and reads or
 * writes 32-bit values at file offsets. The finders share one check of the headers and return
 * offsets, not pointers, so that a result stays usable when the string is copied.
 */
#include "pe_image.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace {
// The NT headers, or null when the image is too short or no PE image.
const IMAGE_NT_HEADERS32* NtHeaders(const std::string& image) {
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const size_t at = static_cast<uint32_t>(dos->e_lfanew);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || image.size() < at + sizeof(IMAGE_NT_HEADERS32))
        return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + at);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

size_t OffsetOf(const std::string& image, const void* field) {
    return static_cast<const char*>(field) - image.data();
}
} // namespace

uint32_t Read32At(const std::string& image, size_t at) {
    uint32_t value = 0;
    // Four bytes that do not all fit read as 0. Copying them avoids any demand on the alignment of
    // the offset.
    if (at + 4 <= image.size()) std::memcpy(&value, image.data() + at, 4);
    return value;
}

void Write32At(std::string& image, size_t at, uint32_t value) {
    if (at + 4 <= image.size()) std::memcpy(&image[at], &value, 4);
}

size_t ChecksumFieldAt(const std::string& image) {
    const IMAGE_NT_HEADERS32* nt = NtHeaders(image);
    return nt ? OffsetOf(image, &nt->OptionalHeader.CheckSum) : 0;
}

size_t SecurityEntryAt(const std::string& image) {
    const IMAGE_NT_HEADERS32* nt = NtHeaders(image);
    return nt ? OffsetOf(image, &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY])
              : 0;
}

bool SectionRange(const std::string& image, const char* name, size_t& at, size_t& size) {
    const IMAGE_NT_HEADERS32* nt = NtHeaders(image);
    if (!nt) return false;
    const auto* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // section + 1 is the end of this header, so the whole header must lie in the image before
        // its name is read.
        if (OffsetOf(image, section + 1) > image.size()) return false;
        // An eight-character section name has no terminator, so the comparison stops after eight.
        if (std::strncmp(reinterpret_cast<const char*>(section->Name), name,
                         IMAGE_SIZEOF_SHORT_NAME) == 0) {
            at = section->PointerToRawData;
            size = section->SizeOfRawData;
            // Both outputs are already set here, so they count only when the result is true.
            return at + size <= image.size();
        }
    }
    return false;
}
