// The POSIX errno values and the codes they give, call by call.
#include "host/posix_errno_codes.h"

#include <cerrno>

#include "base/run_errors.h"

namespace tolve {

namespace {

using namespace runerror;

constexpr ErrnoCodes Rows[] = {
    //            open               create            read            write           close           query
    {0,         {GeneralFailure,    GeneralFailure,   GeneralFailure, GeneralFailure, GeneralFailure, GeneralFailure}},
    {ENOENT,    {MissingFileOrPath, PathNotFound,     GeneralFailure, GeneralFailure, GeneralFailure, GeneralFailure}},
    {ENOTDIR,   {PathNotFound,      PathNotFound,     PathNotFound,   PathNotFound,   PathNotFound,   PathNotFound}},
    {ENAMETOOLONG, {PathNotFound,   PathNotFound,     PathNotFound,   PathNotFound,   PathNotFound,   PathNotFound}},
    {ELOOP,     {PathNotFound,      PathNotFound,     PathNotFound,   PathNotFound,   PathNotFound,   PathNotFound}},
    {EMFILE,    {TooManyOpenFiles,  TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles}},
    {ENFILE,    {TooManyOpenFiles,  TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles, TooManyOpenFiles}},
    {EACCES,    {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EPERM,     {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EISDIR,    {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {ETXTBSY,   {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EEXIST,    {AccessDenied,      AccessDenied,     AccessDenied,   AccessDenied,   AccessDenied,   AccessDenied}},
    {EBADF,     {InvalidHandle,     InvalidHandle,    InvalidHandle,  InvalidHandle,  InvalidHandle,  InvalidHandle}},
    {EROFS,     {WriteProtected,    WriteProtected,   WriteProtected, WriteProtected, WriteProtected, WriteProtected}},
    {ENXIO,     {DriveNotReady,     DriveNotReady,    DriveNotReady,  DriveNotReady,  DriveNotReady,  DriveNotReady}},
    {ENODEV,    {DriveNotReady,     DriveNotReady,    DriveNotReady,  DriveNotReady,  DriveNotReady,  DriveNotReady}},
#ifdef ENOMEDIUM
    {ENOMEDIUM, {DriveNotReady,     DriveNotReady,    DriveNotReady,  DriveNotReady,  DriveNotReady,  DriveNotReady}},
#endif
    {EIO,       {GeneralFailure,    GeneralFailure,   ReadFault,      WriteFault,     GeneralFailure, GeneralFailure}},
    // No room: on a disk file the channel's own rule for a short count gives
    // the same code, and on a device the failure must not pass for a short
    // count, which a device accepts.
    {ENOSPC,    {GeneralFailure,    GeneralFailure,   GeneralFailure, DiskFull,       GeneralFailure, GeneralFailure}},
    {EDQUOT,    {GeneralFailure,    GeneralFailure,   GeneralFailure, DiskFull,       GeneralFailure, GeneralFailure}},
    {EFBIG,     {GeneralFailure,    GeneralFailure,   GeneralFailure, DiskFull,       GeneralFailure, GeneralFailure}},
};

const ErrnoCodes* RowOf(int error, std::span<const ErrnoCodes> rows) {
    for (const ErrnoCodes& row : rows) {
        if (row.error == error) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

constinit const std::span<const ErrnoCodes> PosixErrnoTable{Rows};

uint16_t ErrnoCode(int error, FileCall call, std::span<const ErrnoCodes> hostRows) {
    const ErrnoCodes* row = RowOf(error, hostRows);
    if (row == nullptr) {
        row = RowOf(error, PosixErrnoTable);
    }
    if (row == nullptr) {
        row = &PosixErrnoTable[0];
    }
    return row->onCall[static_cast<int>(call)];
}

}  // namespace tolve
