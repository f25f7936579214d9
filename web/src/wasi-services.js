// The WASI preview 1 services of one run, over a directory of the caller's
// (run-directory.js holds the page's) and a module's memory. Nothing here
// knows of the page or of the worker: what it needs from outside is the
// directory's small interface (resolve, files, size, read, write, truncate)
// and a function that gives the module's memory.

// WASI preview 1 error numbers.
const Errno = {
    success: 0, acces: 2, badf: 8, exist: 20, inval: 28, io: 29, isdir: 31, noent: 44,
    nosys: 52, notdir: 54, notcapable: 76, spipe: 70,
};
const FileType = { characterDevice: 2, directory: 3, regularFile: 4 };
const OpenFlags = { create: 1, directory: 2, exclusive: 4, truncate: 8 };
const Rights = { fdRead: 1n << 1n, fdWrite: 1n << 6n };
const AllRights = (1n << 30n) - 1n;

class ProgramExit {
    constructor(status) { this.status = status; }
}

// The WASI preview 1 services of one run: standard input empty, standard
// output and error collected, handle 3 the run's directory, preopened
// as ".". Any service the module names and this table lacks answers
// ENOSYS.
function wasiServices(directory, getMemory) {
    const stdout = [];
    const stderr = [];
    const handles = new Map([
        [0, { kind: 'input' }],
        [1, { kind: 'output', sink: stdout }],
        [2, { kind: 'output', sink: stderr }],
        [3, { kind: 'directory' }],
    ]);
    let nextHandle = 4;
    // Views of the module's memory, made again only when it has grown
    // (which detaches the buffer they were made on).
    let dataView = null;
    let byteView = null;
    const refresh = () => {
        if (byteView === null || byteView.length === 0) {
            const buffer = getMemory().buffer;
            dataView = new DataView(buffer);
            byteView = new Uint8Array(buffer);
        }
    };
    const view = () => {
        refresh();
        return dataView;
    };
    const bytes = () => {
        refresh();
        return byteView;
    };
    const text = (pointer, length) => new TextDecoder().decode(bytes().subarray(pointer, pointer + length));

    function buffer(iov) {
        const memory = view();
        const pointer = memory.getUint32(iov, true);
        return byteView.subarray(pointer, pointer + memory.getUint32(iov + 4, true));
    }

    function buffers(iovs, count) {
        const memory = view();
        const list = [];
        for (let i = 0; i < count; ++i) {
            const pointer = memory.getUint32(iovs + 8 * i, true);
            const length = memory.getUint32(iovs + 8 * i + 4, true);
            list.push(byteView.subarray(pointer, pointer + length));
        }
        return list;
    }

    function writeFileStat(pointer, fileType, size) {
        const memory = view();
        for (let i = 0; i < 64; i += 8) {
            memory.setBigUint64(pointer + i, 0n, true);
        }
        memory.setUint8(pointer + 16, fileType);
        memory.setBigUint64(pointer + 24, 1n, true);
        memory.setBigUint64(pointer + 32, BigInt(size), true);
    }

    function fileOf(handle) {
        return handle.kind === 'file' ? directory.files.get(handle.name) : null;
    }

    const services = {
        args_sizes_get(countPointer, sizePointer) {
            view().setUint32(countPointer, 1, true);
            view().setUint32(sizePointer, 6, true);
            return Errno.success;
        },
        args_get(argvPointer, bufferPointer) {
            view().setUint32(argvPointer, bufferPointer, true);
            bytes().set([116, 111, 108, 118, 101, 0], bufferPointer);
            return Errno.success;
        },
        environ_sizes_get(countPointer, sizePointer) {
            view().setUint32(countPointer, 0, true);
            view().setUint32(sizePointer, 0, true);
            return Errno.success;
        },
        environ_get() { return Errno.success; },
        clock_res_get(id, resultPointer) {
            view().setBigUint64(resultPointer, 1000n, true);
            return Errno.success;
        },
        clock_time_get(id, precision, resultPointer) {
            const nanoseconds = id === 0
                ? BigInt(Date.now()) * 1000000n
                : BigInt(Math.round(performance.now() * 1e6));
            view().setBigUint64(resultPointer, nanoseconds, true);
            return Errno.success;
        },
        random_get(pointer, length) {
            for (let at = 0; at < length; at += 65536) {
                crypto.getRandomValues(bytes().subarray(pointer + at, pointer + Math.min(length, at + 65536)));
            }
            return Errno.success;
        },
        sched_yield() { return Errno.success; },
        proc_exit(status) { throw new ProgramExit(status); },

        fd_prestat_get(fd, pointer) {
            if (fd !== 3 || !handles.has(3)) {
                return Errno.badf;
            }
            view().setUint8(pointer, 0);
            view().setUint32(pointer + 4, 1, true);
            return Errno.success;
        },
        fd_prestat_dir_name(fd, pointer, length) {
            if (fd !== 3 || !handles.has(3)) {
                return Errno.badf;
            }
            if (length < 1) {
                return Errno.inval;
            }
            bytes()[pointer] = 46;  // "."
            return Errno.success;
        },
        fd_fdstat_get(fd, pointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return Errno.badf;
            }
            const type = handle.kind === 'file' ? FileType.regularFile
                : handle.kind === 'directory' ? FileType.directory : FileType.characterDevice;
            const memory = view();
            memory.setUint8(pointer, type);
            memory.setUint16(pointer + 2, 0, true);
            memory.setBigUint64(pointer + 8, handle.rights ?? AllRights, true);
            memory.setBigUint64(pointer + 16, AllRights, true);
            return Errno.success;
        },
        fd_fdstat_set_flags(fd) { return handles.has(fd) ? Errno.success : Errno.badf; },
        fd_filestat_get(fd, pointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return Errno.badf;
            }
            if (handle.kind === 'file') {
                writeFileStat(pointer, FileType.regularFile, directory.size(fileOf(handle)));
            } else {
                writeFileStat(pointer, handle.kind === 'directory' ? FileType.directory : FileType.characterDevice, 0);
            }
            return Errno.success;
        },
        path_filestat_get(fd, flags, pathPointer, pathLength, pointer) {
            if (handles.get(fd)?.kind !== 'directory') {
                return Errno.badf;
            }
            const name = directory.resolve(text(pathPointer, pathLength));
            if (name === '') {
                writeFileStat(pointer, FileType.directory, 0);
                return Errno.success;
            }
            const file = name === null ? null : directory.files.get(name);
            if (!file) {
                return Errno.noent;
            }
            writeFileStat(pointer, FileType.regularFile, directory.size(file));
            return Errno.success;
        },
        path_readlink(fd, pathPointer, pathLength) {
            if (handles.get(fd)?.kind !== 'directory') {
                return Errno.badf;
            }
            const name = directory.resolve(text(pathPointer, pathLength));
            return name !== null && (name === '' || directory.files.has(name)) ? Errno.inval : Errno.noent;
        },
        path_open(fd, dirflags, pathPointer, pathLength, oflags, rightsBase, rightsInheriting, fdflags, resultPointer) {
            if (handles.get(fd)?.kind !== 'directory') {
                return Errno.badf;
            }
            const name = directory.resolve(text(pathPointer, pathLength));
            if (name === null) {
                return Errno.noent;
            }
            const wantsWrite = (rightsBase & Rights.fdWrite) !== 0n || (oflags & OpenFlags.truncate) !== 0;
            if (name === '') {
                if (wantsWrite || (oflags & OpenFlags.create) !== 0) {
                    return Errno.isdir;
                }
                handles.set(nextHandle, { kind: 'directory' });
            } else {
                if ((oflags & OpenFlags.directory) !== 0) {
                    return directory.files.has(name) ? Errno.notdir : Errno.noent;
                }
                let file = directory.files.get(name);
                if (file && (oflags & OpenFlags.exclusive) !== 0 && (oflags & OpenFlags.create) !== 0) {
                    return Errno.exist;
                }
                if (!file && (oflags & OpenFlags.create) === 0) {
                    return Errno.noent;
                }
                if (file && file.blob && wantsWrite) {
                    return Errno.acces;
                }
                if (!file || (oflags & OpenFlags.truncate) !== 0) {
                    directory.truncate(name);
                    file = directory.files.get(name);
                }
                handles.set(nextHandle, {
                    kind: 'file', name, position: 0, rights: rightsBase & AllRights,
                    canRead: (rightsBase & Rights.fdRead) !== 0n, canWrite: (rightsBase & Rights.fdWrite) !== 0n,
                    append: (fdflags & 1) !== 0,
                });
            }
            view().setUint32(resultPointer, nextHandle, true);
            nextHandle += 1;
            return Errno.success;
        },
        fd_read(fd, iovs, count, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return Errno.badf;
            }
            if (handle.kind === 'directory') {
                return Errno.isdir;
            }
            let total = 0;
            if (handle.kind === 'file') {
                if (!handle.canRead) {
                    return Errno.badf;
                }
                const file = fileOf(handle);
                try {
                    for (const target of count === 1 ? [buffer(iovs)] : buffers(iovs, count)) {
                        const got = directory.read(file, handle.position, target);
                        handle.position += got;
                        total += got;
                        if (got < target.length) {
                            break;
                        }
                    }
                } catch (error) {
                    return Errno.io;  // the File changed or vanished on the user's disk
                }
            } else if (handle.kind === 'output') {
                return Errno.badf;
            }
            view().setUint32(resultPointer, total, true);
            return Errno.success;
        },
        fd_write(fd, iovs, count, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return Errno.badf;
            }
            if (handle.kind === 'directory') {
                return Errno.isdir;
            }
            if (handle.kind === 'input') {
                return Errno.badf;
            }
            let total = 0;
            const file = fileOf(handle);
            if (file && !handle.canWrite) {
                return Errno.badf;
            }
            for (const source of buffers(iovs, count)) {
                if (file) {
                    if (handle.append) {
                        handle.position = file.size;
                    }
                    directory.write(handle.name, file, handle.position, source);
                    handle.position += source.length;
                } else {
                    handle.sink.push(source.slice());
                }
                total += source.length;
            }
            view().setUint32(resultPointer, total, true);
            return Errno.success;
        },
        fd_seek(fd, offset, whence, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return Errno.badf;
            }
            if (handle.kind !== 'file') {
                return Errno.spipe;
            }
            const base = whence === 0 ? 0 : whence === 1 ? handle.position : whence === 2 ? directory.size(fileOf(handle)) : NaN;
            const position = base + Number(offset);
            if (!Number.isSafeInteger(position) || position < 0) {
                return Errno.inval;
            }
            handle.position = position;
            view().setBigUint64(resultPointer, BigInt(position), true);
            return Errno.success;
        },
        fd_tell(fd, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return Errno.badf;
            }
            if (handle.kind !== 'file') {
                return Errno.spipe;
            }
            view().setBigUint64(resultPointer, BigInt(handle.position), true);
            return Errno.success;
        },
        fd_close(fd) {
            if (!handles.delete(fd)) {
                return Errno.badf;
            }
            return Errno.success;
        },
    };
    return { services, stdout, stderr };
}
