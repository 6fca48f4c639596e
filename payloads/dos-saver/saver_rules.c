#include "saver_rules.h"

static const char StartLine[] = " runexit c:\\windows\\ploverix.exe /s";
#define StartLength (sizeof(StartLine) - 1)

int TailRunsScene(const char* tail, size_t length, uint16_t* startSecond) {
    *startSecond = 0;
    if (length < StartLength) return 0;
    for (size_t i = 0; i < StartLength; ++i)
        if (tail[i] != StartLine[i]) return 0;
    if (length == StartLength) return 1;
    // " @" and one to five digits, nothing else.
    if (length < StartLength + 3 || length > StartLength + 7 || tail[StartLength] != ' ' ||
        tail[StartLength + 1] != '@')
        return 0;
    uint32_t value = 0;
    for (size_t i = StartLength + 2; i < length; ++i) {
        if (tail[i] < '0' || tail[i] > '9') return 0;
        value = value * 10 + (uint32_t)(tail[i] - '0');
    }
    if (value > 65535) return 0;
    *startSecond = (uint16_t)value;
    return 1;
}
