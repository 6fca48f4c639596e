#include "sound_line.h"

static const char SoundKey[] = "Sounds=";

void SoundScanStart(SoundScan* scan) {
    scan->found = 0;
    scan->context = 0;
    scan->bytes = 0;
    scan->lineStart = 0;
    scan->column = 0;
    scan->matching = 1;
    scan->digit = 0;
    scan->last = 0;
    scan->sound = SOUND_NO_LINE;
}

static int IsRefused(const SoundScan* scan) { return scan->bytes > SETTINGS_FILE_BOUND; }

static void Refuse(SoundScan* scan) { scan->bytes = SETTINGS_FILE_BOUND + 1; }

// The line that began at lineStart ends here.
static void EndLine(SoundScan* scan) {
    if (scan->matching && scan->column == 8 && (scan->digit == '0' || scan->digit == '1')) {
        scan->sound = (int8_t)(scan->digit - '0');
        if (scan->found) scan->found(scan->context, scan->lineStart, scan->sound);
    }
    scan->column = 0;
    scan->matching = 1;
}

int SoundScanFeed(SoundScan* scan, const char* bytes, size_t length) {
    if (IsRefused(scan)) return 0;
    if (length > SETTINGS_FILE_BOUND + 1 - scan->bytes) {
        Refuse(scan);
        return 0;
    }
    const uint32_t first = scan->bytes;
    scan->bytes += (uint32_t)length;
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        // CR LF needs nothing of its own: the empty line between matches nothing.
        if (c == '\r' || c == '\n') {
            EndLine(scan);
            scan->lineStart = first + (uint32_t)i + 1;
            continue;
        }
        if (scan->column < 7)
            scan->matching = scan->matching && c == SoundKey[scan->column];
        else if (scan->column == 7)
            scan->digit = c;
        if (scan->column < 9) ++scan->column;
    }
    if (length) scan->last = bytes[length - 1];
    return 1;
}

int SoundScanEnd(SoundScan* scan) {
    if (IsRefused(scan)) return SOUND_REFUSED;
    // The last line, when it has no line end; after one, an empty line.
    EndLine(scan);
    return scan->sound;
}

int SoundScanIsOn(SoundScan* scan) { return SoundScanEnd(scan) == SOUND_ON; }

int SoundScanEndsLine(const SoundScan* scan) {
    return scan->bytes == 0 || scan->last == '\r' || scan->last == '\n';
}

int SoundScanRead(SoundScan* scan, SettingsRead read, void* source, char* buffer, uint16_t size) {
    while (!IsRefused(scan)) {
        // One byte past the bound is enough to know that it is passed.
        const uint32_t room = SETTINGS_FILE_BOUND + 1 - scan->bytes;
        const uint16_t want = room < size ? (uint16_t)room : size;
        const int got = read(source, buffer, want);
        if (got == 0) return SoundScanEnd(scan);
        if (got < 0 || got > want)
            Refuse(scan);
        else
            SoundScanFeed(scan, buffer, (size_t)got);
    }
    return SOUND_REFUSED;
}
