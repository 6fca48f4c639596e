// The DOS program's command-tail check and the settings-file rule it shares
// with the settings window, built with the host's compiler from their own
// sources. Arguments: the carried dosbox.conf and the carried
// WINDOWS/PLOVERIX.INI.
#include "saver_rules.h"
#include "sound_line_cases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Failures;

static void Check(int ok, const char* what, const char* name) {
    if (ok) return;
    printf("FAILED: %s: %s\n", what, name);
    ++Failures;
}

static char* ReadWhole(const char* path, size_t* length) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        printf("cannot read %s\n", path);
        exit(2);
    }
    static char buffer[1 << 17];
    *length = fread(buffer, 1, sizeof(buffer) - 1, f);
    buffer[*length] = 0;
    fclose(f);
    return buffer;
}

// The tail the emulator's shell passes for a start-up line: what follows
// the command's name, from the blank after it, with the line end gone.
static size_t ShellTail(const char* conf, char* tail) {
    const char* line = strstr(conf, "\nwin ");
    if (!line) return (size_t)-1;
    line += 4;
    size_t n = 0;
    while (line[n] && line[n] != '\r' && line[n] != '\n') {
        tail[n] = line[n];
        ++n;
    }
    return n;
}

static void TailCases(const char* confPath) {
    static const struct {
        const char *name, *tail;
        int runs;
        unsigned start;
    } cases[] = {
        {"the carried line", " runexit c:\\windows\\ploverix.exe /s", 1, 0},
        {"with a start second", " runexit c:\\windows\\ploverix.exe /s @120", 1, 120},
        {"the largest start second", " runexit c:\\windows\\ploverix.exe /s @65535", 1, 65535},
        {"empty", "", 0, 0},
        {"no leading blank", "runexit c:\\windows\\ploverix.exe /s", 0, 0},
        {"upper case", " RUNEXIT C:\\WINDOWS\\PLOVERIX.EXE /S", 0, 0},
        {"switch in upper case", " runexit c:\\windows\\ploverix.exe /S", 0, 0},
        {"two blanks inside", " runexit  c:\\windows\\ploverix.exe /s", 0, 0},
        {"two leading blanks", "  runexit c:\\windows\\ploverix.exe /s", 0, 0},
        {"a trailing blank", " runexit c:\\windows\\ploverix.exe /s ", 0, 0},
        {"a tab for a blank", " runexit\tc:\\windows\\ploverix.exe /s", 0, 0},
        {"cut short", " runexit c:\\windows\\ploverix.exe /", 0, 0},
        {"another switch", " runexit c:\\windows\\ploverix.exe /c", 0, 0},
        {"another program", " runexit c:\\windows\\calc.exe /s", 0, 0},
        {"more after it", " runexit c:\\windows\\ploverix.exe /sx", 0, 0},
        {"a start mark without digits", " runexit c:\\windows\\ploverix.exe /s @", 0, 0},
        {"a start second too large", " runexit c:\\windows\\ploverix.exe /s @65536", 0, 0},
        {"a start second too long", " runexit c:\\windows\\ploverix.exe /s @000001", 0, 0},
        {"a start second with a letter", " runexit c:\\windows\\ploverix.exe /s @12a", 0, 0},
        {"a start second without its mark", " runexit c:\\windows\\ploverix.exe /s 12", 0, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        uint16_t start = 999;
        const int runs = TailRunsScene(cases[i].tail, strlen(cases[i].tail), &start);
        Check(runs == cases[i].runs, "tail accepted or refused", cases[i].name);
        if (runs && cases[i].runs) Check(start == cases[i].start, "start second", cases[i].name);
    }

    // The line the carried configuration runs, as the shell passes it.
    size_t length;
    const char* conf = ReadWhole(confPath, &length);
    char tail[256];
    const size_t n = ShellTail(conf, tail);
    Check(n != (size_t)-1, "the carried configuration has a win line", confPath);
    uint16_t start = 999;
    if (n != (size_t)-1)
        Check(TailRunsScene(tail, n, &start) && start == 0, "the carried win line runs the scene",
              confPath);
}

// The file's bytes, served in reads of at most `most` bytes; a read fails
// once `failAt` bytes have been served, when that is set.
typedef struct {
    const char* bytes;
    size_t length, at, most, failAt;
} Memory;

static int ReadMemory(void* source, char* into, uint16_t count) {
    Memory* m = source;
    if (m->failAt && m->at >= m->failAt) return -1;
    size_t n = m->length - m->at;
    if (n > count) n = count;
    if (n > m->most) n = m->most;
    memcpy(into, m->bytes + m->at, n);
    m->at += n;
    return (int)n;
}

// Read as WIN.COM reads it (512 bytes at a time) or as the settings window
// does (4096), through reads that may come back short.
static int SoundRead(const char* bytes, size_t length, uint16_t buffer, size_t most,
                     size_t* served) {
    static char into[4096];
    Memory m = {bytes, length, 0, most, 0};
    SoundScan scan;
    SoundScanStart(&scan);
    const int sound = SoundScanRead(&scan, ReadMemory, &m, into, buffer);
    if (served) *served = m.at;
    return sound;
}

// Fed in pieces of one size: a line may be split anywhere between reads.
static int SoundFed(const char* bytes, size_t length, size_t piece) {
    SoundScan scan;
    SoundScanStart(&scan);
    for (size_t at = 0; at < length; at += piece) {
        const size_t n = length - at < piece ? length - at : piece;
        if (!SoundScanFeed(&scan, bytes + at, n)) break;
    }
    return SoundScanEnd(&scan);
}

// What the settings window writes from what the rule reports: each sound
// line it was told of inverted where it starts.
typedef struct {
    char text[256];
    int lines;
} Inverted;

static void InvertLine(void* context, uint32_t lineStart, int sound) {
    Inverted* inverted = context;
    memcpy(inverted->text + lineStart, sound == SOUND_ON ? "Sounds=0" : "Sounds=1", 8);
    ++inverted->lines;
}

static void Clicked(const SoundLineCase* c, size_t piece, char* clicked) {
    Inverted inverted;
    const size_t length = strlen(c->content);
    memset(&inverted, 0, sizeof(inverted));
    memcpy(inverted.text, c->content, length);
    SoundScan scan;
    SoundScanStart(&scan);
    scan.found = InvertLine;
    scan.context = &inverted;
    for (size_t at = 0; at < length; at += piece)
        SoundScanFeed(&scan, c->content + at, length - at < piece ? length - at : piece);
    SoundScanEnd(&scan);
    strcpy(clicked, inverted.text);
    if (!inverted.lines)
        strcat(strcat(clicked, SoundScanEndsLine(&scan) ? "" : "\r\n"), "Sounds=1\r\n");
}

static void SettingsCases(const char* iniPath) {
    static const size_t pieces[] = {1, 3, 512, 1 << 20};
    for (size_t i = 0; i < sizeof(SoundLineCases) / sizeof(SoundLineCases[0]); ++i) {
        const SoundLineCase* c = &SoundLineCases[i];
        const size_t length = strlen(c->content);
        for (size_t p = 0; p < sizeof(pieces) / sizeof(pieces[0]); ++p) {
            Check(SoundFed(c->content, length, pieces[p]) == c->sound, "sound setting, fed",
                  c->name);
            Check(SoundRead(c->content, length, 512, pieces[p], 0) == c->sound,
                  "sound setting, read", c->name);
            char clicked[300];
            Clicked(c, pieces[p], clicked);
            Check(strcmp(clicked, c->clicked) == 0, "sound lines reported where they start",
                  c->name);
        }
        // The saver follows the click: on, unless the click turned it off.
        Check(SoundRead(c->clicked, strlen(c->clicked), 512, 512, 0) ==
                  (c->sound == SOUND_ON ? SOUND_OFF : SOUND_ON),
              "what a click writes is read back", c->name);
    }

    size_t length;
    const char* carried = ReadWhole(iniPath, &length);
    Check(SoundRead(carried, length, 512, 512, 0) == SOUND_ON,
          "the carried settings file has the sound on", iniPath);

    // The bound: a file of exactly 64 KB is read; one byte more is silent,
    // wherever its sound line stands, and is read no further than that byte.
    static char big[4 * SETTINGS_FILE_BOUND];
    memset(big, 'x', sizeof(big));
    for (size_t i = 100; i < sizeof(big); i += 100)
        big[i] = '\n';
    const char line[] = "\nSounds=1\r\n";
    const size_t lineLength = sizeof(line) - 1;
    static const uint16_t buffers[] = {512, 4096};
    for (size_t b = 0; b < 2; ++b) {
        const uint16_t buffer = buffers[b];
        size_t served = 0;
        memcpy(big + SETTINGS_FILE_BOUND - lineLength, line, lineLength);
        Check(SoundRead(big, SETTINGS_FILE_BOUND, buffer, buffer, 0) == SOUND_ON,
              "64 KB with the line at its end is read", "bound");
        Check(SoundRead(big, SETTINGS_FILE_BOUND, buffer, 7, 0) == SOUND_ON,
              "64 KB in short reads is read", "bound");
        memcpy(big + SETTINGS_FILE_BOUND + 1 - lineLength, line, lineLength);
        Check(SoundRead(big, SETTINGS_FILE_BOUND + 1, buffer, buffer, 0) == SOUND_REFUSED,
              "one byte over 64 KB is silent", "bound");
        memcpy(big + 500, line, lineLength);
        Check(SoundRead(big, SETTINGS_FILE_BOUND + 1, buffer, buffer, &served) == SOUND_REFUSED,
              "over 64 KB is silent with the line in its first kilobyte", "bound");
        Check(SoundRead(big, sizeof(big), buffer, 7, &served) == SOUND_REFUSED,
              "256 KB in short reads is silent", "bound");
        Check(served == SETTINGS_FILE_BOUND + 1, "read no further than a byte past the bound",
              "bound");
    }
    Check(SoundFed(big, SETTINGS_FILE_BOUND + 1, 512) == SOUND_REFUSED,
          "over 64 KB is silent when fed", "bound");
    Check(SoundFed(big, SETTINGS_FILE_BOUND + 1, 1) == SOUND_REFUSED,
          "over 64 KB is silent when fed a byte at a time", "bound");

    // A read that fails is silent, whatever came before it.
    const char* on = "Sounds=1\r\nWaves=1\r\n";
    Memory failing = {on, strlen(on), 0, 4, 12};
    char into[512];
    SoundScan scan;
    SoundScanStart(&scan);
    Check(SoundScanRead(&scan, ReadMemory, &failing, into, sizeof(into)) == SOUND_REFUSED &&
              !SoundScanIsOn(&scan),
          "a failed read is silent", "read failure");
}

int main(int argc, char** argv) {
    if (argc != 3) {
        printf("usage: dos_saver_rules_test dosbox.conf PLOVERIX.INI\n");
        return 2;
    }
    TailCases(argv[1]);
    SettingsCases(argv[2]);
    if (Failures)
        printf("%d failed\n", Failures);
    else
        printf("all passed\n");
    return Failures ? 1 : 0;
}
