// Places in a 32-bit PE image held in memory, for tests that change a copy of
// a built program at a chosen spot. Offsets are from the start of the file.
#pragma once

#include <cstdint>
#include <string>

uint32_t Read32At(const std::string& image, size_t at);
void Write32At(std::string& image, size_t at, uint32_t value);

// The optional header's CheckSum field, and the security data-directory
// entry (the certificate table's file offset, then its size); 0 when the
// image has no PE headers.
size_t ChecksumFieldAt(const std::string& image);
size_t SecurityEntryAt(const std::string& image);

// The file range holding the raw data of the section with that name; false
// when there is none.
bool SectionRange(const std::string& image, const char* name, size_t& at, size_t& size);
