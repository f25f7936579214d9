// The run-time errors: every number the program can end with, its name and
// what it means. Every place that raises one names it from here; the
// README's and the manual page's tables are checked against this one.
#pragma once

#include <cstdint>

namespace tolve {

namespace runerror {

// The operating system's own codes for a failed file operation.
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;

// The channels' and the number readers' own codes.
constexpr uint16_t DiskFull = 101;
constexpr uint16_t NotBound = 102;
constexpr uint16_t NotOpen = 103;
constexpr uint16_t NotOpenForReading = 104;
constexpr uint16_t NotOpenForWriting = 105;
constexpr uint16_t InvalidNumber = 106;

// A device error during a file operation: 150 + the device error number
// (0 to 31).
constexpr uint16_t DeviceErrorBase = 150;
constexpr uint16_t DeviceError(uint16_t deviceErrorNumber) {
    return static_cast<uint16_t>(DeviceErrorBase + (deviceErrorNumber & 31u));
}
constexpr uint16_t WriteProtected = DeviceError(0);
constexpr uint16_t UnknownUnit = DeviceError(1);
constexpr uint16_t DriveNotReady = DeviceError(2);
constexpr uint16_t UnknownCommand = DeviceError(3);
constexpr uint16_t DataError = DeviceError(4);
constexpr uint16_t BadRequestLength = DeviceError(5);
constexpr uint16_t SeekError = DeviceError(6);
constexpr uint16_t UnknownMedia = DeviceError(7);
constexpr uint16_t SectorNotFound = DeviceError(8);
constexpr uint16_t OutOfPaper = DeviceError(9);
constexpr uint16_t WriteFault = DeviceError(10);
constexpr uint16_t ReadFault = DeviceError(11);
constexpr uint16_t GeneralFailure = DeviceError(12);
constexpr uint16_t LastDeviceError = DeviceError(31);

// The checks and the floating-point environment.
constexpr uint16_t DivisionByZero = 200;
constexpr uint16_t RangeCheck = 201;
constexpr uint16_t StackOverflow = 202;
constexpr uint16_t FloatingPointOverflow = 205;
constexpr uint16_t FloatingPointUnderflow = 206;
constexpr uint16_t InvalidOperation = 207;
constexpr uint16_t ArithmeticOverflow = 215;

// A user break: an exit status, never a message.
constexpr uint16_t UserBreak = 255;

}  // namespace runerror

struct RunErrorKind {
    uint16_t first;  // the numbers first to last, both included
    uint16_t last;
    const char* name;
    const char* meaning;
    // Whether a run of the program can end with it; the others exist for
    // the channel rules and the floating-point environment, but the
    // program's own statements never meet them.
    bool endsARun;
};

constexpr RunErrorKind RunErrorKinds[] = {
    {runerror::FileNotFound, runerror::FileNotFound, "FileNotFound", "file not found", true},
    {runerror::PathNotFound, runerror::PathNotFound, "PathNotFound", "path not found", true},
    {runerror::TooManyOpenFiles, runerror::TooManyOpenFiles, "TooManyOpenFiles", "too many open files", true},
    {runerror::AccessDenied, runerror::AccessDenied, "AccessDenied", "access denied", true},
    {runerror::InvalidHandle, runerror::InvalidHandle, "InvalidHandle", "invalid handle", true},
    {runerror::DiskFull, runerror::DiskFull, "DiskFull", "disk full", true},
    {runerror::NotBound, runerror::NotBound, "NotBound", "file not bound to a name", false},
    {runerror::NotOpen, runerror::NotOpen, "NotOpen", "file not open", false},
    {runerror::NotOpenForReading, runerror::NotOpenForReading, "NotOpenForReading", "file not open for reading",
     false},
    {runerror::NotOpenForWriting, runerror::NotOpenForWriting, "NotOpenForWriting", "file not open for writing",
     false},
    {runerror::InvalidNumber, runerror::InvalidNumber, "InvalidNumber", "invalid number", true},
    {runerror::DeviceErrorBase, runerror::LastDeviceError, "DeviceError", "device error", true},
    {runerror::DivisionByZero, runerror::DivisionByZero, "DivisionByZero", "division by zero", true},
    {runerror::RangeCheck, runerror::RangeCheck, "RangeCheck", "range check", true},
    {runerror::StackOverflow, runerror::StackOverflow, "StackOverflow", "stack overflow", true},
    {runerror::FloatingPointOverflow, runerror::FloatingPointOverflow, "FloatingPointOverflow",
     "floating-point overflow", true},
    {runerror::FloatingPointUnderflow, runerror::FloatingPointUnderflow, "FloatingPointUnderflow",
     "floating-point underflow", false},
    {runerror::InvalidOperation, runerror::InvalidOperation, "InvalidOperation", "invalid floating-point operation",
     true},
    {runerror::ArithmeticOverflow, runerror::ArithmeticOverflow, "ArithmeticOverflow", "arithmetic overflow", true},
    {runerror::UserBreak, runerror::UserBreak, "UserBreak", "user break", true},
};

// The kind `number` belongs to, or null when the program has no such error.
constexpr const RunErrorKind* FindRunErrorKind(uint16_t number) {
    for (const RunErrorKind& kind : RunErrorKinds) {
        if (number >= kind.first && number <= kind.last) {
            return &kind;
        }
    }
    return nullptr;
}

}  // namespace tolve
