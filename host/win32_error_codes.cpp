// The Win32 errors and the codes they give, call by call.
#include "host/win32_error_codes.h"

#include <windows.h>

#include "base/run_errors.h"

namespace tolve {

namespace {

using namespace runerror;

// The Win32 error of a disk whose media type the system does not know.
constexpr DWORD UnknownMediaType = 26;

// The five codes of a failed open are the same on both sides, and the
// Win32 device errors 19 to 31 are the device errors 0 to 12 of the
// original platform.
#define TOLVE_ON_EVERY_CALL(code) {code, code, code, code, code, code}

constexpr Win32ErrorCodes Rows[] = {
    {0,                         TOLVE_ON_EVERY_CALL(GeneralFailure)},
    {ERROR_FILE_NOT_FOUND,      TOLVE_ON_EVERY_CALL(FileNotFound)},
    {ERROR_PATH_NOT_FOUND,      TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_TOO_MANY_OPEN_FILES, TOLVE_ON_EVERY_CALL(TooManyOpenFiles)},
    {ERROR_ACCESS_DENIED,       TOLVE_ON_EVERY_CALL(AccessDenied)},
    {ERROR_INVALID_HANDLE,      TOLVE_ON_EVERY_CALL(InvalidHandle)},
    // Names the file system cannot take, or a drive or share that is not
    // there: the path is not found, as POSIX reports a name too long.
    {ERROR_INVALID_NAME,        TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_BAD_PATHNAME,        TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_FILENAME_EXCED_RANGE, TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_DIRECTORY,           TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_INVALID_DRIVE,       TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_BAD_NETPATH,         TOLVE_ON_EVERY_CALL(PathNotFound)},
    {ERROR_BAD_NET_NAME,        TOLVE_ON_EVERY_CALL(PathNotFound)},
    // A file that another program holds: it may not be had.
    {ERROR_SHARING_VIOLATION,   TOLVE_ON_EVERY_CALL(AccessDenied)},
    {ERROR_LOCK_VIOLATION,      TOLVE_ON_EVERY_CALL(AccessDenied)},
    // The device errors.
    {ERROR_WRITE_PROTECT,       TOLVE_ON_EVERY_CALL(WriteProtected)},
    {ERROR_BAD_UNIT,            TOLVE_ON_EVERY_CALL(UnknownUnit)},
    {ERROR_NOT_READY,           TOLVE_ON_EVERY_CALL(DriveNotReady)},
    {ERROR_BAD_COMMAND,         TOLVE_ON_EVERY_CALL(UnknownCommand)},
    {ERROR_CRC,                 TOLVE_ON_EVERY_CALL(DataError)},
    {ERROR_BAD_LENGTH,          TOLVE_ON_EVERY_CALL(BadRequestLength)},
    {ERROR_SEEK,                TOLVE_ON_EVERY_CALL(SeekError)},
    {UnknownMediaType,          TOLVE_ON_EVERY_CALL(UnknownMedia)},
    {ERROR_SECTOR_NOT_FOUND,    TOLVE_ON_EVERY_CALL(SectorNotFound)},
    {ERROR_OUT_OF_PAPER,        TOLVE_ON_EVERY_CALL(OutOfPaper)},
    {ERROR_WRITE_FAULT,         TOLVE_ON_EVERY_CALL(WriteFault)},
    {ERROR_READ_FAULT,          TOLVE_ON_EVERY_CALL(ReadFault)},
    {ERROR_GEN_FAILURE,         TOLVE_ON_EVERY_CALL(GeneralFailure)},
    // No room: on a disk file the channel's own rule for a short count gives
    // the same code, and on a device the failure must not pass for a short
    // count, which a device accepts.
    {ERROR_DISK_FULL,           {GeneralFailure, GeneralFailure, GeneralFailure, DiskFull, GeneralFailure, GeneralFailure}},
    {ERROR_HANDLE_DISK_FULL,    {GeneralFailure, GeneralFailure, GeneralFailure, DiskFull, GeneralFailure, GeneralFailure}},
};

#undef TOLVE_ON_EVERY_CALL

static_assert(ERROR_GEN_FAILURE - ERROR_WRITE_PROTECT == 12, "the Win32 device errors are the original's 0 to 12");

}  // namespace

constinit const std::span<const Win32ErrorCodes> Win32ErrorTable{Rows};

uint16_t Win32ErrorCode(uint32_t error, FileCall call) {
    for (const Win32ErrorCodes& row : Win32ErrorTable) {
        if (row.error == error) {
            return row.onCall[static_cast<int>(call)];
        }
    }
    return Win32ErrorTable[0].onCall[static_cast<int>(call)];
}

}  // namespace tolve
