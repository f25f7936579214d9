'use strict';
// What both hosts of the module do alike in WASI preview 1 (the import
// module wasi_snapshot_preview1): the runner's services over the host's
// files (wasi.js) and the page's over a directory in memory
// (web/src/wasi-services.js). Here: the numbers WASI gives errors, file
// types, flags and rights; views of the module's memory; the vectors of
// buffers of a read or a write; the table of handles; and the services
// that know nothing of files (arguments, environment, clocks, random
// bytes, the preopened directories' names). Each host keeps its own files.
//
// The page's build (web/make-page) joins this file into the page's script
// as it is, less its 'use strict' line and the exports at its end: it
// needs nothing from Node, and requires nothing.

const ERRNO = {
    SUCCESS: 0, E2BIG: 1, EACCES: 2, EADDRINUSE: 3, EADDRNOTAVAIL: 4, EAFNOSUPPORT: 5, EAGAIN: 6,
    EALREADY: 7, EBADF: 8, EBADMSG: 9, EBUSY: 10, ECANCELED: 11, ECHILD: 12, ECONNABORTED: 13,
    ECONNREFUSED: 14, ECONNRESET: 15, EDEADLK: 16, EDESTADDRREQ: 17, EDOM: 18, EDQUOT: 19, EEXIST: 20,
    EFAULT: 21, EFBIG: 22, EHOSTUNREACH: 23, EIDRM: 24, EILSEQ: 25, EINPROGRESS: 26, EINTR: 27,
    EINVAL: 28, EIO: 29, EISCONN: 30, EISDIR: 31, ELOOP: 32, EMFILE: 33, EMLINK: 34, EMSGSIZE: 35,
    EMULTIHOP: 36, ENAMETOOLONG: 37, ENETDOWN: 38, ENETRESET: 39, ENETUNREACH: 40, ENFILE: 41,
    ENOBUFS: 42, ENODEV: 43, ENOENT: 44, ENOEXEC: 45, ENOLCK: 46, ENOLINK: 47, ENOMEM: 48, ENOMSG: 49,
    ENOPROTOOPT: 50, ENOSPC: 51, ENOSYS: 52, ENOTCONN: 53, ENOTDIR: 54, ENOTEMPTY: 55,
    ENOTRECOVERABLE: 56, ENOTSOCK: 57, ENOTSUP: 58, ENOTTY: 59, ENXIO: 60, EOVERFLOW: 61,
    EOWNERDEAD: 62, EPERM: 63, EPIPE: 64, EPROTO: 65, EPROTONOSUPPORT: 66, EPROTOTYPE: 67, ERANGE: 68,
    EROFS: 69, ESPIPE: 70, ESRCH: 71, ESTALE: 72, ETIMEDOUT: 73, ETXTBSY: 74, EXDEV: 75,
    ENOTCAPABLE: 76,
};

const FILETYPE = {
    UNKNOWN: 0, BLOCK_DEVICE: 1, CHARACTER_DEVICE: 2, DIRECTORY: 3, REGULAR_FILE: 4, SOCKET_DGRAM: 5,
    SOCKET_STREAM: 6, SYMBOLIC_LINK: 7,
};
const OFLAGS = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
const FDFLAGS = { APPEND: 1, DSYNC: 2, NONBLOCK: 4, RSYNC: 8, SYNC: 16 };
const LOOKUP_SYMLINK_FOLLOW = 1;
const WHENCE = { SET: 0, CUR: 1, END: 2 };
const RIGHTS_FD_READ = 1n << 1n;
const RIGHTS_FD_WRITE = 1n << 6n;
// Every right there is: 30 of them, from fd_datasync (bit 0) to
// sock_accept (bit 29).
const RIGHTS_ALL = (1n << 30n) - 1n;
// The most handles open at once.
const HANDLE_LIMIT = 1024;

// The module called proc_exit: unwinds every frame back to the host.
class ProcessExit extends Error {
    constructor(status) {
        super(`exit ${status}`);
        this.status = status;
    }
}

// Views of a module's memory, `memoryOf()`, made again only when it has
// grown (which gives it a new buffer and detaches the old one): a read of
// 128 bytes makes no new object.
class MemoryViews {
    constructor(memoryOf) {
        this.memoryOf = memoryOf;
        this.buffer = null;
        this.dataView = null;
        this.byteView = null;
    }

    data() {
        this.refresh();
        return this.dataView;
    }

    bytes() {
        this.refresh();
        return this.byteView;
    }

    // memory[pointer, pointer + length) on its own; a range outside the
    // memory throws a RangeError.
    range(pointer, length) {
        return new Uint8Array(this.memoryOf().buffer, pointer, length);
    }

    refresh() {
        const buffer = this.memoryOf().buffer;
        if (this.buffer !== buffer) {
            this.buffer = buffer;
            this.dataView = new DataView(buffer);
            this.byteView = new Uint8Array(buffer);
        }
    }
}

// Moves bytes between a handle and the `count` buffers the vector at
// `pointer` lists (each a 32-bit address and a 32-bit length), up to the
// first that is not filled: `move(memory, start, length)` moves one
// buffer's bytes and answers how many. Each buffer is read from the
// memory as it is then, so a move that grows the memory misleads no
// buffer after it. The bytes moved in all.
function transferVector(views, pointer, count, move) {
    let total = 0;
    for (let i = 0; i < count; ++i) {
        const vector = views.data();
        const start = vector.getUint32(pointer + 8 * i, true);
        const length = vector.getUint32(pointer + 8 * i + 4, true);
        const moved = move(views.bytes(), start, length);
        total += moved;
        if (moved < length) {
            break;
        }
    }
    return total;
}

// Open handles by number; a new one takes the lowest free number, as a
// POSIX host gives out, and none is given beyond HANDLE_LIMIT.
class HandleTable extends Map {
    // The number of the handle added, or undefined when none is free.
    add(handle) {
        for (let fd = 0; fd < HANDLE_LIMIT; ++fd) {
            if (!this.has(fd)) {
                this.set(fd, handle);
                return fd;
            }
        }
        return undefined;
    }
}

// A string's bytes in UTF-8; bytes (a Uint8Array) as they are.
function bytesOf(text) {
    return typeof text === 'string' ? new TextEncoder().encode(text) : text;
}

// The services that know nothing of files, each answering its errno:
// - views: the module's MemoryViews; handles: its HandleTable, where a
//   preopened directory's handle has its name as `preopen`;
// - args() and env(): the arguments and the environment ("NAME=value"),
//   each a string or its bytes, handed over each ended by a NUL;
// - monotonicNanoseconds(): the monotonic clock, a BigInt;
// - fillRandom(bytes): fills a Uint8Array with random bytes.
function sharedServices({ views, handles, args, env, monotonicNanoseconds, fillRandom }) {
    const putSizes = (strings, countPointer, sizePointer) => {
        const view = views.data();
        view.setUint32(countPointer, strings.length, true);
        view.setUint32(sizePointer, strings.reduce((sum, text) => sum + bytesOf(text).length + 1, 0), true);
        return ERRNO.SUCCESS;
    };
    const putStrings = (strings, tablePointer, bufferPointer) => {
        let at = bufferPointer;
        strings.forEach((text, index) => {
            const encoded = bytesOf(text);
            views.range(at, encoded.length).set(encoded);
            views.range(at + encoded.length, 1)[0] = 0;
            views.data().setUint32(tablePointer + 4 * index, at, true);
            at += encoded.length + 1;
        });
        return ERRNO.SUCCESS;
    };
    const preopenName = (fd) => {
        const handle = handles.get(fd);
        return handle === undefined || handle.preopen === undefined ? null : bytesOf(handle.preopen);
    };
    return {
        args_sizes_get: (countPointer, sizePointer) => putSizes(args(), countPointer, sizePointer),
        args_get: (tablePointer, bufferPointer) => putStrings(args(), tablePointer, bufferPointer),
        environ_sizes_get: (countPointer, sizePointer) => putSizes(env(), countPointer, sizePointer),
        environ_get: (tablePointer, bufferPointer) => putStrings(env(), tablePointer, bufferPointer),

        proc_exit: (status) => {
            throw new ProcessExit(status);
        },

        // Clock 0 is the real time; every other is the monotonic clock.
        clock_res_get: (id, pointer) => {
            views.data().setBigUint64(pointer, 1000n, true);
            return ERRNO.SUCCESS;
        },
        clock_time_get: (id, precision, pointer) => {
            const now = id === 0 ? BigInt(Date.now()) * 1000000n : monotonicNanoseconds();
            views.data().setBigUint64(pointer, now, true);
            return ERRNO.SUCCESS;
        },
        random_get: (pointer, length) => {
            fillRandom(views.range(pointer, length));
            return ERRNO.SUCCESS;
        },
        sched_yield: () => ERRNO.SUCCESS,

        fd_prestat_get: (fd, pointer) => {
            const name = preopenName(fd);
            if (name === null) {
                return ERRNO.EBADF;
            }
            const view = views.data();
            view.setUint8(pointer, 0);  // a directory
            view.setUint32(pointer + 4, name.length, true);
            return ERRNO.SUCCESS;
        },
        fd_prestat_dir_name: (fd, pointer, length) => {
            const name = preopenName(fd);
            if (name === null) {
                return ERRNO.EBADF;
            }
            if (length < name.length) {
                return ERRNO.EINVAL;
            }
            views.range(pointer, name.length).set(name);
            return ERRNO.SUCCESS;
        },
    };
}

module.exports = {
    ERRNO, FILETYPE, OFLAGS, FDFLAGS, LOOKUP_SYMLINK_FOLLOW, WHENCE, RIGHTS_FD_READ, RIGHTS_FD_WRITE, RIGHTS_ALL,
    HANDLE_LIMIT, ProcessExit, MemoryViews, transferVector, HandleTable, sharedServices,
};
