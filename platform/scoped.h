// Small owners for Windows handles, so a release cannot be forgotten on any
// path. Each closes what it holds when it goes out of scope; Release() hands
// the handle over to a caller that keeps it longer.
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits> class ScopedOwner {
  public:
    using Handle = typename Traits::Handle;

    ScopedOwner() = default;
    explicit ScopedOwner(Handle handle) : handle_(handle) {}
    ~ScopedOwner() { Close(); }
    ScopedOwner(const ScopedOwner&) = delete;
    ScopedOwner& operator=(const ScopedOwner&) = delete;
    ScopedOwner(ScopedOwner&& other) noexcept : handle_(other.Release()) {}
    ScopedOwner& operator=(ScopedOwner&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    Handle Get() const { return handle_; }
    bool IsValid() const { return Traits::IsValid(handle_); }
    explicit operator bool() const { return IsValid(); }

    // Closes what is held now and takes handle in its place.
    void Reset(Handle handle = Traits::Invalid()) {
        Close();
        handle_ = handle;
    }
    Handle Release() { return std::exchange(handle_, Traits::Invalid()); }

  private:
    void Close() {
        if (Traits::IsValid(handle_)) Traits::Close(handle_);
        handle_ = Traits::Invalid();
    }

    Handle handle_ = Traits::Invalid();
};

// Kernel handles: files, folders, processes, threads, pipes, events. Both
// null and INVALID_HANDLE_VALUE count as holding nothing.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
using ScopedHandle = ScopedOwner<KernelHandleTraits>;

// FindFirstFileW listings.
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { FindClose(h); }
};
using ScopedFindHandle = ScopedOwner<FindHandleTraits>;

// GDI objects this code created (bitmaps, brushes, fonts), deleted with
// DeleteObject. Not for stock objects.
struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};
using ScopedGdiObject = ScopedOwner<GdiObjectTraits>;

// Keyboard accelerator tables from CreateAcceleratorTableW.
struct AcceleratorTableTraits {
    using Handle = HACCEL;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DestroyAcceleratorTable(h); }
};
using ScopedAcceleratorTable = ScopedOwner<AcceleratorTableTraits>;

// Windows this code created, destroyed with DestroyWindow on the thread that
// created them.
struct WindowTraits {
    using Handle = HWND;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DestroyWindow(h); }
};
using ScopedWindow = ScopedOwner<WindowTraits>;

// Window-event hooks from SetWinEventHook.
struct WinEventHookTraits {
    using Handle = HWINEVENTHOOK;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { UnhookWinEvent(h); }
};
using ScopedWinEventHook = ScopedOwner<WinEventHookTraits>;

// Selects an object into a device context and puts the previous one back at
// scope exit, so a DC is never released or deleted with our object in it.
class ScopedSelectObject {
  public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelectObject() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A memory DC from CreateCompatibleDC, deleted with DeleteDC. Declare it
// before any ScopedSelectObject on it, so the selection is undone first.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};
using ScopedMemoryDc = ScopedOwner<MemoryDcTraits>;

// A window's DC from GetDC (the screen's for a null window), given back with
// ReleaseDC, which needs the window as well as the DC.
class ScopedWindowDc {
  public:
    explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

  private:
    HWND window_;
    HDC dc_;
};

// A COM interface pointer (Direct3D 9 and the like), released at scope exit.
template <typename Interface> class ScopedComPtr {
  public:
    ScopedComPtr() = default;
    ~ScopedComPtr() { Reset(); }
    ScopedComPtr(const ScopedComPtr&) = delete;
    ScopedComPtr& operator=(const ScopedComPtr&) = delete;

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For the out-parameter of a creating call; what was held is released first.
    Interface** Receive() {
        Reset();
        return &pointer_;
    }
    void Reset() {
        if (pointer_) pointer_->Release();
        pointer_ = nullptr;
    }

  private:
    Interface* pointer_ = nullptr;
};
