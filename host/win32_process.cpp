// The process services over Win32.
//
// A user break (Ctrl-C, Ctrl-Break, closing the console window, logging off
// or shutting down) comes as a console control event, which Windows hands to
// a handler on a thread of its own. So that no two threads ever run the
// program's code at once, that thread first suspends the program's thread
// and cancels a read it may be blocked in; the break then ends the program
// from there, as a signal handler does on POSIX, and the suspended thread
// never runs again. A division fault comes as a structured exception, which
// a vectored handler takes on the faulting thread itself.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "host/host_process.h"

// The linker's name for the first byte of the program's image.
extern "C" char __ImageBase;

namespace tolve {

namespace {

ProcessHandlers handlers;
HostExitHook exitHook = nullptr;

// The thread that runs the program, as a handle other threads can use.
HANDLE programThread = nullptr;
PVOID faultHandler = nullptr;
UINT errorModeBefore = 0;
bool installed = false;
// Set once the end has begun; from then on the control handler takes every
// event itself and lets the end finish.
volatile LONG breaksHeld = 0;
// Set while a control handler takes an event.
volatile LONG takingBreak = 0;

// Stops the program's thread where it stands. SuspendThread only asks for
// the stop; reading the thread's context waits until it has happened.
void StopProgramThread() {
    SuspendThread(programThread);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(programThread, &context);
    CancelSynchronousIo(programThread);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // The handler of each event runs on a thread of its own: one at a time.
    while (InterlockedExchange(&takingBreak, 1) != 0) {
        Sleep(1);
    }
    if (InterlockedCompareExchange(&breaksHeld, 0, 0) == 0 && programThread != nullptr) {
        StopProgramThread();
        // Ends the program unless it is ending already.
        handlers.userBreak();
        ResumeThread(programThread);
    }
    InterlockedExchange(&takingBreak, 0);
    // The end is under way on the program's thread. Windows ends the process
    // as soon as the handler of a close, logoff or shutdown event returns,
    // so that handler waits for the end instead.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(INFINITE);
    }
    return TRUE;
}

LONG WINAPI OnException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(&__ImageBase);
    const uintptr_t address = reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress);
    handlers.divisionFault(address >= start ? address - start : address);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A standard handle the process was started without reads as the end of the
// data and swallows what is written, as the null device does.
void FillStandardHandle(DWORD which, DWORD access) {
    const HANDLE current = GetStdHandle(which);
    if (current != nullptr && current != INVALID_HANDLE_VALUE) {
        return;
    }
    const HANDLE null = CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (null != INVALID_HANDLE_VALUE) {
        SetStdHandle(which, null);
    }
}

}  // namespace

const char* HostEnvironmentValue(const char* name) {
    // A copy of the environment as it is at this lookup, not at the first:
    // the process may have changed it since. The value found lies in the
    // copy, which stays until the next lookup gives it back.
    static char* block = nullptr;
    if (block != nullptr) {
        FreeEnvironmentStringsA(block);
    }
    block = GetEnvironmentStringsA();
    const size_t length = std::strlen(name);
    for (const char* entry = block; entry != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) {
        if (std::strncmp(entry, name, length) == 0 && entry[length] == '=') {
            return entry + length + 1;
        }
    }
    return nullptr;
}

// The break handler comes first, before the standard handles are looked
// at, so that a break during start-up ends the program as one later does.
// A process started with Ctrl-C ignored keeps ignoring it: Windows calls no
// handler for a Ctrl-C then, and the program never turns that setting off.
void HostInstallProcessHandling(const ProcessHandlers& programHandlers) {
    handlers = programHandlers;
    InterlockedExchange(&breaksHeld, 0);
    if (programThread == nullptr) {
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &programThread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    faultHandler = AddVectoredExceptionHandler(1, OnException);
    // A device error fails the call at once, and no failure of any kind is
    // put to the user in a window.
    errorModeBefore = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    installed = true;
    FillStandardHandle(STD_INPUT_HANDLE, GENERIC_READ);
    FillStandardHandle(STD_OUTPUT_HANDLE, GENERIC_WRITE);
    FillStandardHandle(STD_ERROR_HANDLE, GENERIC_WRITE);
}

void HostHoldUserBreaks() { InterlockedExchange(&breaksHeld, 1); }

// The console control handler stays: with the breaks held it lets the end
// finish, and it goes with the process. The rest is put back as it was.
void HostRestoreProcessHandling() {
    if (!installed) {
        return;
    }
    installed = false;
    if (faultHandler != nullptr) {
        RemoveVectoredExceptionHandler(faultHandler);
        faultHandler = nullptr;
    }
    SetErrorMode(errorModeBefore);
}

void HostWriteConsoleChar(char c) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &c, 1, &written, nullptr);
}

void HostSetExitHook(HostExitHook hook) { exitHook = hook; }

void HostExitProcess(int status) {
    if (exitHook != nullptr) {
        SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        InterlockedExchange(&breaksHeld, 0);
        exitHook(status);
    }
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace tolve
