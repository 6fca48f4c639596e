// The DOS program's command-tail check and settings-file rule, built with the
// host's compiler from the program's own source. Arguments: the carried
// dosbox.conf and the carried WINDOWS/PLOVERIX.INI.
#include "saver_rules.h"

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

static int SoundOf(const char* bytes, size_t length, size_t piece) {
    SoundScan scan;
    SoundScanStart(&scan);
    for (size_t at = 0; at < length; at += piece) {
        const size_t n = length - at < piece ? length - at : piece;
        if (!SoundScanFeed(&scan, bytes + at, n)) break;
    }
    return SoundScanIsOn(&scan);
}

static void SettingsCases(const char* iniPath) {
    static const struct {
        const char *name, *content;
        int on;
    } cases[] = {
        {"on, CR LF", "[ScreenSaver.Glimmerfolk]\r\nSounds=1\r\nPassword=\r\n", 1},
        {"off, CR LF", "[ScreenSaver.Glimmerfolk]\r\nSounds=0\r\nPassword=\r\n", 0},
        {"on, LF", "Waves=1\nSounds=1\nNumDays=1\n", 1},
        {"on, CR", "Waves=1\rSounds=1\rNumDays=1\r", 1},
        {"on, no line end at the end", "Waves=1\r\nSounds=1", 1},
        {"the last of two counts, on", "Sounds=0\r\nSounds=1\r\n", 1},
        {"the last of two counts, off", "Sounds=1\nSounds=0\n", 0},
        {"CR alone ends a line", "Sounds=1\rSounds=0", 0},
        {"other lines after it change nothing", "Sounds=1\r\nSounds=10\r\nsounds=0\r\n", 1},
        {"empty", "", 0},
        {"no sound line", "[ScreenSaver.Glimmerfolk]\r\nWaves=1\r\n", 0},
        {"lower case", "sounds=1\r\n", 0},
        {"blanks round the sign", "Sounds = 1\r\n", 0},
        {"a blank after the digit", "Sounds=1 \r\n", 0},
        {"a blank before the key", " Sounds=1\r\n", 0},
        {"another digit", "Sounds=2\r\n", 0},
        {"two digits", "Sounds=11\r\n", 0},
        {"no digit", "Sounds=\r\n", 0},
        {"more before the key", "XSounds=1\r\n", 0},
        {"a byte-order mark before it", "\xEF\xBB\xBFSounds=1\r\n", 0},
    };
    // Whole, and a byte at a time: a line may be split anywhere between reads.
    static const size_t pieces[] = {1, 3, 512, 1 << 20};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        for (size_t p = 0; p < sizeof(pieces) / sizeof(pieces[0]); ++p)
            Check(SoundOf(cases[i].content, strlen(cases[i].content), pieces[p]) == cases[i].on,
                  "sound setting", cases[i].name);

    size_t length;
    const char* carried = ReadWhole(iniPath, &length);
    Check(SoundOf(carried, length, 512) == 1, "the carried settings file has the sound on",
          iniPath);

    // The bound: a file of exactly 64 KB is read; one byte more refuses it,
    // wherever its sound line stands.
    static char big[SETTINGS_FILE_BOUND + 2];
    memset(big, 'x', sizeof(big));
    for (size_t i = 100; i < sizeof(big); i += 100)
        big[i] = '\n';
    const char line[] = "\nSounds=1\r\n";
    const size_t lineLength = sizeof(line) - 1;
    memcpy(big + SETTINGS_FILE_BOUND - lineLength, line, lineLength);
    Check(SoundOf(big, SETTINGS_FILE_BOUND, 512) == 1, "64 KB with the line at its end is read",
          "bound");
    memcpy(big + SETTINGS_FILE_BOUND + 1 - lineLength, line, lineLength);
    Check(SoundOf(big, SETTINGS_FILE_BOUND + 1, 512) == 0, "one byte over 64 KB is refused",
          "bound");
    Check(SoundOf(big, SETTINGS_FILE_BOUND + 1, 1) == 0, "refused fed a byte at a time", "bound");
    memcpy(big, "Sounds=1\r\n", 10);
    Check(SoundOf(big, SETTINGS_FILE_BOUND + 1, 512) == 0,
          "over 64 KB is refused with the line at its start", "bound");

    // Feeding stops being taken once the bound is passed, so a reader can stop.
    SoundScan scan;
    SoundScanStart(&scan);
    int taken = 1;
    size_t fed = 0;
    while (taken && fed < 4 * SETTINGS_FILE_BOUND) {
        taken = SoundScanFeed(&scan, big, 512);
        fed += 512;
    }
    Check(!taken && fed <= SETTINGS_FILE_BOUND + 512, "feeding is refused past the bound", "bound");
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
