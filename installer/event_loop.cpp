// The event loop, the settle pause that lets a status line paint before an
// action blocks the thread, and the end sequence.
#include "installer.h"

#include "platform.h"

void RunEventLoop() {
    while (true) {
        LastEvent = WaitForEvent();
        if (LastEvent == ControlEvent) {
            switch (EventControl()) {
            case InstallButton:
                RunInstallAction();
                break;
            case CloseButton:
                QuitRequested = 1;
                break;
            case UninstallButton:
                RunUninstallAction();
                break;
            default: // a click on the picture, say
                break;
            }
        }
        if (LastEvent == CloseEvent) QuitRequested = 1;
        if (QuitRequested == 1) return;
    }
}

// 100 passes of one pending item and a 1 ms sleep; what it takes is dropped.
void SettlePause() {
    PumpCounter = 0;
    do {
        PollEvent();
        Delay(1);
        ++PumpCounter;
    } while (PumpCounter != 100);
}

void EndSequence() {
    ShutdownPictureService();
    TeardownPlatform();
    ExitProcess(0);
}
