#pragma once
// Owners for the handles of the Win32 API: each closes, deletes, releases
// or restores what it holds when it goes out of scope, so that no early
// return or exception leaks one. Nothing outside this header closes a
// handle by hand.

#include <windows.h>
#include <objbase.h>

#include <string>
#include <utility>

#include "platform/win32/win32_text.h"

namespace zd {

// A kernel handle closed with CloseHandle. Both null and
// INVALID_HANDLE_VALUE mean "holds nothing", since the API answers
// either, depending on the call.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : h_(h) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept : h_(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }
    HANDLE Release() { return std::exchange(h_, nullptr); }
    void Reset(HANDLE h = nullptr) {
        if (Valid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

// The entries of one folder, "." and ".." left out, read with one
// FindFirstFile/FindNextFile loop:
//
//     FolderEntries entries(folder);
//     for (const WIN32_FIND_DATAW& entry : entries) ... Narrow(entry.cFileName) ...
//     if (entries.Failed()) ... entries.Error() ...
//
// A folder that cannot be listed yields no entries; Error() then tells
// why (ERROR_FILE_NOT_FOUND for an empty drive root, say).
class FolderEntries {
public:
    // `folder` is UTF-8 (win32_text.h).
    explicit FolderEntries(const std::string& folder) {
        std::wstring pattern = Wide(folder);
        if (pattern.empty() || (pattern.back() != L'\\' && pattern.back() != L'/')) pattern += L'\\';
        pattern += L'*';
        find_ = FindFirstFileW(pattern.c_str(), &data_);
        if (find_ == INVALID_HANDLE_VALUE) {
            error_ = GetLastError();
        } else {
            SkipDots();
        }
    }
    ~FolderEntries() {
        if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
    }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    // True when the folder could not be listed at all.
    bool Failed() const { return error_ != 0 && error_ != ERROR_NO_MORE_FILES; }
    DWORD Error() const { return error_; }

    class Iterator {
    public:
        explicit Iterator(FolderEntries* owner) : owner_(owner) {}
        const WIN32_FIND_DATAW& operator*() const { return owner_->data_; }
        const WIN32_FIND_DATAW* operator->() const { return &owner_->data_; }
        Iterator& operator++() {
            owner_->Next();
            if (owner_->AtEnd()) owner_ = nullptr;
            return *this;
        }
        bool operator==(const Iterator& other) const { return owner_ == other.owner_; }
        bool operator!=(const Iterator& other) const { return owner_ != other.owner_; }

    private:
        FolderEntries* owner_;
    };

    Iterator begin() { return Iterator(AtEnd() ? nullptr : this); }
    Iterator end() { return Iterator(nullptr); }

private:
    bool AtEnd() const { return find_ == INVALID_HANDLE_VALUE || done_; }
    static bool IsDots(const wchar_t* name) {
        return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
    }
    void Advance() {
        if (!FindNextFileW(find_, &data_)) {
            error_ = GetLastError();
            done_ = true;
        }
    }
    void SkipDots() {
        while (!done_ && IsDots(data_.cFileName)) Advance();
    }
    void Next() {
        Advance();
        SkipDots();
    }

    HANDLE find_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data_{};
    DWORD error_ = 0;
    bool done_ = false;
};

// A security descriptor (or other block) that the system allocated with
// LocalAlloc for the caller, freed with LocalFree.
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (p_ != nullptr) LocalFree(p_);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;

    // For the allocating call's out parameter; nothing may be held yet.
    template <typename T>
    T** Out() {
        return reinterpret_cast<T**>(&p_);
    }
    void* Get() const { return p_; }

private:
    void* p_ = nullptr;
};

// The privileges that let the token make the Administrators the owner of
// what someone else owns, whatever its access list says: SeRestorePrivilege
// (any owner may be set; with backup intent, the owner and the list may be
// written), SeTakeOwnershipPrivilege (the owner may be written) and
// SeBackupPrivilege (with backup intent, the attributes may be read). An
// administrator's token holds all three, disabled. Enable() turns on those
// the token holds; the end of the scope puts back what Enable() changed.
class OwnerPrivileges {
public:
    OwnerPrivileges() = default;
    ~OwnerPrivileges() {
        if (token_ && previous_.count != 0) {
            AdjustTokenPrivileges(token_.Get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&previous_), 0, nullptr,
                                  nullptr);
        }
    }
    OwnerPrivileges(const OwnerPrivileges&) = delete;
    OwnerPrivileges& operator=(const OwnerPrivileges&) = delete;

    // True when the privileges were asked for already (whether or not the
    // token held them): a second try would change nothing.
    bool Enabled() const { return asked_; }
    void Enable() {
        if (asked_) return;
        asked_ = true;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
        token_.Reset(token);
        Privileges wanted{};
        for (const wchar_t* name : {L"SeRestorePrivilege", L"SeTakeOwnershipPrivilege", L"SeBackupPrivilege"}) {
            if (!LookupPrivilegeValueW(nullptr, name, &wanted.privileges[wanted.count].Luid)) return;
            wanted.privileges[wanted.count++].Attributes = SE_PRIVILEGE_ENABLED;
        }
        DWORD size = sizeof previous_;
        // The previous state lists only what this call changed; a privilege
        // the token does not hold is left out (ERROR_NOT_ALL_ASSIGNED).
        if (!AdjustTokenPrivileges(token_.Get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted), sizeof previous_,
                                   reinterpret_cast<TOKEN_PRIVILEGES*>(&previous_), &size)) {
            previous_.count = 0;
        }
    }

private:
    // TOKEN_PRIVILEGES with room for all three.
    struct Privileges {
        DWORD count = 0;
        LUID_AND_ATTRIBUTES privileges[3] = {};
    };
    OwnedHandle token_;
    Privileges previous_{};
    bool asked_ = false;
};

// A GDI object (font, brush, pen, bitmap) deleted with DeleteObject.
template <typename T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T object) : object_(object) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    T Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void Reset(T object = nullptr) {
        if (object_) DeleteObject(object_);
        object_ = object;
    }

private:
    T object_ = nullptr;
};

// Selects an object into a device context and puts the one it replaced
// back at the end of the scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The device context of a window (or of the screen, for a null window),
// given back with ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// A memory device context, deleted with DeleteDC.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
    ~MemoryDC() {
        if (dc_) DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HDC dc_;
};

// COM for the calling thread, apartment-threaded, for the time of a
// scope. A thread that already runs COM in another model is used as it is.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

// A COM interface pointer released at the end of its life.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    // For the creating call's out parameter; whatever was held is released first.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

}  // namespace zd
