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

static const char SoundKey[] = "Sounds=";

void SoundScanStart(SoundScan* scan) {
    scan->bytes = 0;
    scan->column = 0;
    scan->matching = 1;
    scan->digit = 0;
    scan->sound = -1;
}

static void EndLine(SoundScan* scan) {
    if (scan->matching && scan->column == 8 && (scan->digit == '0' || scan->digit == '1'))
        scan->sound = (int8_t)(scan->digit - '0');
    scan->column = 0;
    scan->matching = 1;
}

int SoundScanFeed(SoundScan* scan, const char* bytes, size_t length) {
    if (scan->bytes > SETTINGS_FILE_BOUND) return 0;
    if (length > SETTINGS_FILE_BOUND + 1 - scan->bytes) {
        scan->bytes = SETTINGS_FILE_BOUND + 1;
        return 0;
    }
    scan->bytes += (uint32_t)length;
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        // CR LF needs nothing of its own: the empty line between matches nothing.
        if (c == '\r' || c == '\n') {
            EndLine(scan);
            continue;
        }
        if (scan->column < 7)
            scan->matching = scan->matching && c == SoundKey[scan->column];
        else if (scan->column == 7)
            scan->digit = c;
        if (scan->column < 9) ++scan->column;
    }
    return 1;
}

int SoundScanIsOn(SoundScan* scan) {
    if (scan->bytes > SETTINGS_FILE_BOUND) return 0;
    EndLine(scan);
    return scan->sound == 1;
}
