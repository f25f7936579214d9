'use strict';
// WASI preview 1 (the import module wasi_snapshot_preview1) over Node's
// synchronous file calls, for a module that runs on a worker thread.
//
// One directory is granted, as the module's handle 3, named ".". A path
// is resolved inside it component by component, symbolic links followed by
// this code, never by the host: a name or a link that leads out of the
// granted directory is refused with ENOTCAPABLE, as WASI's capability rule
// asks. The handles 0 to 2 are the process's own.
//
// Every call first asks `beforeCall` (the runner's user break, which may
// end the module from inside the call and then never returns). A call
// that may wait without end (opening a FIFO for reading, which waits for a
// writer, and reading it) is made between `blocking.begin` and
// `blocking.end`: the runner can wake it, and asks `beforeCall` again when
// it returns.
//
// What these services share with the page's (the numbers, memory views,
// vectors of buffers, the handle table, and the services that know nothing
// of files) is in wasi_core.js.

const fs = require('node:fs');
const path = require('node:path');
const {
    ERRNO, FILETYPE, OFLAGS, FDFLAGS, LOOKUP_SYMLINK_FOLLOW, WHENCE, RIGHTS_FD_READ, RIGHTS_FD_WRITE, RIGHTS_ALL,
    HANDLE_LIMIT, ProcessExit, MemoryViews, transferVector, HandleTable, sharedServices,
} = require('./wasi_core.js');

// The host's names that WASI spells otherwise.
const HOST_ERRNO_ALIASES = { EOPNOTSUPP: ERRNO.ENOTSUP, EWOULDBLOCK: ERRNO.EAGAIN, ENOMEDIUM: ERRNO.ENODEV };

const LINK_LIMIT = 40;
const PAUSE = new Int32Array(new SharedArrayBuffer(4));

// A failure to give the module as its errno.
class WasiError extends Error {
    constructor(errno) {
        super(`errno ${errno}`);
        this.errno = errno;
    }
}

function errnoOf(error) {
    if (error instanceof WasiError) {
        return error.errno;
    }
    if (error && typeof error.code === 'string') {
        if (ERRNO[error.code] !== undefined) {
            return ERRNO[error.code];
        }
        if (HOST_ERRNO_ALIASES[error.code] !== undefined) {
            return HOST_ERRNO_ALIASES[error.code];
        }
        return ERRNO.EIO;
    }
    throw error;
}

function hostPathOf(root, components) {
    return components.length === 0 ? root : path.join(root, ...components);
}

// A link's target as components still to walk: relative to the link's
// directory, or, when absolute, from the granted directory, which it must
// lie in.
function linkComponents(root, target) {
    if (!path.isAbsolute(target)) {
        return target.split('/');
    }
    const relative = path.relative(root, path.resolve(target));
    if (relative === '') {
        return [];
    }
    // Out of it when the way starts with ".." as a whole name; "..data"
    // is a name inside like any other.
    const first = relative.split(path.sep)[0];
    if (first === '..' || path.isAbsolute(relative)) {
        throw new WasiError(ERRNO.ENOTCAPABLE);
    }
    return relative.split(path.sep);
}

function fileTypeOf(stats) {
    if (stats.isFile()) return FILETYPE.REGULAR_FILE;
    if (stats.isDirectory()) return FILETYPE.DIRECTORY;
    if (stats.isSymbolicLink()) return FILETYPE.SYMBOLIC_LINK;
    if (stats.isCharacterDevice()) return FILETYPE.CHARACTER_DEVICE;
    if (stats.isBlockDevice()) return FILETYPE.BLOCK_DEVICE;
    // A FIFO is a stream like a socket's.
    if (stats.isSocket() || stats.isFIFO()) return FILETYPE.SOCKET_STREAM;
    return FILETYPE.UNKNOWN;
}

const constants = fs.constants;
const O_NOFOLLOW = constants.O_NOFOLLOW || 0;
const O_NONBLOCK = constants.O_NONBLOCK || 0;

class Wasi {
    // options: args (array of strings), env (array of "NAME=value" entries,
    // in the order and with the duplicates the process has), root (the
    // granted directory), moreDirectories, beforeCall(), blocking (see
    // module_worker.js).
    constructor(options) {
        this.args = options.args;
        this.env = options.env;
        this.beforeCall = options.beforeCall || (() => {});
        this.blocking = options.blocking || { begin() {}, end() {} };
        this.memory = null;
        this.views = new MemoryViews(() => this.memory);
        const root = fs.realpathSync(options.root);
        this.handles = new HandleTable([
            [0, { kind: 'stdio', hostFd: 0, position: 0 }],
            [1, { kind: 'stdio', hostFd: 1, position: 0 }],
            [2, { kind: 'stdio', hostFd: 2, position: 0 }],
            [3, { kind: 'directory', root, components: [], preopen: '.' }],
        ]);
        // More directories, each granted under its own absolute name, for
        // a module that reads files elsewhere (the test executables read
        // the sources' data files).
        for (const directory of options.moreDirectories || []) {
            const real = fs.realpathSync(directory);
            this.handles.set(this.handles.size, { kind: 'directory', root: real, components: [], preopen: directory });
        }
        this.wasiImport = this.makeImports();
    }

    // The module's memory, once it is instantiated.
    setMemory(memory) {
        this.memory = memory;
    }

    // Views of the memory, made again only when it has grown.
    view() {
        return this.views.data();
    }

    bytes(pointer, length) {
        return this.views.range(pointer, length);
    }

    string(pointer, length) {
        return Buffer.from(this.memory.buffer, pointer, length).toString('utf8');
    }

    handle(fd) {
        const handle = this.handles.get(fd);
        if (handle === undefined) {
            throw new WasiError(ERRNO.EBADF);
        }
        return handle;
    }

    // The lowest free number, as a POSIX host gives out.
    addHandle(handle) {
        const fd = this.handles.add(handle);
        if (fd === undefined) {
            throw new WasiError(ERRNO.EMFILE);
        }
        return fd;
    }

    // `name` (relative to the directory handle `dir`) as components below
    // the granted directory, links followed (the last only when `followLast`);
    // refused with ENOTCAPABLE when it leads out of the granted directory.
    resolve(dir, name, followLast) {
        if (dir.kind !== 'directory') {
            throw new WasiError(ERRNO.ENOTDIR);
        }
        if (name.includes('\0')) {
            throw new WasiError(ERRNO.EINVAL);
        }
        if (name.startsWith('/')) {
            throw new WasiError(ERRNO.ENOTCAPABLE);
        }
        const root = dir.root;
        const done = [...dir.components];
        let pending = name.split('/');
        let links = 0;
        while (pending.length > 0) {
            const part = pending.shift();
            const last = pending.length === 0;
            if (part === '' || part === '.') {
                if (last && part === '' && done.length > 0) {
                    // A trailing slash: the name must be a directory.
                    const stats = fs.statSync(hostPathOf(root, done), { throwIfNoEntry: false });
                    if (stats && !stats.isDirectory()) {
                        throw new WasiError(ERRNO.ENOTDIR);
                    }
                }
                continue;
            }
            if (part === '..') {
                if (done.length === 0) {
                    throw new WasiError(ERRNO.ENOTCAPABLE);
                }
                done.pop();
                continue;
            }
            const candidate = [...done, part];
            let stats;
            try {
                stats = fs.lstatSync(hostPathOf(root, candidate));
            } catch (error) {
                if (error.code === 'ENOENT' && !last) {
                    throw new WasiError(ERRNO.ENOENT);
                }
                if (error.code === 'ENOENT') {
                    done.push(part);
                    continue;
                }
                throw error;
            }
            if (stats.isSymbolicLink() && (!last || followLast)) {
                if (++links > LINK_LIMIT) {
                    throw new WasiError(ERRNO.ELOOP);
                }
                const target = fs.readlinkSync(hostPathOf(root, candidate));
                pending = [...linkComponents(root, target), ...pending];
                if (path.isAbsolute(target)) {
                    done.length = 0;
                }
                continue;
            }
            if (!last && !stats.isDirectory()) {
                throw new WasiError(ERRNO.ENOTDIR);
            }
            done.push(part);
        }
        return { root, components: done };
    }

    // The host's path of what `resolve` found.
    hostPath(resolved) {
        return hostPathOf(resolved.root, resolved.components);
    }

    writeFileStat(pointer, stats) {
        const view = this.view();
        view.setBigUint64(pointer, BigInt(stats.dev), true);
        view.setBigUint64(pointer + 8, BigInt(stats.ino), true);
        view.setUint8(pointer + 16, fileTypeOf(stats));
        view.setBigUint64(pointer + 24, BigInt(stats.nlink), true);
        view.setBigUint64(pointer + 32, BigInt(stats.size), true);
        view.setBigUint64(pointer + 40, BigInt(stats.atimeNs), true);
        view.setBigUint64(pointer + 48, BigInt(stats.mtimeNs), true);
        view.setBigUint64(pointer + 56, BigInt(stats.ctimeNs), true);
    }

    handleStats(handle) {
        if (handle.kind === 'directory') {
            return fs.statSync(hostPathOf(handle.root, handle.components), { bigint: true });
        }
        return fs.fstatSync(handle.hostFd, { bigint: true });
    }

    // Each import: the call made after `beforeCall`, its failure turned into
    // the errno it returns.
    makeImports() {
        const calls = this.calls();
        const imports = {};
        for (const [name, call] of Object.entries(calls)) {
            // Nine parameters, the most a call has (path_open's).
            imports[name] = (a, b, c, d, e, f, g, h, i) => {
                if (name !== 'proc_exit') {
                    this.beforeCall();
                }
                try {
                    const result = call(a, b, c, d, e, f, g, h, i);
                    return result === undefined ? ERRNO.SUCCESS : result;
                } catch (error) {
                    return errnoOf(error);
                }
            };
        }
        // Whatever else a module asks for exists and is not supported.
        return new Proxy(imports, {
            get: (target, name) => (name in target ? target[name] : () => ERRNO.ENOSYS),
            has: () => true,
        });
    }

    calls() {
        const read = (handle) => (memory, start, length) => this.readInto(handle, memory, start, length);
        const write = (handle) => (memory, start, length) => this.writeFrom(handle, memory, start, length);
        return {
            ...sharedServices({
                views: this.views,
                handles: this.handles,
                args: () => this.args,
                env: () => this.env,
                monotonicNanoseconds: () => process.hrtime.bigint(),
                // node:crypto loaded only when the module asks: it costs the start.
                fillRandom: (bytes) => require('node:crypto').randomFillSync(bytes),
            }),

            fd_fdstat_get: (fd, pointer) => {
                const handle = this.handle(fd);
                const view = this.view();
                view.setUint8(pointer, fileTypeOf(this.handleStats(handle)));
                view.setUint16(pointer + 2, handle.append ? FDFLAGS.APPEND : 0, true);
                view.setBigUint64(pointer + 8, RIGHTS_ALL, true);
                view.setBigUint64(pointer + 16, RIGHTS_ALL, true);
            },
            fd_fdstat_set_flags: (fd) => {
                this.handle(fd);
                return ERRNO.ENOTSUP;
            },
            fd_filestat_get: (fd, pointer) => {
                this.writeFileStat(pointer, this.handleStats(this.handle(fd)));
            },
            fd_filestat_set_size: (fd, size) => {
                fs.ftruncateSync(this.file(fd).hostFd, Number(size));
            },

            fd_read: (fd, iovs, count, pointer) => {
                const total = transferVector(this.views, iovs, count, read(this.file(fd)));
                this.view().setUint32(pointer, total, true);
            },
            fd_write: (fd, iovs, count, pointer) => {
                const total = transferVector(this.views, iovs, count, write(this.file(fd)));
                this.view().setUint32(pointer, total, true);
            },
            fd_seek: (fd, offset, whence, pointer) => {
                const handle = this.file(fd);
                if (!handle.seekable) {
                    return ERRNO.ESPIPE;
                }
                const stats = fs.fstatSync(handle.hostFd);
                const base = whence === WHENCE.SET ? 0 : whence === WHENCE.CUR ? handle.position : stats.size;
                const position = base + Number(offset);
                if (position < 0) {
                    return ERRNO.EINVAL;
                }
                handle.position = position;
                handle.seeked = true;
                this.view().setBigUint64(pointer, BigInt(position), true);
            },
            fd_tell: (fd, pointer) => {
                this.view().setBigUint64(pointer, BigInt(this.file(fd).position || 0), true);
            },
            fd_sync: (fd) => {
                fs.fsyncSync(this.file(fd).hostFd);
            },
            fd_datasync: (fd) => {
                fs.fdatasyncSync(this.file(fd).hostFd);
            },
            fd_close: (fd) => {
                const handle = this.handle(fd);
                this.handles.delete(fd);
                // The process's own standard handles stay open for the runner.
                if (handle.kind === 'file') {
                    fs.closeSync(handle.hostFd);
                }
            },
            fd_renumber: (from, to) => {
                const handle = this.handle(from);
                this.handle(to);
                this.wasiImport.fd_close(to);
                this.handles.delete(from);
                this.handles.set(to, handle);
            },

            path_open: (dirFd, lookupFlags, pointer, length, oflags, rightsBase, rightsInheriting, fdflags, fdPointer) =>
                this.open(dirFd, lookupFlags, this.string(pointer, length), oflags, rightsBase, fdflags, fdPointer),
            path_filestat_get: (dirFd, lookupFlags, pointer, length, statPointer) => {
                const resolved = this.resolve(this.handle(dirFd), this.string(pointer, length),
                    (lookupFlags & LOOKUP_SYMLINK_FOLLOW) !== 0);
                this.writeFileStat(statPointer, fs.lstatSync(this.hostPath(resolved), { bigint: true }));
            },
            path_readlink: (dirFd, pointer, length, buffer, bufferLength, usedPointer) => {
                const resolved = this.resolve(this.handle(dirFd), this.string(pointer, length), false);
                const target = fs.readlinkSync(this.hostPath(resolved), { encoding: 'buffer' });
                const used = Math.min(target.length, bufferLength);
                this.bytes(buffer, used).set(target.subarray(0, used));
                this.view().setUint32(usedPointer, used, true);
            },
            path_create_directory: (dirFd, pointer, length) => {
                fs.mkdirSync(this.hostPath(this.resolve(this.handle(dirFd), this.string(pointer, length), false)));
            },
            path_remove_directory: (dirFd, pointer, length) => {
                fs.rmdirSync(this.hostPath(this.resolve(this.handle(dirFd), this.string(pointer, length), false)));
            },
            path_unlink_file: (dirFd, pointer, length) => {
                fs.unlinkSync(this.hostPath(this.resolve(this.handle(dirFd), this.string(pointer, length), false)));
            },
            path_rename: (fromFd, fromPointer, fromLength, toFd, toPointer, toLength) => {
                fs.renameSync(
                    this.hostPath(this.resolve(this.handle(fromFd), this.string(fromPointer, fromLength), false)),
                    this.hostPath(this.resolve(this.handle(toFd), this.string(toPointer, toLength), false)));
            },
            path_symlink: (targetPointer, targetLength, dirFd, pointer, length) => {
                fs.symlinkSync(this.string(targetPointer, targetLength),
                    this.hostPath(this.resolve(this.handle(dirFd), this.string(pointer, length), false)));
            },
            // Entries from the one numbered `cookie` on, each a 24-byte
            // header (the next entry's cookie, inode, name length, type) and
            // its name, as many as fit; the last may be cut short.
            fd_readdir: (fd, buffer, bufferLength, cookie, usedPointer) => {
                const handle = this.handle(fd);
                if (handle.kind !== 'directory') {
                    return ERRNO.ENOTDIR;
                }
                const directory = hostPathOf(handle.root, handle.components);
                const names = ['.', '..', ...fs.readdirSync(directory).sort()];
                const view = this.view();
                let used = 0;
                for (let index = Number(cookie); index < names.length && used < bufferLength; ++index) {
                    const name = Buffer.from(names[index]);
                    const stats = fs.lstatSync(path.join(directory, names[index]), { bigint: true });
                    const header = new DataView(new ArrayBuffer(24));
                    header.setBigUint64(0, BigInt(index + 1), true);
                    header.setBigUint64(8, stats.ino, true);
                    header.setUint32(16, name.length, true);
                    header.setUint8(20, fileTypeOf(stats));
                    const entry = Buffer.concat([Buffer.from(header.buffer), name]);
                    const length = Math.min(entry.length, bufferLength - used);
                    this.bytes(buffer + used, length).set(entry.subarray(0, length));
                    used += length;
                }
                view.setUint32(usedPointer, used, true);
            },
            poll_oneoff: () => ERRNO.ENOTSUP,
        };
    }

    file(fd) {
        const handle = this.handle(fd);
        if (handle.kind === 'directory') {
            throw new WasiError(ERRNO.EISDIR);
        }
        return handle;
    }

    open(dirFd, lookupFlags, name, oflags, rightsBase, fdflags, fdPointer) {
        const resolved = this.resolve(this.handle(dirFd), name, (lookupFlags & LOOKUP_SYMLINK_FOLLOW) !== 0);
        const hostPath = this.hostPath(resolved);
        if (oflags & OFLAGS.DIRECTORY) {
            const stats = fs.statSync(hostPath);
            if (!stats.isDirectory()) {
                return ERRNO.ENOTDIR;
            }
            const fd = this.addHandle({ kind: 'directory', root: resolved.root, components: resolved.components });
            this.view().setUint32(fdPointer, fd, true);
            return ERRNO.SUCCESS;
        }
        const reading = (rightsBase & RIGHTS_FD_READ) !== 0n;
        const writing = (rightsBase & RIGHTS_FD_WRITE) !== 0n;
        let flags = writing ? (reading ? constants.O_RDWR : constants.O_WRONLY) : constants.O_RDONLY;
        if (oflags & OFLAGS.CREAT) flags |= constants.O_CREAT;
        if (oflags & OFLAGS.EXCL) flags |= constants.O_EXCL;
        if (oflags & OFLAGS.TRUNC) flags |= constants.O_TRUNC;
        if (fdflags & FDFLAGS.APPEND) flags |= constants.O_APPEND;
        // The name is resolved: a link in its place now is one made since.
        flags |= O_NOFOLLOW;
        // A FIFO opened for reading waits for its writer, as on any POSIX
        // host; the runner can wake the wait. Anything else that could make
        // the thread wait (a FIFO opened for writing, a terminal, another
        // device) goes without blocking, and a call that would block is
        // made again after a short pause, in which a break is taken.
        const before = fs.statSync(hostPath, { throwIfNoEntry: false });
        const fifo = before !== undefined && before.isFIFO();
        if (before !== undefined && ((fifo && writing) || before.isCharacterDevice())) {
            flags |= O_NONBLOCK;
        }
        if (this.handles.size >= HANDLE_LIMIT) {
            return ERRNO.EMFILE;
        }
        const hostFd = fifo && !writing
            ? this.whileBlocking(hostPath, () => fs.openSync(hostPath, flags, 0o666))
            : this.openHost(hostPath, flags, fifo);
        const stats = fs.fstatSync(hostFd);
        const append = (fdflags & FDFLAGS.APPEND) !== 0;
        const fd = this.addHandle({
            kind: 'file', hostFd, hostPath, position: 0, seeked: false, append, fifo: fifo && !writing,
            seekable: stats.isFile() && !append,
        });
        this.view().setUint32(fdPointer, fd, true);
        return ERRNO.SUCCESS;
    }

    // A call that may wait without end; when it returns, a break that came
    // meanwhile is taken before its result goes to the module.
    whileBlocking(hostPath, call) {
        this.blocking.begin(hostPath);
        let result;
        try {
            result = call();
        } finally {
            this.blocking.end();
        }
        this.beforeCall();
        return result;
    }

    // A FIFO opened for writing without blocking has no reader yet while
    // the host says ENXIO: the open waits for one, a break still taken.
    openHost(hostPath, flags, waitsForReader) {
        for (;;) {
            try {
                return fs.openSync(hostPath, flags, 0o666);
            } catch (error) {
                if (!(waitsForReader && error.code === 'ENXIO' && O_NONBLOCK !== 0)) {
                    throw error;
                }
                this.pause();
            }
        }
    }

    // Where a disk file is read or written: at the host's own offset of the
    // handle, which the handle's position follows, until the module seeks;
    // after that at the position (Node has no call that moves the offset).
    at(handle) {
        return handle.seekable && handle.seeked ? handle.position : null;
    }

    // Reads into memory[start, start + length) from the handle; the number
    // of bytes, 0 at the end.
    readInto(handle, memory, start, length) {
        if (handle.fifo) {
            this.blocking.begin(handle.hostPath);
            let got;
            try {
                got = fs.readSync(handle.hostFd, memory, start, length, null);
            } finally {
                this.blocking.end();
            }
            this.beforeCall();
            return got;
        }
        for (;;) {
            try {
                const got = fs.readSync(handle.hostFd, memory, start, length, this.at(handle));
                handle.position += got;
                return got;
            } catch (error) {
                if (error.code !== 'EAGAIN') {
                    throw error;
                }
                this.pause();
            }
        }
    }

    // Writes memory[start, start + length) to the handle; the number of
    // bytes written, fewer only when the host takes no more.
    writeFrom(handle, memory, start, length) {
        let done = 0;
        while (done < length) {
            let n;
            try {
                n = fs.writeSync(handle.hostFd, memory, start + done, length - done, this.at(handle));
                handle.position += n;
            } catch (error) {
                if (error.code === 'EAGAIN') {
                    this.pause();
                    continue;
                }
                if (done > 0) {
                    return done;
                }
                throw error;
            }
            if (n === 0) {
                break;
            }
            done += n;
        }
        return done;
    }

    // A short wait before a call that would have blocked is made again.
    pause() {
        Atomics.wait(PAUSE, 0, 0, 5);
        this.beforeCall();
    }
}

module.exports = { Wasi, ProcessExit, WasiError, ERRNO, FILETYPE };
